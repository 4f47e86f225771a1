#include "serve_config.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#include <toml.hpp>

#include "VelkCard.h"
#include "messages.hpp"
#include "private_files.hpp"
#include "serve_policy.hpp"

#ifdef _WIN32
#include <windows.h>
// windows.h first: the shell's header needs its types.
#include <knownfolders.h>
#include <shlobj.h>
#endif

namespace velk::serve {
namespace {

namespace fs = std::filesystem;

// What a file says is judged key by key; the folder of the file is where
// its relative paths start.
struct FileContext {
    fs::path folder;
};

// A value inside a key's value (an element of an array) that is wrong: its
// own line is the one to name.
class ElementProblem : public SettingProblem {
public:
    ElementProblem(const std::string &message, std::size_t line)
        : SettingProblem(message), line_(line)
    {
    }
    std::size_t line() const { return line_; }

private:
    std::size_t line_;
};

const char *type_name(const toml::value &value)
{
    switch (value.type()) {
    case toml::value_t::boolean:
        return tools::translatable("a boolean");
    case toml::value_t::integer:
        return tools::translatable("an integer");
    case toml::value_t::floating:
        return tools::translatable("a number with a fraction");
    case toml::value_t::string:
        return tools::translatable("a string");
    case toml::value_t::array:
        return tools::translatable("an array");
    case toml::value_t::table:
        return tools::translatable("a table");
    case toml::value_t::empty:
        break;
    default:
        return tools::translatable("a date or time");
    }
    return tools::translatable("nothing");
}

[[noreturn]] void wrong_type(const toml::value &value, const std::string &wanted)
{
    throw SettingProblem(
        tools::trf("wants {0}, not {1}", {tools::tr(wanted.c_str()), tools::tr(type_name(value))}));
}

std::string string_of(const toml::value &value,
                      const std::string &wanted = tools::translatable("a string"))
{
    if (!value.is_string())
        wrong_type(value, wanted);
    return value.as_string().str;
}

// Each string of an array of strings, checked by `check`.
template <typename Check>
std::vector<std::string> strings_of(const toml::value &value, const std::string &wanted,
                                    Check check)
{
    if (!value.is_array())
        wrong_type(value, wanted);
    std::vector<std::string> out;
    for (const toml::value &element : value.as_array()) {
        try {
            out.push_back(check(string_of(element, wanted)));
        } catch (const SettingProblem &problem) {
            throw ElementProblem(problem.what(), element.location().line());
        }
    }
    return out;
}

// A path as the file gives it, from the file's own folder when relative.
std::string path_of(const toml::value &value, const FileContext &file)
{
    std::string text = string_of(value, "a path as a string");
    if (text.empty())
        return text;
    const fs::path path = fs::u8path(text);
    return (path.is_absolute() ? path : file.folder / path).u8string();
}

std::string toml_text(const toml::value &value) { return toml::format(value); }

// "ORIGIN" or "ORIGIN=ITEM,...", as the command line takes it.
std::string policy_text(const OriginPolicy &policy)
{
    std::string text = policy.origin;
    if (policy.items) {
        text += '=';
        for (std::size_t i = 0; i < policy.items->size(); ++i)
            text += (i == 0 ? "" : ",") + (*policy.items)[i];
    }
    return text;
}

// [origins."ORIGIN"] items = ["ITEM", ...] (every item when not given),
// masked = true (false when not given).
OriginPolicy origin_table(const std::string &origin, const toml::value &settings)
{
    if (!settings.is_table())
        wrong_type(settings, "a table with items and masked");
    std::string problem;
    std::optional<OriginPolicy> policy = parse_origin_policy(origin, problem);
    if (!policy || policy->items)
        throw SettingProblem(origin + ": " +
                             (policy ? "give its items as items = [...]" : problem));
    for (const auto &[key, value] : settings.as_table()) {
        if (key == "masked") {
            if (!value.is_boolean())
                wrong_type(value, "true or false");
            policy->masked = value.as_boolean();
        } else if (key == "items") {
            const std::vector<std::string> items =
                strings_of(value, "an array of items such as [\"adult\"]", [](std::string item) {
                    if (velk_card_is_item(item.c_str()) == 0)
                        throw SettingProblem(tools::trf("unknown item \"{0}\"", {item}));
                    return item;
                });
            if (items.empty())
                throw SettingProblem(tools::trf("{0}: items is empty", {origin}));
            policy->items = items;
        } else {
            std::string message = origin;
            message += ": unknown key ";
            message += key;
            message += " (the keys are items, masked)";
            throw SettingProblem(message);
        }
    }
    return *policy;
}

// One entry a key: its name in the file, how it sets the options (throws
// SettingProblem), and how --check-config shows the setting in effect.
struct Key {
    const char *name;
    void (*read)(const toml::value &value, const FileContext &file, Options &options);
    std::string (*show)(const Options &options);
    const char *shownAs; // the name --check-config uses, when not `name`
};

const Key kKeys[] = {
    {"listen",
     [](const toml::value &value, const FileContext &, Options &options) {
         options.listen = listen_setting(string_of(value, "a string such as \"127.0.0.1:47701\""));
     },
     [](const Options &options) { return toml_text(toml::value(listen_text(options.listen))); },
     nullptr},
    {"reader_port",
     [](const toml::value &value, const FileContext &, Options &options) {
         if (value.is_integer())
             options.readerPort = reader_port_setting(value.as_integer());
         else
             options.readerPort =
                 reader_port_setting(string_of(value, "a port number or \"auto\""));
     },
     [](const Options &options) {
         return options.readerPort == kReaderPortAuto ? toml_text(toml::value("auto"))
                                                      : toml_text(toml::value(options.readerPort));
     },
     nullptr},
    {"allow_origin",
     [](const toml::value &value, const FileContext &, Options &options) {
         // Checked one by one, so that a problem names its own line.
         strings_of(value,
                    "an array of origins such as [\"http://localhost:8080\", "
                    "\"https://cafe.example=adult\"]",
                    [&](const std::string &text) {
                        add_origin_setting(options, text);
                        return text;
                    });
     },
     [](const Options &options) {
         toml::array origins;
         for (const OriginPolicy &policy : options.originPolicies)
             origins.emplace_back(policy_text(policy));
         return toml_text(toml::value(origins));
     },
     nullptr},
    {"origins",
     [](const toml::value &value, const FileContext &, Options &options) {
         if (!value.is_table())
             wrong_type(value, "a table of origins, [origins.\"https://cafe.example\"]");
         std::vector<std::pair<std::string, const toml::value *>> tables;
         for (const auto &[origin, settings] : value.as_table())
             tables.emplace_back(origin, &settings);
         std::sort(tables.begin(), tables.end(), [](const auto &a, const auto &b) {
             return a.second->location().line() < b.second->location().line();
         });
         for (const auto &[origin, settings] : tables)
             add_origin_policy(options, origin_table(origin, *settings));
     },
     [](const Options &options) {
         toml::array masked;
         for (const OriginPolicy &policy : options.originPolicies)
             if (policy.masked)
                 masked.emplace_back(policy.origin);
         return toml_text(toml::value(masked));
     },
     "masked_origins"},
    {"key_file",
     [](const toml::value &value, const FileContext &file, Options &options) {
         options.keyFile = path_of(value, file);
     },
     [](const Options &options) { return toml_text(toml::value(options.keyFile)); }, nullptr},
    {"audit_log",
     [](const toml::value &value, const FileContext &file, Options &options) {
         options.auditLog = path_of(value, file);
     },
     [](const Options &options) { return toml_text(toml::value(options.auditLog.value_or(""))); },
     nullptr},
    {"audit_retention_days",
     [](const toml::value &value, const FileContext &, Options &options) {
         if (!value.is_integer())
             wrong_type(value, "a number of days");
         options.auditRetentionDays = audit_retention_setting(value.as_integer());
     },
     [](const Options &options) { return toml_text(toml::value(options.auditRetentionDays)); },
     nullptr},
    {"token_file",
     [](const toml::value &value, const FileContext &file, Options &options) {
         options.token = read_token_file(path_of(value, file));
     },
     [](const Options &options) {
         return toml_text(toml::value(options.token ? "set" : "not set"));
     },
     "token"},
    {"log_file",
     [](const toml::value &value, const FileContext &file, Options &options) {
         options.logFile = path_of(value, file);
     },
     [](const Options &options) { return toml_text(toml::value(options.logFile)); }, nullptr},
    {"metrics",
     [](const toml::value &value, const FileContext &, Options &options) {
         if (!value.is_boolean())
             wrong_type(value, "true or false");
         options.metrics = value.as_boolean();
     },
     [](const Options &options) { return toml_text(toml::value(options.metrics)); }, nullptr},
    {"metrics_file",
     [](const toml::value &value, const FileContext &file, Options &options) {
         options.metricsFile = metrics_file_setting(path_of(value, file));
     },
     [](const Options &options) { return toml_text(toml::value(options.metricsFile)); }, nullptr},
    {"poll_ms",
     [](const toml::value &value, const FileContext &, Options &options) {
         if (!value.is_integer())
             wrong_type(value, "a number of milliseconds");
         options.pollInterval = poll_interval_setting(value.as_integer());
     },
     [](const Options &options) {
         return toml_text(toml::value(static_cast<std::int64_t>(options.pollInterval.count())));
     },
     nullptr},
};

const Key *find_key(const std::string &name)
{
    const Key *key = std::find_if(std::begin(kKeys), std::end(kKeys),
                                  [&](const Key &each) { return name == each.name; });
    return key == std::end(kKeys) ? nullptr : key;
}

std::string known_keys()
{
    std::string names;
    for (const Key &key : kKeys)
        names += std::string(names.empty() ? "" : ", ") + key.name;
    return names;
}

// "missing value after key-value separator '='" from toml11's
// "[error] toml::parse_key_value_pair: missing value ...\n --> ...".
std::string syntax_problem(const std::string &what)
{
    std::string first = what.substr(0, what.find('\n'));
    const std::size_t colon = first.find(": ");
    if (first.rfind("[error] toml::", 0) == 0 && colon != std::string::npos)
        first.erase(0, colon + 2);
    return first;
}

std::string read_text(const std::string &path)
{
    std::ifstream in(fs::u8path(path), std::ios::binary);
    if (!in) {
        std::error_code ignored;
        throw ConfigError(path + ": " +
                          tools::tr(fs::exists(fs::u8path(path), ignored)
                                        ? "the configuration file cannot be read"
                                        : "no such configuration file"));
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw ConfigError(path + ": " + tools::tr("the configuration file cannot be read"));
    return text.str();
}

struct Located {
    std::size_t line;
    std::string message;
};

// Deeper than any setting of the file needs (an origin's table holds an
// array: 3), far below what would exhaust the stack of a parser that
// recurses once a level.
constexpr std::size_t kMaxNesting = 16;

// The line where arrays and inline tables first nest deeper than
// kMaxNesting, looked for before the parser sees the text; nothing when
// they never do. Strings and comments are skipped, so that a bracket in a
// value or a remark is no nesting.
std::optional<std::size_t> too_deep_at(std::string_view text)
{
    std::size_t line = 1;
    std::size_t depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '\n') {
            ++line;
        } else if (ch == '#') {
            while (i + 1 < text.size() && text[i + 1] != '\n')
                ++i;
        } else if (ch == '"' || ch == '\'') {
            const bool multiline = text.compare(i, 3, std::string(3, ch)) == 0;
            const std::string end = multiline ? std::string(3, ch) : std::string(1, ch);
            i += end.size();
            while (i < text.size() && text.compare(i, end.size(), end) != 0) {
                if (text[i] == '\n')
                    ++line;
                // A basic string's escapes: \" does not end it.
                if (ch == '"' && text[i] == '\\')
                    ++i;
                ++i;
            }
            i += end.size() - 1;
        } else if (ch == '[' || ch == '{') {
            if (++depth > kMaxNesting)
                return line;
        } else if ((ch == ']' || ch == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

} // namespace

std::string default_config_path()
{
    const char *override = std::getenv("VELK_SERVE_DEFAULT_CONFIG");
    if (override != nullptr && *override != '\0')
        return override;
#ifdef _WIN32
    fs::path programData;
    PWSTR known = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &known)))
        programData = fs::path(known);
    CoTaskMemFree(known);
    if (programData.empty()) {
        const wchar_t *variable = _wgetenv(L"ProgramData");
        programData =
            fs::path(variable != nullptr && *variable != L'\0' ? variable : L"C:\\ProgramData");
    }
    return (programData / L"VelkDecompose" / L"velk-serve.toml").u8string();
#else
    return "/etc/velkdecompose/velk-serve.toml";
#endif
}

void read_config_file(const std::string &path, Options &options)
{
    if (const std::optional<std::string> problem = config_file_problem(path))
        throw ConfigError(path + ": " + *problem);
    const std::string text = read_text(path);
    if (const std::optional<std::size_t> line = too_deep_at(text))
        throw ConfigError(
            tools::trf("{0}:{1}: not valid TOML: arrays or tables nested more than {2} deep",
                       {path, std::to_string(*line), std::to_string(kMaxNesting)}));
    std::istringstream in(text);
    toml::value document;
    try {
        document = toml::parse(in, path);
    } catch (const toml::syntax_error &error) {
        throw ConfigError(tools::trf(
            "{0}:{1}: not valid TOML: {2}",
            {path, std::to_string(error.location().line()), syntax_problem(error.what())}));
    } catch (const toml::exception &error) {
        throw ConfigError(
            tools::trf("{0}: not valid TOML: {1}", {path, syntax_problem(error.what())}));
    }

    // Every key is judged before any is believed; the message names the
    // first wrong one in the file, whatever order the table keeps.
    const FileContext file{fs::u8path(path).parent_path()};
    Options read = options;
    std::vector<Located> problems;
    // In the file's order (the table keeps none), so that the origins keep
    // theirs and a setting that clashes with an earlier one is named.
    std::vector<std::pair<std::string, const toml::value *>> entries;
    for (const auto &entry : document.as_table())
        entries.emplace_back(entry.first, &entry.second);
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return a.second->location().line() < b.second->location().line();
    });
    for (const auto &entry : entries) {
        const std::string &name = entry.first;
        const toml::value &value = *entry.second;
        const std::size_t line = value.location().line();
        const Key *key = find_key(name);
        if (key == nullptr) {
            problems.push_back(
                {line, tools::trf("{0}: unknown key (the keys are {1})", {name, known_keys()})});
            continue;
        }
        try {
            key->read(value, file, read);
        } catch (const ElementProblem &problem) {
            problems.push_back({problem.line(), name + ": " + problem.what()});
        } catch (const SettingProblem &problem) {
            problems.push_back({line, name + ": " + problem.what()});
        }
    }
    if (!problems.empty()) {
        const Located &first =
            *std::min_element(problems.begin(), problems.end(),
                              [](const Located &a, const Located &b) { return a.line < b.line; });
        throw ConfigError(path + ":" + std::to_string(first.line) + ": " + first.message);
    }
    read.configFile = path;
    for (const auto &entry : entries) {
        const Key *key = find_key(entry.first);
        read.sources[key->shownAs != nullptr ? key->shownAs : key->name] = SettingSource::file;
        // Each [origins."ORIGIN"] table allows its origin as well.
        if (entry.first == "origins")
            read.sources["allow_origin"] = SettingSource::file;
    }
    options = std::move(read);
}

