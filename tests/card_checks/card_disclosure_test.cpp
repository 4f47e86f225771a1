// The masked forms of single values, from the table velk-read and
// velk-serve share (tests/data/card_masks.json): where the kept ends stop
// and what a character is; and a masked answer's checks at that edge.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "card_disclosure.hpp"

namespace velk::tools {
namespace {

TEST(Masking, EachValueOfTheSharedTable)
{
    std::ifstream in(VELK_TEST_CARD_MASKS);
    const nlohmann::json table = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(table.is_discarded()) << VELK_TEST_CARD_MASKS << " is no JSON";
    ASSERT_FALSE(table.value("values", nlohmann::json::array()).empty());
    for (const nlohmann::json &value : table["values"]) {
        const std::string style = value.at("style").get<std::string>();
        const std::string text = value.at("value").get<std::string>();
        SCOPED_TRACE(style + " '" + text + "'");
        std::string masked;
        if (style == "number")
            masked = mask_number(text);
        else if (style == "name")
            masked = mask_name(text);
        else if (style == "address")
            masked = mask_address(text);
        else
            FAIL() << "no masking style " << style;
        EXPECT_EQ(masked, value.at("masked").get<std::string>());
    }
}

// A number too short to keep its ends is all '*': the region check may not
// name its first digits either.
TEST(Masking, ANumberMaskedWholeKeepsItsRegionToo)
{
    const CardRecord record = record_from_fields(
        VELK_KIND_RESIDENT_ID,
        {{"gender", "男"}, {"birth_date", "19900307"}, {"id_number", "1101051990"}});
    const Disclosure masked{std::vector<std::string>{"id_number", "checks"}, true};
    const Json answer = disclosed_card_json(record, VELK_OK, CivilDate{2026, 12, 23}, masked);
    EXPECT_EQ(answer["fields"]["id_number"], "**********");
    EXPECT_EQ(answer["checks"]["region"]["code"], "withheld");
    EXPECT_EQ(answer["checks"]["region"]["result"], "ok");
    EXPECT_EQ(answer["checks"]["number_check"]["code"], "withheld");

    const Disclosure plain{std::vector<std::string>{"id_number", "checks"}, false};
    EXPECT_EQ(disclosed_card_json(record, VELK_OK, CivilDate{2026, 12, 23},
                                  plain)["checks"]["region"]["code"],
              "region_province");
}

} // namespace
} // namespace velk::tools
