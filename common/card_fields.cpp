#include "card_fields.hpp"

#include <cstring>

namespace velk::support {
namespace {

#define AT(sub, field) offsetof(CardRecord, sub.field), sizeof(CardRecord::sub.field)

constexpr FieldSpec kResidentId[] = {
    {"name", "Name", FieldRole::text, 0, 30, AT(residentId, name)},
    {"gender", "Gender", FieldRole::gender, 30, 2, AT(residentId, gender)},
    {"nation", "Ethnic group", FieldRole::nation, 32, 4, AT(residentId, nation)},
    {"birth_date", "Date of birth", FieldRole::text, 36, 16, AT(residentId, birthDate)},
    {"address", "Address", FieldRole::text, 52, 70, AT(residentId, address)},
    {"id_number", "Identity number", FieldRole::text, 122, 36, AT(residentId, idNumber)},
    {"authority", "Issuing authority", FieldRole::text, 158, 30, AT(residentId, issuingAuthority)},
    {"valid_from", "Valid from", FieldRole::text, 188, 16, AT(residentId, validFrom)},
    {"valid_until", "Valid until", FieldRole::text, 204, 16, AT(residentId, validUntil)},
    {"trailer", "Trailer", FieldRole::text, 220, 36, AT(residentId, trailer)},
};

constexpr FieldSpec kResidencePermit[] = {
    {"name", "Name", FieldRole::text, 0, 30, AT(residencePermit, name)},
    {"gender", "Gender", FieldRole::gender, 30, 2, AT(residencePermit, gender)},
    {"reserved1", "Reserved", FieldRole::text, 32, 4, AT(residencePermit, reserved1)},
    {"birth_date", "Date of birth", FieldRole::text, 36, 16, AT(residencePermit, birthDate)},
    {"address", "Address", FieldRole::text, 52, 70, AT(residencePermit, address)},
    {"id_number", "Identity number", FieldRole::text, 122, 36, AT(residencePermit, idNumber)},
    {"authority", "Issuing authority", FieldRole::text, 158, 30,
     AT(residencePermit, issuingAuthority)},
    {"valid_from", "Valid from", FieldRole::text, 188, 16, AT(residencePermit, validFrom)},
    {"valid_until", "Valid until", FieldRole::text, 204, 16, AT(residencePermit, validUntil)},
    {"pass_number", "Pass number", FieldRole::text, 220, 18, AT(residencePermit, passNumber)},
    {"issue_count", "Issue count", FieldRole::text, 238, 4, AT(residencePermit, issueCount)},
    {"reserved2", "Reserved", FieldRole::text, 242, 6, AT(residencePermit, reserved2)},
    {"card_type", "Card type", FieldRole::text, 248, 2, AT(residencePermit, cardType)},
    {"reserved3", "Reserved", FieldRole::text, 250, 6, AT(residencePermit, reserved3)},
};

constexpr FieldSpec kPermanentResidence[] = {
    {"latin_name", "Name (Latin)", FieldRole::text, 0, 120, AT(permanentResidence, latinName)},
    {"gender", "Gender", FieldRole::gender, 120, 2, AT(permanentResidence, gender)},
    {"card_number", "Card number", FieldRole::text, 122, 30, AT(permanentResidence, cardNumber)},
    {"nationality", "Nationality", FieldRole::text, 152, 6, AT(permanentResidence, nationality)},
    {"chinese_name", "Name (Chinese)", FieldRole::text, 158, 30,
     AT(permanentResidence, chineseName)},
    {"valid_from", "Valid from", FieldRole::text, 188, 16, AT(permanentResidence, validFrom)},
    {"valid_until", "Valid until", FieldRole::text, 204, 16, AT(permanentResidence, validUntil)},
    {"birth_date", "Date of birth", FieldRole::text, 220, 16, AT(permanentResidence, birthDate)},
    {"card_version", "Card version", FieldRole::text, 236, 4, AT(permanentResidence, cardVersion)},
    {"authority_code", "Issuing authority code", FieldRole::text, 240, 8,
     AT(permanentResidence, authorityCode)},
    {"card_type", "Card type", FieldRole::text, 248, 2, AT(permanentResidence, cardType)},
    {"reserved", "Reserved", FieldRole::text, 250, 6, AT(permanentResidence, reserved)},
};

constexpr FieldSpec kPermanentResidenceV2[] = {
    {"name", "Name", FieldRole::text, 0, 30, AT(permanentResidenceV2, name)},
    {"gender", "Gender", FieldRole::gender, 30, 2, AT(permanentResidenceV2, gender)},
    {"field1", "Field 1", FieldRole::text, 32, 4, AT(permanentResidenceV2, field1)},
    {"block1", "Block 1", FieldRole::text, 36, 86, AT(permanentResidenceV2, block1)},
    {"card_number", "Card number", FieldRole::text, 122, 36, AT(permanentResidenceV2, cardNumber)},
    {"field2", "Field 2", FieldRole::text, 158, 30, AT(permanentResidenceV2, field2)},
    {"block2", "Block 2", FieldRole::text, 188, 48, AT(permanentResidenceV2, block2)},
    {"field3", "Field 3", FieldRole::text, 236, 4, AT(permanentResidenceV2, field3)},
    {"field4", "Field 4", FieldRole::text, 240, 2, AT(permanentResidenceV2, field4)},
    {"code", "Code", FieldRole::text, 242, 6, AT(permanentResidenceV2, code)},
    {"card_type", "Card type", FieldRole::text, 248, 2, AT(permanentResidenceV2, cardType)},
    {"link", "Link", FieldRole::link, 250, 6, 0, 0},
    {"previous_number", "Previous card number", FieldRole::previousNumber, 0, 0,
     AT(permanentResidenceV2, previousNumber)},
};

#undef AT

template <std::size_t N> constexpr FieldList list(const FieldSpec (&fields)[N])
{
    return {fields, N};
}

struct KindNames {
    const char *key;
    const char *label;
    CardKind kind;
    char16_t letter;
};

constexpr KindNames kKinds[] = {
    {"resident-id", "Resident identity card", VELK_KIND_RESIDENT_ID, 0},
    {"residence-permit", "Residence permit", VELK_KIND_RESIDENCE_PERMIT, u'J'},
    {"permanent-residence", "Permanent residence card", VELK_KIND_PERMANENT_RESIDENCE, u'I'},
    {"permanent-residence-v2", "Permanent residence card (second layout)",
     VELK_KIND_PERMANENT_RESIDENCE_V2, u'Y'},
};

const KindNames *names_of(CardKind kind)
{
    for (const auto &names : kKinds)
        if (names.kind == kind)
            return &names;
    return nullptr;
}

} // namespace

FieldList fields_of(CardKind kind)
{
    switch (kind) {
    case VELK_KIND_RESIDENT_ID:
        return list(kResidentId);
    case VELK_KIND_RESIDENCE_PERMIT:
        return list(kResidencePermit);
    case VELK_KIND_PERMANENT_RESIDENCE:
        return list(kPermanentResidence);
    case VELK_KIND_PERMANENT_RESIDENCE_V2:
        return list(kPermanentResidenceV2);
    }
    return {nullptr, 0};
}

RecordRange sub_record_of(CardKind kind)
{
    switch (kind) {
    case VELK_KIND_RESIDENT_ID:
        return {offsetof(CardRecord, residentId), offsetof(CardRecord, residencePermit)};
    case VELK_KIND_RESIDENCE_PERMIT:
        return {offsetof(CardRecord, residencePermit), offsetof(CardRecord, permanentResidence)};
    case VELK_KIND_PERMANENT_RESIDENCE:
        return {offsetof(CardRecord, permanentResidence),
                offsetof(CardRecord, permanentResidenceV2)};
    case VELK_KIND_PERMANENT_RESIDENCE_V2:
        return {offsetof(CardRecord, permanentResidenceV2), sizeof(CardRecord)};
    }
    return {0, 0};
}

const FieldSpec *find_field(CardKind kind, std::string_view key)
{
    for (const FieldSpec &field : fields_of(kind))
        if (key == field.key)
            return &field;
    return nullptr;
}

char16_t type_letter_of(CardKind kind)
{
    const KindNames *names = names_of(kind);
    return names != nullptr ? names->letter : 0;
}

const char *kind_key(CardKind kind)
{
    const KindNames *names = names_of(kind);
    return names != nullptr ? names->key : "unknown";
}

const char *kind_label(CardKind kind)
{
    const KindNames *names = names_of(kind);
    return names != nullptr ? names->label : "Unknown card";
}

CardKind kind_from_key(std::string_view key)
{
    for (const auto &names : kKinds)
        if (key == names.key)
            return names.kind;
    return static_cast<CardKind>(0);
}

} // namespace velk::support
