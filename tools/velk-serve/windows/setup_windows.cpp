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

#include <winsock2.h>
// winsock2.h before windows.h, which would bring the old winsock.h.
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
#include "config_edit.hpp"
#include "messages.hpp"
#include "serve_config.hpp"
#include "serve_options.hpp"
#include "tool_support.hpp"
#include "windows_text.hpp"

namespace {

namespace fs = std::filesystem;
using velk::tools::ToolFailure;
using velk::tools::tr;
using velk::tools::trf;
using velk::tools::UsageError;
using velk::tools::utf8;
using velk::tools::wide;

constexpr const char *kAbout =
    R"(Writes the configuration of the service VelkServe from the installer's
properties (%ProgramData%\VelkDecompose\velk-serve.toml, the token into a
token file only the service's account and Administrators can read) and
sets the service to restart when it fails. A property given (not empty)
always wins, on installation, repair and upgrade: it rewrites the setting
it names and leaves the rest of an existing file as it is. Before a change
the old files are kept aside: --rollback (the installer's, when the
installation fails) puts them back, or removes the files this program
wrote to a computer that had none; --commit forgets them. Every run says
in setup.log, beside the service's log, what it did or what was wrong.
The installer passes its properties on standard input
(--installer-properties), never on the command line.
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
     out of range, a token that is not one line of visible ASCII, any
     value holding a double quote or a control character; options of
     two actions together; or a configuration the service would refuse,
     or one allowing an origin VELK_ALLOW_ORIGIN cannot take away)";

// What an administrator is told to do about a refused value.
class SetupRefusal : public ToolFailure {
public:
    SetupRefusal(const std::string &problem, const std::string &advice)
        : ToolFailure(velk::tools::kExitUsage, problem + trf(". What to do: {0}", {advice}))
    {
    }
};

constexpr const wchar_t *kFolderAcl =
    L"D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;LS)(A;OICI;FRFX;;;BU)";
constexpr const wchar_t *kLogFolderAcl =
    L"D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;SDFRFWFX;;;LS)(A;OICI;FRFX;;;BU)";
constexpr const wchar_t *kTokenAcl = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;LS)";

ToolFailure system_failure(const std::string &what, DWORD error = GetLastError())
{
    return ToolFailure(1, trf("{0} failed (Windows error {1})", {what, std::to_string(error)}));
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
        throw system_failure(tr("making a security descriptor"));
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
        throw system_failure(trf("creating {0}", {utf8(path)}));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    GetSecurityDescriptorDacl(descriptor.get(), &present, &acl, &defaulted);
    const DWORD error =
        SetNamedSecurityInfoW(const_cast<wchar_t *>(path.c_str()), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, acl, nullptr);
    if (error != ERROR_SUCCESS)
        throw system_failure(trf("setting the permissions of {0}", {utf8(path)}), error);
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
        throw system_failure(trf("creating {0}", {utf8(temporary)}));
    DWORD written = 0;
    const BOOL wrote =
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!wrote || written != content.size()) {
        DeleteFileW(temporary.c_str());
        throw system_failure(trf("writing {0}", {utf8(temporary)}), error);
    }
    if (!MoveFileExW(temporary.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw system_failure(trf("moving {0} into place", {utf8(temporary)}));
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
    std::string allowOrigins;       // space-separated, as the installer's property
    std::string port;               // empty: not given
    std::string readerPort;         // empty: not given
    std::string token;              // empty: not given
    std::string browserPolicy;      // "1": the browsers' policies; empty or "0": none
    std::string auditRetentionDays; // empty: not given
    bool removeBrowserPolicy = false;
    bool removeData = false;
};

// What a property takes, for the advice on a value it refused.
std::string property_advice(const char *property)
{
    const std::string name = property;
    std::string takes;
    if (name == "VELK_ALLOW_ORIGIN")
        takes = tr("the origins of the pages that may read cards, separated by spaces, each "
                   "scheme://host[:port] without a path, such as "
                   "VELK_ALLOW_ORIGIN=\"https://counter.example http://localhost:8080\"");
    else if (name == "VELK_PORT")
        takes = tr("a port from 1 to 65535 that no other program uses, such as VELK_PORT=47701");
    else if (name == "VELK_READER_PORT")
        takes = tr("auto, a USB port 1001 to 1016 or a serial port 1 to 16, such as "
                   "VELK_READER_PORT=auto");
    else if (name == "VELK_AUDIT_RETENTION_DAYS")
        takes = tr("a number of days from 1 to 3650, such as VELK_AUDIT_RETENTION_DAYS=90");
    else
        takes = tr("one word of visible ASCII characters, no spaces");
    return trf("run the installation again with {0} corrected: it takes {1}. "
               "Nothing was changed.",
               {name, takes});
}

// A value no property may hold: a quote, which could end the value where
// a command line quotes it, or a control character (a line break would
// start another property of --installer-properties). Refused before
// anything is written.
void check_property_characters(const char *property, const std::string &value)
{
    for (const char ch : value) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '"' || byte < 0x20 || byte == 0x7F)
            throw SetupRefusal(
                trf(ch == '"' ? velk::tools::translatable(
                                    "{0} holds a double quote (\"), which no value of it may hold")
                              : velk::tools::translatable(
                                    "{0} holds a control character, which no value of it may hold"),
                    {property}),
                property_advice(property));
    }
}

