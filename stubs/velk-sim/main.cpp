// velk-sim: puts a card on the simulated reader, takes it away or makes
// the reader fail, while a program using the reader runs, by writing the
// control file the simulated reader reads before each call.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#ifdef _WIN32
#include <windows.h>
#endif

#include "card_file.hpp"
#include "control_text.hpp"
#include "outside_controls.hpp"

namespace {

namespace fs = std::filesystem;
using velk::sim::ControlText;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// A failure that ends velk-sim with `code` after "velk-sim: <message>".
struct Failure {
    int code;
    std::string message;
};

constexpr const char *kAbout =
    R"(Puts a card on the simulated card reader, takes it away or makes the
reader fail, while a program that uses the reader runs (velk-serve, say).
It writes the control file that the simulated reader reads before every
call: the one MOXSIM_CONTROL names, else the user's own,
$XDG_RUNTIME_DIR/moxsim-control or ~/.moxsim-control
(%LOCALAPPDATA%\moxsim-control on Windows), which the reader takes too
when it is given none. A program and velk-sim that share the control file
share the reader: a port one of them opened is busy for the others.
)";

constexpr const char *kFooter =
    R"(Examples
  velk-sim place samples/cards/residence-permit.card
  velk-sim swap samples/cards/resident-id.card    the next customer's card,
                          with no moment without a card between
  velk-sim remove
  velk-sim serial same    a reader that writes the same serial for every card
  velk-sim fail 4099      the reader as if unplugged: every call fails
  velk-sim fail none      plugged in again
  velk-sim status
  MOXSIM_CONTROL=/tmp/ci-reader velk-sim remove   a control file of a test's own

Lines of the control file that velk-sim has no command for are kept.

Exit status
  0  done
  1  the card file or the control file cannot be used, or not written
  2  usage error: unknown command or option, a bad status, no control file
     (MOXSIM_CONTROL set empty, or no home folder))";

std::string read_text(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {}; // a missing file is an empty one, for the reader too
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ControlText read_control(const fs::path &path)
{
    try {
        return velk::sim::parse_control_text(read_text(path));
    } catch (const velk::sim::ControlTextError &error) {
        throw Failure{kExitFailure, path.string() + ": " + error.what()};
    }
}

// Moves `from` over `to` in one step, so that the reader, which may read
// the file at any moment, sees the old text or the new one, never a part.
bool replace_file(const fs::path &from, const fs::path &to)
{
#ifdef _WIN32
    // The reader holds the file open while it reads it: try again then.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
#else
    std::error_code ec;
    fs::rename(from, to, ec);
    return !ec;
#endif
}

void write_control(const fs::path &path, const ControlText &control)
{
    fs::path temporary = path;
    temporary += ".velk-sim-" +
                 std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())) + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << velk::sim::format_control_text(control);
        out.close();
        if (!out)
            throw Failure{kExitFailure, "cannot write " + temporary.string()};
    }
    if (!replace_file(temporary, path)) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw Failure{kExitFailure, "cannot replace " + path.string()};
    }
}

// The card file's absolute path, after trying it as the reader would.
std::string usable_card_file(const std::string &cardFile)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(cardFile, ec);
    if (ec)
        throw Failure{kExitFailure, "cannot find " + cardFile};
    // The reader gives up on a card file it cannot use; try it here first.
    try {
        velk::moxsim::parse_card_file(absolute.string());
    } catch (const velk::moxsim::CardFileError &error) {
        std::string message = error.what();
        const std::string prefix = "moxsim: ";
        if (message.compare(0, prefix.size(), prefix) == 0)
            message.erase(0, prefix.size());
        throw Failure{kExitFailure, "not placed: " + message};
    }
    return absolute.string();
}

// One write: the reader goes from the card it had (or none) to this one
// with no look in between that finds it empty.
void place(const fs::path &path, const std::string &cardFile)
{
    const std::string absolute = usable_card_file(cardFile);
    ControlText control = read_control(path);
    control.cardPresent = true;
    control.cardFile = absolute;
    write_control(path, control);
}

// The card on the reader lifted and another put down `gapMs` later; with
// no gap, a place.
void swap_card(const fs::path &path, const std::string &cardFile, int gapMs)
{
    const std::string absolute = usable_card_file(cardFile);
    ControlText control = read_control(path);
    if (gapMs > 0) {
        control.cardPresent = false;
        write_control(path, control);
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    }
    control.cardPresent = true;
    control.cardFile = absolute;
    write_control(path, control);
}

void set_serials(const fs::path &path, const std::string &kind)
{
    if (!velk::moxsim::serials_named(kind))
        throw Failure{kExitUsage, "serial: KIND is per_card, same or none, not '" + kind + "'"};
    ControlText control = read_control(path);
    control.cardSerial = kind;
    write_control(path, control);
}

void set_card(const fs::path &path, bool present)
{
    ControlText control = read_control(path);
    control.cardPresent = present;
    write_control(path, control);
}

void fail(const fs::path &path, const std::string &statusText, const std::vector<std::string> &only)
{
    std::optional<std::int32_t> status;
    if (statusText != "none") {
        status = velk::sim::decimal_number(statusText);
        if (!status)
            throw Failure{kExitUsage,
                          "fail: STATUS is a decimal number or 'none', not '" + statusText + "'"};
    }
    std::vector<MoxsimFunction> functions;
    for (const std::string &name : only) {
        const std::optional<MoxsimFunction> function = velk::sim::function_named(name);
        if (!function)
            throw Failure{kExitUsage, "fail: no reader function '" + name +
                                          "' (MOX_OpenPort, MOX_StartFindIDCard, ...)"};
        functions.push_back(*function);
    }
    if (only.empty())
        for (int index = 0; index < MOXSIM_FUNCTION_COUNT; ++index)
            functions.push_back(static_cast<MoxsimFunction>(index));
    ControlText control = read_control(path);
    for (const MoxsimFunction function : functions)
        control.forced[function] = status;
    write_control(path, control);
}

