#include "control_text.hpp"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "outside_controls.hpp"

namespace velk::sim {
namespace {

using moxsim::trimmed;

constexpr const char *kHeader = "# velk-sim";

[[noreturn]] void refuse(std::size_t line, const std::string &problem)
{
    throw ControlTextError("line " + std::to_string(line) + ": " + problem);
}

} // namespace

std::optional<MoxsimFunction> function_named(const std::string &name)
{
    for (int index = 0; index < MOXSIM_FUNCTION_COUNT; ++index) {
        const auto function = static_cast<MoxsimFunction>(index);
        if (name == moxsim::function_name(function))
            return function;
    }
    return std::nullopt;
}

std::optional<std::int32_t> parse_status(const std::string &text)
{
    if (text.empty() || text.find_first_not_of("-0123456789") != std::string::npos)
        return std::nullopt;
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

ControlText parse_control_text(const std::string &text)
{
    ControlText control;
    std::istringstream lines(text);
    std::string raw;
    std::size_t number = 0;
    while (std::getline(lines, raw)) {
        ++number;
        const std::string line = trimmed(raw);
        if (line == kHeader)
            continue; // written again on top
        if (line.empty() || line[0] == '#') {
            if (!line.empty())
                control.otherLines.push_back(line);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            refuse(number, "expected 'key = value'");
        const std::string key = trimmed(std::string_view(line).substr(0, equals));
        const std::string value = trimmed(std::string_view(line).substr(equals + 1));
        if (key == "card") {
            if (value != "present" && value != "absent")
                refuse(number, "card is 'present' or 'absent'");
            control.cardPresent = value == "present";
        } else if (key == "card_file") {
            control.cardFile = value;
        } else if (const std::optional<MoxsimFunction> function = function_named(key)) {
            const std::optional<std::int32_t> status = parse_status(value);
            if (!status)
                refuse(number, "a forced status is a decimal number");
            control.forced[*function] = *status;
        } else {
            control.otherLines.push_back(line);
        }
    }
    return control;
}

std::string format_control_text(const ControlText &control)
{
    std::string text = std::string(kHeader) + "\n";
    for (const std::string &line : control.otherLines)
        text += line + "\n";
    if (control.cardPresent)
        text += std::string("card = ") + (*control.cardPresent ? "present" : "absent") + "\n";
    if (!control.cardFile.empty())
        text += "card_file = " + control.cardFile + "\n";
    for (int index = 0; index < MOXSIM_FUNCTION_COUNT; ++index)
        if (const std::optional<std::int32_t> status = control.forced[index])
            text += std::string(moxsim::function_name(static_cast<MoxsimFunction>(index))) + " = " +
                    std::to_string(*status) + "\n";
    return text;
}

} // namespace velk::sim