// The same checks as the service's own, named by the installer's property.
template <typename Check> auto checked(const char *property, const std::string &value, Check check)
{
    try {
        return check(value);
    } catch (const velk::serve::SettingProblem &problem) {
        throw SetupRefusal(std::string(property) + " " + value + ": " + problem.what(),
                           property_advice(property));
    }
}

void check_token(const std::string &token)
{
    if (!std::all_of(token.begin(), token.end(),
                     [](unsigned char ch) { return ch > 0x20 && ch < 0x7F; }))
        throw SetupRefusal(tr("VELK_TOKEN must be one line of visible ASCII characters"),
                           property_advice("VELK_TOKEN"));
}

// In both languages: the file is read on PCs of either.
constexpr const char *kNewFileHeader =
    "# The service VelkServe. Written at installation; the installer's\n"
    "# properties given to a repair or an upgrade rewrite the settings they\n"
    "# name and keep the rest. Restart the service after editing\n"
    "# (velk-serve --check-config shows what it makes of the file).\n"
    "# VelkServe 服务的配置文件，安装时写入。修复或升级时给出的安装属性只改写\n"
    "# 它们对应的设置，其余内容保持不变。修改后请重启服务\n"
    "# （velk-serve --check-config 会显示服务如何理解本文件）。\n";

struct Edit {
    std::vector<velk::serve::SettingText> settings;
    std::vector<std::string> origins; // VELK_ALLOW_ORIGIN, normalised; when given
    bool originsGiven = false;
};

