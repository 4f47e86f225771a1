/*
 * Turns a text file of 'key = value' lines into the contents of one simulated card.
 * parse_card_file() opens the file, read_entries() splits it into entries with their line numbers,
 * and CardFileReader first picks a starting text block and then applies the entries in file order.
 * Helpers report a bad entry by throwing LineProblem through fail(), and parse_card_file() turns
 * that into a CardFileError carrying the path. The starting block has to come first because it
 * also settles the kind that field keys are looked up under.
 */
#include "card_file.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "card_fields.hpp"

#include "photo_codec.hpp"

namespace velk::moxsim {
namespace {

namespace fs = std::filesystem;
using support::TextBlockBuilder;

constexpr std::string_view kKindKey = "kind";
constexpr std::string_view kTextBlockHexKey = "text_block_hex";
constexpr std::string_view kTextBlockFileKey = "text_block_file";
constexpr std::string_view kPhotoKey = "photo";
constexpr std::string_view kPhotoRawKey = "photo_raw";
constexpr std::string_view kFingerprintKey = "fingerprint";
constexpr std::string_view kFingerprintHexKey = "fingerprint_hex";
// A decimal byte offset follows, as in 'raw.30 = U+0041'.
constexpr std::string_view kRawPrefix = "raw.";

struct Entry {
    std::string key;
    std::string value;
    // Counted from 1, blank and comment lines included, so it matches what an editor shows.
    std::size_t line;
};

using Entries = std::vector<Entry>;

// A problem found while reading; the file name is added where it is caught.
struct LineProblem {
    // 0 when the problem belongs to the file as a whole and not to a line.
    std::size_t line;
    std::string problem;
};

// LineProblem does not derive from std::exception, so the handlers for standard exceptions further
// down let it pass with its line number intact. Since this does not return, callers need no return
// statement after it.
[[noreturn]] void fail(std::size_t line, std::string problem)
{
    throw LineProblem{line, std::move(problem)};
}

std::string in_quotes(std::string_view text) { return "'" + std::string(text) + "'"; }

// The result points into the argument's storage, so it must not outlive that string. Text made of
// blanks alone gives an empty view.
std::string_view trim(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A value in double quotes is taken as is, so it may begin or end with
// spaces (a link field of "  1", say).
std::string_view unquote(std::string_view value)
{
    // The size test keeps a lone quote character as a value of its own. Quotes further in are not
    // special: "a"b" yields a"b, and "" yields an empty value.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

// The file is read in binary, so a CRLF line still ends in '\r' after std::getline. A byte order
// mark left on the first line would become part of its key.
void strip_line_end(std::string &line, std::size_t number)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (number == 1 && std::string_view(line).substr(0, kByteOrderMark.size()) == kByteOrderMark)
        line.erase(0, kByteOrderMark.size());
}

// The pointer leads into `entries` and is valid until that vector changes; nullptr means the key
// is absent.
const Entry *find_entry(const Entries &entries, std::string_view key)
{
    for (const Entry &entry : entries)
        if (entry.key == key)
            return &entry;
    return nullptr;
}

Entries read_entries(std::istream &in)
{
    Entries entries;
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        strip_line_end(line, number);
        const std::string_view text = trim(line);
        // '#' starts a comment only as the first non-blank character; later in a line it belongs
        // to the key or value.
        if (text.empty() || text.front() == '#')
            continue;
        // The first '=' splits the line, so a value may contain more of them.
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos)
            fail(number, "expected 'key = value', found no '='");
        const std::string key(trim(text.substr(0, equals)));
        if (key.empty())
            fail(number, "no key before '='");
        if (const Entry *earlier = find_entry(entries, key))
            fail(number, "duplicate key " + in_quotes(key) + " (first on line " +
                             std::to_string(earlier->line) + ")");
        // Trimming comes before unquoting, so blanks outside the quotes go and those inside stay.
        entries.push_back({key, std::string(unquote(trim(text.substr(equals + 1)))), number});
    }
    return entries;
}

// Of keys that say the same thing in different ways, a file may use one.
void check_exclusive(const Entries &entries, std::initializer_list<std::string_view> keys)
{
    const Entry *first = nullptr;
    for (const Entry &entry : entries) {
        if (std::find(keys.begin(), keys.end(), entry.key) == keys.end())
            continue;
        // read_entries() has already refused duplicates, so a second match is a different key from
        // the same group. The later of the two lines is the one reported.
        if (first != nullptr)
            fail(entry.line, in_quotes(entry.key) + " cannot be combined with " +
                                 in_quotes(first->key) + " (line " + std::to_string(first->line) +
                                 ")");
        first = &entry;
    }
}

int hex_digit(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// Hex digits, two per byte; blanks between them are allowed for reading.
Bytes bytes_from_hex(const Entry &entry)
{
    // Digits are collected before pairing, so a blank may even split a byte: '4 A0f' gives 4 * 16
    // + 10 = 74 and 0 * 16 + 15 = 15. An empty value gives no bytes, which check_size() refuses
    // for a text block but check_at_most() accepts for a fingerprint.
    std::string digits;
    for (const char ch : entry.value) {
        if (ch == ' ' || ch == '\t')
            continue;
        if (hex_digit(ch) < 0)
            fail(entry.line, in_quotes(std::string(1, ch)) + " is not a hex digit");
        digits += ch;
    }
    if (digits.size() % 2 != 0)
        fail(entry.line, "odd number of hex digits");
    Bytes bytes;
    for (std::size_t at = 0; at < digits.size(); at += 2)
        bytes.push_back(
            static_cast<std::uint8_t>(hex_digit(digits[at]) * 16 + hex_digit(digits[at + 1])));
    return bytes;
}

void check_size(const Entry &entry, const Bytes &bytes, std::size_t size, const char *what)
{
    if (bytes.size() != size)
        fail(entry.line, in_quotes(entry.key) + " gives " + std::to_string(bytes.size()) +
                             " bytes; " + what + " is exactly " + std::to_string(size));
}

void check_at_most(const Entry &entry, const Bytes &bytes, std::size_t size, const char *what)
{
    if (bytes.size() > size)
        fail(entry.line, in_quotes(entry.key) + " gives " + std::to_string(bytes.size()) +
                             " bytes; " + what + " is at most " + std::to_string(size));
}

// "U+014A U+0020 ..." as UCS-2 characters.
std::u16string chars_from_code_points(const Entry &entry)
{
    std::u16string chars;
    std::string_view rest = entry.value;
    // After trimming, a non-empty rest starts with a token of at least one character, so each
    // round shortens it and the loop ends.
    while (!(rest = trim(rest)).empty()) {
        const std::string_view token = rest.substr(0, rest.find_first_of(" \t"));
        rest.remove_prefix(token.size());
        // The std::min keeps substr() from throwing on a one-character token, which then fails the
        // test below with a proper message.
        const std::string_view digits = token.substr(std::min<std::size_t>(2, token.size()));
        // One to four hex digits keep the value within 0xFFFF, so the cast to char16_t loses
        // nothing. U+014A builds up as 0, 1, 20, 330. A single surrogate such as U+D800 passes
        // here as well.
        const bool wellFormed =
            token.size() > 2 && token.size() <= 6 && (token[0] == 'U' || token[0] == 'u') &&
            token[1] == '+' &&
            std::all_of(digits.begin(), digits.end(), [](char ch) { return hex_digit(ch) >= 0; });
        if (!wellFormed)
            fail(entry.line, in_quotes(token) + " is not a character code like U+014A");
        unsigned value = 0;
        for (const char ch : digits)
            value = value * 16 + static_cast<unsigned>(hex_digit(ch));
        chars += static_cast<char16_t>(value);
    }
    if (chars.empty())
        fail(entry.line, in_quotes(entry.key) + " lists no characters");
    return chars;
}

// Call it for keys that is_raw_key() accepts; substr() would throw on a key shorter than the
// prefix.
std::size_t raw_offset(const Entry &entry)
{
    const std::string_view digits = std::string_view(entry.key).substr(kRawPrefix.size());
    // Checking for at most three decimal digits first means std::stoul can neither fail nor
    // overflow. 'raw.007' is offset 7, while 'raw.256' passes this test and is refused by the
    // range check.
    const bool decimal =
        !digits.empty() && digits.size() <= 3 &&
        std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    const std::size_t offset = decimal ? std::stoul(std::string(digits)) : 0;
    if (!decimal || offset >= VELK_TEXT_BLOCK_SIZE)
        fail(entry.line, in_quotes(entry.key) + " needs a byte offset from 0 to 255");
    return offset;
}

// A key shorter than the prefix compares unequal without throwing. A bare 'raw.' does count, and
// raw_offset() then reports its missing offset.
bool is_raw_key(std::string_view key) { return key.substr(0, kRawPrefix.size()) == kRawPrefix; }

// Holds what the steps for one card file share: the folder its file names are relative to, the
// parts wanted, and the kind that base_text() finds and set_field() uses.
class CardFileReader {
public:
    CardFileReader(const fs::path &file, CardFileParts parts)
        : folder_(file.parent_path()), parts_(parts)
    {
    }

    CardFile read(const Entries &entries)
    {
        // Conflicting keys are refused before any file they name is opened.
        check_exclusive(entries, {kKindKey, kTextBlockHexKey, kTextBlockFileKey});
        check_exclusive(entries, {kPhotoKey, kPhotoRawKey});
        check_exclusive(entries, {kFingerprintKey, kFingerprintHexKey});

        // This runs before the loop, so a field key may stand above the 'kind' line in the file.
        // Within the loop, a later key writes over what an earlier one put in the same place.
        TextBlockBuilder text = base_text(entries);
        CardFile card;
        for (const Entry &entry : entries)
            apply(entry, text, card);
        // The entries changed the builder, not the card, so the finished block is copied over
        // last.
        card.text = text.block();
        return card;
    }

private:
    // Relative names start from the card file's folder, not the working directory. If the card
    // file was given as a bare name, folder_ is empty and the two coincide.
    fs::path resolve(const std::string &name) const
    {
        const fs::path path = fs::u8path(name);
        return path.is_absolute() ? path : folder_ / path;
    }

    Bytes read_file(const Entry &entry) const
    {
        std::ifstream in(resolve(entry.value), std::ios::binary);
        // An empty name resolves to the folder itself, which some systems let a stream open, so it
        // is refused explicitly.
        if (entry.value.empty() || !in)
            fail(entry.line, "cannot read " + in_quotes(entry.value));
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The text starts either as a blank card of a kind or as a whole raw
    // block; field and raw keys then write over it.
    TextBlockBuilder base_text(const Entries &entries)
    {
        if (const Entry *entry = find_entry(entries, kKindKey)) {
            // Stored in the member, not a local, because set_field() needs it later. On the raw
            // block paths it stays 0, which is how set_field() knows to refuse field keys.
            kind_ = support::kind_from_key(entry->value);
            if (kind_ == 0)
                fail(entry->line, "unknown kind " + in_quotes(entry->value) +
                                      "; expected resident-id, residence-permit, "
                                      "permanent-residence or permanent-residence-v2");
            return TextBlockBuilder(kind_);
        }
        Bytes raw;
        if (const Entry *entry = find_entry(entries, kTextBlockHexKey)) {
            raw = bytes_from_hex(*entry);
            check_size(*entry, raw, VELK_TEXT_BLOCK_SIZE, "a text block");
        } else if (const Entry *entry = find_entry(entries, kTextBlockFileKey)) {
            raw = read_file(*entry);
            check_size(*entry, raw, VELK_TEXT_BLOCK_SIZE, "a text block");
        } else {
            fail(0, "names neither a kind nor a text block");
        }
        // The builder's kind only matters for field keys, which a raw
        // block does not take; every byte is overwritten.
        TextBlockBuilder text(VELK_KIND_RESIDENT_ID);
        for (std::size_t at = 0; at < raw.size(); ++at)
            text.set_byte(at, raw[at]);
        return text;
    }

    void apply(const Entry &entry, TextBlockBuilder &text, CardFile &card) const
    {
        const std::string_view key = entry.key;
        // base_text() has already dealt with these.
        if (key == kKindKey || key == kTextBlockHexKey || key == kTextBlockFileKey)
            return;
        const bool data = key == kPhotoKey || key == kPhotoRawKey || key == kFingerprintKey ||
                          key == kFingerprintHexKey;
        // Skipped before any decoding, so a text-only read succeeds even if the picture or
        // fingerprint file is missing or malformed.
        if (data && parts_ == CardFileParts::textOnly)
            return;
        // This handler gives standard logic errors the entry's line. Problems raised through
        // fail() inside the block are not caught by it and keep their own message.
        try {
            if (is_raw_key(key))
                text.set_chars(raw_offset(entry), chars_from_code_points(entry));
            else if (key == kPhotoKey)
                card.photo = packed_picture(entry);
            else if (key == kPhotoRawKey)
                card.photo = raw_photo(read_file(entry), entry);
            else if (key == kFingerprintKey)
                card.fingerprint = fingerprint(read_file(entry), entry);
            else if (key == kFingerprintHexKey)
                card.fingerprint = fingerprint(bytes_from_hex(entry), entry);
            else
                set_field(entry, text);
        } catch (const std::logic_error &error) {
            // The builder's complaints: bad UTF-8, a value too long, a
            // character past the end of the block.
            fail(entry.line, in_quotes(entry.key) + ": " + error.what());
        }
    }

    void set_field(const Entry &entry, TextBlockBuilder &text) const
    {
        const support::FieldSpec *field =
            kind_ != 0 ? support::find_field(kind_, entry.key) : nullptr;
        // A field whose textSize is 0 is treated like an unknown key, so it cannot be set by name.
        if (field == nullptr || field->textSize == 0) {
            const std::string card = kind_ != 0
                                         ? std::string("a ") + support::kind_key(kind_) + " card"
                                         : "a raw text block";
            fail(entry.line, "unknown key " + in_quotes(entry.key) + " for " + card);
        }
        text.set(entry.key, entry.value);
    }

    static PhotoBytes raw_photo(const Bytes &bytes, const Entry &entry)
    {
        // The exact size must be checked before the copy, which fills the fixed-size array without
        // a bound of its own.
        check_size(entry, bytes, MOX_PHOTO_SIZE, "a packed photo");
        PhotoBytes photo{};
        std::copy(bytes.begin(), bytes.end(), photo.begin());
        return photo;
    }

    static Bytes fingerprint(Bytes bytes, const Entry &entry)
    {
        check_at_most(entry, bytes, MOX_FINGERPRINT_SIZE, "fingerprint data");
        return bytes;
    }

    PhotoBytes packed_picture(const Entry &entry) const
    {
        const fs::path path = resolve(entry.value);
        // Catches a missing file or a folder before the codec is called, with the same message as
        // read_file().
        if (entry.value.empty() || !fs::is_regular_file(path))
            fail(entry.line, "cannot read " + in_quotes(entry.value));
        PhotoBytes photo{};
        try {
            codec::encode_picture_file(path.u8string(), photo.data());
        } catch (const std::runtime_error &error) {
            fail(entry.line, error.what());
        }
        return photo;
    }

    fs::path folder_;
    CardFileParts parts_;
    // 0 means no kind: the state before base_text() runs and for cards built from a raw block.
    CardKind kind_ = static_cast<CardKind>(0);
};

} // namespace

// what() reads like 'moxsim: card.txt:3: no key before '=''; the line and the bare problem are
// also kept separately, so callers need not parse the message.
CardFileError::CardFileError(const std::string &file, std::size_t line, const std::string &problem)
    : std::runtime_error("moxsim: " + file + ":" + std::to_string(line) + ": " + problem),
      line_(line), problem_(problem)
{
}

// Both handlers end in CardFileError, so callers have one type to catch for standard exceptions
// and line problems alike. The path appears in the message exactly as it was passed in.
CardFile parse_card_file(const std::string &path, CardFileParts parts)
{
    try {
        const fs::path file = fs::u8path(path);
        std::ifstream in(file, std::ios::binary);
        if (!in)
            fail(0, "cannot open the card file");
        return CardFileReader(file, parts).read(read_entries(in));
    } catch (const LineProblem &problem) {
        throw CardFileError(path, problem.line, problem.problem);
    } catch (const std::exception &error) {
        // A path the file system rejects, say; nothing points at a line.
        throw CardFileError(path, 0, error.what());
    }
}

} // namespace velk::moxsim
