// velk-read: reads the card on the reader and prints it.

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "VelkDecompose.h"
#include "card_printer.hpp"
#include "moxsim.h"
#include "tool_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velk::tools;

constexpr const char *kTool = "velk-read";

// Distinct per step, so that scripts can tell what went wrong.
enum Exit : int {
    kExitOk = 0,
    kExitOpen = 3,
    kExitFind = 4,
    kExitRead = 5,
    kExitClose = 6,
    kExitWrite = 7,
};

constexpr const char *kHelp = R"(usage: velk-read [OPTIONS]

Reads the identity card on the card reader and prints it: the card's kind
and every field, with the field names of that kind of card.

Options
  --port N           the reader's port (default 1001, the usual port of a
                     desktop USB reader; 1-16 are serial ports)
  --mode 0|1         0 reads text and photo (default); 1 also reads the
                     fingerprint data
  --json             print one JSON object instead of a table:
                     {"kind", "kind_key", "kind_name", "status",
                      "status_text", "fields": {key: text, ...}}
  --photo FILE       write the photo to FILE as a 102 x 126, 24-bit BMP
  --fingerprint FILE write the fingerprint data to FILE (needs --mode 1)
  --help             show this text

The port is opened, the card found and selected, read, and the port closed
again on every path. Text is printed as UTF-8 with the card's trailing
fill removed.

Environment
  MOXSIM_CARD        with the simulated reader: the card file of the card
                     it serves (format: stubs/moxapi/CARD_FILES.md);
                     without it a built-in sample card

Exit status
  0  the card was read and printed
  1  an unexpected error
  2  usage error: unknown option or bad value
  3  opening the port failed
  4  finding or selecting the card failed
  5  reading the card failed (reader, text decoding or photo decoder)
  6  closing the port failed
  7  writing the photo or fingerprint file failed
A failure prints one line on stderr naming the step and the status with
its meaning.
)";

struct Options {
    std::int32_t port = MOXSIM_DEFAULT_PORT;
    std::int32_t mode = 0;
    CardFormat format = CardFormat::table;
    std::optional<fs::path> photo;
    std::optional<fs::path> fingerprint;
    bool help = false;
};

Options parse_options(int argc, char **argv)
{
    Options options;
    Arguments args(argc, argv);
    while (!args.done()) {
        const std::string arg = args.take();
        if (arg == "--help" || arg == "-h") {
            args.expect_no_value(arg);
            options.help = true;
        } else if (arg == "--json") {
            args.expect_no_value(arg);
            options.format = CardFormat::json;
        } else if (arg == "--port") {
            options.port = parse_integer(arg, args.value_of(arg), 0, INT32_MAX);
        } else if (arg == "--mode") {
            options.mode = parse_integer(arg, args.value_of(arg), 0, 1);
        } else if (arg == "--photo") {
            options.photo = fs::path(args.value_of(arg));
        } else if (arg == "--fingerprint") {
            options.fingerprint = fs::path(args.value_of(arg));
        } else {
            throw UsageError("unknown argument '" + arg + "'");
        }
    }
    if (options.fingerprint && options.mode != 1)
        throw UsageError("--fingerprint needs --mode 1");
    return options;
}

// The open port; closed when it goes out of scope unless closed before,
// so that no failure leaves it open.
class PortSession {
public:
    explicit PortSession(std::int32_t port) : port_(port) {}
    PortSession(const PortSession &) = delete;
    PortSession &operator=(const PortSession &) = delete;
    ~PortSession()
    {
        if (open_)
            VELK_ClosePort(port_, 0);
    }

    StatusCode close()
    {
        open_ = false;
        return VELK_ClosePort(port_, 0);
    }

private:
    std::int32_t port_;
    bool open_ = true;
};

struct CardRead {
    CardRecord record{};
    std::array<std::uint8_t, VELK_PHOTO_BMP_SIZE> photo{};
    std::int32_t photoLength = 0;
    std::array<std::uint8_t, VELK_FINGERPRINT_SIZE> fingerprint{};
    std::uint32_t fingerprintLength = 0;
};

CardRead read_card(const Options &options)
{
    const StatusCode opened = VELK_OpenPort(options.port, 0);
    if (opened != VELK_OK)
        throw step_failure(kExitOpen, "opening port " + std::to_string(options.port), opened);
    PortSession session(options.port);

    const StatusCode found = VELK_FindIDCard(options.port);
    if (found != VELK_OK)
        throw step_failure(kExitFind, "finding the card", found);

    CardRead card;
    const bool withFingerprint = options.mode == 1;
    const StatusCode read =
        VELK_ReadIDCard(options.port, &card.record, card.photo.data(), &card.photoLength,
                        withFingerprint ? card.fingerprint.data() : nullptr,
                        withFingerprint ? &card.fingerprintLength : nullptr, options.mode);
    if (read != VELK_OK)
        throw step_failure(kExitRead, "reading the card", read);

    const StatusCode closed = session.close();
    if (closed != VELK_OK)
        throw step_failure(kExitClose, "closing the port", closed);
    return card;
}

void write_file(const fs::path &path, const std::uint8_t *bytes, std::size_t size, const char *what)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes), static_cast<std::streamsize>(size));
    if (!out.flush())
        throw ToolFailure(kExitWrite, std::string("writing the ") + what + " to '" +
                                          path.u8string() + "' failed");
}

void write_outputs(const Options &options, const CardRead &card)
{
    if (options.photo)
        write_file(*options.photo, card.photo.data(), static_cast<std::size_t>(card.photoLength),
                   "photo");
    if (options.fingerprint) {
        // The reader reports the length; never trust it past the buffer.
        const std::size_t length =
            std::min<std::size_t>(card.fingerprintLength, card.fingerprint.size());
        write_file(*options.fingerprint, card.fingerprint.data(), length, "fingerprint data");
    }
}

int run(int argc, char **argv)
{
    const Options options = parse_options(argc, argv);
    if (options.help) {
        std::cout << kHelp;
        return kExitOk;
    }
    use_utf8_console();
    const CardRead card = read_card(options);
    write_outputs(options, card);
    print_card(std::cout, card.record, VELK_OK, options.format);
    return std::cout.flush() ? kExitOk : 1;
}

} // namespace

int main(int argc, char **argv)
{
    return run_tool(kTool, [&] { return run(argc, argv); });
}
