// Command-line plumbing shared by the tools: options (CLI11), failures
// with their exit codes, and the console.
#ifndef VELK_TOOLS_TOOL_SUPPORT_HPP
#define VELK_TOOLS_TOOL_SUPPORT_HPP

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include "VelkCard.h"
#include "VelkDecompose.h"

namespace velk::tools {

constexpr int kExitUsage = 2;

// --strict: a check failed (the card not valid today included). The same
// in every tool, above every other exit status of each.
constexpr int kExitCheckFailed = 8;

// A failure that ends the tool: `what()` is the message after the tool's
// name, `exit_code()` what the tool returns.
class ToolFailure : public std::runtime_error {
public:
    ToolFailure(int exitCode, const std::string &message)
        : std::runtime_error(message), exitCode_(exitCode)
    {
    }
    int exit_code() const { return exitCode_; }

private:
    int exitCode_;
};

// A command line the tool cannot make sense of; exits with kExitUsage.
class UsageError : public ToolFailure {
public:
    explicit UsageError(const std::string &message) : ToolFailure(kExitUsage, message) {}
};

// What a status value means.
const char *status_meaning(std::int32_t status);

// "status 165 (photo decoder library or its unpack not found)"
std::string status_phrase(std::int32_t status);

// "<step> failed: status N (meaning)"
ToolFailure step_failure(int exitCode, std::string_view step, std::int32_t status);

// The project's version, "1.0.0", and a tool's line for --version:
// "velk-read 1.0.0".
extern const char *const kProjectVersion;
std::string version_line(const char *tool);

// A tool's command line: `about` is the text above the options, `footer`
// the text below them (environment, exit statuses); -h/--help and
// --version come with it. Flags take no value
// ("--json=yes" is an error); options take theirs as the next argument or
// after '=' (--port 1001, --port=1001).
void describe_tool(CLI::App &app, const char *tool, const std::string &about,
                   const std::string &footer);

// Parses the command line into the options bound to `app`. Prints the help
// or the version line to stdout and returns false for --help or --version; throws UsageError with
// CLI11's message for anything it cannot make sense of.
bool parse_command_line(CLI::App &app, int argc, char **argv);

// The options every tool that prints a card has.
struct CheckOptions {
    std::optional<std::int32_t> today; // --today YYYY-MM-DD as YYYYMMDD; else the clock's
    bool strict = false;               // --strict

    std::int32_t today_or_clock() const { return today ? *today : velk_card_today(); }
};
void add_check_options(CLI::App &app, CheckOptions &options);

// With --strict, a ToolFailure with kExitCheckFailed naming the first
// failed check; nothing otherwise.
void enforce_checks(const CheckOptions &options, const CardRecord &record, std::int32_t today);

// Lets the console show UTF-8 (Windows); nothing elsewhere.
void use_utf8_console();

// Reads standard input as bytes, without line-end translation (Windows).
void use_binary_stdin();

// Runs `body` and turns a ToolFailure into one line on stderr,
// "<tool>: <message>", and its exit code.
int run_tool(const char *tool, const std::function<int()> &body);

} // namespace velk::tools

#endif
