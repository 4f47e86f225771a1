// velk-read: reads the card on the reader and prints it.

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "VelkDecompose.h"
#include "card_core.hpp"
#include "card_printer.hpp"
#include "moxapi.h"
#include "moxsim.h"
#include "photo_file.hpp"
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
static_assert(kExitWrite < kExitCheckFailed, "--strict has an exit status of its own");

constexpr const char *kAbout =
    R"(Reads the identity card on the card reader and prints it: the card's kind
and every field, with the field names of that kind of card, dates as
YYYY-MM-DD, then the checks of the card: its number's check character,
birth date, gender and region against the number, and its validity today.
The checks are advisory; only --strict lets them change the exit status.

The port is opened, the card found and selected, read, and the port closed
again on every path. Text is printed as UTF-8 with the card's trailing
fill removed.
)";

constexpr const char *kFooter = R"(Environment
  MOXSIM_CARD        with the simulated reader: the card file of the card
                     it serves (format: stubs/moxapi/CARD_FILES.md);
                     without it a built-in sample card

Exit status
  0  the card was read and printed
  1  an unexpected error
  2  usage error: unknown option or bad value, --fingerprint without
     --mode 1, --fields or --mask without --json, an unknown item, a --photo FILE that is not .bmp, .png, .jpg or .jpeg
  3  opening the port failed
  4  finding or selecting the card failed
  5  reading the card failed (reader, text decoding or photo decoder)
  6  closing the port failed
  7  writing the photo, fingerprint or text block file failed
  8  with --strict: a check failed (the card printed all the same)
A failure prints one line on stderr naming the step and the status with
its meaning.)";

struct Options {
    std::int32_t port = MOXSIM_DEFAULT_PORT;
    std::int32_t mode = 0;
    bool json = false;
    std::optional<fs::path> photo;
    PhotoFormat photoFormat = PhotoFormat::bmp;
    std::optional<fs::path> fingerprint;
    Disclosure disclosure; // --fields, --mask
    std::optional<fs::path> textBlock;
    CheckOptions checks;
};

