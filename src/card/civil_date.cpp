/*
 * Parses, compares, counts and prints calendar days. The three ways in (card text, ISO text, a
 * number) split their input into year, month and day and meet in date_of(), which alone decides
 * whether the day exists. Differences go through a count of days since 1970-01-01, so month
 * lengths and leap years need no further care.
 */
#include "civil_date.hpp"

#include <cstdio>
#include <ctime>
#include <tuple>

namespace velk::card {
namespace {

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month)
{
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, as it indexes the table. 2000 and 2024 give February 29 days,
    // 1900 and 2023 give 28.
    return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 (Howard Hinnant's days_from_civil).
long days_from_civil(CivilDate date)
{
    // The year is taken to start in March, which puts the leap day at its end. For 1970-01-01, y
    // is 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080; 4 * 146097 + 135080 -
    // 719468 is 0.
    const long y = date.year - (date.month <= 2 ? 1 : 0);
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yearOfEra = y - era * 400;
    const long dayOfYear = (153L * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

std::optional<int> number_of(std::string_view digits)
{
    // Signs and spaces are refused along with other non-digits. Callers pass at most four
    // characters, which keeps the value well within an int.
    if (digits.empty())
        return std::nullopt;
    int value = 0;
    for (const char ch : digits) {
        if (ch < '0' || ch > '9')
            return std::nullopt;
        value = value * 10 + (ch - '0');
    }
    return value;
}

std::optional<CivilDate> date_of(std::optional<int> year, std::optional<int> month,
                                 std::optional<int> day)
{
    // The order matters: the month's range is tested before days_in_month() uses it as an index.
    if (!year || !month || !day || *year < 1 || *month < 1 || *month > 12 || *day < 1 ||
        *day > days_in_month(*year, *month))
        return std::nullopt;
    return CivilDate{*year, *month, *day};
}

} // namespace

bool operator==(const CivilDate &a, const CivilDate &b)
{
    return std::tie(a.year, a.month, a.day) == std::tie(b.year, b.month, b.day);
}
bool operator!=(const CivilDate &a, const CivilDate &b) { return !(a == b); }
bool operator<(const CivilDate &a, const CivilDate &b)
{
    return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}
bool operator<=(const CivilDate &a, const CivilDate &b) { return !(b < a); }
bool operator>(const CivilDate &a, const CivilDate &b) { return b < a; }
bool operator>=(const CivilDate &a, const CivilDate &b) { return !(a < b); }

std::optional<CivilDate> parse_civil_date(std::string_view yyyymmdd)
{
    if (yyyymmdd.size() != 8)
        return std::nullopt;
    return date_of(number_of(yyyymmdd.substr(0, 4)), number_of(yyyymmdd.substr(4, 2)),
                   number_of(yyyymmdd.substr(6, 2)));
}

std::optional<CivilDate> parse_iso_date(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    return date_of(number_of(text.substr(0, 4)), number_of(text.substr(5, 2)),
                   number_of(text.substr(8, 2)));
}

std::optional<CivilDate> date_from_number(std::int32_t yyyymmdd)
{
    if (yyyymmdd < 10101 || yyyymmdd > 99991231)
        return std::nullopt;
    // 20261223 splits into 2026, 202612 % 100 = 12 and 23. The range above keeps the year between
    // 1 and 9999.
    return date_of(yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
}

std::int32_t number_of_date(CivilDate date)
{
    return date.year * 10000 + date.month * 100 + date.day;
}

std::string to_iso(CivilDate date)
{
    char text[16];
    // Years up to 9999 take 10 characters and the NUL; year 1 is padded to 0001.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

long days_between(CivilDate from, CivilDate to)
{
    return days_from_civil(to) - days_from_civil(from);
}

CivilDate today_local()
{
    // The two platforms take the arguments in opposite order; both fill the caller's own tm. Its
    // years count from 1900 and its months from 0.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

} // namespace velk::card
