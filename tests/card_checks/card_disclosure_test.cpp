// The masked forms of single values, from the table velk-read and
// velk-serve share (tests/data/card_masks.json): where the kept ends stop
// and what a character is; and a masked answer's checks at that edge.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "card_test_support.hpp"

namespace velk::card_test {
namespace {

std::string masked(std::int32_t style, const std::string &text)
{
    char out[256];
    std::size_t needed = 0;
    EXPECT_EQ(velk_card_mask_text(style, text.c_str(), out, sizeof out, &needed), VELK_OK);
    EXPECT_EQ(needed, std::string(out).size() + 1);
    return out;
}

TEST(Masking, EachValueOfTheSharedTable)
{
    const Json table = load(VELK_TEST_CARD_MASKS);
    ASSERT_FALSE(table.is_discarded()) << VELK_TEST_CARD_MASKS << " is no JSON";
    ASSERT_FALSE(table.value("values", Json::array()).empty());
    for (const Json &value : table["values"]) {
        const std::string style = value.at("style").get<std::string>();
        const std::string text = value.at("value").get<std::string>();
        SCOPED_TRACE(style + " '" + text + "'");
        std::int32_t code = -1;
        if (style == "number")
            code = VELK_CARD_MASK_NUMBER;
        else if (style == "name")
            code = VELK_CARD_MASK_NAME;
        else if (style == "address")
            code = VELK_CARD_MASK_ADDRESS;
        else
            FAIL() << "no masking style " << style;
        EXPECT_EQ(masked(code, text), value.at("masked").get<std::string>());
    }
    char out[8];
    EXPECT_EQ(velk_card_mask_text(3, "x", out, sizeof out, nullptr), VELK_ERR_ARGUMENT);
}

// A number too short to keep its ends is all '*': the region check may not
// name its first digits either.
TEST(Masking, ANumberMaskedWholeKeepsItsRegionToo)
{
    const CardRecord record = record_from_fields(
        VELK_KIND_RESIDENT_ID,
        {{"gender", "男"}, {"birth_date", "19900307"}, {"id_number", "1101051990"}});
    const Json answer = card_json(record, 20261223, "id_number,checks", true);
    EXPECT_EQ(answer["fields"]["id_number"], "**********");
    EXPECT_EQ(answer["checks"]["region"]["code"], "withheld");
    EXPECT_EQ(answer["checks"]["region"]["result"], "ok");
    EXPECT_EQ(answer["checks"]["number_check"]["code"], "withheld");

    EXPECT_EQ(card_json(record, 20261223, "id_number,checks")["checks"]["region"]["code"],
              "region_province");
}

TEST(ItemLists, NameTheirFirstProblem)
{
    struct Case {
        const char *items;
        StatusCode status;
        const char *problem;
    };
    const Case cases[] = {
        {"name,age,photo", VELK_OK, ""},
        {"name,name", VELK_OK, ""},
        {"name,nmae", VELK_CARD_ERR_ITEM, "unknown item \"nmae\""},
        {"name,,age", VELK_CARD_ERR_ITEM, "an empty item"},
        {"", VELK_CARD_ERR_ITEM, "an empty item"},
        {"name,", VELK_CARD_ERR_ITEM, "an empty item"},
        {"name, age", VELK_CARD_ERR_ITEM, "unknown item \" age\""},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.items);
        char problem[64] = "untouched";
        EXPECT_EQ(velk_card_check_items(each.items, problem, sizeof problem, nullptr), each.status);
        EXPECT_STREQ(problem, each.problem);
        CardRecord record{};
        record.cardKind = VELK_KIND_RESIDENT_ID;
        char out[8192];
        const StatusCode json = velk_card_json(&record, VELK_OK, 20261223, each.items, 0,
                                               VELK_CARD_JSON_COMPACT, out, sizeof out, nullptr);
        EXPECT_EQ(json, each.status) << "the JSON takes the lists the check takes";
    }
    EXPECT_EQ(velk_card_is_item("adult"), 1);
    EXPECT_EQ(velk_card_is_item("card_number"), 1) << "a field of any kind";
    EXPECT_EQ(velk_card_is_item("Name"), 0);
    EXPECT_EQ(velk_card_is_item(nullptr), 0);
}

TEST(Age, WholeYearsOnTheDayFromTheBirthDate)
{
    const CardRecord record =
        record_from_fields(VELK_KIND_RESIDENT_ID, {{"birth_date", "20080229"}});
    struct Case {
        std::int32_t today;
        StatusCode status;
        std::int32_t age;
    };
    for (const Case each :
         {Case{20260228, VELK_OK, 17}, Case{20260301, VELK_OK, 18}, Case{20080229, VELK_OK, 0},
          Case{20080228, VELK_CARD_ERR_NO_DATE, -1}}) {
        SCOPED_TRACE(each.today);
        std::int32_t age = -1;
        EXPECT_EQ(velk_card_age(&record, each.today, &age), each.status);
        EXPECT_EQ(age, each.age);
        // The same in the JSON, as a whole number (or null) with "adult".
        const Json answer = card_json(record, each.today, "age,adult");
        if (each.status == VELK_OK) {
            EXPECT_EQ(answer["age"], each.age);
            EXPECT_EQ(answer["adult"], each.age >= 18);
        } else {
            EXPECT_TRUE(answer["age"].is_null() && answer["adult"].is_null()) << answer.dump();
        }
    }
}

} // namespace
} // namespace velk::card_test
