/*
 * Turns a decoded card into its JSON answer. card_json() first settles which fields and parts the
 * disclosure lets out, then writes the members in a fixed order through one JsonWriter, and uses
 * the same settled result to decide which checks keep their params. The write_ helpers each write
 * one whole object, so inside another object its key must be written just before the call. The
 * card itself is only read; what the steps share is the writer's state.
 */
#include "card_json.hpp"

#include <string_view>

#include "card_fields.hpp"
#include "json_writer.hpp"
#include "moxsim_status_text.hpp"
#include "status_text.hpp"

namespace velk::card {
namespace {

void write_check(JsonWriter &out, const CheckResult &check)
{
    out.begin_object();
    out.key("result");
    out.string(outcome_key(check.outcome));
    out.key("reason");
    out.string(check.detail);
    out.key("code");
    out.string(check.code);
    out.key("params");
    out.begin_object();
    for (const CheckParam &param : check.params) {
        out.key(param.name);
        // A param is a long or a string. The long is tried first and goes out as a JSON number;
        // std::get in the other branch would throw if the value were not a string.
        if (const long *number = std::get_if<long>(&param.value))
            out.number(*number);
        else
            out.string(std::get<std::string>(param.value));
    }
    out.end_object();
    out.end_object();
}

// Each check, or what stands for it where its params would show more of
// the card than the answer gives.
void write_checks(JsonWriter &out, const std::vector<CheckResult> &checks, unsigned given)
{
    out.begin_object();
    for (const CheckResult &check : checks) {
        out.key(check.key);
        // One bit in reveals that given lacks is enough to withhold the result: reveals 0b011 with
        // given 0b001 leaves 0b010. A check with no bits set passes whatever is given.
        write_check(out, (check.reveals & ~given) != 0 ? withheld(check) : check);
    }
    out.end_object();
}

void write_dates(JsonWriter &out, const Card &card, bool mask)
{
    out.begin_object();
    if (card.knownKind)
        for (const CardDate &date : card.dates) {
            out.key(date.key);
            // A missing date is tested before the mask, so a long-term end and unreadable text
            // both come out as null. The mask touches the birth date alone, recognised by its
            // address in card.dates; the loop must therefore take references, as a copy would
            // never match.
            if (!date.date)
                out.null();
            else if (mask && &date == &card.dates[kBirthDate])
                out.string("****-**-**");
            else
                out.string(to_iso(*date.date));
        }
    out.end_object();
}

void write_validity(JsonWriter &out, const Validity &validity)
{
    out.begin_object();
    out.key("state");
    out.string(validity_key(validity.state));
    // The state picks the name of the day count. For an unknown state it stays null and the object
    // holds the state alone; for the others the key is written even without a count, with null as
    // its value.
    const char *days = nullptr;
    switch (validity.state) {
    case ValidityState::valid:
        days = "days_left";
        break;
    case ValidityState::expired:
        days = "days_past";
        break;
    case ValidityState::notYetValid:
        days = "days_until_start";
        break;
    case ValidityState::unknown:
        break;
    }
    if (days != nullptr) {
        out.key(days);
        if (validity.days)
            out.number(*validity.days);
        else
            out.null();
    }
    out.end_object();
}

// The fields the answer gives, masked if asked.
Shown shown_of(const Card &card, const Disclosure &disclosure)
{
    // Fields keep the card's order, not that of the items asked for. Masking happens here once, so
    // facts_given() later judges the very strings the answer prints.
    Shown shown;
    for (const CardField &field : card.fields)
        if (discloses(disclosure, field.spec->key))
            shown.fields.emplace_back(field.spec->key,
                                      disclosure.mask
                                          ? masked_field(card.kind, field.spec->key, field.text)
                                          : field.text);
    shown.dates = discloses(disclosure, "dates");
    shown.validity = discloses(disclosure, "validity");
    return shown;
}

} // namespace

const char *status_meaning(std::int32_t status)
{
    return support::status_text(status, moxsim::kStatusTexts);
}

std::string checks_json(const std::vector<CheckResult> &checks)
{
    JsonWriter out(false);
    // All bits count as given, so no result is withheld.
    write_checks(out, checks, ~0U);
    return out.finish();
}

std::string card_json(const Card &card, std::int32_t status, CivilDate today,
                      const std::vector<CheckResult> &checks, const Disclosure &disclosure,
                      bool pretty)
{
    const Shown shown = shown_of(card, disclosure);
    // Needed even when the validity is not shown, since facts_given() takes its state.
    const Validity validity = card_validity(card, today);
    JsonWriter out(pretty);
    out.begin_object();
    out.key("kind");
    // The number is the record's own, even where it names no kind; the key and name below come
    // from the kind after kind_of().
    out.number(card.rawKind);
    out.key("kind_key");
    out.string(support::kind_key(card.kind));
    out.key("kind_name");
    out.string(support::kind_label(card.kind));
    out.key("status");
    out.number(status);
    out.key("status_text");
    out.string(status_meaning(status));
    // Without a choice "fields" is always there, for an unknown kind too.
    if (!disclosure.items || !shown.fields.empty()) {
        out.key("fields");
        out.begin_object();
        for (const auto &[key, value] : shown.fields) {
            out.key(key);
            out.string(value);
        }
        out.end_object();
    }
    out.key("today");
    out.string(to_iso(today));
    if (shown.dates) {
        out.key("dates");
        write_dates(out, card, disclosure.mask);
    }
    if (shown.validity) {
        out.key("validity");
        write_validity(out, validity);
    }
    if (discloses(disclosure, "checks")) {
        out.key("checks");
        // The checks are worked out on the real values; a result whose
        // params would show more than the answer gives keeps only its
        // outcome.
        const bool whole = !disclosure.items && !disclosure.mask;
        write_checks(out, checks,
                     whole ? ~0U : facts_given(card, shown, disclosure.mask, validity.state));
    }
    // The derived items only when asked for by name: an answer without a
    // choice stays as it always was.
    if (disclosure.items) {
        // Both items rest on this one age and come in a fixed order, however they were asked for.
        // An age of 17 gives adult false and 18 gives true.
        const std::optional<int> age = age_on(card, today);
        for (const char *item : {"age", "adult"}) {
            if (!discloses(disclosure, item))
                continue;
            out.key(item);
            if (!age)
                out.null();
            else if (std::string_view(item) == "age")
                out.number(*age);
            else
                out.boolean(*age >= 18);
        }
    }
    out.end_object();
    return out.finish();
}

} // namespace velk::card
