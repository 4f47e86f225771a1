#include "card_disclosure.hpp"

#include <algorithm>
#include <array>

#include "card_fields.hpp"

namespace velk::card {
namespace {

// Items that are not field keys.
constexpr std::array<std::string_view, 7> kOtherItems = {
    "photo", "fingerprint", "dates", "checks", "validity", "age", "adult"};

constexpr CardKind kKinds[] = {VELK_KIND_RESIDENT_ID, VELK_KIND_RESIDENCE_PERMIT,
                               VELK_KIND_PERMANENT_RESIDENCE, VELK_KIND_PERMANENT_RESIDENCE_V2};

bool is_field_key(std::string_view key)
{
    return std::any_of(std::begin(kKinds), std::end(kKinds),
                       [&](CardKind kind) { return support::find_field(kind, key) != nullptr; });
}

enum class MaskStyle { none, number, numberHead, name, address, all };

// How a field is masked. Names, numbers and addresses identify the
// holder. The birth date is the hidden middle of an 18-character number,
// so it goes whole, and with it whatever else shows a part of that middle:
// the first layout's authority code (the number's characters 4-7) and the
// birth day at the end of its number (characters 12-13), the rebuilt
// previous number's characters 8-13 (the second layout's birth date
// without its century). "block1" of the second layout holds the holder's
// Latin name.
MaskStyle mask_style_of(CardKind kind, std::string_view key)
{
    if (key == "id_number" || key == "pass_number" ||
        (key == "card_number" && kind != VELK_KIND_PERMANENT_RESIDENCE))
        return MaskStyle::number;
    if (key == "card_number" || key == "previous_number")
        return MaskStyle::numberHead;
    if (key == "name" || key == "chinese_name" || key == "latin_name" || key == "block1")
        return MaskStyle::name;
    if (key == "address")
        return MaskStyle::address;
    if (key == "birth_date" || key == "authority_code")
        return MaskStyle::all;
    return MaskStyle::none;
}

// The text's characters (code points) as byte lengths, UTF-8 being what
// the tools' JSON holds.
std::vector<std::string_view> characters(std::string_view utf8)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 1; i <= utf8.size(); ++i)
        if (i == utf8.size() || (static_cast<unsigned char>(utf8[i]) & 0xC0U) != 0x80U) {
            out.push_back(utf8.substr(start, i - start));
            start = i;
        }
    return out;
}

// The first `head` and last `tail` characters kept, '*' for the others.
std::string keep_ends(std::string_view utf8, std::size_t head, std::size_t tail)
{
    const std::vector<std::string_view> chars = characters(utf8);
    std::string out;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (i < head || i + tail >= chars.size())
            out += chars[i];
        else
            out += '*';
    }
    return out;
}

std::string masked(CardKind kind, std::string_view key, std::string_view value)
{
    switch (mask_style_of(kind, key)) {
    case MaskStyle::number:
        return mask_number(value);
    case MaskStyle::numberHead:
        // The first layout's number keeps its last two (order and check
        // digit), the previous number nothing after its head.
        return characters(value).size() <= 10 ? keep_ends(value, 0, 0)
                                              : keep_ends(value, 6, key == "card_number" ? 2 : 0);
    case MaskStyle::name:
        return mask_name(value);
    case MaskStyle::address:
        return mask_address(value);
    case MaskStyle::all:
        return keep_ends(value, 0, 0);
    case MaskStyle::none:
        break;
    }
    return std::string(value);
}

} // namespace

bool is_known_item(std::string_view item)
{
    return std::find(kOtherItems.begin(), kOtherItems.end(), item) != kOtherItems.end() ||
           is_field_key(item);
}

ItemList parse_item_list(std::string_view text)
{
    ItemList list;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view item = text.substr(start, comma - start);
        if (item.empty()) {
            list.problem = "an empty item";
            return list;
        }
        if (!is_known_item(item)) {
            list.problem = "unknown item \"" + std::string(item) + "\"";
            return list;
        }
        if (std::find(list.items.begin(), list.items.end(), item) == list.items.end())
            list.items.emplace_back(item);
        if (comma == text.size())
            return list;
        start = comma + 1;
    }
}

bool discloses(const Disclosure &disclosure, std::string_view item)
{
    return !disclosure.items || std::find(disclosure.items->begin(), disclosure.items->end(),
                                          item) != disclosure.items->end();
}

std::string mask_number(std::string_view utf8)
{
    return characters(utf8).size() <= 10 ? keep_ends(utf8, 0, 0) : keep_ends(utf8, 6, 4);
}

std::string mask_name(std::string_view utf8) { return keep_ends(utf8, 1, 0); }

std::string mask_address(std::string_view utf8) { return keep_ends(utf8, 6, 0); }

std::optional<int> age_on(const Card &card, CivilDate today)
{
    const CardDate &date = card.dates[kBirthDate];
    if (!card.knownKind || !date.date || today < *date.date)
        return std::nullopt;
    const CivilDate &birth = *date.date;
    const bool birthdayPassed =
        today.month > birth.month || (today.month == birth.month && today.day >= birth.day);
    return today.year - birth.year - (birthdayPassed ? 0 : 1);
}

std::size_t character_count(std::string_view utf8) { return characters(utf8).size(); }

std::string masked_field(CardKind kind, std::string_view key, std::string_view value)
{
    return masked(kind, key, value);
}

unsigned facts_given(const Card &card, const Shown &shown, bool mask, ValidityState state)
{
    namespace fact = check_fact;
    const CardKind kind = card.kind;
    const bool v2 = kind == VELK_KIND_PERMANENT_RESIDENCE_V2;
    unsigned given = 0;
    // A masked number keeps its first six characters, unless it is too
    // short to keep any.
    if (const std::string *number = shown.field(card.number_key())) {
        if (!mask)
            given |= fact::numberHead | fact::number;
        else if (character_count(*number) > 10)
            given |= fact::numberHead;
    }
    if (!mask && shown.field("previous_number") != nullptr)
        given |= fact::previousNumber;
    // An 18-character number holds the birth date whole.
    const bool numberGivesBirth = kind != VELK_KIND_PERMANENT_RESIDENCE && (given & fact::number);
    if (!mask && (shown.dates || shown.field("birth_date") != nullptr || numberGivesBirth))
        given |= fact::birthDate;
    if (shown.field("gender") != nullptr)
        given |= fact::gender;
    if (shown.field(kind == VELK_KIND_PERMANENT_RESIDENCE ? "nationality" : "code") != nullptr)
        given |= fact::nationality;
    // The validity's days and today give the end date, or the start while
    // the card is not yet valid.
    if (shown.dates || shown.field(v2 ? "block2" : "valid_from") != nullptr ||
        (shown.validity && state == ValidityState::notYetValid))
        given |= fact::validFrom;
    if (shown.dates || shown.field(v2 ? "block2" : "valid_until") != nullptr ||
        (shown.validity && (state == ValidityState::valid || state == ValidityState::expired)))
        given |= fact::validUntil;
    return given;
}

const std::string *Shown::field(std::string_view key) const
{
    for (const auto &[name, value] : fields)
        if (key == name)
            return &value;
    return nullptr;
}

} // namespace velk::card
