#include "card_disclosure.hpp"

#include <algorithm>
#include <array>

#include "card_fields.hpp"

namespace velk::tools {
namespace {

// Items that are not field keys.
constexpr std::array<std::string_view, 7> kOtherItems = {
    "photo", "fingerprint", "dates", "checks", "validity", "age", "adult"};

// The parts of card_json() beside "fields" that are items of their own.
constexpr std::array<const char *, 3> kJsonParts = {"dates", "validity", "checks"};

constexpr CardKind kKinds[] = {VELK_KIND_RESIDENT_ID, VELK_KIND_RESIDENCE_PERMIT,
                               VELK_KIND_PERMANENT_RESIDENCE, VELK_KIND_PERMANENT_RESIDENCE_V2};

bool is_field_key(std::string_view key)
{
    return std::any_of(std::begin(kKinds), std::end(kKinds),
                       [&](CardKind kind) { return support::find_field(kind, key) != nullptr; });
}

enum class MaskStyle { none, number, name, address };

// The fields that identify the holder. "block1" of the second
// permanent-residence layout holds the holder's Latin name.
MaskStyle mask_style_of(std::string_view key)
{
    if (key == "id_number" || key == "card_number" || key == "pass_number" ||
        key == "previous_number")
        return MaskStyle::number;
    if (key == "name" || key == "chinese_name" || key == "latin_name" || key == "block1")
        return MaskStyle::name;
    if (key == "address")
        return MaskStyle::address;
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

std::string masked(std::string_view key, std::string_view value)
{
    switch (mask_style_of(key)) {
    case MaskStyle::number:
        return mask_number(value);
    case MaskStyle::name:
        return mask_name(value);
    case MaskStyle::address:
        return mask_address(value);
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

std::optional<int> age_on(const CardRecord &record, CivilDate today)
{
    for (const CardDate &date : card_dates(record)) {
        if (std::string_view(date.key) != "birth_date" || !date.date || today < *date.date)
            continue;
        const CivilDate &birth = *date.date;
        const bool birthdayPassed =
            today.month > birth.month || (today.month == birth.month && today.day >= birth.day);
        return today.year - birth.year - (birthdayPassed ? 0 : 1);
    }
    return std::nullopt;
}

Json disclosed_card_json(const CardRecord &record, std::int32_t status, CivilDate today,
                         const Disclosure &disclosure)
{
    Json card = card_json(record, status, today);
    Json &fields = card["fields"];
    for (auto field = fields.begin(); field != fields.end();) {
        if (!discloses(disclosure, field.key())) {
            field = fields.erase(field);
            continue;
        }
        if (disclosure.mask)
            field.value() = masked(field.key(), field.value().get_ref<const std::string &>());
        ++field;
    }
    if (disclosure.items && fields.empty())
        card.erase("fields");
    for (const char *part : kJsonParts)
        if (!discloses(disclosure, part))
            card.erase(part);
    // The derived items only when asked for by name: an answer without a
    // choice stays as it always was.
    if (disclosure.items) {
        const std::optional<int> age = age_on(record, today);
        if (discloses(disclosure, "age"))
            card["age"] = age ? Json(*age) : Json(nullptr);
        if (discloses(disclosure, "adult"))
            card["adult"] = age ? Json(*age >= 18) : Json(nullptr);
    }
    return card;
}

std::vector<std::string> items_handed_out(const Json &card)
{
    std::vector<std::string> items;
    if (const auto fields = card.find("fields"); fields != card.end())
        for (const auto &field : fields->items())
            items.push_back(field.key());
    for (const char *part : {"dates", "validity", "checks", "age", "adult"})
        if (card.contains(part))
            items.emplace_back(part);
    return items;
}

} // namespace velk::tools
