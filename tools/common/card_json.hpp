// A decoded card as the JSON object the tools print, with its readable
// dates and the checks' results beside the card's own fields.
#ifndef VELK_TOOLS_CARD_JSON_HPP
#define VELK_TOOLS_CARD_JSON_HPP

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "VelkDecompose.h"
#include "card_checks.hpp"

namespace velk::tools {

// Keys keep the order they are added in, so that "fields" lists a card's
// fields as the card holds them.
using Json = nlohmann::ordered_json;

// {"kind": 1, "kind_key": "resident-id", "kind_name": "...", "status": 144,
//  "status_text": "success", "fields": {"name": "...", ...},
//  "today": "YYYY-MM-DD",
//  "dates": {"birth_date": "YYYY-MM-DD", "valid_from": ..., "valid_until": ...},
//  "validity": {"state": "valid", "days_left": N},
//  "checks": {"number_check": {"result": "ok", "reason": "...",
//                              "code": "check_character_ok",
//                              "params": {"character": "9"}}, ...}}
//
// "fields" are the record's texts as they are (trailing fill dropped).
// A date is null when it is long-term or no date. "validity" has
// "days_left" (null for long-term) when valid, "days_past" when expired,
// "days_until_start" when not yet valid, nothing more when unknown.
Json card_json(const CardRecord &record, std::int32_t status, CivilDate today);

// One check result as "checks" holds it.
Json check_json(const CheckResult &check);

// Two-space indented, UTF-8 as it is, one line feed at the end.
std::string json_text(const Json &json);

} // namespace velk::tools

#endif
