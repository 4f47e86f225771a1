// Days of the calendar: as the card writes them (YYYYMMDD), as a caller
// gives them (a YYYYMMDD number, "YYYY-MM-DD") and the days between two.
#ifndef VELK_CARD_CIVIL_DATE_HPP
#define VELK_CARD_CIVIL_DATE_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velk::card {

// A day of the proleptic Gregorian calendar.
struct CivilDate {
    int year;
    int month;
    int day;
};

bool operator==(const CivilDate &a, const CivilDate &b);
bool operator!=(const CivilDate &a, const CivilDate &b);
bool operator<(const CivilDate &a, const CivilDate &b);
bool operator<=(const CivilDate &a, const CivilDate &b);
bool operator>(const CivilDate &a, const CivilDate &b);
bool operator>=(const CivilDate &a, const CivilDate &b);

// A real date written as the card writes it, "YYYYMMDD"; nothing else.
std::optional<CivilDate> parse_civil_date(std::string_view yyyymmdd);

// "YYYY-MM-DD"; nothing else.
std::optional<CivilDate> parse_iso_date(std::string_view text);

// A real day given as the number YYYYMMDD (20261223); nothing else.
std::optional<CivilDate> date_from_number(std::int32_t yyyymmdd);
std::int32_t number_of_date(CivilDate date);

// "YYYY-MM-DD".
std::string to_iso(CivilDate date);

// Days from `from` to `to`: negative when `to` comes first.
long days_between(CivilDate from, CivilDate to);

// The date on this computer's clock, in its time zone.
CivilDate today_local();

} // namespace velk::card

#endif