// The settings the properties name, checked as the service checks them;
// a new file gets the defaults of the installation for the rest.
Edit edit_of(const Settings &settings, const std::wstring &folder, bool newFile)
{
    using namespace velk::serve;
    Edit edit;
    if (!settings.port.empty() || newFile) {
        ListenAddress listen{"127.0.0.1", kDefaultPort};
        if (!settings.port.empty()) {
            listen = checked("VELK_PORT", settings.port, [](const std::string &port) {
                return listen_setting("127.0.0.1:" + port);
            });
            if (listen.port == 0)
                throw SetupRefusal(tr("VELK_PORT 0: the service needs a fixed port"),
                                   property_advice("VELK_PORT"));
        }
        edit.settings.emplace_back("listen", toml_string(listen_text(listen)));
    }
    if (settings.readerPort == "auto" || (settings.readerPort.empty() && newFile))
        edit.settings.emplace_back("reader_port", toml_string("auto"));
    else if (!settings.readerPort.empty())
        edit.settings.emplace_back(
            "reader_port",
            std::to_string(
                checked("VELK_READER_PORT", settings.readerPort, [](const std::string &port) {
                    return reader_port_setting(std::string_view(port));
                })));
    edit.originsGiven = !words(settings.allowOrigins).empty() || newFile;
    for (const std::string &word : words(settings.allowOrigins))
        edit.origins.push_back(checked("VELK_ALLOW_ORIGIN", word, [](const std::string &origin) {
            return origin_setting(origin);
        }));
    if (newFile)
        edit.settings.emplace_back("log_file",
                                   toml_string(utf8(folder + L"\\log\\velk-serve.log")));
    if (!settings.token.empty()) {
        check_token(settings.token);
        edit.settings.emplace_back("token_file", toml_string(utf8(folder + L"\\token")));
    }
    if (!settings.auditRetentionDays.empty())
        edit.settings.emplace_back(
            "audit_retention_days",
            std::to_string(checked("VELK_AUDIT_RETENTION_DAYS", settings.auditRetentionDays,
                                   [](const std::string &days) {
                                       std::size_t used = 0;
                                       std::int64_t number = -1;
                                       try {
                                           number = std::stoll(days, &used);
                                       } catch (const std::logic_error &) {
                                           used = 0;
                                       }
                                       if (used != days.size())
                                           number = -1;
                                       return audit_retention_setting(number);
                                   })));
    return edit;
}

// The file's text with the edit: the allowed origins become those given,
// each with the items of its table when the file has one for it (a table
// allows its origin itself), and the tables of the others go.
std::string edited(std::string text, const Edit &edit)
{
    using namespace velk::serve;
    std::vector<SettingText> settings = edit.settings;
    if (edit.originsGiven) {
        const auto given = [&](const std::string &origin) {
            const std::optional<std::string> normal = normalised_origin(origin);
            return normal && std::find(edit.origins.begin(), edit.origins.end(), *normal) !=
                                 edit.origins.end();
        };
        text = without_origin_tables(text, given);
        std::vector<std::string> tables;
        for (const std::string &origin : origin_tables(text))
            tables.push_back(normalised_origin(origin).value_or(origin));
        std::string list;
        for (const std::string &origin : edit.origins)
            if (std::find(tables.begin(), tables.end(), origin) == tables.end())
                list += (list.empty() ? "" : ", ") + toml_string(origin);
        settings.emplace_back("allow_origin", "[" + list + "]");
    }
    return with_settings(text, settings);
}

