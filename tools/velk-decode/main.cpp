// velk-decode: decodes a card's 256-byte text block and prints it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "VelkDecompose.h"
#include "card_file.hpp"
#include "card_printer.hpp"
#include "tool_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velk::tools;

constexpr const char *kTool = "velk-decode";

enum Exit : int {
    kExitOk = 0,
    kExitInput = 3,
    kExitDecode = 4,
};

constexpr const char *kAbout =
    R"(Decodes the 256-byte text block of a card (UCS-2 little-endian, as the
card reader returns it) from FILE, or from standard input for '-', and
prints the card exactly as velk-read does: its kind and every field, with
the field names of that kind of card, as UTF-8 with the trailing fill
removed, dates as YYYY-MM-DD, then the checks of the card.

A FILE whose name ends in .card is a card file of the simulated reader
(samples/cards/): the text block it describes is decoded; its photo and
fingerprint data are not read.
)";

constexpr const char *kFooter = R"(Exit status
  0  decoded and printed
  1  an unexpected error
  2  usage error: unknown option, or not exactly one FILE
  3  the input cannot be read, is not 256 bytes or is an unusable card file
  4  decoding failed (status and meaning on stderr)
  8  with --strict: a check failed (the card printed all the same))";

struct Options {
    std::string input;
    bool json = false;
    bool partial = false;
    CheckOptions checks;
};

std::optional<Options> parse_options(int argc, char **argv)
{
    Options options;
    CLI::App app;
    describe_tool(app, kTool, kAbout, kFooter);
    app.add_option("FILE|-", options.input,
                   "the text block, 256 bytes, or a .card file; '-' for standard input")
        ->type_name("")
        ->required();
    app.add_flag("--json", options.json,
                 "print one JSON object instead of a table, as velk-read does");
    app.add_flag("--partial", options.partial,
                 "when decoding fails, print what was decoded as well");
    add_check_options(app, options.checks);
    if (!parse_command_line(app, argc, argv))
        return std::nullopt;
    return options;
}

std::vector<std::uint8_t> read_all(std::istream &in)
{
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> read_input(const std::string &name)
{
    if (name == "-") {
        use_binary_stdin();
        return read_all(std::cin);
    }
    const fs::path path(name);
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        throw ToolFailure(kExitInput, "cannot read '" + name + "': no such file");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ToolFailure(kExitInput, "cannot read '" + name + "'");
    return read_all(in);
}

bool is_card_file(const std::string &name)
{
    return name != "-" && fs::path(name).extension() == ".card";
}

// The text block a card file describes.
std::vector<std::uint8_t> read_card_file(const std::string &name)
{
    try {
        const velk::moxsim::CardFile card =
            velk::moxsim::parse_card_file(name, velk::moxsim::CardFileParts::textOnly);
        return {card.text.begin(), card.text.end()};
    } catch (const velk::moxsim::CardFileError &error) {
        const std::string where = error.line() == 0 ? "" : " line " + std::to_string(error.line());
        throw ToolFailure(kExitInput, "card file '" + name + "'" + where + ": " + error.problem());
    }
}

// A block of the wrong size is some other file, not a card to decode.
// `name` is the input as messages show it.
void check_size(const std::string &name, const std::vector<std::uint8_t> &text)
{
    if (text.size() != VELK_TEXT_BLOCK_SIZE)
        throw ToolFailure(kExitInput, name + " holds " + std::to_string(text.size()) +
                                          " bytes; a text block is exactly " +
                                          std::to_string(VELK_TEXT_BLOCK_SIZE));
}

int run(int argc, char **argv)
{
    const std::optional<Options> options = parse_options(argc, argv);
    if (!options)
        return kExitOk;
    use_utf8_console();
    const std::vector<std::uint8_t> text =
        is_card_file(options->input) ? read_card_file(options->input) : read_input(options->input);
    check_size(options->input == "-" ? "standard input" : "'" + options->input + "'", text);

    const std::int32_t today = options->checks.today_or_clock();
    CardRecord record{};
    const StatusCode status = cardInfoDecode(text.data(), &record);
    if (status == VELK_OK || options->partial)
        print_card(std::cout, record, status, options->json ? CardFormat::json : CardFormat::table,
                   today);
    if (status != VELK_OK)
        throw step_failure(kExitDecode, "decoding the text block", status);
    if (!std::cout.flush())
        return 1;
    enforce_checks(options->checks, record, today);
    return kExitOk;
}

} // namespace

int main(int argc, char **argv)
{
    return run_tool(kTool, [&] { return run(argc, argv); });
}
