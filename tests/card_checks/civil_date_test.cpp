// Dates as the card writes them, as --today takes them, and the days
// between them.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "civil_date.hpp"

namespace velk::card {
namespace {

struct DateText {
    const char *text;
    std::optional<CivilDate> date;
};

class CardDateText : public testing::TestWithParam<DateText> {};

TEST_P(CardDateText, ParsesRealDatesOnly)
{
    const std::optional<CivilDate> parsed = parse_civil_date(GetParam().text);
    ASSERT_EQ(parsed.has_value(), GetParam().date.has_value());
    if (parsed) {
        EXPECT_EQ(*parsed, *GetParam().date);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CardDateText,
    testing::Values(DateText{"19900307", CivilDate{1990, 3, 7}},
                    DateText{"20000229", CivilDate{2000, 2, 29}},
                    DateText{"20240229", CivilDate{2024, 2, 29}},
                    DateText{"19000229", std::nullopt}, DateText{"20230229", std::nullopt},
                    DateText{"20231231", CivilDate{2023, 12, 31}},
                    DateText{"20231301", std::nullopt}, DateText{"20230001", std::nullopt},
                    DateText{"20230100", std::nullopt}, DateText{"20230431", std::nullopt},
                    DateText{"00000101", std::nullopt}, DateText{"2023010", std::nullopt},
                    DateText{"202301011", std::nullopt}, DateText{"2023-1-1", std::nullopt},
                    DateText{"+2023101", std::nullopt}, DateText{"2023 101", std::nullopt},
                    DateText{"", std::nullopt}));

struct IsoText {
    const char *text;
    std::optional<CivilDate> date;
};

class IsoDateText : public testing::TestWithParam<IsoText> {};

TEST_P(IsoDateText, ParsesYearMonthDayWithDashes)
{
    const std::optional<CivilDate> parsed = parse_iso_date(GetParam().text);
    ASSERT_EQ(parsed.has_value(), GetParam().date.has_value());
    if (parsed) {
        EXPECT_EQ(*parsed, *GetParam().date);
        EXPECT_EQ(to_iso(*parsed), GetParam().text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, IsoDateText,
    testing::Values(IsoText{"2026-12-23", CivilDate{2026, 12, 23}},
                    IsoText{"2024-02-29", CivilDate{2024, 2, 29}},
                    IsoText{"2026-02-29", std::nullopt}, IsoText{"20261223", std::nullopt},
                    IsoText{"2026-1-23", std::nullopt}, IsoText{"2026/12/23", std::nullopt},
                    IsoText{"2026-12-23x", std::nullopt}, IsoText{"", std::nullopt}));

struct Span {
    CivilDate from;
    CivilDate to;
    long days;
};

class DaysBetween : public testing::TestWithParam<Span> {};

TEST_P(DaysBetween, CountsCalendarDaysBothWays)
{
    EXPECT_EQ(days_between(GetParam().from, GetParam().to), GetParam().days);
    EXPECT_EQ(days_between(GetParam().to, GetParam().from), -GetParam().days);
}

INSTANTIATE_TEST_SUITE_P(
    Spans, DaysBetween,
    testing::Values(Span{{2026, 12, 23}, {2026, 12, 23}, 0}, Span{{2026, 12, 31}, {2027, 1, 1}, 1},
                    Span{{2024, 2, 28}, {2024, 3, 1}, 2}, Span{{2023, 2, 28}, {2023, 3, 1}, 1},
                    Span{{1900, 2, 28}, {1900, 3, 1}, 1}, Span{{2000, 2, 28}, {2000, 3, 1}, 2},
                    Span{{1970, 1, 1}, {2026, 12, 23}, 20810},
                    Span{{1969, 12, 31}, {1970, 1, 1}, 1},
                    Span{{2026, 3, 1}, {2026, 12, 23}, 297}));

TEST(CivilDateOrder, ComparesYearThenMonthThenDay)
{
    const CivilDate a{2026, 12, 23};
    EXPECT_LT(a, (CivilDate{2026, 12, 24}));
    EXPECT_LT(a, (CivilDate{2027, 1, 1}));
    EXPECT_GT(a, (CivilDate{2026, 11, 30}));
    EXPECT_LE(a, a);
    EXPECT_GE(a, a);
    EXPECT_NE(a, (CivilDate{2026, 12, 22}));
}

TEST(CivilDateToday, IsARealDate)
{
    const CivilDate today = today_local();
    EXPECT_TRUE(parse_iso_date(to_iso(today)).has_value()) << to_iso(today);
}

} // namespace
} // namespace velk::card
