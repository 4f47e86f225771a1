// Every case of tests/data/card_checks.json through the card core's C
// interface: each check's result, code, params and reason, the validity
// and the dates; every code as check_codes.json lists it.
#include <algorithm>
#include <cctype>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "card_test_support.hpp"

namespace velk::card_test {
namespace {

const Json &table()
{
    static const Json loaded = load(VELK_TEST_CARD_CHECKS);
    return loaded;
}

const Json &codes()
{
    static const Json loaded = load(VELK_TEST_CHECK_CODES);
    return loaded;
}

Json checks_json(const CardRecord &record, std::int32_t today)
{
    char text[4096];
    std::size_t needed = 0;
    EXPECT_EQ(velk_card_checks_json(&record, today, text, sizeof text, &needed), VELK_OK);
    const Json parsed = Json::parse(text);
    EXPECT_EQ(text, parsed.dump()) << "as nlohmann::json writes it";
    return parsed;
}

// What check_codes.json promises of every result: a code it lists, for
// this check and outcome, with exactly its params and of their types.
void expect_catalogued(const std::string &key, const Json &check)
{
    ASSERT_FALSE(codes().is_discarded()) << VELK_TEST_CHECK_CODES << " is no JSON";
    const Json &all = codes().at("codes");
    const std::string code = check.at("code").get<std::string>();
    ASSERT_TRUE(all.contains(code)) << "code '" << code << "' is not catalogued";
    const Json &entry = all[code];
    const auto has = [](const Json &list, const std::string &value) {
        return std::find(list.begin(), list.end(), value) != list.end();
    };
    EXPECT_TRUE(has(entry.at("checks"), key)) << code << " is no code of " << key;
    EXPECT_TRUE(has(entry.at("results"), check.at("result").get<std::string>()))
        << code << " never comes with " << check.at("result");
    const Json &params = check.at("params");
    EXPECT_EQ(params.size(), entry.at("params").size()) << code << ": " << params.dump();
    for (const auto &[name, catalogued] : entry.at("params").items()) {
        ASSERT_TRUE(params.contains(name)) << code << " lacks " << name;
        const std::string type = catalogued.at("type").get<std::string>();
        const Json &value = params[name];
        if (type == "integer")
            EXPECT_TRUE(value.is_number_integer()) << code << "." << name;
        else if (type == "date")
            EXPECT_TRUE(value.is_string() &&
                        velk_card_parse_day(value.get<std::string>().c_str()) != 0)
                << code << "." << name << " = " << value.dump();
        else
            EXPECT_TRUE(value.is_string()) << code << "." << name;
    }
}

// velk_card_check_details() split at its NULs: the reason, then name,
// type and value of each param.
std::vector<std::string> details_of(const CardRecord &record, std::int32_t today,
                                    std::int32_t index)
{
    char text[1024];
    std::size_t needed = 0;
    EXPECT_EQ(velk_card_check_details(&record, today, index, text, sizeof text, &needed), VELK_OK);
    std::vector<std::string> parts;
    for (std::size_t at = 0; at + 1 < needed; at += parts.back().size() + 1)
        parts.emplace_back(text + at);
    EXPECT_EQ(text[needed - 1], '\0');
    return parts;
}

// The same as the JSON's reason and params, each param's type held
// against the catalogue of `code`: what a binding without a JSON reader
// rebuilds from them.
Json details_json(const std::vector<std::string> &parts, const std::string &code)
{
    EXPECT_FALSE(parts.empty());
    EXPECT_EQ((parts.size() - 1) % 3, 0U) << "name, type and value for each param";
    const Json &catalogued = codes().at("codes").at(code).at("params");
    const std::map<std::string, std::string> letters{
        {"string", "s"}, {"integer", "i"}, {"date", "d"}};
    Json params = Json::object();
    for (std::size_t i = 1; i + 2 < parts.size(); i += 3) {
        const std::string &name = parts[i];
        const std::string &type = parts[i + 1];
        EXPECT_TRUE(catalogued.contains(name)) << code << " has no param " << name;
        if (catalogued.contains(name)) {
            EXPECT_EQ(type, letters.at(catalogued[name].at("type").get<std::string>()))
                << code << "." << name;
        }
        if (type == "i")
            params[name] = std::stol(parts[i + 2]);
        else
            params[name] = parts[i + 2];
    }
    return Json{{"reason", parts.empty() ? std::string() : parts[0]}, {"params", params}};
}

struct TableCase {
    std::string name;
    Json data;
};

std::vector<TableCase> table_cases()
{
    std::vector<TableCase> cases;
    if (table().is_discarded() || !table().contains("cases"))
        return cases;
    for (const Json &data : table()["cases"])
        cases.push_back({data.at("name").get<std::string>(), data});
    return cases;
}

std::int32_t today_of(const Json &data) { return day_of(data.at("today").get<std::string>()); }

TEST(CardCheckTable, LoadsAndNamesTheChecksInTheirOrder)
{
    ASSERT_FALSE(table().is_discarded()) << VELK_TEST_CARD_CHECKS << " is no JSON";
    ASSERT_FALSE(table_cases().empty());
    const CardRecord any = record_of(table()["cases"][0]);
    VelkCardCheck checks[VELK_CARD_CHECK_COUNT];
    ASSERT_EQ(velk_card_checks(&any, 20261223, checks), VELK_OK);
    std::vector<std::string> keys;
    std::vector<std::string> jsonKeys;
    for (std::int32_t i = 0; i < VELK_CARD_CHECK_COUNT; ++i) {
        keys.emplace_back(checks[i].key);
        EXPECT_STREQ(velk_card_check_key(i), checks[i].key);
        for (const std::int32_t language : {VELK_CARD_ENGLISH, VELK_CARD_CHINESE})
            EXPECT_STRNE(velk_card_check_title(i, language), "") << checks[i].key;
    }
    const Json results = checks_json(any, 20261223);
    for (const auto &item : results.items())
        jsonKeys.push_back(item.key());
    EXPECT_EQ(keys, table()["checks"].get<std::vector<std::string>>());
    EXPECT_EQ(jsonKeys, keys);
    EXPECT_EQ(velk_card_check_key(VELK_CARD_CHECK_COUNT), nullptr);
}

// Failures name the case rather than dump its bytes.
void PrintTo(const TableCase &tableCase, std::ostream *out) { *out << tableCase.name; }

class CardCheckCase : public testing::TestWithParam<TableCase> {};

TEST_P(CardCheckCase, GivesTheExpectedResultOfEveryCheck)
{
    const Json &data = GetParam().data;
    const CardRecord record = record_of(data);
    const Json results = checks_json(record, today_of(data));
    VelkCardCheck checks[VELK_CARD_CHECK_COUNT];
    ASSERT_EQ(velk_card_checks(&record, today_of(data), checks), VELK_OK);
    const Json &expect = data.at("expect");
    ASSERT_EQ(results.size(), expect.size());
    for (const VelkCardCheck &check : checks) {
        ASSERT_TRUE(results.contains(check.key));
        const Json &result = results[check.key];
        const std::string reason = result.at("reason").get<std::string>();
        SCOPED_TRACE(std::string(check.key) + ": " + reason);
        ASSERT_TRUE(expect.contains(check.key));
        const Json &wanted = expect[check.key];
        EXPECT_EQ(result.at("result"), wanted.at("result"));
        EXPECT_EQ(result.at("code"), wanted.at("code"));
        EXPECT_EQ(result.at("params"), wanted.at("params"));
        EXPECT_EQ(velk_card_result_key(check.result), result.at("result").get<std::string>())
            << "the struct and the JSON agree";
        EXPECT_EQ(check.code, result.at("code").get<std::string>());
        const std::int32_t index = static_cast<std::int32_t>(&check - checks);
        EXPECT_EQ(details_json(details_of(record, today_of(data), index), check.code),
                  (Json{{"reason", result.at("reason")}, {"params", result.at("params")}}))
            << "the details without JSON are the JSON's";
        expect_catalogued(check.key, result);
        for (const Json &part : wanted.value("reason_contains", Json::array())) {
            EXPECT_NE(reason.find(part.get<std::string>()), std::string::npos)
                << "reason lacks '" << part.get<std::string>() << "'";
        }
        EXPECT_FALSE(reason.empty()) << "every result says why";
    }

    // Validity and dates as the tools show them, where the case names them.
    const Json shown = card_json(record, today_of(data));
    card_json_text(record, today_of(data), nullptr, false, VELK_CARD_JSON_PRETTY);
    card_json_text(record, today_of(data), "name,id_number,card_number,dates,checks,age", true);
    char fields[2048];
    std::size_t needed = 0;
    ASSERT_EQ(velk_card_fields(&record, fields, sizeof fields, &needed), VELK_OK);
    Json listed = Json::object();
    for (std::size_t at = 0; fields[at] != '\0';) {
        const std::string key = fields + at;
        at += key.size() + 1;
        listed[key] = std::string(fields + at);
        at += listed[key].get<std::string>().size() + 1;
    }
    EXPECT_EQ(listed, shown["fields"]) << "one call gives the fields the JSON has";
    EXPECT_EQ(fields[needed - 1], '\0');
    EXPECT_EQ(shown["checks"], results) << "one set of checks in every answer";
    if (data.contains("validity")) {
        EXPECT_EQ(Json::parse(shown["validity"].dump()), data["validity"]);
        VelkCardValidity validity;
        ASSERT_EQ(velk_card_validity(&record, today_of(data), &validity), VELK_OK);
        EXPECT_EQ(velk_card_validity_key(validity.state), data["validity"]["state"]);
    }
    if (data.contains("dates")) {
        EXPECT_EQ(Json::parse(shown["dates"].dump()), data["dates"]);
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
    const Json results = checks_json(record, 20261223);
    for (const auto &[key, check] : results.items()) {
        EXPECT_EQ(check["result"], "not_applicable") << key;
        EXPECT_EQ(check["code"], "kind_unknown");
        expect_catalogued(key, check);
    }
    VelkCardValidity validity{-1, -1, -1};
    ASSERT_EQ(velk_card_validity(&record, 20261223, &validity), VELK_OK);
    EXPECT_EQ(validity.state, VELK_CARD_VALIDITY_UNKNOWN);
    EXPECT_EQ(validity.hasDays, 0);
}

TEST(CardChecks, SetFieldRefusesWhatTheKindCannotHold)
{
    CardRecord record{};
    record.cardKind = VELK_KIND_RESIDENT_ID;
    EXPECT_EQ(velk_card_set_field(&record, "card_number", "1"), VELK_CARD_ERR_FIELD);
    EXPECT_EQ(velk_card_set_field(&record, "gender", "男男男男"), VELK_CARD_ERR_TEXT);
    EXPECT_EQ(velk_card_set_field(&record, "name", "\xff"), VELK_CARD_ERR_TEXT) << "not UTF-8";
    EXPECT_EQ(velk_card_set_field(&record, "name", "\xf0\x9f\x98\x80"), VELK_CARD_ERR_TEXT)
        << "beyond UCS-2";
    EXPECT_EQ(record.residentId.name[0], 0) << "a refused text leaves the record as it was";
    record.cardKind = VELK_KIND_PERMANENT_RESIDENCE_V2;
    EXPECT_EQ(velk_card_set_field(&record, "link", "001"), VELK_CARD_ERR_FIELD)
        << "the link is only in the text block";
    record.cardKind = 0;
    EXPECT_EQ(velk_card_set_field(&record, "name", "x"), VELK_CARD_ERR_KIND);
}

// Every day-taking call refuses a day that is none, rather than judge the
// card against it.
TEST(CardChecks, ADayThatIsNoneIsRefused)
{
    const CardRecord record = record_of(table()["cases"][0]);
    for (const std::int32_t day : {0, 20260229, 20261301, 20261200, -20261223, 123}) {
        SCOPED_TRACE(day);
        VelkCardCheck checks[VELK_CARD_CHECK_COUNT];
        VelkCardValidity validity;
        VelkCardVerdict verdict;
        std::int32_t age = 0;
        char out[16];
        EXPECT_EQ(velk_card_checks(&record, day, checks), VELK_CARD_ERR_DAY);
        EXPECT_EQ(velk_card_validity(&record, day, &validity), VELK_CARD_ERR_DAY);
        EXPECT_EQ(velk_card_verdict(&record, day, &verdict), VELK_CARD_ERR_DAY);
        EXPECT_EQ(velk_card_age(&record, day, &age), VELK_CARD_ERR_DAY);
        EXPECT_EQ(velk_card_checks_json(&record, day, out, sizeof out, nullptr), VELK_CARD_ERR_DAY);
        EXPECT_EQ(velk_card_json(&record, VELK_OK, day, nullptr, 0, VELK_CARD_JSON_COMPACT, out,
                                 sizeof out, nullptr),
                  VELK_CARD_ERR_DAY);
    }
}

} // namespace
} // namespace velk::card_test
