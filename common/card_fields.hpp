// Where each field of each kind of card lives, in the text block and in the
// decoded record. The text-block builder, the card file reader and the
// tools that print a card all work from this one table.
#ifndef VELK_COMMON_CARD_FIELDS_HPP
#define VELK_COMMON_CARD_FIELDS_HPP

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "VelkDecompose.h"

namespace velk::support {

enum class FieldRole : std::uint8_t {
    text,           // copied unchanged from the text block into the record
    gender,         // code character in the text, gender text in the record
    nation,         // two code digits in the text, ethnic group in the record
    link,           // text only: feeds the rebuilt previous card number
    previousNumber, // record only: rebuilt from the card number, code and link
};

struct FieldSpec {
    const char *key;   // name in card files and JSON
    const char *label; // heading in a printed table
    FieldRole role;
    std::uint16_t textOffset;   // in the text block
    std::uint16_t textSize;     // bytes; 0 when the field is not in the text
    std::uint16_t recordOffset; // in CardRecord
    std::uint16_t recordSize;   // bytes; 0 when the field is not in the record
};

struct FieldList {
    const FieldSpec *begin_;
    std::size_t size_;
    const FieldSpec *begin() const { return begin_; }
    const FieldSpec *end() const { return begin_ + size_; }
    std::size_t size() const { return size_; }
};

// Fields of a kind in text block order. An unknown kind has no fields.
FieldList fields_of(CardKind kind);

// The field of `kind` named `key`, or null.
const FieldSpec *find_field(CardKind kind, std::string_view key);

// Where the sub-record of a kind lies in CardRecord, as [begin, end);
// empty for an unknown kind.
struct RecordRange {
    std::size_t begin;
    std::size_t end;
};
RecordRange sub_record_of(CardKind kind);

// Offset of the type letter that selects the kind.
constexpr std::size_t kTypeLetterOffset = 248;

// The type letter written for a kind: "J", "I", "Y"; 0 for the resident
// identity card, which has none.
char16_t type_letter_of(CardKind kind);

// Short English name of a kind ("resident-id", ...) and back; 0 if unknown.
const char *kind_key(CardKind kind);
CardKind kind_from_key(std::string_view key);

// Readable name of a kind ("Resident identity card", ...).
const char *kind_label(CardKind kind);

} // namespace velk::support

#endif
