#include "tool_support.hpp"
#include "tool_json.hpp"
#include "messages.hpp"

#include <cstdio>
#include <exception>
#include <iostream>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace velk::tools {

std::string json_text(const Json &json)
{
    // Card text is UTF-8 by construction; should a byte ever not be, it is
    // shown as U+FFFD rather than ending the tool.
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

const char *const kProjectVersion = VELK_PROJECT_VERSION;

std::string version_line(const char *tool) { return std::string(tool) + " " + kProjectVersion; }

void describe_tool(CLI::App &app, const char *tool, const std::string &about,
                   const std::string &footer)
{
    app.name(tool);
    app.description(about);
    app.footer(footer);
    app.option_defaults()->disable_flag_override();
    app.get_formatter()->column_width(24);
    app.set_help_flag("-h,--help", "show this text");
    app.set_version_flag("--version", version_line(tool), "print the version and exit");
}

bool parse_command_line(CLI::App &app, int argc, char **argv)
{
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        std::cout << app.help();
        return false;
    } catch (const CLI::CallForVersion &version) {
        std::cout << version.what() << '\n';
        return false;
    } catch (const CLI::ParseError &error) {
        throw UsageError(error.what());
    }
    return true;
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
        std::cerr << tool << ": " << error.what() << trf(" (try '{0} --help')", {tool}) << '\n';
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
