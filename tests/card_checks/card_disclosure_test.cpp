// The masked forms of single values, from the table velk-read and
// velk-serve share (tests/data/card_masks.json): where the kept ends stop
// and what a character is.
#include <fstream>
#include <string>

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

} // namespace
} // namespace velk::tools
