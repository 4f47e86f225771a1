// velk-serve-setup: what the Windows installer runs, as the system, once
// the service VelkServe is registered and before it starts. It writes the
// service's configuration from the installer's properties, refusing what
// the service would refuse, so that a bad value fails the installation
// instead of leaving a service that cannot start; and it tells the
// service control manager to restart the service when it fails. Asked to,
// it also lets Chrome and Edge allow the origins' pages to reach the
// service (their local network policies), and removes exactly what it
// added when the package is removed.
//
// A program of its own rather than an option of velk-serve: velk-serve
// loads VelkDecompose.dll, which needs the reader's library, and the
// installer must work before the reader's driver is installed.

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <toml.hpp>

#include "browser_policy.hpp"
#include "serve_config.hpp"
#include "serve_options.hpp"
#include "tool_support.hpp"

namespace {

namespace fs = std::filesystem;
using velk::tools::ToolFailure;
using velk::tools::UsageError;

constexpr const char *kAbout =
    R"(Writes the configuration of the service VelkServe from the installer's
properties (%ProgramData%\VelkDecompose\velk-serve.toml, the token into a
token file only the service's account and Administrators can read) and
sets the service to restart when it fails. An existing configuration is
kept: an upgrade never undoes what an administrator edited.
)";

constexpr const char *kFooter =
    R"(--browser-policy 1 with --allow-origins adds each origin to the lists
LocalNetworkAccessAllowedForUrls and LoopbackNetworkAllowedForUrls of
Chrome and Edge (HKLM\SOFTWARE\Policies), after the entries there, and
keeps what it added under HKLM\SOFTWARE\VelkDecompose\VelkServe;
--remove-browser-policy removes exactly that and closes the gaps.

Exit status
  0  configured
  1  the files or the service could not be set up
  2  a bad value: an origin that is not scheme://host[:port], a port
     out of range, a token that is not one line of visible ASCII; or an
     existing configuration the service would refuse)";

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
    const DWORD error =
        SetNamedSecurityInfoW(const_cast<wchar_t *>(path.c_str()), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, acl, nullptr);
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
    const BOOL wrote =
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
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

