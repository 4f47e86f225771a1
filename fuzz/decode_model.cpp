/*
 * Predicts what cardInfoDecode should produce for a text block and checks the decoder against that
 * prediction. decode_violation runs the decoder on prefilled memory, tests general rules such as
 * an unchanged input, then compares status and record with the result of model_decode. The model
 * walks the field table of the card's kind, fills each field by its role and stops at the first
 * failure, so partly filled records are compared too. The first broken rule comes back as text,
 * and an empty string means that none was found.
 */
#include "decode_model.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "card_fields.hpp"
#include "ucs2_utf8.hpp"

namespace velk::fuzz {
namespace {

using support::FieldRole;
using support::FieldSpec;

// Must not be zero: a byte the decoder leaves unwritten then differs from the zero expected there.
constexpr std::uint8_t kStain = 0x5A;

// Indexed by the result of gender_entry; code 9 shares the last entry with code 3.
constexpr const char *kGenderNames[] = {"未知", "男", "女", "未说明"};

// The position is the nation code minus one, so the order must not change: "01" is the first name
// and "56" the last.
constexpr const char *kNationNames[] = {
    "汉",     "蒙古",   "回",       "藏",     "维吾尔",   "苗",   "彝",     "壮",
    "布依",   "朝鲜",   "满",       "侗",     "瑶",       "白",   "土家",   "哈尼",
    "哈萨克", "傣",     "黎",       "傈僳",   "佤",       "畲",   "高山",   "拉祜",
    "水",     "东乡",   "纳西",     "景颇",   "柯尔克孜", "土",   "达斡尔", "仫佬",
    "羌",     "布朗",   "撒拉",     "毛南",   "仡佬",     "锡伯", "阿昌",   "普米",
    "塔吉克", "怒",     "乌孜别克", "俄罗斯", "鄂温克",   "德昂", "保安",   "裕固",
    "京",     "塔塔尔", "独龙",     "鄂伦春", "赫哲",     "门巴", "珞巴",   "基诺",
};
// Catches a name dropped or added, but not two names swapped.
static_assert(std::size(kNationNames) == 56);

char16_t char_at(const TextBytes &text, std::size_t at)
{
    return static_cast<char16_t>(text[at] | text[at + 1] << 8);
}

void put_char(RecordBytes &record, std::size_t at, char16_t ch)
{
    record[at] = static_cast<std::uint8_t>(ch & 0xFF);
    record[at + 1] = static_cast<std::uint8_t>(ch >> 8);
}

// `utf8` as UCS-2 at `at`, zero characters up to `size` bytes.
void put_text(RecordBytes &record, std::size_t at, std::size_t size, const char *utf8)
{
    // Text longer than the field would be cut without notice, so `size` has to fit the longest
    // name.
    const std::u16string chars = support::ucs2_from_utf8(utf8);
    for (std::size_t i = 0; i < size / 2; ++i)
        put_char(record, at + 2 * i, i < chars.size() ? chars[i] : u'\0');
}

// Every character other than the three letters, a space or garbage included, selects the resident
// identity card, so each block has a kind.
CardKind kind_of(const TextBytes &text)
{
    switch (char_at(text, support::kTypeLetterOffset)) {
    case u'J':
        return VELK_KIND_RESIDENCE_PERMIT;
    case u'I':
        return VELK_KIND_PERMANENT_RESIDENCE;
    case u'Y':
        return VELK_KIND_PERMANENT_RESIDENCE_V2;
    default:
        return VELK_KIND_RESIDENT_ID;
    }
}

std::optional<std::size_t> gender_entry(char16_t code)
{
    if (code >= u'0' && code <= u'3')
        return static_cast<std::size_t>(code - u'0');
    if (code == u'9')
        return 3;
    return std::nullopt;
}

std::optional<std::size_t> nation_entry(char16_t tens, char16_t units)
{
    // The whole 16-bit character is compared, so a digit's low byte with a nonzero high byte, such
    // as U+0131, is refused.
    const auto digit = [](char16_t ch) { return ch >= u'0' && ch <= u'9'; };
    if (!digit(tens) || !digit(units))
        return std::nullopt;
    // For '1' and '7' the code is 17 and the entry 16. "00" and "57" to "99" are digits but have
    // no name.
    const int code = (tens - u'0') * 10 + (units - u'0');
    if (code < 1 || code > 56)
        return std::nullopt;
    return static_cast<std::size_t>(code - 1);
}

// Letters count from A = 0 to Z = 25, so 'A' weighs the same as '0'. Anything else, lowercase and
// spaces included, gives -1.
int check_value(char16_t ch)
{
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    if (ch >= u'A' && ch <= u'Z')
        return ch - u'A';
    return -1;
}

// The 15-character number of the first layout, from the second layout's
// card number (text 122), code (text 242) and link characters (text 250).
std::optional<std::u16string> previous_number(const TextBytes &text)
{
    const auto number = [&](int i) { return char_at(text, 122 + 2 * i); };
    const auto code = [&](int i) { return char_at(text, 242 + 2 * i); };
    const auto link = [&](int i) { return char_at(text, 250 + 2 * i); };
    // Three blank link characters mean that there is no earlier number, which is not an error: the
    // field gets a zero character and 14 spaces. If only some are blank, the code goes on and
    // fails below, because a space has no check value.
    if (link(0) == u' ' && link(1) == u' ' && link(2) == u' ')
        return std::u16string(1, u'\0') + std::u16string(14, u' ');

    // These are 14 characters; the check digit added at the end makes 15. Characters 0 and 3 to 7
    // of the card number are not used.
    std::u16string out = {code(0),    code(1),    code(2),    number(1), number(2),
                          link(0),    link(1),    number(8),  number(9), number(10),
                          number(11), number(12), number(13), link(2)};
    const int weights[] = {7, 3, 1};
    int sum = 0;
    for (std::size_t n = 0; n < out.size(); ++n) {
        const int value = check_value(out[n]);
        if (value < 0)
            return std::nullopt;
        // The weights repeat as 7, 3, 1 and only the last digit of each product counts. A number
        // starting with "CHN" has values 2, 7 and 13, so products 14, 21 and 13 add 4, 1 and 3,
        // giving 8 so far.
        sum += value * weights[n % 3] % 10;
    }
    out.push_back(static_cast<char16_t>(u'0' + sum % 10));
    return out;
}

// Fills one field; returns the failure status when the field cannot be
// filled, VELK_OK otherwise.
StatusCode fill_field(const FieldSpec &field, const TextBytes &text, RecordBytes &record)
{
    switch (field.role) {
    case FieldRole::text:
        // Only textSize bytes are copied; if the record's field is wider, the rest keeps the zeros
        // model_decode started with.
        std::copy_n(text.begin() + field.textOffset, field.textSize,
                    record.begin() + field.recordOffset);
        return VELK_OK;
    case FieldRole::gender: {
        const auto entry = gender_entry(char_at(text, field.textOffset));
        if (!entry)
            return VELK_ERR_GENDER;
        put_text(record, field.recordOffset, field.recordSize, kGenderNames[*entry]);
        return VELK_OK;
    }
    case FieldRole::nation: {
        const auto entry =
            nation_entry(char_at(text, field.textOffset), char_at(text, field.textOffset + 2));
        if (!entry)
            return VELK_ERR_NATION;
        put_text(record, field.recordOffset, field.recordSize, kNationNames[*entry]);
        return VELK_OK;
    }
    // Nothing is stored for these characters; previous_number reads them straight from the text.
    case FieldRole::link:
        return VELK_OK;
    case FieldRole::previousNumber: {
        const auto number = previous_number(text);
        if (!number)
            return VELK_ERR_PREVIOUS_NUMBER;
        // Writes 15 characters whatever recordSize says, so the table must give this field at
        // least 30 bytes.
        for (std::size_t i = 0; i < number->size(); ++i)
            put_char(record, field.recordOffset + 2 * i, (*number)[i]);
        return VELK_OK;
    }
    }
    return VELK_OK;
}

std::string hex_bytes(const std::uint8_t *bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

} // namespace

ModelResult model_decode(const TextBytes &text)
{
    ModelResult result{VELK_OK, {}};
    const CardKind kind = kind_of(text);
    const std::int32_t kindValue = kind;
    // Stored before any field, so the kind is expected in the record even when the first field
    // fails.
    std::memcpy(result.record.data(), &kindValue, sizeof kindValue);
    // Fields are listed in text order, which is also the order in which a
    // failure stops the filling.
    for (const FieldSpec &field : support::fields_of(kind)) {
        // After a failure the earlier fields stay filled and the later ones stay zero; the decoder
        // has to stop at the same point to match.
        result.status = fill_field(field, text, result.record);
        if (result.status != VELK_OK)
            break;
    }
    return result;
}

std::string decode_violation(const TextBytes &text)
{
    // Exactly sized heap blocks, so that a read or write past either end
    // is caught by the address sanitizer.
    const auto input = std::make_unique<std::uint8_t[]>(text.size());
    std::copy(text.begin(), text.end(), input.get());
    const auto record = std::make_unique<CardRecord>();
    std::memset(record.get(), kStain, sizeof(CardRecord));

    const StatusCode status = cardInfoDecode(input.get(), record.get());
    RecordBytes actual;
    std::memcpy(actual.data(), record.get(), actual.size());

    if (status != VELK_OK && status != VELK_ERR_GENDER && status != VELK_ERR_NATION &&
        status != VELK_ERR_PREVIOUS_NUMBER)
        return "cardInfoDecode returned " + std::to_string(status);
    if (!std::equal(text.begin(), text.end(), input.get()))
        return "cardInfoDecode wrote into its text block";

    const std::int32_t kind = record->cardKind;
    // Tested before the cast and the range lookup, so the lookup only sees known kinds.
    if (kind < VELK_KIND_RESIDENT_ID || kind > VELK_KIND_PERMANENT_RESIDENCE_V2)
        return "cardKind " + std::to_string(kind) + " after status " + std::to_string(status);
    const auto [begin, end] = support::sub_record_of(static_cast<CardKind>(kind));
    // Starts after the kind value, which lies outside the sub-record but is not zero for every
    // kind. This test does not depend on the model, and its message names the stray byte directly.
    for (std::size_t at = sizeof(std::int32_t); at < actual.size(); ++at)
        if ((at < begin || at >= end) && actual[at] != 0)
            return "byte " + std::to_string(at) + " outside the kind-" + std::to_string(kind) +
                   " sub-record is " + std::to_string(actual[at]);

    // The status is compared first, since a different status usually explains differing bytes as
    // well.
    const ModelResult expected = model_decode(text);
    if (status != expected.status)
        return "status " + std::to_string(status) + ", expected " + std::to_string(expected.status);
    for (std::size_t at = 0; at < actual.size(); ++at)
        if (actual[at] != expected.record[at])
            return "status " + std::to_string(status) + ": record byte " + std::to_string(at) +
                   " is " + std::to_string(actual[at]) + ", expected " +
                   std::to_string(expected.record[at]) + " (text " +
                   hex_bytes(text.data(), text.size()) + ")";
    return {};
}

TextBytes text_block_from(const std::uint8_t *data, std::size_t size)
{
    // Short input is filled up with zeros, not spaces, and bytes beyond the block size are
    // ignored, so input of any length gives one full block.
    TextBytes text{};
    std::copy_n(data, std::min(size, text.size()), text.begin());
    return text;
}

} // namespace velk::fuzz
