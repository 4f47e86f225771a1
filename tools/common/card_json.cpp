#include "card_json.hpp"

#include "card_fields.hpp"
#include "record_text.hpp"
#include "tool_support.hpp"

namespace velk::tools {
namespace {

Json fields_json(const CardRecord &record)
{
    Json fields = Json::object();
    for (const support::FieldSpec &field : support::fields_of(kind_of(record)))
        if (field.recordSize != 0)
            fields[field.key] = field_text(record, field);
    return fields;
}

Json dates_json(const CardRecord &record)
{
    Json dates = Json::object();
    for (const CardDate &date : card_dates(record))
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

namespace {

Json checks_json(const std::vector<CheckResult> &checks)
{
    Json json = Json::object();
    for (const CheckResult &check : checks)
        json[check.key] = check_json(check);
    return json;
}

} // namespace

Json card_json(const CardRecord &record, std::int32_t status, CivilDate today)
{
    const CardKind kind = kind_of(record);
    return {
        {"kind", record.cardKind},
        {"kind_key", support::kind_key(kind)},
        {"kind_name", support::kind_label(kind)},
        {"status", status},
        {"status_text", status_meaning(status)},
        {"fields", fields_json(record)},
        {"today", to_iso(today)},
        {"dates", dates_json(record)},
        {"validity", validity_json(card_validity(record, today))},
        {"checks", checks_json(check_card(record, today))},
    };
}

std::string json_text(const Json &json)
{
    // Card text is UTF-8 by construction; should a byte ever not be, it is
    // shown as U+FFFD rather than ending the tool.
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace velk::tools
