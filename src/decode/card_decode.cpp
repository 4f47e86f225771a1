// cardInfoDecode: sorting a card's text block into a CardRecord.

#include "VelkDecompose.h"

#include <cstddef>
#include <cstring>

#include "code_tables.hpp"
#include "previous_number.hpp"
#include "ucs2.hpp"

namespace velk::decode {
namespace {

constexpr std::size_t kTypeLetterAt = 248;
constexpr std::size_t kNationAt = 32;

// A run of text copied unchanged into the record.
struct Copy {
    std::size_t from; // text offset
    std::size_t to;   // record offset
    std::size_t size;
};

// How one kind of card is laid out. Every kind has a name first and the
// gender code next; all fields after that (up to the type letter or the
// end of the block) are consecutive in both the text and the record, so
// they move as one run.
struct KindLayout {
    CardKind kind;
    std::size_t begin; // the kind's sub-record in the record
    std::size_t end;
    Copy name;
    std::size_t genderAt; // text offset of the gender code
    std::size_t genderTo; // record offset of the gender text
    Copy rest;
};

#define VELK_FIELD(sub, field) offsetof(CardRecord, sub.field)

constexpr KindLayout kResidentId = {
    VELK_KIND_RESIDENT_ID,
    offsetof(CardRecord, residentId),
    offsetof(CardRecord, residencePermit),
    {0, VELK_FIELD(residentId, name), 30},
    30,
    VELK_FIELD(residentId, gender),
    {36, VELK_FIELD(residentId, birthDate), VELK_TEXT_BLOCK_SIZE - 36},
};
constexpr KindLayout kResidencePermit = {
    VELK_KIND_RESIDENCE_PERMIT,
    offsetof(CardRecord, residencePermit),
    offsetof(CardRecord, permanentResidence),
    {0, VELK_FIELD(residencePermit, name), 30},
    30,
    VELK_FIELD(residencePermit, gender),
    {32, VELK_FIELD(residencePermit, reserved1), VELK_TEXT_BLOCK_SIZE - 32},
};
constexpr KindLayout kPermanentResidence = {
    VELK_KIND_PERMANENT_RESIDENCE,
    offsetof(CardRecord, permanentResidence),
    offsetof(CardRecord, permanentResidenceV2),
    {0, VELK_FIELD(permanentResidence, latinName), 120},
    120,
    VELK_FIELD(permanentResidence, gender),
    {122, VELK_FIELD(permanentResidence, cardNumber), VELK_TEXT_BLOCK_SIZE - 122},
};
// The link characters at 250..255 are not copied: they only feed the
// previous card number.
constexpr KindLayout kPermanentResidenceV2 = {
    VELK_KIND_PERMANENT_RESIDENCE_V2,
    offsetof(CardRecord, permanentResidenceV2),
    sizeof(CardRecord),
    {0, VELK_FIELD(permanentResidenceV2, name), 30},
    30,
    VELK_FIELD(permanentResidenceV2, gender),
    {32, VELK_FIELD(permanentResidenceV2, field1), kLinkAt - 32},
};

constexpr std::size_t kNationTo = VELK_FIELD(residentId, nation);

constexpr std::size_t kPreviousNumberV2 = VELK_FIELD(permanentResidenceV2, previousNumber);

#undef VELK_FIELD

// The writes of each kind cover its sub-record without a gap, so nothing
// inside it is left unwritten: name, gender text (and for the resident
// identity card the nation text) and the run of the remaining fields.
constexpr bool writes_cover_sub_record(const KindLayout &l, std::size_t beforeRest)
{
    return l.name.to == l.begin && l.name.to + l.name.size == l.genderTo &&
           l.genderTo + 2 * kGenderChars == beforeRest && beforeRest <= l.rest.to &&
           l.rest.to + l.rest.size <= l.end;
}
static_assert(writes_cover_sub_record(kResidentId, kNationTo) &&
              kNationTo + 2 * kNationChars == kResidentId.rest.to &&
              kResidentId.rest.to + kResidentId.rest.size == kResidentId.end);
static_assert(writes_cover_sub_record(kResidencePermit, kResidencePermit.rest.to) &&
              kResidencePermit.rest.to + kResidencePermit.rest.size == kResidencePermit.end);
static_assert(writes_cover_sub_record(kPermanentResidence, kPermanentResidence.rest.to) &&
              kPermanentResidence.rest.to + kPermanentResidence.rest.size ==
                  kPermanentResidence.end);
static_assert(writes_cover_sub_record(kPermanentResidenceV2, kPermanentResidenceV2.rest.to) &&
              kPermanentResidenceV2.rest.to + kPermanentResidenceV2.rest.size ==
                  kPreviousNumberV2 &&
              kPreviousNumberV2 + 2 * kPreviousNumberChars == kPermanentResidenceV2.end);

// The sub-record is written whole by the copies below, so only the bytes
// outside it need clearing.
template <const KindLayout &L> void clear_outside_sub_record(std::uint8_t *out) noexcept
{
    constexpr std::size_t kKindBytes = sizeof(CardRecord::cardKind);
    if constexpr (L.begin > kKindBytes)
        std::memset(out + kKindBytes, 0, L.begin - kKindBytes);
    if constexpr (L.end < sizeof(CardRecord))
        std::memset(out + L.end, 0, sizeof(CardRecord) - L.end);
}

// A failure leaves the fields from `at` to the end of the sub-record zero.
StatusCode fail_from(std::size_t at, const KindLayout &layout, std::uint8_t *out,
                     StatusCode status) noexcept
{
    std::memset(out + at, 0, layout.end - at);
    return status;
}

// Index into kGenderTable, or -1 for a code that is not "0".."3" or "9".
constexpr int gender_index(char16_t code) noexcept
{
    if (code == u'9')
        return 3;
    if (code >= u'0' && code <= u'3')
        return code - u'0';
    return -1;
}

// Index into kNationTable for two digits "01" to "56", or -1.
constexpr int nation_index(char16_t tens, char16_t units) noexcept
{
    if (!is_ascii_digit(tens) || !is_ascii_digit(units))
        return -1;
    const int code = (tens - u'0') * 10 + (units - u'0');
    if (code < 1 || code > static_cast<int>(kNationCount))
        return -1;
    return code - 1;
}

void copy(const Copy &run, const std::uint8_t *text, std::uint8_t *out) noexcept
{
    std::memcpy(out + run.to, text + run.from, run.size);
}

// Every byte is written once: zero outside the kind's sub-record, the
// fields in record order inside it. A failure clears the fields from the
// failing one on, so the record holds exactly those before it. Each kind
// gets its own copy of this, with all sizes and steps fixed.
template <const KindLayout &L>
StatusCode decode_as(const std::uint8_t *text, CardRecord *record) noexcept
{
    auto *out = reinterpret_cast<std::uint8_t *>(record);
    record->cardKind = L.kind;
    clear_outside_sub_record<L>(out);
    copy(L.name, text, out);

    const int gender = gender_index(ucs2_at(text, L.genderAt));
    if (gender < 0)
        return fail_from(L.genderTo, L, out, VELK_ERR_GENDER);
    std::memcpy(out + L.genderTo, kGenderTable[gender].bytes, sizeof kGenderTable[gender].bytes);

    if constexpr (L.kind == VELK_KIND_RESIDENT_ID) {
        const int nation = nation_index(ucs2_at(text, kNationAt), ucs2_at(text, kNationAt + 2));
        if (nation < 0)
            return fail_from(kNationTo, L, out, VELK_ERR_NATION);
        std::memcpy(out + kNationTo, kNationTable[nation].bytes, sizeof kNationTable[nation].bytes);
    }

    copy(L.rest, text, out);

    if constexpr (L.kind == VELK_KIND_PERMANENT_RESIDENCE_V2) {
        if (!rebuild_previous_number(text, out + kPreviousNumberV2))
            return fail_from(kPreviousNumberV2, L, out, VELK_ERR_PREVIOUS_NUMBER);
    }
    return VELK_OK;
}

} // namespace
} // namespace velk::decode

extern "C" StatusCode VELK_CALL cardInfoDecode(const std::uint8_t *text, CardRecord *record)
{
    using namespace velk::decode;

    if (text == nullptr || record == nullptr)
        return VELK_ERR_ARGUMENT;

    switch (ucs2_at(text, kTypeLetterAt)) {
    case u'J':
        return decode_as<kResidencePermit>(text, record);
    case u'I':
        return decode_as<kPermanentResidence>(text, record);
    case u'Y':
        return decode_as<kPermanentResidenceV2>(text, record);
    default:
        return decode_as<kResidentId>(text, record);
    }
}
