/*
 * Decodes a raw card record into a Card. decode_card() settles the kind, converts the fields the
 * record holds into UTF-8 and into characters, and only then derives the three dates, which it
 * finds among those fields. The accessors look a field up by key and answer with an empty text
 * when it is missing, so a rule can ask for a key without first testing the kind.
 */
#include "card_value.hpp"

#include <algorithm>

#include "ucs2_utf8.hpp"

namespace velk::card {
namespace {

// Card::text() and Card::chars() return references, so their empty answer must outlive the call.
const std::string kNoText;
const std::u16string kNoChars;

CardDate make_date(const char *key, std::string text, bool longTermAllowed)
{
    // The flag and the date both read text, so they are worked out before the return moves it
    // away.
    const bool longTerm = longTermAllowed && text == kLongTerm;
    auto date = parse_civil_date(text);
    return {key, std::move(text), date, longTerm};
}

std::array<CardDate, 3> dates_of(const Card &card)
{
    if (!card.knownKind)
        return {CardDate{"birth_date", {}, {}, false}, CardDate{"valid_from", {}, {}, false},
                CardDate{"valid_until", {}, {}, false}};
    if (card.kind == VELK_KIND_PERMANENT_RESIDENCE_V2) {
        // The start date is characters 0 to 7 and the end date 8 to 15. substr() throws when its
        // start lies past the end, hence the std::min: a block of 5 characters gives an empty end
        // date.
        const std::u16string &block = card.chars("block2");
        return {
            make_date("birth_date", utf8(number_birth_digits(card.chars("card_number"))), false),
            make_date("valid_from", utf8(block.substr(0, 8)), false),
            make_date("valid_until", utf8(block.substr(std::min<std::size_t>(8, block.size()), 8)),
                      false)};
    }
    return {make_date("birth_date", card.text("birth_date"), false),
            make_date("valid_from", card.text("valid_from"), false),
            make_date("valid_until", card.text("valid_until"), card.kind == VELK_KIND_RESIDENT_ID)};
}

} // namespace

std::u16string number_birth_digits(const std::u16string &number)
{
    // A shorter number gives an empty text, which parses to no date. From "abcdef19900307wxyz"
    // this cuts 19900307.
    return number.size() >= 14 ? number.substr(6, 8) : std::u16string();
}

std::string utf8(const std::u16string &chars)
{
    std::string bytes;
    bytes.reserve(chars.size() * 2);
    // Low byte first: U+957F becomes 7F 95.
    for (const char16_t ch : chars) {
        bytes += static_cast<char>(ch & 0xFF);
        bytes += static_cast<char>(ch >> 8);
    }
    return support::utf8_from_ucs2(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                                   bytes.size());
}

const CardField *Card::field(std::string_view key) const
{
    const auto found = std::find_if(fields.begin(), fields.end(),
                                    [&](const CardField &field) { return key == field.spec->key; });
    return found != fields.end() ? &*found : nullptr;
}

const std::string &Card::text(std::string_view key) const
{
    const CardField *found = field(key);
    return found != nullptr ? found->text : kNoText;
}

const std::u16string &Card::chars(std::string_view key) const
{
    const CardField *found = field(key);
    return found != nullptr ? found->chars : kNoChars;
}

const char *Card::number_key() const
{
    return kind == VELK_KIND_RESIDENT_ID || kind == VELK_KIND_RESIDENCE_PERMIT ? "id_number"
                                                                               : "card_number";
}

CardKind kind_of(std::int32_t cardKind)
{
    // Relies on the kinds being numbered without a gap. The test comes before the cast, so no
    // other value gets into the enum.
    return cardKind >= VELK_KIND_RESIDENT_ID && cardKind <= VELK_KIND_PERMANENT_RESIDENCE_V2
               ? static_cast<CardKind>(cardKind)
               : static_cast<CardKind>(0);
}

Card decode_card(const CardRecord &record)
{
    Card card{record.cardKind, kind_of(record.cardKind), false, {}, {}};
    card.knownKind = card.kind != static_cast<CardKind>(0);
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(&record);
    const support::FieldList specs = support::fields_of(card.kind);
    card.fields.reserve(specs.size());
    for (const support::FieldSpec &spec : specs) {
        // A size of 0 marks a field that the record does not hold.
        if (spec.recordSize == 0)
            continue;
        std::string text =
            support::display_utf8_from_ucs2(bytes + spec.recordOffset, spec.recordSize);
        // Display text is always valid UTF-8 of UCS-2 characters, so this
        // round trip cannot fail.
        std::u16string chars = support::ucs2_from_utf8(text);
        card.fields.push_back({&spec, std::move(text), std::move(chars)});
    }
    // Must come last: dates_of() reads the kind and the filled fields.
    card.dates = dates_of(card);
    return card;
}

} // namespace velk::card
