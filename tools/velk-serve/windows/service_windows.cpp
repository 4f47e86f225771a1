#include "service_windows.hpp"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card_reader.hpp"
#include "http_service.hpp"
#include "messages.hpp"
#include "serve_config.hpp"
#include "serve_options.hpp"
#include "service_events.hpp"
#include "service_log.hpp"
#include "tool_support.hpp"

namespace velk::serve {
namespace {

// What ServiceMain and the control handler share: the service control
// manager gives ServiceMain no context of the caller's, so the one
// instance lives in run_service() and is reached through this pointer.
// The handler runs on the dispatcher's thread: status and http only under
// the lock once the handler is registered.
struct ServiceState {
    std::vector<char *> arguments; // the command line without --service
    SERVICE_STATUS_HANDLE handle = nullptr;
    SERVICE_STATUS status{};
    std::mutex lock;
    HttpService *http = nullptr; // while it serves
    bool stopRequested = false;
    bool logOpen = false; // the log file of the configuration
};

ServiceState *g_state = nullptr;

void report(ServiceState &state, DWORD current, DWORD waitHint = 0)
{
    state.status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    state.status.dwCurrentState = current;
    state.status.dwControlsAccepted =
        current == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    state.status.dwWaitHint = waitHint;
    if (current == SERVICE_START_PENDING || current == SERVICE_STOP_PENDING)
        ++state.status.dwCheckPoint;
    else
        state.status.dwCheckPoint = 0;
    SetServiceStatus(state.handle, &state.status);
}

// A service that cannot start says why with a service-specific exit code,
// the velk-serve exit status it would have had in a console (2 for a bad
// configuration), which "sc query" shows.
void report_failure(ServiceState &state, int exitStatus)
{
    state.status.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
    state.status.dwServiceSpecificExitCode = static_cast<DWORD>(exitStatus);
    report(state, SERVICE_STOPPED);
}

DWORD WINAPI on_control(DWORD control, DWORD, void *, void *context)
{
    auto &state = *static_cast<ServiceState *>(context);
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN: {
        const std::lock_guard<std::mutex> guard(state.lock);
        state.stopRequested = true;
        report(state, SERVICE_STOP_PENDING, 5000);
        if (state.http != nullptr)
            state.http->stop();
        return NO_ERROR;
    }
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

// A service has no console: its log is a file beside the default
// configuration file unless the configuration names another.
std::string default_log_file()
{
    const std::filesystem::path config = std::filesystem::u8path(default_config_path());
    return (config.parent_path() / "log" / "velk-serve.log").u8string();
}

// Serves until stopped; throws what a start in a console would.
void serve(ServiceState &state)
{
    Options defaults;
    defaults.logFile = default_log_file();
    const std::optional<Options> parsed =
        parse_options(static_cast<int>(state.arguments.size()), state.arguments.data(), defaults);
    if (!parsed)
        return;
    const Options &options = *parsed;
    if (!options.logFile.empty()) {
        log_to_file(options.logFile);
        state.logOpen = true;
    }
    Trust trust = open_trust(options);
    // As in a console: loaded when the reader starts, and the log says
    // what is missing, or that the reader is the simulated one.
    const ReaderEventSink events = service_reader_events();
    ReaderLibrary library(events);
    CardReader reader(options.readerPort, library, events);
    // Listening before the reader is touched.
    HttpService http(options, reader, trust.key ? &*trust.key : nullptr, trust.audit.get());
    {
        const std::lock_guard<std::mutex> guard(state.lock);
        state.http = &http;
        if (state.stopRequested)
            http.stop();
        else
            report(state, SERVICE_RUNNING);
    }
    const std::string address = listen_text({options.listen.host, http.port()});
    log_event(tools::trf("service VelkServe listening on {0}", {address}));
    report_event(ServiceEvent::started,
                 tools::trf("service VelkServe listening on {0}", {address}));
    const std::int32_t opened = reader.start();
    // The search says itself what it found.
    if (opened != VELK_OK && options.readerPort != kReaderPortAuto)
        log_event(tools::trf("opening reader port {0} failed: {1}; tried again on the next "
                             "request",
                             {std::to_string(options.readerPort), tools::status_phrase(opened)}));
    http.run();
    {
        const std::lock_guard<std::mutex> guard(state.lock);
        state.http = nullptr;
        report(state, SERVICE_STOP_PENDING, 5000);
    }
    reader.stop();
    log_event(tools::tr("service VelkServe stopped"));
    report_event(ServiceEvent::stopped,
                 tools::trf("service VelkServe, was listening on {0}", {address}));
}

// Why the service stopped (mostly: did not start), in the log it would
// have written, else in the default one.
void log_failure(const ServiceState &state, const std::string &text)
{
    try {
        if (!state.logOpen)
            log_to_file(default_log_file());
    } catch (const std::exception &) {
        return; // nowhere to say it; the exit code still does
    }
    // velk-serve-setup finds the reason after these words: they stay.
    log_event("service VelkServe failed: " + text);
}

void WINAPI service_main(DWORD, LPWSTR *)
{
    ServiceState &state = *g_state;
    state.handle = RegisterServiceCtrlHandlerExW(kServiceName, on_control, &state);
    if (state.handle == nullptr)
        return;
    {
        const std::lock_guard<std::mutex> guard(state.lock);
        report(state, SERVICE_START_PENDING, 10000);
    }
    int failed = 0; // the exit status of a failure
    try {
        serve(state);
    } catch (const tools::ToolFailure &failure) {
        log_failure(state, failure.what());
        // A service given settings it cannot use: the administrator's to fix.
        if (failure.exit_code() == tools::kExitUsage)
            report_event(ServiceEvent::configurationRefused, failure.what());
        failed = failure.exit_code();
    } catch (const std::exception &failure) {
        log_failure(state, failure.what());
        failed = 1;
    }
    const std::lock_guard<std::mutex> guard(state.lock);
    if (failed != 0)
        report_failure(state, failed);
    else
        report(state, SERVICE_STOPPED);
}

} // namespace

bool is_service_command_line(int argc, char **argv)
{
    return argc > 1 && std::string_view(argv[1]) == "--service";
}

int run_service(int argc, char **argv)
{
    ServiceState state;
    state.arguments.push_back(argv[0]);
    for (int index = 2; index < argc; ++index)
        state.arguments.push_back(argv[index]);
    g_state = &state;
    std::wstring name(kServiceName);
    const SERVICE_TABLE_ENTRYW table[] = {{name.data(), service_main}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherW(table)) {
        const DWORD error = GetLastError();
        const std::string message =
            tools::trf("--service is for the service control manager (error {0}); start "
                       "velk-serve without it in a console",
                       {std::to_string(error)});
        std::fprintf(stderr, "velk-serve: %s\n", message.c_str());
        return 1;
    }
    return state.status.dwWin32ExitCode == ERROR_SERVICE_SPECIFIC_ERROR
               ? static_cast<int>(state.status.dwServiceSpecificExitCode)
               : 0;
}

} // namespace velk::serve
