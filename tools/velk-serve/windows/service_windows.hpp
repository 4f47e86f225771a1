// velk-serve under the Windows service control manager: the service
// VelkServe, which the installer registers with "--service" on its
// command line.
#ifndef VELK_SERVE_SERVICE_WINDOWS_HPP
#define VELK_SERVE_SERVICE_WINDOWS_HPP

namespace velk::serve {

// The service's name for the service control manager.
constexpr const wchar_t *kServiceName = L"VelkServe";

// True when the command line asks to run as the service ("--service"
// first); started by hand in a console, velk-serve serves as any tool.
bool is_service_command_line(int argc, char **argv);

// Hands the process to the service control manager and serves until it
// asks the service to stop; the options are the command line without
// "--service". Returns the process's exit status.
int run_service(int argc, char **argv);

} // namespace velk::serve

#endif
