// velk-decode: decodes a card's 256-byte text block and prints it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "VelkDecompose.h"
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

constexpr const char *kHelp = R"(usage: velk-decode [OPTIONS] FILE|-

Decodes the 256-byte text block of a card (UCS-2 little-endian, as the
card reader returns it) from FILE, or from standard input for '-', and
prints the card: its kind and every field, with the field names of that
kind of card, as UTF-8 with the trailing fill removed.

Options
  --json      print one JSON object instead of a table:
              {"kind", "kind_key", "kind_name", "status", "status_text",
               "fields": {key: text, ...}}
  --partial   when decoding fails, print what was decoded before the
              failure as well (the status is in the table or JSON)
  --help      show this text

Exit status
  0  decoded and printed
  1  an unexpected error
  2  usage error: unknown option, or not exactly one FILE
  3  the input cannot be read or is not 256 bytes
  4  decoding failed (status and meaning on stderr)
)";

struct Options {
    std::string input;
    CardFormat format = CardFormat::table;
    bool partial = false;
    bool help = false;
};

Options parse_options(int argc, char **argv)
{
    Options options;
    bool haveInput = false;
    Arguments args(argc, argv);
    while (!args.done()) {
        const std::string arg = args.take();
        if (arg == "--help" || arg == "-h") {
            args.expect_no_value(arg);
            options.help = true;
        } else if (arg == "--json") {
            args.expect_no_value(arg);
            options.format = CardFormat::json;
        } else if (arg == "--partial") {
            args.expect_no_value(arg);
            options.partial = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option '" + arg + "'");
        } else if (haveInput) {
            throw UsageError("more than one input: '" + options.input + "' and '" + arg + "'");
        } else {
            options.input = arg;
            haveInput = true;
        }
    }
    if (!haveInput && !options.help)
        throw UsageError("no input: name a FILE, or '-' for standard input");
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
    const Options options = parse_options(argc, argv);
    if (options.help) {
        std::cout << kHelp;
        return kExitOk;
    }
    use_utf8_console();
    const std::vector<std::uint8_t> text = read_input(options.input);
    check_size(options.input == "-" ? "standard input" : "'" + options.input + "'", text);

    CardRecord record{};
    const StatusCode status = cardInfoDecode(text.data(), &record);
    if (status == VELK_OK || options.partial)
        print_card(std::cout, record, status, options.format);
    if (status != VELK_OK)
        throw step_failure(kExitDecode, "decoding the text block", status);
    return std::cout.flush() ? kExitOk : 1;
}

} // namespace

int main(int argc, char **argv)
{
    return run_tool(kTool, [&] { return run(argc, argv); });
}
