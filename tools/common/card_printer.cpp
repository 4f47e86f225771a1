#include "card_printer.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "card_fields.hpp"
#include "card_json.hpp"
#include "record_text.hpp"
#include "tool_support.hpp"

namespace velk::tools {
namespace {

using support::FieldSpec;

bool in_record(const FieldSpec &field) { return field.recordSize != 0; }

bool is_control(unsigned char ch) { return ch < 0x20 || ch == 0x7F; }

// Control characters as \uXXXX; UTF-8 sequences never contain bytes below
// 0x80, so working byte by byte is safe.
std::string with_visible_controls(std::string_view text)
{
    std::string out;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (is_control(byte)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", byte);
            out += escape;
        } else {
            out += ch;
        }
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

// A field's text as the table shows it: a date field that holds a date as
// YYYY-MM-DD, anything else as it is.
std::string shown_text(const CardRecord &record, const FieldSpec &field,
                       const std::vector<CardDate> &dates)
{
    std::string text = field_text(record, field);
    for (const CardDate &date : dates)
        if (date.date && std::strcmp(date.key, field.key) == 0 && date.text == text)
            return to_iso(*date.date);
    return text;
}

// "label  text", the texts of all rows starting in one column; no
// trailing blanks.
void print_row(std::ostream &out, const std::string &label, std::size_t width,
               const std::string &text)
{
    out << "  " << label;
    if (!text.empty())
        out << std::string(width - label.size() + 2, ' ') << text;
    out << '\n';
}

void print_fields(std::ostream &out, const CardRecord &record)
{
    const CardKind kind = kind_of(record);
    const std::size_t width = label_width(kind);
    const std::vector<CardDate> dates = card_dates(record);
    for (const FieldSpec &field : support::fields_of(kind))
        if (in_record(field))
            print_row(out, field.label, width,
                      with_visible_controls(shown_text(record, field, dates)));
}

const char *outcome_word(CheckOutcome outcome)
{
    switch (outcome) {
    case CheckOutcome::ok:
        return "ok";
    case CheckOutcome::failed:
        return "failed";
    case CheckOutcome::notApplicable:
        break;
    }
    return "n/a";
}

void print_checks(std::ostream &out, const CardRecord &record, CivilDate today)
{
    const std::vector<CheckResult> checks = check_card(record, today);
    std::size_t width = 0;
    for (const CheckResult &check : checks)
        width = std::max(width, std::strlen(check_title(check.key)));
    out << "Checks on " << to_iso(today) << '\n';
    for (const CheckResult &check : checks) {
        std::string result = outcome_word(check.outcome);
        if (!check.detail.empty())
            result += std::string(8 - result.size(), ' ') + with_visible_controls(check.detail);
        print_row(out, check_title(check.key), width, result);
    }
}

} // namespace

void print_card_table(std::ostream &out, const CardRecord &record, std::int32_t status,
                      CivilDate today)
{
    out << support::kind_label(kind_of(record)) << " (kind " << record.cardKind << ")\n";
    print_fields(out, record);
    print_checks(out, record, today);
    if (status != VELK_OK)
        out << "Status: " << status << " (" << status_meaning(status) << ")\n";
}

void print_card_json(std::ostream &out, const CardRecord &record, std::int32_t status,
                     CivilDate today)
{
    out << json_text(card_json(record, status, today));
}

void print_card(std::ostream &out, const CardRecord &record, std::int32_t status, CardFormat format,
                CivilDate today)
{
    if (format == CardFormat::json)
        print_card_json(out, record, status, today);
    else
        print_card_table(out, record, status, today);
}

} // namespace velk::tools
