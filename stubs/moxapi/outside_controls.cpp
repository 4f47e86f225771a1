#include "outside_controls.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>
#include <thread>

namespace velk::moxsim {
namespace {

constexpr const char *kFunctionNames[MOXSIM_FUNCTION_COUNT] = {
    "MOX_OpenPort",     "MOX_ClosePort",    "MOX_GetCOMBaud",    "MOX_SetCOMBaud",
    "MOX_ResetSAM",     "MOX_GetSAMStatus", "MOX_GetSAMIDToStr", "MOX_StartFindIDCard",
    "MOX_SelectIDCard", "MOX_ReadBaseMsg",  "MOX_ReadBaseFPMsg",
};

[[noreturn]] void refuse(const std::string &path, std::size_t line, const std::string &problem)
{
    std::fprintf(stderr, "moxsim: %s:%zu: %s\n", path.c_str(), line, problem.c_str());
    std::abort();
}

void apply_line(Controls &controls, const std::string &key, const std::string &value,
                const std::string &path, std::size_t line)
{
    if (key == "card") {
        if (value != "present" && value != "absent")
            refuse(path, line, "card is 'present' or 'absent'");
        controls.cardPresent = value == "present";
    } else if (key == "card_file") {
        controls.cardFile = value;
    } else if (key == "card_serial") {
        const std::optional<MoxsimSerials> serials = serials_named(value);
        if (!serials)
            refuse(path, line, "card_serial is 'per_card', 'same' or 'none'");
        controls.serials = *serials;
    } else if (key == "port") {
        controls.port = decimal_number(value);
        if (!controls.port)
            refuse(path, line, "port is a decimal number");
    } else if (const std::optional<MoxsimFunction> function = function_named(key)) {
        const std::optional<std::int32_t> status = decimal_number(value);
        if (!status)
            refuse(path, line, "a forced status is a decimal number");
        controls.forced[*function] = *status;
    } else {
        refuse(path, line, "unknown control '" + key + "'");
    }
}

Controls parse_controls(const std::string &text, const std::string &path)
{
    Controls controls;
    std::istringstream lines(text);
    std::string raw;
    std::size_t number = 0;
    while (std::getline(lines, raw)) {
        ++number;
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            refuse(path, number, "expected 'key = value'");
        apply_line(controls, trimmed(std::string_view(line).substr(0, equals)),
                   trimmed(std::string_view(line).substr(equals + 1)), path, number);
    }
    return controls;
}

} // namespace

std::string trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

std::optional<MoxsimFunction> function_named(const std::string &name)
{
    for (int index = 0; index < MOXSIM_FUNCTION_COUNT; ++index)
        if (name == kFunctionNames[index])
            return static_cast<MoxsimFunction>(index);
    return std::nullopt;
}

std::optional<std::int32_t> decimal_number(const std::string &text)
{
    // strtoll alone would also take a leading blank or '+'.
    const std::size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string::npos)
        return std::nullopt;
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<MoxsimSerials> serials_named(const std::string &name)
{
    if (name == "per_card")
        return MOXSIM_SERIALS_PER_CARD;
    if (name == "same")
        return MOXSIM_SERIALS_SAME;
    if (name == "none")
        return MOXSIM_SERIALS_NONE;
    return std::nullopt;
}

const char *function_name(MoxsimFunction function)
{
    const int index = static_cast<int>(function);
    return index >= 0 && index < MOXSIM_FUNCTION_COUNT ? kFunctionNames[index] : "?";
}

std::string default_control_file_path()
{
    const auto variable = [](const char *name) -> std::string {
        const char *value = std::getenv(name);
        return value != nullptr ? value : "";
    };
#ifdef _WIN32
    const std::string local = variable("LOCALAPPDATA");
    return local.empty() ? std::string() : local + "\\moxsim-control";
#else
    // The session's own folder, where nothing outlives the login; else
    // the home folder (a login without a session: cron, ssh -T).
    if (const std::string run = variable("XDG_RUNTIME_DIR"); !run.empty())
        return run + "/moxsim-control";
    const std::string home = variable("HOME");
    return home.empty() ? std::string() : home + "/.moxsim-control";
#endif
}

namespace {

// Whether the default control file exists, found without the heap: the
// reader looks for it on every call, and a reader with no control file
// allocates nothing (the library's own reads are measured that way).
bool default_control_file_exists()
{
#ifdef _WIN32
    const char *folder = std::getenv("LOCALAPPDATA");
    const char *format = "%s\\moxsim-control";
#else
    const char *folder = std::getenv("XDG_RUNTIME_DIR");
    const char *format = "%s/moxsim-control";
    if (folder == nullptr || *folder == '\0') {
        folder = std::getenv("HOME");
        format = "%s/.moxsim-control";
    }
#endif
    if (folder == nullptr || *folder == '\0')
        return false;
    char path[4096];
    const int length = std::snprintf(path, sizeof path, format, folder);
    struct stat status {};
    return length > 0 && static_cast<std::size_t>(length) < sizeof path && stat(path, &status) == 0;
}

} // namespace

std::string control_file_path()
{
    if (const char *named = std::getenv("MOXSIM_CONTROL"))
        return named;
    return default_control_file_exists() ? default_control_file_path() : std::string();
}

std::optional<Controls> ControlFile::poll()
{
    const std::string path = control_file_path();
    if (path.empty())
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (applied_ && *applied_ == text.str())
        return std::nullopt;
    applied_ = text.str();
    return parse_controls(*applied_, path);
}

CallLog::~CallLog()
{
    if (file_ != nullptr)
        std::fclose(file_);
}

void CallLog::record(MoxsimFunction function, std::int32_t port)
{
    if (!opened_) {
        opened_ = true;
        const char *path = std::getenv("MOXSIM_CALL_LOG");
        if (path != nullptr && *path != '\0')
            file_ = std::fopen(path, "a");
    }
    if (file_ == nullptr)
        return;
    const std::size_t thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
    std::fprintf(file_, "%s port=%d thread=%zx\n", function_name(function), port, thread);
    std::fflush(file_);
}

} // namespace velk::moxsim