void reset(const fs::path &path)
{
    ControlText control = read_control(path);
    // The card placed last stays: the reader has no way back to the card
    // it started with but starting again.
    control.cardPresent.reset();
    control.forced = {};
    write_control(path, control);
}

void show_status(const fs::path &path)
{
    const ControlText control = read_control(path);
    std::cout << "control file: " << path.string() << '\n'
              << "card: " << (control.cardPresent.value_or(true) ? "present" : "absent") << '\n'
              << "card file: "
              << (control.cardFile.empty() ? "none named (the reader keeps the card it has)"
                                           : control.cardFile)
              << '\n'
              << "card serial: "
              << (control.cardSerial.empty() ? std::string("per_card") : control.cardSerial)
              << '\n';
    bool anyForced = false;
    for (int index = 0; index < MOXSIM_FUNCTION_COUNT; ++index) {
        if (const std::optional<std::int32_t> forced = control.forced[index]) {
            std::cout << "forced: "
                      << velk::moxsim::function_name(static_cast<MoxsimFunction>(index)) << " = "
                      << *forced << '\n';
            anyForced = true;
        }
    }
    if (!anyForced)
        std::cout << "forced: none\n";
    for (const std::string &line : control.otherLines)
        if (line[0] != '#')
            std::cout << "other: " << line << '\n';
}

int run(int argc, char **argv)
{
    CLI::App app;
    app.name("velk-sim");
    app.description(kAbout);
    app.footer(kFooter);
    app.get_formatter()->column_width(24);
    app.set_help_flag("-h,--help", "show this text");
    app.set_version_flag("--version", std::string("velk-sim ") + VELK_SIM_VERSION,
                         "show the version");
    app.require_subcommand(0, 1);
    std::string controlPath;
    app.add_option("--control", controlPath,
                   "the control file (default: $MOXSIM_CONTROL, else the user's own)")
        ->type_name("FILE");

    std::string cardFile;
    CLI::App *placeCommand =
        app.add_subcommand("place", "put the card of a card file on the reader");
    placeCommand->add_option("FILE", cardFile, "a card file (stubs/moxapi/CARD_FILES.md)")
        ->required();
    int gapMs = 0;
    CLI::App *swapCommand = app.add_subcommand(
        "swap", "take the card away and put the card of a card file down in its place, "
                "with no moment without a card unless --gap says how long");
    swapCommand->add_option("FILE", cardFile, "a card file (stubs/moxapi/CARD_FILES.md)")
        ->required();
    swapCommand->add_option("--gap", gapMs, "milliseconds with no card between the two")
        ->type_name("MS")
        ->check(CLI::Range(0, 60000));
    std::string serialKind;
    CLI::App *serialCommand = app.add_subcommand(
        "serial", "what the reader's selection writes: per_card (each card its own serial), "
                  "same (the same bytes for every card) or none");
    serialCommand->add_option("KIND", serialKind, "per_card, same or none")->required();
    CLI::App *removeCommand = app.add_subcommand("remove", "take the card away");
    CLI::App *backCommand =
        app.add_subcommand("back", "put the card taken away back on the reader");
    std::string statusText;
    std::vector<std::string> only;
    CLI::App *failCommand = app.add_subcommand(
        "fail", "make the reader's functions return STATUS, as an unplugged reader does; "
                "'none' ends it");
    failCommand->add_option("STATUS", statusText, "a decimal status, or 'none'")->required();
    failCommand->add_option("--only", only, "only this reader function (repeatable)")
        ->type_name("MOX_FUNCTION")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    CLI::App *statusCommand = app.add_subcommand("status", "show what the control file sets");
    CLI::App *resetCommand =
        app.add_subcommand("reset", "the card back on the reader, nothing forced");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::CallForVersion &) {
        std::cout << app.version() << '\n';
        return 0;
    } catch (const CLI::ParseError &error) {
        throw Failure{kExitUsage, error.what()};
    }

    if (app.get_subcommands().empty())
        throw Failure{kExitUsage,
                      "a command is needed: place, swap, remove, back, serial, fail, status or "
                      "reset"};
    if (controlPath.empty()) {
        // The reader's own choice, so that both meet without a setting.
        const char *named = std::getenv("MOXSIM_CONTROL");
        controlPath = named != nullptr ? named : velk::moxsim::default_control_file_path();
        if (controlPath.empty())
            throw Failure{kExitUsage, "no control file: MOXSIM_CONTROL is set empty, or there is "
                                      "no home folder; set MOXSIM_CONTROL (as for the program "
                                      "using the reader) or give --control FILE"};
    }
    const fs::path path(controlPath);
    if (*placeCommand)
        place(path, cardFile);
    else if (*swapCommand)
        swap_card(path, cardFile, gapMs);
    else if (*serialCommand)
        set_serials(path, serialKind);
    else if (*removeCommand)
        set_card(path, false);
    else if (*backCommand)
        set_card(path, true);
    else if (*failCommand)
        fail(path, statusText, only);
    else if (*resetCommand)
        reset(path);
    else if (*statusCommand)
        show_status(path);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const Failure &failure) {
        std::cerr << "velk-sim: " << failure.message;
        if (failure.code == kExitUsage)
            std::cerr << " (try 'velk-sim --help')";
        std::cerr << '\n';
        return failure.code;
    } catch (const std::exception &error) {
        std::cerr << "velk-sim: " << error.what() << '\n';
        return kExitFailure;
    }
}
