#include "tool_support.hpp"

#include <cstdio>
#include <exception>
#include <iostream>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "messages.hpp"
#include "moxsim_status_text.hpp"
#include "status_text.hpp"

namespace velk::tools {

const char *status_meaning(std::int32_t status)
{
    return support::status_text(status, moxsim::kStatusTexts);
}

std::string status_phrase(std::int32_t status)
{
    return trf("status {0} ({1})", {std::to_string(status), tr(status_meaning(status))});
}

ToolFailure step_failure(int exitCode, std::string_view step, std::int32_t status)
{
    return ToolFailure(exitCode, std::string(step) + " failed: " + status_phrase(status));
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

void add_check_options(CLI::App &app, CheckOptions &options)
{
    const CLI::Validator isoDate(
        [](std::string &text) -> std::string {
            return parse_iso_date(text) ? std::string()
                                        : "wants a date YYYY-MM-DD, not '" + text + "'";
        },
        "");
    app.add_option_function<std::string>(
           "--today", [&options](const std::string &text) { options.today = parse_iso_date(text); },
           "the day the checks take as today (default: the computer's)")
        ->type_name("YYYY-MM-DD")
        ->check(isoDate);
    app.add_flag("--strict", options.strict,
                 "exit status 8 when a check fails (the card not valid included)");
}

void enforce_checks(const CheckOptions &options, const CardRecord &record, CivilDate today)
{
    if (!options.strict)
        return;
    for (const CheckResult &check : check_card(record, today))
        if (check.outcome == CheckOutcome::failed)
            throw ToolFailure(kExitCheckFailed, std::string("check failed: ") +
                                                    check_title(check.key) + ": " + check.detail);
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
