// Every case of tests/data/card_checks.json through check_card(), the
// validity and the ISO dates.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "card_checks.hpp"
#include "card_fields.hpp"
#include "card_json.hpp"

namespace velk::tools {
namespace {

using nlohmann::json;

json load(const char *path)
{
    std::ifstream in(path);
    return json::parse(in, nullptr, false);
}

const json &table()
{
    static const json loaded = load(VELK_TEST_CARD_CHECKS);
    return loaded;
}

const json &codes()
{
    static const json loaded = load(VELK_TEST_CHECK_CODES);
    return loaded;
}

json params_json(const CheckResult &check)
{
    return json::parse(check_json(check)["params"].dump());
}

// What check_codes.json promises of every result: a code it lists, for
// this check and outcome, with exactly its params and of their types.
void expect_catalogued(const CheckResult &check)
{
    ASSERT_FALSE(codes().is_discarded()) << VELK_TEST_CHECK_CODES << " is no JSON";
    const json &all = codes().at("codes");
    ASSERT_TRUE(all.contains(check.code)) << "code '" << check.code << "' is not catalogued";
    const json &entry = all[check.code];
    const auto has = [](const json &list, const std::string &value) {
        return std::find(list.begin(), list.end(), value) != list.end();
    };
    EXPECT_TRUE(has(entry.at("checks"), check.key)) << check.code << " is no code of " << check.key;
    EXPECT_TRUE(has(entry.at("results"), outcome_key(check.outcome)))
        << check.code << " never comes with " << outcome_key(check.outcome);
    const json params = params_json(check);
    EXPECT_EQ(params.size(), entry.at("params").size()) << check.code << ": " << params.dump();
    for (const auto &[name, catalogued] : entry.at("params").items()) {
        ASSERT_TRUE(params.contains(name)) << check.code << " lacks " << name;
        const std::string type = catalogued.at("type").get<std::string>();
        const json &value = params[name];
        if (type == "integer")
            EXPECT_TRUE(value.is_number_integer()) << check.code << "." << name;
        else if (type == "date")
            EXPECT_TRUE(value.is_string() && parse_iso_date(value.get<std::string>()))
                << check.code << "." << name << " = " << value.dump();
        else
            EXPECT_TRUE(value.is_string()) << check.code << "." << name;
    }
}

struct TableCase {
    std::string name;
    json data;
};

std::vector<TableCase> table_cases()
{
    std::vector<TableCase> cases;
    if (table().is_discarded() || !table().contains("cases"))
        return cases;
    for (const json &data : table()["cases"])
        cases.push_back({data.at("name").get<std::string>(), data});
    return cases;
}

CardRecord record_of(const json &data)
{
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto &[key, value] : data.at("fields").items())
        fields.emplace_back(key, value.get<std::string>());
    const CardKind kind = support::kind_from_key(data.at("kind").get<std::string>());
    return record_from_fields(kind, fields);
}

CivilDate today_of(const json &data)
{
    const auto today = parse_iso_date(data.at("today").get<std::string>());
    EXPECT_TRUE(today.has_value()) << "today of the case is no YYYY-MM-DD";
    return today.value_or(CivilDate{2000, 1, 1});
}

TEST(CardCheckTable, LoadsAndNamesTheChecksInTheirOrder)
{
    ASSERT_FALSE(table().is_discarded()) << VELK_TEST_CARD_CHECKS << " is no JSON";
    ASSERT_FALSE(table_cases().empty());
    const CardRecord any = record_of(table()["cases"][0]);
    std::vector<std::string> keys;
    for (const CheckResult &check : check_card(any, CivilDate{2026, 12, 23})) {
        keys.push_back(check.key);
        EXPECT_STRNE(check_title(check.key), "") << check.key;
    }
    EXPECT_EQ(keys, table()["checks"].get<std::vector<std::string>>());
}

// Failures name the case rather than dump its bytes.
void PrintTo(const TableCase &tableCase, std::ostream *out) { *out << tableCase.name; }

class CardCheckCase : public testing::TestWithParam<TableCase> {};

TEST_P(CardCheckCase, GivesTheExpectedResultOfEveryCheck)
{
    const json &data = GetParam().data;
    const CardRecord record = record_of(data);
    const std::vector<CheckResult> results = check_card(record, today_of(data));
    const json &expect = data.at("expect");
    ASSERT_EQ(results.size(), expect.size());
    for (const CheckResult &check : results) {
        SCOPED_TRACE(check.key + ": " + check.detail);
        ASSERT_TRUE(expect.contains(check.key));
        const json &wanted = expect[check.key];
        EXPECT_EQ(outcome_key(check.outcome), wanted.at("result").get<std::string>());
        EXPECT_EQ(check.code, wanted.at("code").get<std::string>());
        EXPECT_EQ(params_json(check), wanted.at("params"));
        expect_catalogued(check);
        expect_catalogued(withheld(check));
        EXPECT_EQ(withheld(check).outcome, check.outcome) << "withholding keeps the result";
        for (const json &part : wanted.value("reason_contains", json::array())) {
            EXPECT_NE(check.detail.find(part.get<std::string>()), std::string::npos)
                << "reason lacks '" << part.get<std::string>() << "'";
        }
        EXPECT_FALSE(check.detail.empty()) << "every result says why";
    }

    // Validity and dates as the tools show them, where the case names them.
    const Json shown = card_json(record, VELK_OK, today_of(data));
    if (data.contains("validity")) {
        EXPECT_EQ(json::parse(shown["validity"].dump()), data["validity"]);
    }
    if (data.contains("dates")) {
        EXPECT_EQ(json::parse(shown["dates"].dump()), data["dates"]);
    }
}

std::string case_name(const testing::TestParamInfo<TableCase> &info)
{
    std::string name = std::to_string(info.index) + "_";
    for (const char ch : info.param.name)
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, CardCheckCase, testing::ValuesIn(table_cases()), case_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CardCheckCase);

TEST(CardChecks, UnknownKindHasNothingToCheck)
{
    CardRecord record{};
    record.cardKind = 9;
    for (const CheckResult &check : check_card(record, CivilDate{2026, 12, 23})) {
        EXPECT_EQ(check.outcome, CheckOutcome::notApplicable) << check.key;
        EXPECT_EQ(check.code, "kind_unknown");
        expect_catalogued(check);
    }
    EXPECT_EQ(card_validity(record, CivilDate{2026, 12, 23}).state, ValidityState::unknown);
}

TEST(CardChecks, RecordFromFieldsRefusesWhatTheKindCannotHold)
{
    EXPECT_THROW(record_from_fields(VELK_KIND_RESIDENT_ID, {{"card_number", "1"}}),
                 std::invalid_argument);
    EXPECT_THROW(record_from_fields(VELK_KIND_RESIDENT_ID, {{"gender", "男男男男"}}),
                 std::invalid_argument);
    EXPECT_THROW(record_from_fields(VELK_KIND_PERMANENT_RESIDENCE_V2, {{"link", "001"}}),
                 std::invalid_argument);
}

} // namespace
} // namespace velk::tools