// Nothing on the command line touches the reader before it all makes
// sense: a photo format is known from its name alone.
std::optional<Options> parse_options(int argc, char **argv)
{
    Options options;
    CLI::App app;
    describe_tool(app, kTool, kAbout, kFooter);
    app.add_option("--port", options.port,
                   "the reader's port: 1001 (default) a desktop USB reader, 1-16 serial")
        ->type_name("N")
        ->check(CLI::Range(0, INT32_MAX).description(""));
    app.add_option("--mode", options.mode,
                   "0 text and photo (default), 1 also the fingerprint data")
        ->type_name("0|1")
        ->check(CLI::Range(0, 1).description(""));
    app.add_flag("--json", options.json,
                 "print one JSON object instead: fields, dates, validity, checks");
    app.add_option("--photo", options.photo,
                   "write the 102 x 126 photo to FILE: .bmp, .png, .jpg or .jpeg")
        ->type_name("FILE");
    app.add_option("--fingerprint", options.fingerprint,
                   "write the fingerprint data to FILE (needs --mode 1)")
        ->type_name("FILE");
    std::optional<std::string> fields;
    app.add_option("--fields", fields,
                   "with --json: only these items, comma-separated: field keys (name, "
                   "id_number, ...), dates, checks, validity, age, adult")
        ->type_name("ITEM,...");
    app.add_flag("--mask", options.disclosure.mask,
                 "with --json: numbers as their first 6 and last 4 characters, names as "
                 "their first, addresses as their first 6, the birth date all '*'; a check "
                 "that would show a masked value is \"withheld\" (its result stays)");
    app.add_option("--save-text-block", options.textBlock,
                   "write the card's 256-byte text block to FILE, also when it does not decode")
        ->type_name("FILE");
    add_check_options(app, options.checks);
    if (!parse_command_line(app, argc, argv))
        return std::nullopt;

    if ((fields || options.disclosure.mask) && !options.json)
        throw UsageError("--fields and --mask shape the JSON: they need --json");
    if (fields) {
        ItemList list = parse_item_list(*fields);
        if (!list.problem.empty())
            throw UsageError("--fields: " + list.problem);
        for (const char *file : {"photo", "fingerprint"})
            if (std::find(list.items.begin(), list.items.end(), file) != list.items.end())
                throw UsageError(std::string("--fields: the ") + file +
                                 " is written to a file: --" + file + " FILE");
        options.disclosure.items = std::move(list.items);
    }

    if (options.fingerprint && options.mode != 1)
        throw UsageError("--fingerprint needs --mode 1");
    if (options.photo) {
        const std::optional<PhotoFormat> format = photo_format_of(*options.photo);
        if (!format)
            throw UsageError("--photo: '" + options.photo->u8string() +
                             "' is not .bmp, .png, .jpg or .jpeg");
        options.photoFormat = *format;
    }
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

void write_file(const fs::path &path, const std::uint8_t *bytes, std::size_t size,
                const char *what);

// The text block straight from the reader library, which the one-call read
// keeps to itself: read before the card is decoded, so that a card which
// does not decode can still be sent to support as text, without a photo.
void save_text_block(std::int32_t port, const fs::path &path)
{
    std::array<std::uint8_t, MOX_TEXT_SIZE> text{};
    std::array<std::uint8_t, MOX_PHOTO_SIZE> photo{};
    std::uint32_t textLength = 0;
    std::uint32_t photoLength = 0;
    const StatusCode status =
        MOX_ReadBaseMsg(port, text.data(), &textLength, photo.data(), &photoLength, 0);
    if (status != VELK_OK)
        throw step_failure(kExitRead, "reading the text block", status);
    if (textLength != text.size())
        throw ToolFailure(kExitRead, "the reader returned " + std::to_string(textLength) +
                                         " bytes of text; a text block is " +
                                         std::to_string(text.size()));
    write_file(path, text.data(), text.size(), "text block");
}

CardRead read_card(const Options &options)
{
    const StatusCode opened = VELK_OpenPort(options.port, 0);
    if (opened != VELK_OK)
        throw step_failure(kExitOpen, "opening port " + std::to_string(options.port), opened);
    PortSession session(options.port);

    const StatusCode found = VELK_FindIDCard(options.port);
    if (found != VELK_OK)
        throw step_failure(kExitFind, "finding the card", found);

    if (options.textBlock)
        save_text_block(options.port, *options.textBlock);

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
    if (options.photo) {
        const std::vector<std::uint8_t> photo = encode_photo(
            card.photo.data(), static_cast<std::size_t>(card.photoLength), options.photoFormat);
        if (photo.empty())
            throw ToolFailure(kExitWrite, "the photo from the reader is no 24-bit BMP; '" +
                                              options.photo->u8string() + "' not written");
        write_file(*options.photo, photo.data(), photo.size(), "photo");
    }
    if (options.fingerprint) {
        // The reader reports the length; never trust it past the buffer.
        const std::size_t length =
            std::min<std::size_t>(card.fingerprintLength, card.fingerprint.size());
        write_file(*options.fingerprint, card.fingerprint.data(), length, "fingerprint data");
    }
}

int run(int argc, char **argv)
{
    const std::optional<Options> options = parse_options(argc, argv);
    if (!options)
        return kExitOk;
    use_utf8_console();
    const std::int32_t today = options->checks.today_or_clock();
    const CardRead card = read_card(*options);
    write_outputs(*options, card);
    if (options->disclosure.items || options->disclosure.mask)
        std::cout << card_json_text(card.record, VELK_OK, today, options->disclosure,
                                    VELK_CARD_JSON_PRETTY);
    else
        print_card(std::cout, card.record, VELK_OK,
                   options->json ? CardFormat::json : CardFormat::table, today);
    if (!std::cout.flush())
        return 1;
    enforce_checks(options->checks, card.record, today);
    return kExitOk;
}

} // namespace

int main(int argc, char **argv)
{
    return run_tool(kTool, [&] { return run(argc, argv); });
}
