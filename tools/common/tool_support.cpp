#include "tool_support.hpp"

#include <charconv>
#include <cstdio>
#include <exception>
#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "moxsim_status_text.hpp"
#include "status_text.hpp"

namespace velk::tools {

const char *status_meaning(std::int32_t status)
{
    return support::status_text(status, moxsim::kStatusTexts);
}

std::string status_phrase(std::int32_t status)
{
    return "status " + std::to_string(status) + " (" + status_meaning(status) + ")";
}

ToolFailure step_failure(int exitCode, std::string_view step, std::int32_t status)
{
    return ToolFailure(exitCode, std::string(step) + " failed: " + status_phrase(status));
}

Arguments::Arguments(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        args_.emplace_back(argv[i]);
}

std::string Arguments::take()
{
    std::string arg = args_.at(next_++);
    inlineValue_.reset();
    const std::size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
        inlineValue_ = arg.substr(equals + 1);
        arg.erase(equals);
    }
    return arg;
}

std::string Arguments::value_of(std::string_view option)
{
    if (inlineValue_) {
        std::string value = *inlineValue_;
        inlineValue_.reset();
        return value;
    }
    if (done())
        throw UsageError(std::string(option) + " needs a value");
    return args_[next_++];
}

void Arguments::expect_no_value(std::string_view option) const
{
    if (inlineValue_)
        throw UsageError(std::string(option) + " takes no value");
}

std::int32_t parse_integer(std::string_view option, const std::string &text, std::int32_t lowest,
                           std::int32_t highest)
{
    std::int32_t value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < lowest || value > highest)
        throw UsageError(std::string(option) + " wants a number from " + std::to_string(lowest) +
                         " to " + std::to_string(highest) + ", not '" + text + "'");
    return value;
}

void use_utf8_console()
{
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
#endif
}

void use_binary_stdin()
{
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
}

int run_tool(const char *tool, const std::function<int()> &body)
{
    try {
        return body();
    } catch (const UsageError &error) {
        std::cerr << tool << ": " << error.what() << " (try '" << tool << " --help')\n";
        return error.exit_code();
    } catch (const ToolFailure &error) {
        std::cerr << tool << ": " << error.what() << '\n';
        return error.exit_code();
    } catch (const std::exception &error) {
        std::cerr << tool << ": " << error.what() << '\n';
        return 1;
    }
}

} // namespace velk::tools
