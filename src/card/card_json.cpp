#include "card_json.hpp"

#include "card_fields.hpp"
#include "moxsim_status_text.hpp"
#include "status_text.hpp"

namespace velk::card {
namespace {

Json fields_json(const Card &card)
{
    Json fields = Json::object();
    for (const CardField &field : card.fields)
        fields[field.spec->key] = field.text;
    return fields;
}

Json dates_json(const Card &card)
{
    Json dates = Json::object();
    if (!card.knownKind)
        return dates;
    for (const CardDate &date : card.dates)
        dates[date.key] = date.date ? Json(to_iso(*date.date)) : Json(nullptr);
    return dates;
}

Json validity_json(const Validity &validity)
{
    Json json = {{"state", validity_key(validity.state)}};
    const Json days = validity.days ? Json(*validity.days) : Json(nullptr);
    switch (validity.state) {
    case ValidityState::valid:
        json["days_left"] = days;
        break;
    case ValidityState::expired:
        json["days_past"] = days;
        break;
    case ValidityState::notYetValid:
        json["days_until_start"] = days;
        break;
    case ValidityState::unknown:
        break;
    }
    return json;
}

} // namespace

const char *status_meaning(std::int32_t status)
{
    return support::status_text(status, moxsim::kStatusTexts);
}

Json check_json(const CheckResult &check)
{
    Json params = Json::object();
    for (const CheckParam &param : check.params)
        std::visit([&](const auto &value) { params[param.name] = value; }, param.value);
    return {{"result", outcome_key(check.outcome)},
            {"reason", check.detail},
            {"code", check.code},
            {"params", std::move(params)}};
}

Json checks_json(const std::vector<CheckResult> &checks)
{
    Json json = Json::object();
    for (const CheckResult &check : checks)
        json[check.key] = check_json(check);
    return json;
}

Json card_json(const Card &card, std::int32_t status, CivilDate today,
               const std::vector<CheckResult> &checks)
{
    return {
        {"kind", card.rawKind},
        {"kind_key", support::kind_key(card.kind)},
        {"kind_name", support::kind_label(card.kind)},
        {"status", status},
        {"status_text", status_meaning(status)},
        {"fields", fields_json(card)},
        {"today", to_iso(today)},
        {"dates", dates_json(card)},
        {"validity", validity_json(card_validity(card, today))},
        {"checks", checks_json(checks)},
    };
}

std::string json_text(const Json &json, bool pretty)
{
    // Card text is UTF-8 by construction; should a byte ever not be, it is
    // shown as U+FFFD rather than failing.
    if (!pretty)
        return json.dump(-1, ' ', false, Json::error_handler_t::replace);
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace velk::card
