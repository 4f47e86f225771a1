// velk_card_checks_text against velk_card_checks_json and
// velk_card_check_details for every case of tests/data/card_checks.json:
// the same results, reasons, codes and params (of the same types) in the
// flat text the bindings read; and its buffer.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "card_test_support.hpp"

namespace velk::card_test {
namespace {

// The flat text read back as the JSON object velk_card_checks_json writes.
Json checks_from_text(const std::string &text)
{
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\0', at);
        EXPECT_NE(end, std::string::npos) << "every part ends in a NUL";
        if (end == std::string::npos)
            break;
        parts.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    Json checks = Json::object();
    for (std::size_t i = 0; i + 4 <= parts.size();) {
        Json check = {{"result", parts[i + 1]},
                      {"reason", parts[i + 3]},
                      {"code", parts[i + 2]},
                      {"params", Json::object()}};
        const std::string key = parts[i];
        for (i += 4; i < parts.size() && !parts[i].empty(); i += 3) {
            EXPECT_LT(i + 2, parts.size());
            if (i + 2 >= parts.size())
                return checks;
            const std::string &type = parts[i + 1];
            EXPECT_TRUE(type == "s" || type == "i" || type == "d") << type;
            check["params"][parts[i]] =
                type == "i" ? Json(std::stol(parts[i + 2])) : Json(parts[i + 2]);
        }
        ++i; // the empty name that ends the check
        checks[key] = check;
    }
    return checks;
}

std::string checks_text(const CardRecord &record, std::int32_t today)
{
    std::size_t needed = 0;
    EXPECT_EQ(velk_card_checks_text(&record, today, nullptr, 0, &needed),
              VELK_CARD_ERR_BUFFER_TOO_SMALL);
    std::string text(needed, '\x7f');
    std::size_t written = 0;
    EXPECT_EQ(velk_card_checks_text(&record, today, text.data(), text.size(), &written), VELK_OK);
    EXPECT_EQ(written, needed);
    EXPECT_LE(needed, 4096U) << "VelkCard.h promises 4096 bytes suffice";
    return text;
}

TEST(CardChecksText, EveryCaseReadsAsTheChecksJson)
{
    const Json table = load(VELK_TEST_CARD_CHECKS);
    for (const Json &data : table.at("cases")) {
        SCOPED_TRACE(data.at("name").get<std::string>());
        const CardRecord record = record_of(data);
        const std::int32_t today = day_of(data.at("today").get<std::string>());
        char json[4096];
        ASSERT_EQ(velk_card_checks_json(&record, today, json, sizeof json, nullptr), VELK_OK);
        const std::string text = checks_text(record, today);
        EXPECT_EQ(checks_from_text(text), Json::parse(json));
        // Each check's part after its code is what velk_card_check_details gives.
        std::size_t at = 0;
        for (std::int32_t index = 0; index < VELK_CARD_CHECK_COUNT; ++index) {
            for (int skip = 0; skip < 3; ++skip)
                at = text.find('\0', at) + 1;
            char details[1024];
            std::size_t needed = 0;
            ASSERT_EQ(
                velk_card_check_details(&record, today, index, details, sizeof details, &needed),
                VELK_OK);
            EXPECT_EQ(text.substr(at, needed), std::string(details, needed)) << index;
            at += needed;
        }
        EXPECT_EQ(at, text.size());
    }
}

TEST(CardChecksText, RefusesWhatItCannotAnswer)
{
    const CardRecord record = record_of(load(VELK_TEST_CARD_CHECKS).at("cases").at(0));
    const std::string text = checks_text(record, 20261223);
    std::string short_by_one(text.size() - 1, '\x7f');
    std::size_t needed = 0;
    EXPECT_EQ(
        velk_card_checks_text(&record, 20261223, short_by_one.data(), short_by_one.size(), &needed),
        VELK_CARD_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(needed, text.size());
    EXPECT_EQ(short_by_one[0], '\0') << "a buffer too small holds an empty text";
    char out[4096];
    EXPECT_EQ(velk_card_checks_text(&record, 20260230, out, sizeof out, nullptr),
              VELK_CARD_ERR_DAY);
    EXPECT_EQ(velk_card_checks_text(nullptr, 20261223, out, sizeof out, nullptr),
              VELK_ERR_ARGUMENT);
    EXPECT_EQ(velk_card_checks_text(&record, 20261223, nullptr, 1, nullptr), VELK_ERR_ARGUMENT);
}

} // namespace
} // namespace velk::card_test
