// Command-line plumbing shared by the tools: options, failures with their
// exit codes, and the console.
#ifndef VELK_TOOLS_TOOL_SUPPORT_HPP
#define VELK_TOOLS_TOOL_SUPPORT_HPP

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tools {

constexpr int kExitUsage = 2;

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

// What a status value means: VelkDecompose's own values, then the
// simulated reader's.
const char *status_meaning(std::int32_t status);

// "status 165 (photo decoder library or its unpack not found)"
std::string status_phrase(std::int32_t status);

// "<step> failed: status N (meaning)"
ToolFailure step_failure(int exitCode, std::string_view step, std::int32_t status);

// Walks the arguments after the program name. Options take their value
// as the next argument or after '=' (--port 1001, --port=1001).
class Arguments {
public:
    Arguments(int argc, char **argv);

    bool done() const { return next_ >= args_.size(); }

    // The next argument; for "--name=value" just "--name".
    std::string take();

    // The value of the option just taken. Throws UsageError if missing.
    std::string value_of(std::string_view option);

    // Throws UsageError if the option just taken came with "=value" but
    // takes none.
    void expect_no_value(std::string_view option) const;

private:
    std::vector<std::string> args_;
    std::size_t next_ = 0;
    std::optional<std::string> inlineValue_;
};

// A decimal integer from `lowest` to `highest`, or UsageError naming the
// option.
std::int32_t parse_integer(std::string_view option, const std::string &text, std::int32_t lowest,
                           std::int32_t highest);

// Lets the console show UTF-8 (Windows); nothing elsewhere.
void use_utf8_console();

// Reads standard input as bytes, without line-end translation (Windows).
void use_binary_stdin();

// Runs `body` and turns a ToolFailure into one line on stderr,
// "<tool>: <message>", and its exit code.
int run_tool(const char *tool, const std::function<int()> &body);

} // namespace velk::tools

#endif
