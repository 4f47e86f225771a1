// The card as every rule of the core sees it: decoded once from the
// CardRecord into its kind, its fields as UTF-8 (and as UCS-2 characters,
// for the rules that judge character by character) and its parsed dates.
#ifndef VELK_CARD_CARD_VALUE_HPP
#define VELK_CARD_CARD_VALUE_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkDecompose.h"
#include "card_fields.hpp"
#include "civil_date.hpp"

namespace velk::card {

// The end date of a resident identity card that never expires.
constexpr std::string_view kLongTerm = "长期";

// A field of the record: its place in the table of fields, its text up to
// its first U+0000 with the card's trailing fill dropped, the same as
// characters.
struct CardField {
    const support::FieldSpec *spec;
    std::string text;
    std::u16string chars;
};

// A date of the card: `key` is "birth_date", "valid_from" or
// "valid_until"; `date` is empty for long-term and for text that is no
// date.
struct CardDate {
    const char *key;
    std::string text; // as the card has it
    std::optional<CivilDate> date;
    bool longTerm;
};

enum DateIndex : std::size_t { kBirthDate = 0, kValidFrom = 1, kValidUntil = 2 };

struct Card {
    std::int32_t rawKind; // cardKind as the record holds it
    CardKind kind;
    bool knownKind;
    std::vector<CardField> fields; // the fields the record holds, in card order
    // The kind's dates in DateIndex order (all empty for an unknown kind).
    // The second permanent-residence layout has no date fields of its
    // own: its birth date is the one its number holds, and its validity
    // dates open its second text block.
    std::array<CardDate, 3> dates;

    // The field `key`, or null when the kind has none.
    const CardField *field(std::string_view key) const;
    // Its text or characters; empty when the kind has no such field.
    const std::string &text(std::string_view key) const;
    const std::u16string &chars(std::string_view key) const;
    // The card's number: "id_number" or "card_number" by kind.
    const char *number_key() const;
    const std::u16string &number() const { return chars(number_key()); }
};

// The kind a record's cardKind names; 0, which names none, for any value
// that is no CardKind (a CardKind holds nothing else).
CardKind kind_of(std::int32_t cardKind);

Card decode_card(const CardRecord &record);

// Characters 7 to 14 of an 18-character number: the birth date.
std::u16string number_birth_digits(const std::u16string &number);

// UCS-2 characters as UTF-8.
std::string utf8(const std::u16string &chars);

} // namespace velk::card

#endif
