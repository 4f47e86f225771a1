#include "card_printer.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

#include "VelkCard.h"
#include "card_core.hpp"

namespace velk::tools {
namespace {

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

const char *english_label(std::int32_t kind, const std::string &key)
{
    const char *label = velk_card_field_label(kind, key.c_str(), VELK_CARD_ENGLISH);
    return label != nullptr ? label : "";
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

// A field's text as the table shows it: a date field that holds a date as
// YYYY-MM-DD, anything else as it is.
std::string shown_text(const std::string &key, const Json &text, const Json &dates)
{
    const auto date = dates.find(key);
    if (date != dates.end() && date->is_string())
        return date->get<std::string>();
    return text.get<std::string>();
}

void print_fields(std::ostream &out, const Json &card)
{
    const std::int32_t kind = card["kind"].get<std::int32_t>();
    std::size_t width = 0;
    for (const auto &field : card["fields"].items())
        width = std::max(width, std::strlen(english_label(kind, field.key())));
    for (const auto &field : card["fields"].items())
        print_row(out, english_label(kind, field.key()), width,
                  with_visible_controls(shown_text(field.key(), field.value(), card["dates"])));
}

// The JSON's words, but for "not_applicable", which is too wide for the table.
std::string outcome_word(const std::string &result)
{
    return result == "not_applicable" ? "n/a" : result;
}

void print_checks(std::ostream &out, const Json &checks, const std::string &today)
{
    std::size_t width = 0;
    for (std::int32_t i = 0; i < VELK_CARD_CHECK_COUNT; ++i)
        width = std::max(width, std::strlen(velk_card_check_title(i, VELK_CARD_ENGLISH)));
    out << "Checks on " << today << '\n';
    for (std::int32_t i = 0; i < VELK_CARD_CHECK_COUNT; ++i) {
        const Json &check = checks[velk_card_check_key(i)];
        std::string result = outcome_word(check["result"].get<std::string>());
        const std::string reason = check["reason"].get<std::string>();
        if (!reason.empty())
            result += std::string(8 - result.size(), ' ') + with_visible_controls(reason);
        print_row(out, velk_card_check_title(i, VELK_CARD_ENGLISH), width, result);
    }
}

} // namespace

void print_card_table(std::ostream &out, const CardRecord &record, std::int32_t status,
                      std::int32_t today)
{
    const Json card = card_json(record, status, today);
    out << card["kind_name"].get<std::string>() << " (kind " << record.cardKind << ")\n";
    print_fields(out, card);
    print_checks(out, card["checks"], card["today"].get<std::string>());
    if (status != VELK_OK)
        out << "Status: " << status << " (" << velk_card_status_text(status) << ")\n";
}

void print_card_json(std::ostream &out, const CardRecord &record, std::int32_t status,
                     std::int32_t today)
{
    out << card_json_text(record, status, today, {}, VELK_CARD_JSON_PRETTY);
}

void print_card(std::ostream &out, const CardRecord &record, std::int32_t status, CardFormat format,
                std::int32_t today)
{
    if (format == CardFormat::json)
        print_card_json(out, record, status, today);
    else
        print_card_table(out, record, status, today);
}

} // namespace velk::tools
