#include "control_text.hpp"

#include <sstream>
#include <string_view>

namespace velk::sim {
namespace {

using moxsim::trimmed;

constexpr const char *kHeader = "# velk-sim";

[[noreturn]] void refuse(std::size_t line, const std::string &problem)
{
    throw ControlTextError("line " + std::to_string(line) + ": " + problem);
}

} // namespace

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
        } else if (key == "card_serial") {
            if (!moxsim::serials_named(value))
                refuse(number, "card_serial is 'per_card', 'same' or 'none'");
            control.cardSerial = value;
        } else if (const std::optional<MoxsimFunction> function = function_named(key)) {
            const std::optional<std::int32_t> status = decimal_number(value);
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
    if (!control.cardSerial.empty())
        text += "card_serial = " + control.cardSerial + "\n";
    for (int index = 0; index < MOXSIM_FUNCTION_COUNT; ++index)
        if (const std::optional<std::int32_t> status = control.forced[index])
            text += std::string(moxsim::function_name(static_cast<MoxsimFunction>(index))) + " = " +
                    std::to_string(*status) + "\n";
    return text;
}

} // namespace velk::sim
