#include "card_printer.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "card_fields.hpp"
#include "tool_support.hpp"
#include "ucs2_utf8.hpp"

namespace velk::tools {
namespace {

using support::FieldSpec;

CardKind kind_of(const CardRecord &record) { return static_cast<CardKind>(record.cardKind); }

bool in_record(const FieldSpec &field) { return field.recordSize != 0; }

std::string field_text(const CardRecord &record, const FieldSpec &field)
{
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(&record);
    return support::display_utf8_from_ucs2(bytes + field.recordOffset, field.recordSize);
}

void append_unicode_escape(std::string &out, unsigned char ch)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04X", ch);
    out += escape;
}

bool is_control(unsigned char ch) { return ch < 0x20 || ch == 0x7F; }

// Control characters as \uXXXX; UTF-8 sequences never contain bytes below
// 0x80, so working byte by byte is safe.
std::string with_visible_controls(std::string_view text)
{
    std::string out;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (is_control(byte))
            append_unicode_escape(out, byte);
        else
            out += ch;
    }
    return out;
}

std::size_t label_width(CardKind kind)
{
    std::size_t width = 0;
    for (const FieldSpec &field : support::fields_of(kind))
        if (in_record(field))
            width = std::max(width, std::strlen(field.label));
    return width;
}

} // namespace

std::string json_escaped(std::string_view text)
{
    std::string out;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20)
                append_unicode_escape(out, byte);
            else
                out += ch;
        }
    }
    return out;
}

void print_card_table(std::ostream &out, const CardRecord &record, std::int32_t status)
{
    const CardKind kind = kind_of(record);
    out << support::kind_label(kind) << " (kind " << record.cardKind << ")\n";
    const std::size_t width = label_width(kind);
    for (const FieldSpec &field : support::fields_of(kind)) {
        if (!in_record(field))
            continue;
        const std::string label = field.label;
        const std::string text = with_visible_controls(field_text(record, field));
        out << "  " << label;
        if (!text.empty())
            out << std::string(width - label.size() + 2, ' ') << text;
        out << '\n';
    }
    if (status != VELK_OK)
        out << "Status: " << status << " (" << status_meaning(status) << ")\n";
}

void print_card_json(std::ostream &out, const CardRecord &record, std::int32_t status)
{
    const CardKind kind = kind_of(record);
    out << "{\n"
        << "  \"kind\": " << record.cardKind << ",\n"
        << "  \"kind_key\": \"" << support::kind_key(kind) << "\",\n"
        << "  \"kind_name\": \"" << support::kind_label(kind) << "\",\n"
        << "  \"status\": " << status << ",\n"
        << "  \"status_text\": \"" << json_escaped(status_meaning(status)) << "\",\n"
        << "  \"fields\": {";
    const char *separator = "\n";
    for (const FieldSpec &field : support::fields_of(kind)) {
        if (!in_record(field))
            continue;
        out << separator << "    \"" << field.key << "\": \""
            << json_escaped(field_text(record, field)) << '"';
        separator = ",\n";
    }
    out << "\n  }\n}\n";
}

void print_card(std::ostream &out, const CardRecord &record, std::int32_t status, CardFormat format)
{
    if (format == CardFormat::json)
        print_card_json(out, record, status);
    else
        print_card_table(out, record, status);
}

} // namespace velk::tools
