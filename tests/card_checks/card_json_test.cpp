// The card's JSON: the card's own keys first and unchanged, then today,
// the dates, the validity and the checks; pretty for the tools, compact
// for the service, the same object either way.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "card_test_support.hpp"

namespace velk::card_test {
namespace {

const CardRecord kResidentId =
    record_from_fields(VELK_KIND_RESIDENT_ID, {{"name", "张伟"},
                                               {"gender", "男"},
                                               {"nation", "汉"},
                                               {"birth_date", "19900307"},
                                               {"id_number", "110105199003071239"},
                                               {"valid_from", "20150601"},
                                               {"valid_until", "长期"}});
constexpr std::int32_t kToday = 20261223;

std::vector<std::string> keys_of(const Json &object)
{
    std::vector<std::string> keys;
    for (const auto &item : object.items())
        keys.push_back(item.key());
    return keys;
}

TEST(CardJson, KeepsTheCardsKeysFirstAndAddsTheChecksAfter)
{
    const Json json = card_json(kResidentId, kToday);
    EXPECT_EQ(keys_of(json),
              (std::vector<std::string>{"kind", "kind_key", "kind_name", "status", "status_text",
                                        "fields", "today", "dates", "validity", "checks"}));
    EXPECT_EQ(json["kind"], 1);
    EXPECT_EQ(json["kind_key"], "resident-id");
    EXPECT_EQ(json["status"], 144);
    EXPECT_EQ(json["status_text"], "success");
    EXPECT_EQ(json["today"], "2026-12-23");
}

TEST(CardJson, FieldsAreTheRecordsTextsInTheKindsOrder)
{
    const Json fields = card_json(kResidentId, kToday)["fields"];
    std::vector<std::string> expected;
    for (std::int32_t i = 0; i < velk_card_field_count(VELK_KIND_RESIDENT_ID); ++i)
        expected.emplace_back(velk_card_field_key(VELK_KIND_RESIDENT_ID, i));
    EXPECT_EQ(keys_of(fields), expected);
    EXPECT_EQ(fields["birth_date"], "19900307") << "fields stay as the card has them";
    EXPECT_EQ(fields["valid_until"], "长期");
    EXPECT_EQ(fields["trailer"], "");
}

TEST(CardJson, LongTermEndIsNullAndValidForever)
{
    const Json json = card_json(kResidentId, kToday);
    EXPECT_EQ(json["dates"]["birth_date"], "1990-03-07");
    EXPECT_TRUE(json["dates"]["valid_until"].is_null());
    EXPECT_EQ(json["validity"]["state"], "valid");
    EXPECT_TRUE(json["validity"]["days_left"].is_null());
}

TEST(CardJson, ChecksAreKeyedInTheirOrderWithResultReasonCodeAndParams)
{
    const Json checks = card_json(kResidentId, kToday)["checks"];
    std::vector<std::string> expected;
    for (std::int32_t i = 0; i < VELK_CARD_CHECK_COUNT; ++i)
        expected.emplace_back(velk_card_check_key(i));
    EXPECT_EQ(keys_of(checks), expected);
    EXPECT_EQ(checks["number_check"]["result"], "ok");
    EXPECT_EQ(checks["previous_number_check"]["result"], "not_applicable");
    EXPECT_EQ(keys_of(checks["region"]),
              (std::vector<std::string>{"result", "reason", "code", "params"}));
    EXPECT_EQ(checks["region"]["params"], (Json{{"code", "11"}, {"province", "北京市"}}));
    EXPECT_TRUE(checks["previous_number_check"]["params"].is_object()) << "{} rather than null";
    EXPECT_EQ(checks["validity"]["code"], "valid_long_term");
    EXPECT_EQ(checks["validity"]["params"], (Json{{"from", "2015-06-01"}}));
}

TEST(CardJson, TextRoundTripsThroughTheWriter)
{
    const CardRecord record = record_from_fields(
        VELK_KIND_RESIDENT_ID, {{"name", "A\"B\\C\x07\n"}, {"address", "上海市\t浦东"}});
    const std::string text =
        card_json_text(record, kToday, nullptr, false, VELK_CARD_JSON_PRETTY, 162);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\x07'), std::string::npos) << "control characters are escaped";
    const Json back = Json::parse(text);
    EXPECT_EQ(back["fields"]["name"], "A\"B\\C\x07\n");
    EXPECT_EQ(back["fields"]["address"], "上海市\t浦东");
    EXPECT_EQ(back["status"], 162);
    EXPECT_EQ(back["status_text"], velk_card_status_text(162));
    EXPECT_NE(text.find("上海市"), std::string::npos) << "UTF-8 stays as it is";
}

TEST(CardJson, CompactAndPrettyAreOneObject)
{
    const std::string compact = card_json_text(kResidentId, kToday);
    const std::string pretty =
        card_json_text(kResidentId, kToday, nullptr, false, VELK_CARD_JSON_PRETTY);
    EXPECT_EQ(compact.find('\n'), std::string::npos);
    EXPECT_EQ(compact, Json::parse(pretty).dump()) << "no spaces, nothing else changed";
    EXPECT_EQ(pretty, Json::parse(compact).dump(2) + "\n");
}

TEST(CardJson, AnUnknownKindIsWrittenWithNothingOfItsOwn)
{
    CardRecord record{};
    record.cardKind = 7;
    const Json json = card_json(record, kToday);
    EXPECT_EQ(json["kind"], 7);
    EXPECT_EQ(json["kind_key"], "unknown");
    EXPECT_EQ(json["fields"], Json::object());
    EXPECT_EQ(json["dates"], Json::object());
    EXPECT_EQ(json["validity"], (Json{{"state", "unknown"}}));
}

} // namespace
} // namespace velk::card_test