void apply_policy(const std::vector<PolicySetting> &policy, Options &options)
{
    for (const PolicySetting &setting : policy) {
        const std::string place = "policy HKLM\\" + std::string(kPolicyKey) + "\\" + setting.value;
        // The port alone: the address stays a loopback one the other
        // settings give.
        const std::string key = setting.setting == "port" ? "listen" : setting.setting;
        const Key *entry = find_key(key);
        if (entry == nullptr)
            continue; // a setting of a later version
        toml::value value;
        if (const auto *number = std::get_if<std::int64_t>(&setting.data)) {
            if (setting.setting == "port") {
                if (*number < 1 || *number > 65535)
                    throw ConfigError(
                        place + ": " +
                        tools::trf("{0} is not a port from 1 to 65535", {std::to_string(*number)}));
                value = listen_text({options.listen.host, static_cast<std::uint16_t>(*number)});
            } else if (key == "metrics")
                value = *number != 0;
            else
                value = *number;
        } else if (const auto *text = std::get_if<std::string>(&setting.data)) {
            value = *text;
        } else {
            // The policy's list replaces the whole list, as --allow-origin does.
            options.allowedOrigins.clear();
            options.originPolicies.clear();
            toml::array origins;
            for (const auto &[origin, items] : std::get<PolicyOrigins>(setting.data))
                origins.emplace_back(items.empty() ? origin
                                                   : std::string(origin).append("=").append(items));
            value = origins;
            options.sources["masked_origins"] = SettingSource::policy;
        }
        try {
            entry->read(value, FileContext{}, options);
        } catch (const SettingProblem &problem) {
            throw ConfigError(place + ": " + problem.what());
        }
        options.sources[entry->shownAs != nullptr ? entry->shownAs : entry->name] =
            SettingSource::policy;
    }
}

bool read_default_config_file(Options &options)
{
    const std::string path = default_config_path();
    std::error_code ec;
    if (!fs::exists(fs::u8path(path), ec) && !ec)
        return false;
    read_config_file(path, options);
    return true;
}

std::string describe_settings(const Options &options)
{
    std::string text =
        "# " +
        tools::trf("velk-serve settings, from {0} and the command line",
                   {options.configFile.empty() ? std::string(tools::tr("the built-in defaults"))
                                               : options.configFile}) +
        "\n# " +
        tools::tr("(a machine policy wins over both); each line says where its value comes from") +
        "\n";
    for (const Key &key : kKeys) {
        const std::string name = key.shownAs != nullptr ? key.shownAs : key.name;
        const auto source = options.sources.find(name);
        text += name + " = " + key.show(options) + "  # " +
                source_name(source == options.sources.end() ? SettingSource::defaults
                                                            : source->second) +
                "\n";
    }
    return text;
}

} // namespace velk::serve
