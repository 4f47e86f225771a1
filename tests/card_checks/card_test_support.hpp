// What the tests of the card core share: the shared tables of cases, a
// record made from a case's field texts, and the core's answers as JSON,
// all through the C interface (VelkCard.h).
#ifndef VELK_TEST_CARD_TEST_SUPPORT_HPP
#define VELK_TEST_CARD_TEST_SUPPORT_HPP

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "VelkCard.h"

namespace velk::card_test {

using Json = nlohmann::ordered_json;

inline Json load(const char *path)
{
    std::ifstream in(path);
    return Json::parse(in, nullptr, false);
}

inline std::int32_t kind_from_key(const std::string &key)
{
    for (std::int32_t kind = VELK_KIND_RESIDENT_ID; kind <= VELK_KIND_PERMANENT_RESIDENCE_V2;
         ++kind)
        if (key == velk_card_kind_key(kind))
            return kind;
    return 0;
}

inline CardRecord record_from_fields(std::int32_t kind,
                                     const std::vector<std::pair<std::string, std::string>> &fields)
{
    CardRecord record{};
    record.cardKind = kind;
    for (const auto &[key, text] : fields)
        EXPECT_EQ(velk_card_set_field(&record, key.c_str(), text.c_str()), VELK_OK) << key;
    return record;
}

// A case of the shared tables: "kind" and "fields".
inline CardRecord record_of(const Json &data)
{
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto &[key, value] : data.at("fields").items())
        fields.emplace_back(key, value.get<std::string>());
    return record_from_fields(kind_from_key(data.at("kind").get<std::string>()), fields);
}

inline std::int32_t day_of(const std::string &iso)
{
    const std::int32_t day = velk_card_parse_day(iso.c_str());
    EXPECT_NE(day, 0) << "'" << iso << "' is no YYYY-MM-DD";
    return day;
}

// velk_card_json() as text, asked once for the size and once for the text.
inline std::string card_json_text(const CardRecord &record, std::int32_t today,
                                  const char *items = nullptr, bool mask = false,
                                  std::int32_t format = VELK_CARD_JSON_COMPACT,
                                  StatusCode status = VELK_OK)
{
    std::size_t needed = 0;
    EXPECT_EQ(
        velk_card_json(&record, status, today, items, mask ? 1 : 0, format, nullptr, 0, &needed),
        VELK_CARD_ERR_BUFFER_TOO_SMALL);
    std::string text(needed, '\x7f');
    std::size_t written = 0;
    EXPECT_EQ(velk_card_json(&record, status, today, items, mask ? 1 : 0, format, text.data(),
                             text.size(), &written),
              VELK_OK);
    EXPECT_EQ(written, needed);
    EXPECT_EQ(text.back(), '\0');
    text.pop_back();
    // Written byte for byte as nlohmann::json writes the same object, as
    // the tools and the service printed it before the core wrote its own.
    const Json parsed = Json::parse(text, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << text;
    if (!parsed.is_discarded()) {
        EXPECT_EQ(text, format == VELK_CARD_JSON_PRETTY ? parsed.dump(2) + "\n" : parsed.dump());
    }
    return text;
}

inline Json card_json(const CardRecord &record, std::int32_t today, const char *items = nullptr,
                      bool mask = false)
{
    return Json::parse(card_json_text(record, today, items, mask));
}

} // namespace velk::card_test

#endif
