// The simulated reader's control file as velk-sim edits it: the keys it
// knows (the card, its file, forced results) taken apart, every other line
// kept as it was, so that settings velk-sim has no command for survive.
#ifndef VELK_SIM_CONTROL_TEXT_HPP
#define VELK_SIM_CONTROL_TEXT_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "moxsim.h"
#include "outside_controls.hpp"

namespace velk::sim {

// A control file velk-sim will not rewrite: a line the reader could not
// use either.
class ControlTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ControlText {
    std::optional<bool> cardPresent; // unset: the reader's default, present
    std::string cardFile;            // empty: none named
    std::string cardSerial;          // empty: the reader's default, per_card
    std::array<std::optional<std::int32_t>, MOXSIM_FUNCTION_COUNT> forced{};
    std::vector<std::string> otherLines; // comments and keys of others
};

// Throws ControlTextError naming the line.
ControlText parse_control_text(const std::string &text);

std::string format_control_text(const ControlText &control);

// The simulated reader's own reading of names and numbers, so that
// velk-sim accepts exactly what the reader does.
using moxsim::decimal_number;
using moxsim::function_named;

} // namespace velk::sim

#endif
