// velk-serve-setup: what the Windows installer runs, as the system, once
// the service VelkServe is registered and before it starts. It writes the
// service's configuration from the installer's properties, refusing what
// the service would refuse, so that a bad value fails the installation
// instead of leaving a service that cannot start; and it tells the
// service control manager to restart the service when it fails.
//
// A program of its own rather than an option of velk-serve: velk-serve
// loads VelkDecompose.dll, which needs the reader's library, and the
// installer must work before the reader's driver is installed.

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "serve_options.hpp"
#include "tool_support.hpp"

namespace {

using velk::tools::ToolFailure;
using velk::tools::UsageError;

constexpr const char *kAbout =
    R"(Writes the configuration of the service VelkServe from the installer's
properties (%ProgramData%\VelkDecompose\velk-serve.toml, the token into a
token file only the service's account and Administrators can read) and
sets the service to restart when it fails. An existing configuration is
kept: an upgrade never undoes what an administrator edited.
)";

constexpr const char *kFooter = R"(Exit status
  0  configured
  1  the files or the service could not be set up
  2  a bad value: an origin that is not scheme://host[:port], a port
     out of range, a token that is not one line of visible ASCII)";

// Folder and file permissions as SDDL: the system and Administrators in
// full; the service's account (LocalService) may read the configuration
// and write its log; other users may read the configuration, never the
// token.
constexpr const wchar_t *kFolderAcl =
    L"D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;LS)(A;OICI;FRFX;;;BU)";
constexpr const wchar_t *kLogFolderAcl =
    L"D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;SDFRFWFX;;;LS)(A;OICI;FRFX;;;BU)";
constexpr const wchar_t *kTokenAcl = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;LS)";


std::string narrow(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

ToolFailure system_failure(const std::string &what, DWORD error = GetLastError())
{
    return ToolFailure(1, what + " failed (Windows error " + std::to_string(error) + ")");
}

struct LocalFreer {
    void operator()(void *memory) const { LocalFree(memory); }
};
using SecurityDescriptor = std::unique_ptr<void, LocalFreer>;

SecurityDescriptor security_descriptor(const wchar_t *sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        throw system_failure("making a security descriptor");
    return SecurityDescriptor(descriptor);
}

// Creates the folder with these permissions, or gives an existing one them.
void make_folder(const std::wstring &path, const wchar_t *sddl)
{
    const SecurityDescriptor descriptor = security_descriptor(sddl);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    if (CreateDirectoryW(path.c_str(), &attributes))
        return;
    if (GetLastError() != ERROR_ALREADY_EXISTS)
        throw system_failure("creating " + narrow(path));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    GetSecurityDescriptorDacl(descriptor.get(), &present, &acl, &defaulted);
    const DWORD error = SetNamedSecurityInfoW(
        const_cast<wchar_t *>(path.c_str()), SE_FILE_OBJECT,
        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, acl,
        nullptr);
    if (error != ERROR_SUCCESS)
        throw system_failure("setting the permissions of " + narrow(path), error);
}

// Writes the whole file at once, through a new file moved into place, so
// that the service never reads half a configuration.
void write_file(const std::wstring &path, const std::string &content, const wchar_t *sddl)
{
    const std::wstring temporary = path + L".new";
    SecurityDescriptor descriptor;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    if (sddl != nullptr) {
        descriptor = security_descriptor(sddl);
        attributes.lpSecurityDescriptor = descriptor.get();
    }
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw system_failure("creating " + narrow(temporary));
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, content.data(), static_cast<DWORD>(content.size()),
                                 &written, nullptr);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!wrote || written != content.size()) {
        DeleteFileW(temporary.c_str());
        throw system_failure("writing " + narrow(temporary), error);
    }
    if (!MoveFileExW(temporary.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw system_failure("moving " + narrow(temporary) + " into place");
}

bool file_exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring program_data()
{
    PWSTR path = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &path)))
        throw ToolFailure(1, "the ProgramData folder is unknown");
    std::wstring out(path);
    CoTaskMemFree(path);
    return out;
}

