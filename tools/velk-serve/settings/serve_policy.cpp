#include "serve_policy.hpp"

#include "messages.hpp"
#include "serve_config.hpp"

#ifdef _WIN32
#include <windows.h>

#include "windows_text.hpp"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <optional>
#endif

namespace velk::serve {

#ifdef _WIN32
namespace {

using tools::utf8;

[[noreturn]] void wrong_type(const std::wstring &name, const char *wanted)
{
    throw ConfigError(
        tools::trf("policy {0}: wants {1}",
                   {"HKLM\\" + std::string(kPolicyKey) + "\\" + utf8(name), tools::tr(wanted)}));
}

class RegistryKey {
public:
    explicit RegistryKey(const std::wstring &path)
    {
        // The 64-bit view, where Group Policy writes, from a 32-bit
        // service too.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key_) !=
            ERROR_SUCCESS)
            key_ = nullptr;
    }
    RegistryKey(const RegistryKey &) = delete;
    RegistryKey &operator=(const RegistryKey &) = delete;
    ~RegistryKey()
    {
        if (key_ != nullptr)
            RegCloseKey(key_);
    }
    explicit operator bool() const { return key_ != nullptr; }

    // The value's type and bytes; false when there is none.
    bool value(const std::wstring &name, DWORD &type, std::vector<BYTE> &data) const
    {
        DWORD size = 0;
        if (RegQueryValueExW(key_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return false;
        data.assign(size + sizeof(wchar_t), 0); // room for a missing terminator
        return RegQueryValueExW(key_, name.c_str(), nullptr, &type, data.data(), &size) ==
               ERROR_SUCCESS;
    }

    std::optional<std::int64_t> number(const std::wstring &name) const
    {
        DWORD type = 0;
        std::vector<BYTE> data;
        if (!value(name, type, data))
            return std::nullopt;
        if (type == REG_DWORD)
            return static_cast<std::int64_t>(*reinterpret_cast<const DWORD *>(data.data()));
        if (type == REG_SZ) { // a decimal stored as text
            const std::wstring text(reinterpret_cast<const wchar_t *>(data.data()));
            if (!text.empty() && text.size() <= 9 &&
                std::all_of(text.begin(), text.end(), [](wchar_t ch) { return std::iswdigit(ch); }))
                return std::stoll(text);
        }
        wrong_type(name, "a number (REG_DWORD)");
    }

    std::optional<std::string> text(const std::wstring &name) const
    {
        DWORD type = 0;
        std::vector<BYTE> data;
        if (!value(name, type, data))
            return std::nullopt;
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            wrong_type(name, "text (REG_SZ)");
        std::wstring text(reinterpret_cast<const wchar_t *>(data.data()));
        if (type == REG_EXPAND_SZ) {
            wchar_t expanded[4096];
            const DWORD length = ExpandEnvironmentStringsW(text.c_str(), expanded, 4096);
            if (length > 0 && length <= 4096)
                text = expanded;
        }
        return utf8(text);
    }

    // Every value, name and text, in the key's order.
    std::vector<std::pair<std::string, std::string>> texts() const
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (DWORD index = 0;; ++index) {
            wchar_t name[16384];
            DWORD length = 16384;
            if (RegEnumValueW(key_, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            out.emplace_back(utf8(std::wstring(name, length)),
                             text(std::wstring(name, length)).value_or(""));
        }
        return out;
    }

private:
    HKEY key_ = nullptr;
};

std::wstring wide(const char *text) { return std::wstring(text, text + std::strlen(text)); }

} // namespace

std::vector<PolicySetting> read_machine_policy()
{
    std::vector<PolicySetting> policy;
    const std::wstring path = wide(kPolicyKey);
    const RegistryKey key(path);
    if (!key)
        return policy;
    const auto number = [&](const char *value, const char *setting) {
        if (const std::optional<std::int64_t> found = key.number(wide(value)))
            policy.push_back({value, setting, *found});
    };
    const auto text = [&](const char *value, const char *setting) {
        if (const std::optional<std::string> found = key.text(wide(value)))
            policy.push_back({value, setting, *found});
    };
    number("Port", "port");
    text("ReaderPort", "reader_port");
    if (const RegistryKey origins(path + L"\\AllowOrigins"); origins) {
        PolicyOrigins list;
        for (auto &[name, data] : origins.texts()) {
            // A plain list names its values 1, 2, ...: the data is the origin.
            const bool numbered =
                !name.empty() && std::all_of(name.begin(), name.end(),
                                             [](char ch) { return ch >= '0' && ch <= '9'; });
            if (numbered)
                list.emplace_back(std::move(data), "");
            else
                list.emplace_back(std::move(name), std::move(data));
        }
        policy.push_back({"AllowOrigins", "allow_origin", std::move(list)});
    }
    number("PollInterval", "poll_ms");
    text("AuditLog", "audit_log");
    number("AuditRetentionDays", "audit_retention_days");
    number("Metrics", "metrics");
    text("MetricsFile", "metrics_file");
    return policy;
}
#else
std::vector<PolicySetting> read_machine_policy() { return {}; }
#endif

} // namespace velk::serve