// Restarts after 5 s, twice, then after a minute; the count starts over
// after a day without failures.
void set_restart_on_failure()
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (manager == nullptr)
        throw system_failure(tr("opening the service control manager"));
    SC_HANDLE service = OpenServiceW(manager, L"VelkServe", SERVICE_CHANGE_CONFIG | SERVICE_START);
    if (service == nullptr) {
        const DWORD error = GetLastError();
        CloseServiceHandle(manager);
        throw system_failure(tr("opening the service VelkServe"), error);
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
        throw system_failure(tr("setting the service to restart on failure"), error);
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
            throw system_failure(trf("opening {0}", {"HKLM\\" + utf8(path)}),
                                 static_cast<DWORD>(status));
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
            throw system_failure(trf("writing the registry value {0}", {utf8(name)}),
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
            throw system_failure(tr("keeping the browser policies written"),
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
// VELK_REMOVE_DATA=1 on removal: what the service made goes too, the
// receipts' key in LocalService's profile (web applications that enrolled
// it verify no new receipt after a reinstallation) and %ProgramData%\
// VelkDecompose (the configuration, the token, the logs and the audit log).
void remove_data()
{
    std::error_code failed;
    const fs::path key = fs::u8path(velk::serve::service_key_file());
    const fs::path data = fs::u8path(velk::serve::default_config_path()).parent_path();
    std::string said = "velk-serve-setup: VELK_REMOVE_DATA=1: removed";
    for (const fs::path &folder : {key.parent_path(), data}) {
        if (fs::remove_all(folder, failed) != static_cast<std::uintmax_t>(-1) && !failed)
            said += " " + folder.u8string();
        else
            said += " (not " + folder.u8string() + ": " + failed.message() + ")";
    }
    std::cout << said << "\n";
}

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

// Whether a program listens on 127.0.0.1:port already: the service would
// not start there, and the installation would fail after this program,
// with nothing in setup.log but what it wrote.
bool port_taken(std::uint16_t port)
{
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return false; // the service says it, then
    bool taken = false;
    const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (probe != INVALID_SOCKET) {
        BOOL exclusive = TRUE;
        setsockopt(probe, SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                   reinterpret_cast<const char *>(&exclusive), sizeof exclusive);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            const int error = WSAGetLastError();
            taken = error == WSAEADDRINUSE || error == WSAEACCES;
        }
        closesocket(probe);
    }
    WSACleanup();
    return taken;
}

std::string read_whole(const std::wstring &path)
{
    std::ifstream in(fs::path(path), std::ios::binary);
    if (!in)
        throw system_failure(trf("reading {0}", {utf8(path)}));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The files a run changes, kept aside (FILE.setup-backup) or, for one it
// makes anew, marked (FILE.setup-new), until the installation commits or
// rolls back. The copy is written with the file's own access list
// (`sddl`; null: the folder's): a copy made with CopyFileW would take the
// folder's inherited list, which lets every user read the token. A
// rollback moves the copy back, keeping that list.
struct Kept {
    std::wstring file;
    const wchar_t *sddl = nullptr;
    std::wstring backup() const { return file + L".setup-backup"; }
    std::wstring marker() const { return file + L".setup-new"; }

    void keep() const
    {
        forget();
        if (file_exists(file)) {
            write_file(backup(), read_whole(file), sddl);
        } else {
            write_file(marker(), "", nullptr);
        }
    }
    void restore() const
    {
        if (file_exists(backup()))
            MoveFileExW(backup().c_str(), file.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        else if (file_exists(marker()))
            DeleteFileW(file.c_str());
        forget();
    }
    void forget() const
    {
        DeleteFileW(backup().c_str());
        DeleteFileW(marker().c_str());
    }
};

// The two actions of the installer that take its properties, and the
// properties each is given, in this order, one "NAME=VALUE" line each.
constexpr const char *kConfigureProperties[] = {"VELK_ALLOW_ORIGIN", "VELK_PORT",
                                                "VELK_READER_PORT", "VELK_TOKEN",
                                                "VELK_AUDIT_RETENTION_DAYS"};
constexpr const char *kBrowserPolicyProperties[] = {"VELK_BROWSER_POLICY", "VELK_ALLOW_ORIGIN"};

// The installer's properties as its action (velk-serve-setup-action.dll)
// passes them on standard input, never on a command line: exactly the
// lines of one action, each value checked before anything is written. A
// value holding a line break would give another line, and so the wrong
// lines.
Settings installer_properties(std::istream &in, bool &browserPolicy)
{
    std::vector<std::pair<std::string, std::string>> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            throw SetupRefusal(tr("the installer passed a line that is no property"),
                               tr("check that no property holds a line break. Nothing was "
                                  "changed."));
        lines.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    const auto are = [&](const auto &names) {
        return lines.size() == std::size(names) &&
               std::equal(std::begin(names), std::end(names), lines.begin(),
                          [](const char *name, const auto &line) { return line.first == name; });
    };
    browserPolicy = are(kBrowserPolicyProperties);
    if (!browserPolicy && !are(kConfigureProperties))
        throw SetupRefusal(tr("the installer passed other properties than an action of its takes "
                              "(a property holding a line break gives more)"),
                           tr("check that no property holds a line break. Nothing was changed."));
    Settings settings;
    for (const auto &[name, value] : lines) {
        check_property_characters(name.c_str(), value);
        if (name == "VELK_ALLOW_ORIGIN")
            settings.allowOrigins = value;
        else if (name == "VELK_PORT")
            settings.port = value;
        else if (name == "VELK_READER_PORT")
            settings.readerPort = value;
        else if (name == "VELK_TOKEN")
            settings.token = value;
        else if (name == "VELK_AUDIT_RETENTION_DAYS")
            settings.auditRetentionDays = value;
        else
            settings.browserPolicy = value;
    }
    return settings;
}

// What setup.log, beside the service's log, says of the last run: the
// installer shows no output of the programs it runs, and its failure of
// the action ConfigureVelkServe points the administrator there.
void say_in_setup_log(const std::string &text)
{
    try {
        const fs::path folder = fs::u8path(velk::serve::default_config_path()).parent_path();
        // A value refused before the folders were made is told too.
        make_folder(folder.wstring(), kFolderAcl);
        make_folder((folder / "log").wstring(), kLogFolderAcl);
        const fs::path log = folder / "log" / "setup.log";
        std::ofstream out(log, std::ios::trunc);
        out << text;
    } catch (const std::exception &) {
        // standard error has it still
    }
}

// Why an installation that got past this program failed, for setup.log:
// mostly the service did not start, and its own log says why.
std::string rolled_back_note(const std::wstring &folder)
{
    std::string why;
    try {
        std::istringstream log(read_whole(folder + L"\\log\\velk-serve.log"));
        for (std::string line; std::getline(log, line);)
            if (line.find("service VelkServe failed: ") != std::string::npos)
                why = line.substr(line.find("service VelkServe failed: ") + 26);
    } catch (const ToolFailure &) {
        // no log: the service never started
    }
    const std::string note =
        std::string("velk-serve-setup: ") +
        tr("the installation failed after the service's configuration was written, and was "
           "rolled back: the configuration is as it was before");
    if (why.empty())
        return note + ".\n";
    const bool port =
        why.find("bind") != std::string::npos || why.find("in use") != std::string::npos;
    return note + trf(". The service VelkServe did not start: {0}", {why}) + "\n" +
           trf("What to do: {0}",
               {port ? tr("another program listens on the service's port: run the installation "
                          "again with another VELK_PORT, or stop that program.")
                     : tr("correct what the line above names and run the installation again.")}) +
           "\n";
}

int run(int argc, char **argv)
{
    Settings settings;
    bool rollback = false;
    bool commit = false;
    bool fromInstaller = false;
    CLI::App app;
    velk::tools::describe_tool(app, "velk-serve-setup", kAbout, kFooter);
    CLI::Option *origins =
        app.add_option("--allow-origins", settings.allowOrigins,
                       "the origins of the pages allowed to call, separated by spaces")
            ->type_name("ORIGINS");
    CLI::Option *port =
        app.add_option("--port", settings.port, "the port on 127.0.0.1 (default 47701)")
            ->type_name("N");
    CLI::Option *readerPort =
        app.add_option("--reader-port", settings.readerPort, "auto (default) or the reader's port")
            ->type_name("P");
    CLI::Option *token =
        app.add_option("--token", settings.token, "a token every request must carry")
            ->type_name("TOKEN");
    CLI::Option *rollbackFlag =
        app.add_flag("--rollback", rollback, "put back the files as they were before the last run");
    CLI::Option *commitFlag =
        app.add_flag("--commit", commit, "forget the files kept aside by the last run")
            ->excludes(rollbackFlag);
    // Each action on its own: a browser-policy action never writes the
    // configuration, and the reverse.
    CLI::Option *removePolicy =
        app.add_flag("--remove-browser-policy", settings.removeBrowserPolicy,
                     "remove what --browser-policy added")
            ->excludes(origins, port, readerPort, token, rollbackFlag, commitFlag);
    app.add_option("--browser-policy", settings.browserPolicy,
                   "1: Chrome and Edge let the pages of --allow-origins reach the service; "
                   "writes no configuration")
        ->type_name("1|0")
        ->excludes(port, readerPort, token, rollbackFlag, commitFlag, removePolicy);
    CLI::Option *retention =
        app.add_option("--audit-retention-days", settings.auditRetentionDays,
                       "how many days the audit log keeps its entries (default 90)")
            ->type_name("N")
            ->excludes(rollbackFlag, commitFlag, removePolicy, app.get_option("--browser-policy"));
    // On removal only, an action of its own as the others.
    CLI::Option *removeData =
        app.add_option("--remove-data", settings.removeData,
                       "1: remove the receipts' key, the configuration and the logs (on removal)")
            ->type_name("1|0")
            ->excludes(origins, port, readerPort, token, rollbackFlag, commitFlag, removePolicy,
                       app.get_option("--browser-policy"), retention);
    app.add_flag("--installer-properties", fromInstaller,
                 "the installer's properties on standard input, one NAME=VALUE line each "
                 "(what the installer's action passes)")
        ->excludes(origins, port, readerPort, token, rollbackFlag, commitFlag, removePolicy,
                   app.get_option("--browser-policy"), retention, removeData);
    if (!velk::tools::parse_command_line(app, argc, argv))
        return 0;
    bool browserPolicy = app.count("--browser-policy") > 0;
    if (fromInstaller) {
        settings = installer_properties(std::cin, browserPolicy);
    } else {
        for (const auto &[property, value] :
             {std::pair<const char *, const std::string *>{"VELK_ALLOW_ORIGIN",
                                                           &settings.allowOrigins},
              {"VELK_PORT", &settings.port},
              {"VELK_READER_PORT", &settings.readerPort},
              {"VELK_TOKEN", &settings.token},
              {"VELK_AUDIT_RETENTION_DAYS", &settings.auditRetentionDays},
              {"VELK_BROWSER_POLICY", &settings.browserPolicy}})
            check_property_characters(property, *value);
    }
    // The browsers' policies are actions of their own in the installer:
    // neither touches the service's configuration.
    if (settings.removeBrowserPolicy) {
        remove_browser_policy();
        return 0;
    }
    if (app.count("--remove-data") > 0) {
        if (settings.removeData)
            remove_data();
        return 0;
    }
    if (browserPolicy) {
        add_browser_policy(settings);
        return 0;
    }

    const fs::path configPath = fs::u8path(velk::serve::default_config_path());
    const std::wstring config = configPath.wstring();
    const std::wstring folder = configPath.parent_path().wstring();
    const Kept keptConfig{config};
    const Kept keptToken{folder + L"\\token", kTokenAcl};
    if (rollback || commit) {
        for (const Kept *kept : {&keptConfig, &keptToken})
            rollback ? kept->restore() : kept->forget();
        if (rollback)
            say_in_setup_log(rolled_back_note(folder));
        return 0;
    }
    make_folder(folder, kFolderAcl);
    make_folder(folder + L"\\log", kLogFolderAcl);

    // Everything is judged before anything is written.
    const bool newFile = !file_exists(config);
    const std::string before = newFile ? std::string(kNewFileHeader) : read_whole(config);
    const Edit edit = edit_of(settings, folder, newFile);
    std::string after;
    try {
        after = edited(before, edit);
    } catch (const velk::serve::SettingProblem &problem) {
        throw SetupRefusal(utf8(config) + ": " + problem.what(),
                           tr("correct the file or delete it, and run the installation again. "
                              "Nothing was changed."));
    }
    // The token goes in first (kept aside until the installation commits),
    // for the check to read it as the service will.
    if (!settings.token.empty()) {
        keptToken.keep();
        write_file(folder + L"\\token", settings.token + "\n", kTokenAcl);
    }
    const std::wstring checkedCopy = config + L".new";
    write_file(checkedCopy, after, nullptr);
    const auto undo = [&] {
        DeleteFileW(checkedCopy.c_str());
        if (!settings.token.empty())
            keptToken.restore();
    };
    velk::serve::Options options;
    try {
        velk::serve::read_config_file(utf8(checkedCopy), options);
    } catch (const velk::serve::ConfigError &error) {
        undo();
        std::string message = error.what();
        const std::string shown = utf8(checkedCopy);
        if (const std::size_t at = message.find(shown); at != std::string::npos)
            message.replace(at, shown.size(), utf8(config));
        throw SetupRefusal(
            message,
            trf("the service would refuse its configuration with the properties given. Correct "
                "the line named in {0} (velk-serve --check-config FILE shows what the service "
                "makes of a file), or give that setting as a property: VELK_ALLOW_ORIGIN, "
                "VELK_PORT, VELK_READER_PORT; or delete the file to have a new one written. "
                "Nothing was changed.",
                {utf8(config)}));
    }

    // VELK_ALLOW_ORIGIN replaces the allowed origins however the file
    // writes them: an origin the edit could not take away (written as a
    // dotted key, in an [origins] table or an inline table) is refused,
    // not left allowed.
    if (edit.originsGiven) {
        std::string kept;
        for (const std::string &origin : options.allowedOrigins)
            if (std::find(edit.origins.begin(), edit.origins.end(), origin) == edit.origins.end())
                kept += (kept.empty() ? "" : ", ") + origin;
        if (!kept.empty()) {
            undo();
            throw SetupRefusal(
                trf("{0} allows {1} in a form the installer does not rewrite (origins as dotted "
                    "keys, in an [origins] table or as an inline table), so VELK_ALLOW_ORIGIN "
                    "could not take it away",
                    {utf8(config), kept}),
                tr("write the settings of each origin as a table of its own, "
                   "[origins.\"ORIGIN\"], or delete them, and run the installation again. "
                   "Nothing was changed."));
        }
    }

    // A port of the property's that another program holds; the file's own
    // port may be the service's, which is stopped for the installation.
    const auto files_port = [&]() -> std::optional<std::uint16_t> {
        try {
            velk::serve::Options previous;
            velk::serve::read_config_file(utf8(config), previous);
            return previous.listen.port;
        } catch (const velk::serve::ConfigError &) {
            return std::nullopt;
        }
    };
    if (!settings.port.empty() && port_taken(options.listen.port) &&
        (newFile || files_port() != options.listen.port)) {
        undo();
        throw SetupRefusal(trf("VELK_PORT {0}: another program listens on 127.0.0.1:{0} already, "
                               "so the service could not start",
                               {settings.port}),
                           property_advice("VELK_PORT"));
    }

    // Kept aside until the installation commits, so that a failed one
    // puts the files back, or removes those it wrote.
    keptConfig.keep();
    if (!MoveFileExW(checkedCopy.c_str(), config.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw system_failure(trf("moving {0} into place", {utf8(checkedCopy)}));
    set_restart_on_failure();

    std::string named;
    for (const auto &[property, value] :
         {std::pair<const char *, const std::string *>{"VELK_ALLOW_ORIGIN", &settings.allowOrigins},
          {"VELK_PORT", &settings.port},
          {"VELK_READER_PORT", &settings.readerPort},
          {"VELK_AUDIT_RETENTION_DAYS", &settings.auditRetentionDays},
          {"VELK_TOKEN", &settings.token}})
        if (!value->empty())
            named += std::string(named.empty() ? "" : ", ") + property;
    const std::string done =
        "velk-serve-setup: " +
        (named.empty()
             ? trf(newFile
                       ? velk::tools::translatable("wrote {0} with the defaults")
                       : velk::tools::translatable("updated {0}: no property given, kept as it is"),
                   {utf8(config)})
             : trf(newFile ? velk::tools::translatable("wrote {0} from {1}")
                           : velk::tools::translatable("updated {0} from {1}"),
                   {utf8(config), named})) +
        "\n";
    std::cout << done;
    say_in_setup_log(done);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return velk::tools::run_tool("velk-serve-setup", [&] {
        try {
            return run(argc, argv);
        } catch (const ToolFailure &failure) {
            say_in_setup_log("velk-serve-setup: " + std::string(failure.what()) + "\n");
            throw;
        }
    });
}