std::vector<std::string> words(const std::string &text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

struct Settings {
    std::string allowOrigins;  // space-separated, as the installer's property
    std::string port;          // empty: the service's default
    std::string readerPort;    // empty: auto
    std::string token;         // empty: none
    std::string browserPolicy; // "1": the browsers' policies; empty or "0": none
    bool removeBrowserPolicy = false;
};

// The same checks as the service's own, named by the installer's property.
template <typename Check> auto checked(const char *property, const std::string &value, Check check)
{
    try {
        return check(value);
    } catch (const velk::serve::SettingProblem &problem) {
        throw UsageError(std::string(property) + " " + value + ": " + problem.what());
    }
}

// The configuration file's text; `folder` holds the log and token files.
std::string configuration(const Settings &settings, const std::wstring &folder, bool withToken)
{
    using namespace velk::serve;
    toml::basic_value<toml::discard_comments, std::map, std::vector> config(toml::table{});
    ListenAddress listen{"127.0.0.1", kDefaultPort};
    if (!settings.port.empty()) {
        listen = checked("VELK_PORT", settings.port, [](const std::string &port) {
            return listen_setting("127.0.0.1:" + port);
        });
        if (listen.port == 0)
            throw UsageError("VELK_PORT 0: the service needs a fixed port, 1 to 65535");
    }
    config["listen"] = listen_text(listen);
    if (settings.readerPort.empty() || settings.readerPort == "auto")
        config["reader_port"] = "auto";
    else
        config["reader_port"] =
            checked("VELK_READER_PORT", settings.readerPort, [](const std::string &port) {
                return static_cast<std::int64_t>(reader_port_setting(port));
            });
    toml::array origins;
    for (const std::string &word : words(settings.allowOrigins))
        origins.push_back(checked("VELK_ALLOW_ORIGIN", word, [](const std::string &origin) {
            return origin_setting(origin);
        }));
    config["allow_origin"] = origins;
    config["log_file"] = narrow(folder + L"\\log\\velk-serve.log");
    if (withToken)
        config["token_file"] = narrow(folder + L"\\token");
    return "# The service VelkServe. Written at installation, kept as it is by an\n"
           "# upgrade; restart the service after editing (velk-serve --check-config\n"
           "# shows what it makes of the file).\n" +
           toml::format(config);
}

void check_token(const std::string &token)
{
    if (!std::all_of(token.begin(), token.end(),
                     [](unsigned char ch) { return ch > 0x20 && ch < 0x7F; }))
        throw UsageError("VELK_TOKEN must be one line of visible ASCII characters");
}

// Reads the file as the service will; a file it refuses fails here.
void check_configuration(const std::string &path)
{
    velk::serve::Options options;
    velk::serve::read_config_file(path, options);
}

// Restarts after 5 s, twice, then after a minute; the count starts over
// after a day without failures.
void set_restart_on_failure()
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (manager == nullptr)
        throw system_failure("opening the service control manager");
    SC_HANDLE service = OpenServiceW(manager, L"VelkServe", SERVICE_CHANGE_CONFIG | SERVICE_START);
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

std::wstring wide(const std::string &text)
{
    if (text.empty())
        return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// Where the values this program added to the browsers' policies are kept,
// as "KEY|ORIGIN" lines, so that the removal takes exactly those.
constexpr const wchar_t *kRecordKey = L"SOFTWARE\\VelkDecompose\\VelkServe";
constexpr const wchar_t *kRecordValue = L"BrowserPolicyWritten";
// The policies live in the 64-bit view, whichever this program is.
constexpr REGSAM kView = KEY_WOW64_64KEY;

class RegistryKey {
public:
    // Opens the key under HKEY_LOCAL_MACHINE, creating it when `create`;
    // none when it does not exist.
    static std::optional<RegistryKey> open(const std::wstring &path, bool create)
    {
        HKEY key = nullptr;
        const LSTATUS status =
            create ? RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                     KEY_READ | KEY_WRITE | kView, nullptr, &key, nullptr)
                   : RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0,
                                   KEY_READ | KEY_WRITE | kView, &key);
        if (status == ERROR_FILE_NOT_FOUND && !create)
            return std::nullopt;
        if (status != ERROR_SUCCESS)
            throw system_failure("opening HKLM\\" + narrow(path), static_cast<DWORD>(status));
        return RegistryKey(key);
    }
    RegistryKey(RegistryKey &&other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
    RegistryKey(const RegistryKey &) = delete;
    RegistryKey &operator=(const RegistryKey &) = delete;
    RegistryKey &operator=(RegistryKey &&) = delete;
    ~RegistryKey()
    {
        if (key_ != nullptr)
            RegCloseKey(key_);
    }

    // The string values, by name.
    std::map<std::wstring, std::wstring> strings() const
    {
        std::map<std::wstring, std::wstring> values;
        for (DWORD index = 0;; ++index) {
            wchar_t name[256];
            DWORD nameSize = static_cast<DWORD>(std::size(name));
            DWORD type = 0;
            wchar_t data[2048];
            DWORD dataSize = sizeof data;
            const LSTATUS status = RegEnumValueW(key_, index, name, &nameSize, nullptr, &type,
                                                 reinterpret_cast<BYTE *>(data), &dataSize);
            if (status == ERROR_NO_MORE_ITEMS)
                break;
            if (status == ERROR_SUCCESS && type == REG_SZ)
                values[name] = std::wstring(data, wcsnlen(data, dataSize / sizeof(wchar_t)));
        }
        return values;
    }

    void set(const std::wstring &name, const std::wstring &data, DWORD type = REG_SZ)
    {
        const LSTATUS status = RegSetValueExW(
            key_, name.c_str(), 0, type, reinterpret_cast<const BYTE *>(data.c_str()),
            static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
        if (status != ERROR_SUCCESS)
            throw system_failure("writing the registry value " + narrow(name),
                                 static_cast<DWORD>(status));
    }
    void remove(const std::wstring &name) { RegDeleteValueW(key_, name.c_str()); }

    std::vector<std::wstring> record() const
    {
        wchar_t data[16384];
        DWORD size = sizeof data;
        DWORD type = 0;
        if (RegQueryValueExW(key_, kRecordValue, nullptr, &type, reinterpret_cast<BYTE *>(data),
                             &size) != ERROR_SUCCESS ||
            type != REG_MULTI_SZ)
            return {};
        std::vector<std::wstring> lines;
        for (const wchar_t *line = data; *line != L'\0' && line < data + size / sizeof(wchar_t);
             line += wcslen(line) + 1)
            lines.emplace_back(line);
        return lines;
    }
    void set_record(const std::vector<std::wstring> &lines)
    {
        std::wstring data;
        for (const std::wstring &line : lines)
            data += line + L'\0';
        const LSTATUS status = RegSetValueExW(
            key_, kRecordValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE *>(data.c_str()),
            static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
        if (status != ERROR_SUCCESS)
            throw system_failure("keeping the browser policies written",
                                 static_cast<DWORD>(status));
    }

    bool empty() const
    {
        DWORD subkeys = 0;
        DWORD values = 0;
        return RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                &values, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
               subkeys == 0 && values == 0;
    }

private:
    explicit RegistryKey(HKEY key) : key_(key) {}
    HKEY key_;
};

void delete_if_empty(const std::wstring &path)
{
    const std::optional<RegistryKey> key = RegistryKey::open(path, false);
    if (key && key->empty())
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), kView, 0);
}

// A list policy's entries are the values 1, 2, ...; the numbers in use.
std::vector<unsigned long> entry_numbers(const std::map<std::wstring, std::wstring> &values)
{
    std::vector<unsigned long> numbers;
    for (const auto &[name, data] : values)
        if (!name.empty() && name.size() < 10 &&
            std::all_of(name.begin(), name.end(),
                        [](wchar_t ch) { return ch >= L'0' && ch <= L'9'; }))
            numbers.push_back(std::stoul(name));
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// The Chrome and Edge lists that let a page reach this computer.
std::vector<std::wstring> policy_keys()
{
    std::vector<std::wstring> keys;
    for (const velk::serve::PolicyHome &home : velk::serve::kPolicyHomes) {
        if (home.browser != velk::serve::Browser::chrome &&
            home.browser != velk::serve::Browser::edge)
            continue;
        for (const char *policy : velk::serve::kLocalNetworkPolicies)
            keys.push_back(wide(std::string(home.registryKey) + "\\" + policy));
    }
    return keys;
}

// Adds each origin after the entries of each list, unless the list has it
// already; keeps what it added.
void add_browser_policy(const Settings &settings)
{
    if (settings.browserPolicy.empty() || settings.browserPolicy == "0")
        return;
    if (settings.browserPolicy != "1")
        throw UsageError("VELK_BROWSER_POLICY " + settings.browserPolicy + ": 1 or 0");
    std::vector<std::wstring> origins;
    for (const std::string &word : words(settings.allowOrigins))
        origins.push_back(wide(checked("VELK_ALLOW_ORIGIN", word, [](const std::string &origin) {
            return velk::serve::origin_setting(origin);
        })));
    if (origins.empty())
        throw UsageError("VELK_BROWSER_POLICY 1 needs the origins of VELK_ALLOW_ORIGIN");
    RegistryKey record = *RegistryKey::open(kRecordKey, true);
    std::vector<std::wstring> written = record.record();
    for (const std::wstring &path : policy_keys()) {
        RegistryKey key = *RegistryKey::open(path, true);
        const std::map<std::wstring, std::wstring> values = key.strings();
        const std::vector<unsigned long> numbers = entry_numbers(values);
        unsigned long next = numbers.empty() ? 1 : numbers.back() + 1;
        for (const std::wstring &origin : origins) {
            if (std::any_of(values.begin(), values.end(),
                            [&](const auto &value) { return value.second == origin; }))
                continue;
            key.set(std::to_wstring(next++), origin);
            written.push_back(path + L"|" + origin);
        }
    }
    record.set_record(written);
    std::cout << "velk-serve-setup: Chrome and Edge let the pages of " << settings.allowOrigins
              << " reach the service\n";
}

// Removes the values this program added, renumbering each list's other
// entries 1, 2, ... so that the browser reads all of them.
void remove_browser_policy()
{
    std::optional<RegistryKey> record = RegistryKey::open(kRecordKey, false);
    if (!record)
        return;
    for (const std::wstring &line : record->record()) {
        const std::size_t bar = line.find(L'|');
        if (bar == std::wstring::npos)
            continue;
        const std::wstring path = line.substr(0, bar);
        const std::wstring origin = line.substr(bar + 1);
        std::optional<RegistryKey> key = RegistryKey::open(path, false);
        if (!key)
            continue;
        std::map<std::wstring, std::wstring> values = key->strings();
        std::vector<std::wstring> kept;
        bool removed = false;
        for (const unsigned long number : entry_numbers(values)) {
            const std::wstring &data = values[std::to_wstring(number)];
            if (!removed && data == origin)
                removed = true;
            else
                kept.push_back(data);
            key->remove(std::to_wstring(number));
        }
        for (std::size_t i = 0; i < kept.size(); ++i)
            key->set(std::to_wstring(i + 1), kept[i]);
        key.reset();
        delete_if_empty(path);
    }
    record->remove(kRecordValue);
    record.reset();
    delete_if_empty(kRecordKey);
    delete_if_empty(L"SOFTWARE\\VelkDecompose");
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
    app.add_option("--browser-policy", settings.browserPolicy,
                   "1: Chrome and Edge let the pages of --allow-origins reach the service; "
                   "writes no configuration")
        ->type_name("1|0");
    app.add_flag("--remove-browser-policy", settings.removeBrowserPolicy,
                 "remove what --browser-policy added");
    if (!velk::tools::parse_command_line(app, argc, argv))
        return 0;
    // The browsers' policies are actions of their own in the installer:
    // neither touches the service's configuration.
    if (settings.removeBrowserPolicy) {
        remove_browser_policy();
        return 0;
    }
    if (app.count("--browser-policy") > 0) {
        add_browser_policy(settings);
        return 0;
    }

    const fs::path configPath = fs::u8path(velk::serve::default_config_path());
    const std::wstring config = configPath.wstring();
    const std::wstring folder = configPath.parent_path().wstring();
    make_folder(folder, kFolderAcl);
    make_folder(folder + L"\\log", kLogFolderAcl);
    if (file_exists(config)) {
        check_configuration(narrow(config));
        std::cout << "velk-serve-setup: keeping " << narrow(config) << '\n';
    } else {
        check_token(settings.token);
        const std::string content = configuration(settings, folder, !settings.token.empty());
        if (!settings.token.empty())
            write_file(folder + L"\\token", settings.token + "\n", kTokenAcl);
        write_file(config, content, nullptr);
        try {
            check_configuration(narrow(config));
        } catch (...) {
            DeleteFileW(config.c_str());
            throw;
        }
        std::cout << "velk-serve-setup: wrote " << narrow(config) << '\n';
    }
    set_restart_on_failure();
    return 0;
}

// The installer shows no output of the programs it runs: what went wrong
// goes also to a file beside the service's log, which the installer's
// error 1722 (the action ConfigureVelkServe) points the administrator to.
void keep_failure(const std::string &message)
{
    try {
        const fs::path log =
            fs::u8path(velk::serve::default_config_path()).parent_path() / "log" / "setup.log";
        std::ofstream out(log, std::ios::trunc);
        out << "velk-serve-setup: " << message << '\n';
    } catch (const std::exception &) {
        // standard error has it still
    }
}

} // namespace

int main(int argc, char **argv)
{
    return velk::tools::run_tool("velk-serve-setup", [&] {
        try {
            return run(argc, argv);
        } catch (const ToolFailure &failure) {
            keep_failure(failure.what());
            throw;
        }
    });
}