// A TOML basic string.
std::string toml_string(const std::string &text)
{
    std::string out = "\"";
    for (const char ch : text) {
        if (ch == '"' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out + '"';
}

std::vector<std::string> words(const std::string &text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

struct Settings {
    std::string allowOrigins; // space-separated, as the installer's property
    std::string port;         // empty: the service's default
    std::string readerPort;   // empty: auto
    std::string token;        // empty: none
};

std::string configuration(const Settings &settings, const std::wstring &folder, bool withToken)
{
    std::string listen = "127.0.0.1:" + std::to_string(velk::serve::kDefaultPort);
    if (!settings.port.empty()) {
        const auto address = velk::serve::parse_listen_address("127.0.0.1:" + settings.port);
        if (!address || address->port == 0)
            throw UsageError("VELK_PORT " + settings.port + ": expected a port from 1 to 65535");
        listen = "127.0.0.1:" + settings.port;
    }
    std::string readerPort = "\"auto\"";
    if (!settings.readerPort.empty() && settings.readerPort != "auto") {
        const std::string &text = settings.readerPort;
        if (text.size() > 9 || !std::all_of(text.begin(), text.end(), [](unsigned char ch) {
                return std::isdigit(ch);
            }))
            throw UsageError("VELK_READER_PORT " + text +
                             ": expected auto, 1001 to 1016 (USB) or 1 to 16 (serial)");
        readerPort = text;
    }
    std::string origins;
    for (const std::string &word : words(settings.allowOrigins)) {
        const auto origin = velk::serve::normalised_origin(word);
        if (!origin)
            throw UsageError("VELK_ALLOW_ORIGIN " + word +
                             ": expected an origin such as https://counter.example (scheme, host "
                             "and port only), several separated by spaces");
        origins += (origins.empty() ? "" : ", ") + toml_string(*origin);
    }
    std::string out = "# The service VelkServe (velk-serve --service). Written at installation;\n"
                      "# an upgrade keeps it as it is. Restart the service after editing.\n";
    out += "listen = " + toml_string(listen) + "\n";
    out += "reader_port = " + readerPort + "\n";
    out += "allow_origin = [" + origins + "]\n";
    out += "log_file = " + toml_string(narrow(folder + L"\\log\\velk-serve.log")) + "\n";
    if (withToken)
        out += "token_file = " + toml_string(narrow(folder + L"\\token")) + "\n";
    return out;
}

void check_token(const std::string &token)
{
    if (!std::all_of(token.begin(), token.end(),
                     [](unsigned char ch) { return ch > 0x20 && ch < 0x7F; }))
        throw UsageError("VELK_TOKEN must be one line of visible ASCII characters");
}

// Restarts after 5 s, twice, then after a minute; the count starts over
// after a day without failures.
void set_restart_on_failure()
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (manager == nullptr)
        throw system_failure("opening the service control manager");
    // The installer has just registered it; some service managers (Wine's)
    // show a new service to other processes a moment later.
    SC_HANDLE service = nullptr;
    for (int attempt = 0; attempt < 100 && service == nullptr; ++attempt) {
        service = OpenServiceW(manager, L"VelkServe", SERVICE_CHANGE_CONFIG | SERVICE_START);
        if (service == nullptr && GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST)
            Sleep(100);
        else
            break;
    }
    if (service == nullptr) {
        const DWORD error = GetLastError();
        CloseServiceHandle(manager);
        throw system_failure("opening the service VelkServe", error);
    }
    SC_ACTION actions[] = {
        {SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 60000}};
    SERVICE_FAILURE_ACTIONSW failure{};
    failure.dwResetPeriod = 24 * 60 * 60;
    failure.cActions = static_cast<DWORD>(std::size(actions));
    failure.lpsaActions = actions;
    const BOOL changed = ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failure);
    const DWORD error = GetLastError();
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    if (!changed)
        throw system_failure("setting the service to restart on failure", error);
}

int run(int argc, char **argv)
{
    Settings settings;
    CLI::App app;
    velk::tools::describe_tool(app, "velk-serve-setup", kAbout, kFooter);
    app.add_option("--allow-origins", settings.allowOrigins,
                   "the origins of the pages allowed to call, separated by spaces")
        ->type_name("ORIGINS");
    app.add_option("--port", settings.port, "the port on 127.0.0.1 (default 47701)")
        ->type_name("N");
    app.add_option("--reader-port", settings.readerPort, "auto (default) or the reader's port")
        ->type_name("P");
    app.add_option("--token", settings.token, "a token every request must carry")
        ->type_name("TOKEN");
    if (!velk::tools::parse_command_line(app, argc, argv))
        return 0;

    const std::wstring folder = program_data() + L"\\VelkDecompose";
    const std::wstring config = folder + L"\\velk-serve.toml";
    make_folder(folder, kFolderAcl);
    make_folder(folder + L"\\log", kLogFolderAcl);
    if (file_exists(config)) {
        std::cout << "velk-serve-setup: keeping " << narrow(config) << '\n';
    } else {
        check_token(settings.token);
        const std::string content = configuration(settings, folder, !settings.token.empty());
        if (!settings.token.empty())
            write_file(folder + L"\\token", settings.token + "\n", kTokenAcl);
        write_file(config, content, nullptr);
        std::cout << "velk-serve-setup: wrote " << narrow(config) << '\n';
    }
    set_restart_on_failure();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return velk::tools::run_tool("velk-serve-setup", [&] { return run(argc, argv); });
}
