// Writes the record layout as JSON: per card kind its sub-record and every
// field with its place in the text block and in CardRecord. The bindings
// slice records with layouts of their own; their tests compare those with
// this file, so that none of them can drift from the header.
#include <cstdio>
#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>

#include "VelkDecompose.h"
#include "card_fields.hpp"
#include "generator_args.hpp"

namespace {

using velk::support::FieldRole;
using velk::support::FieldSpec;

const char *role_name(FieldRole role)
{
    switch (role) {
    case FieldRole::text:
        return "text";
    case FieldRole::gender:
        return "gender";
    case FieldRole::nation:
        return "nation";
    case FieldRole::link:
        return "link";
    case FieldRole::previousNumber:
        return "previous_number";
    }
    return "unknown";
}

nlohmann::json field_json(const FieldSpec &field)
{
    return {
        {"key", field.key},
        {"label", field.label},
        {"role", role_name(field.role)},
        {"text_offset", field.textOffset},
        {"text_size", field.textSize},
        {"record_offset", field.recordOffset},
        {"record_size", field.recordSize},
    };
}

nlohmann::json kind_json(CardKind kind)
{
    nlohmann::json fields = nlohmann::json::array();
    for (const FieldSpec &field : velk::support::fields_of(kind))
        fields.push_back(field_json(field));
    const velk::support::RecordRange range = velk::support::sub_record_of(kind);
    return {
        {"kind", static_cast<int>(kind)},
        {"key", velk::support::kind_key(kind)},
        {"label", velk::support::kind_label(kind)},
        {"sub_record_offset", range.begin},
        {"sub_record_size", range.end - range.begin},
        {"fields", fields},
    };
}

nlohmann::json layout_json()
{
    nlohmann::json kinds = nlohmann::json::array();
    for (CardKind kind : {VELK_KIND_RESIDENT_ID, VELK_KIND_RESIDENCE_PERMIT,
                          VELK_KIND_PERMANENT_RESIDENCE, VELK_KIND_PERMANENT_RESIDENCE_V2})
        kinds.push_back(kind_json(kind));
    return {
        {"record_size", sizeof(CardRecord)},
        {"text_block_size", VELK_TEXT_BLOCK_SIZE},
        {"photo_bmp_size", VELK_PHOTO_BMP_SIZE},
        {"kind_offset", offsetof(CardRecord, cardKind)},
        {"type_letter_offset", velk::support::kTypeLetterOffset},
        {"kinds", kinds},
    };
}

} // namespace

int main(int argc, char **argv)
{
    if (const int status =
            velk::support::generator_usage(argc, argv, 1, "dump_card_fields OUTPUT.json");
        status >= 0)
        return status;
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << layout_json().dump(2) << '\n';
    out.close();
    if (!out) {
        std::cerr << "dump_card_fields: cannot write " << argv[1] << '\n';
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
