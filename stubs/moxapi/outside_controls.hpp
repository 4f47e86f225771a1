// Controls for tests that drive a separate process using the simulated
// reader: a log of every reader call (MOXSIM_CALL_LOG) and a control file
// that makes the card absent, swaps it or forces results (MOXSIM_CONTROL).
// The call log is off unless its variable names a file; the control file
// is the user's own default one (default_control_file_path) unless
// MOXSIM_CONTROL names another, or is set empty for none.
#ifndef VELK_STUBS_MOXSIM_OUTSIDE_CONTROLS_HPP
#define VELK_STUBS_MOXSIM_OUTSIDE_CONTROLS_HPP

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "moxsim.h"

namespace velk::moxsim {

// "MOX_OpenPort" for MOXSIM_OPEN_PORT, and so on.
const char *function_name(MoxsimFunction function);

// A control-file line or part of one without its leading and trailing
// blanks (spaces, tabs, a carriage return).
std::string trimmed(std::string_view text);

// What the control file asks for; the file describes the whole state, so
// a function it does not name is not forced.
struct Controls {
    bool cardPresent = true;
    std::string cardFile; // empty: keep the card in place
    std::array<std::optional<std::int32_t>, MOXSIM_FUNCTION_COUNT> forced{};
    std::optional<std::int32_t> port; // the reader plugged into this port alone
    MoxsimSerials serials = MOXSIM_SERIALS_PER_CARD;
};

// MOXSIM_SERIALS_SAME for "same", and so on; nothing for any other word.
std::optional<MoxsimSerials> serials_named(const std::string &name);

// A whole decimal number that fits 32 bits (digits, perhaps after a '-');
// nothing for anything else.
std::optional<std::int32_t> decimal_number(const std::string &text);

// MOXSIM_OPEN_PORT for "MOX_OpenPort"; nothing for any other name.
std::optional<MoxsimFunction> function_named(const std::string &name);

// The control file of a user who names none, the one velk-sim then
// writes too: $XDG_RUNTIME_DIR/moxsim-control, else ~/.moxsim-control;
// %LOCALAPPDATA%\moxsim-control on Windows. Empty when the environment
// has no such folder.
std::string default_control_file_path();

// The control file in effect, empty for none: the one MOXSIM_CONTROL
// names (set empty: none), else the default one once it exists (velk-sim
// wrote it). It is also what makes processes share one reader and its
// ports; without it a process has a reader of its own, so that programs
// and tests on a machine where velk-sim was never run do not meet.
std::string control_file_path();

// The control file in effect, read again on every poll.
class ControlFile {
public:
    // The controls when the file's text changed since the last poll (a
    // missing file reads as empty); nothing when unchanged or not enabled.
    // A line it cannot parse ends the process after one line on stderr, so
    // that a mistyped test cannot pass.
    std::optional<Controls> poll();

    void forget() { applied_.reset(); }

private:
    std::optional<std::string> applied_;
};

// One line per reader call, "<function> port=<n> thread=<id>", appended to
// the file named by MOXSIM_CALL_LOG and flushed at once.
class CallLog {
public:
    CallLog() = default;
    CallLog(const CallLog &) = delete;
    CallLog &operator=(const CallLog &) = delete;
    ~CallLog();

    void record(MoxsimFunction function, std::int32_t port);

private:
    std::FILE *file_ = nullptr;
    bool opened_ = false;
};

} // namespace velk::moxsim

#endif
