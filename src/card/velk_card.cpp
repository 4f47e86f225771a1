// The C interface of the card core (VelkCard.h): each call decodes the
// record once into the card value and answers from it. Nothing thrown
// inside crosses the interface: a failure to allocate becomes
// VELK_CARD_ERR_MEMORY.
#include "VelkCard.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "card_checks.hpp"
#include "card_disclosure.hpp"
#include "card_fields.hpp"
#include "card_json.hpp"
#include "card_labels.hpp"
#include "card_value.hpp"
#include "civil_date.hpp"
#include "ucs2_utf8.hpp"

namespace {

using namespace velk::card;

constexpr std::size_t kCheckCount = std::size(kCheckTitles);
// velk_card_checks() fills kCheckCount entries of an array that the caller sizes by the header's
// count, so the two must agree or it would write past the end.
static_assert(kCheckCount == VELK_CARD_CHECK_COUNT, "VelkCard.h counts the checks");

// `out` may be null only when there is no room to write into.
bool bad_buffer(const char *out, std::size_t outSize) { return out == nullptr && outSize != 0; }

// Copies text and a closing NUL into the caller's buffer, all or nothing. "abc" needs 4 bytes:
// with room for 3 the buffer becomes an empty string and the status says too small. The size
// needed is reported either way, so a caller can ask with a null buffer of size 0 first and
// allocate afterwards.
StatusCode copy_out(std::string_view text, char *out, std::size_t outSize, std::size_t *outNeeded)
{
    const std::size_t needed = text.size() + 1;
    if (outNeeded != nullptr)
        *outNeeded = needed;
    if (outSize < needed) {
        if (outSize != 0)
            out[0] = '\0';
        return VELK_CARD_ERR_BUFFER_TOO_SMALL;
    }
    // The length comes from the view, not from a NUL, so lists with NULs between their parts are
    // copied whole. A null out cannot get here: its size is 0 and at least 1 byte is needed.
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return VELK_OK;
}

// Fixed-size text of a struct; every text put there is a constant that fits.
template <std::size_t N> void copy_into(char (&to)[N], const char *text)
{
    // strncpy fills the rest of the array with zeros but adds no NUL when the text takes all the
    // room, hence the explicit last byte.
    std::strncpy(to, text, N - 1);
    to[N - 1] = '\0';
}

// Runs `body`, turning what C cannot be handed into a status.
template <typename Body> StatusCode guarded(Body body)
{
    // The body returns its own status for the failures it expects; only exceptions are translated
    // here. std::invalid_argument stands for text that cannot be converted, and anything
    // unforeseen is reported as a memory error, since no exception may reach a C caller.
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return VELK_CARD_ERR_MEMORY;
    } catch (const std::invalid_argument &) {
        return VELK_CARD_ERR_TEXT;
    } catch (...) {
        return VELK_CARD_ERR_MEMORY;
    }
}

// The same range as kind_of(), but kept as a yes or no, so that a call can answer
// VELK_CARD_ERR_KIND instead of going on with kind 0.
bool known_kind(std::int32_t kind)
{
    return kind >= VELK_KIND_RESIDENT_ID && kind <= VELK_KIND_PERMANENT_RESIDENCE_V2;
}

// The fields of a kind that the record holds (not those only of the text block).
const velk::support::FieldSpec *record_field(std::int32_t kind, std::int32_t index)
{
    if (index < 0)
        return nullptr;
    // Counts only fields with room in the record, because && skips the increment for the others.
    // With three fields of which the second has size 0, index 1 gives the third.
    // velk_card_field_count() counts by the same rule, so its result is the first index without a
    // field.
    std::int32_t seen = 0;
    for (const velk::support::FieldSpec &field : velk::support::fields_of(kind_of(kind)))
        if (field.recordSize != 0 && seen++ == index)
            return &field;
    return nullptr;
}

const velk::support::FieldSpec *record_field(std::int32_t kind, std::string_view key)
{
    // A field known to the kind but not held in the record is treated as missing, as there are no
    // bytes to read or write for it.
    const velk::support::FieldSpec *field = velk::support::find_field(kind_of(kind), key);
    return field != nullptr && field->recordSize != 0 ? field : nullptr;
}

// Maps the internal outcome to the number of the C interface, so the enum can change its order
// without changing what callers see. A value that is neither ok nor failed counts as not
// applicable.
std::int32_t result_of(CheckOutcome outcome)
{
    switch (outcome) {
    case CheckOutcome::ok:
        return VELK_CARD_RESULT_OK;
    case CheckOutcome::failed:
        return VELK_CARD_RESULT_FAILED;
    case CheckOutcome::notApplicable:
        break;
    }
    return VELK_CARD_RESULT_NOT_APPLICABLE;
}

// The counterpart for validity states; what matches no other case is reported as unknown.
std::int32_t state_of(ValidityState state)
{
    switch (state) {
    case ValidityState::valid:
        return VELK_CARD_VALID;
    case ValidityState::expired:
        return VELK_CARD_EXPIRED;
    case ValidityState::notYetValid:
        return VELK_CARD_NOT_YET_VALID;
    case ValidityState::unknown:
        break;
    }
    return VELK_CARD_VALIDITY_UNKNOWN;
}

VelkCardValidity validity_of(const Card &card, CivilDate today)
{
    const Validity validity = card_validity(card, today);
    // The middle value tells whether there is a day count. Without one the count is set to 0, so a
    // caller must look at the flag before reading 0 as a real number of days.
    return {state_of(validity.state), validity.days ? 1 : 0,
            static_cast<std::int32_t>(validity.days.value_or(0))};
}

// The params that hold a date, YYYY-MM-DD (tests/data/check_codes.json).
bool is_date_param(std::string_view name)
{
    return name == "date" || name == "today" || name == "from" || name == "until";
}

struct Word {
    const char *key;
    const char *english;
    const char *chinese;
};

// Indexed directly by verdict number, so the rows must stay in the order of the VELK_CARD_VERDICT_
// values.
constexpr Word kVerdicts[] = {
    {"valid", "valid", "有效"},
    {"expired", "expired", "已过期"},
    {"not_yet_valid", "not yet valid", "未生效"},
    {"checks_failed", "checks failed", "核验未通过"},
    {"unknown", "validity unknown", "有效期无法识别"},
};

// A language that is neither of the two gives null, and so do the label, name, title and verdict
// calls that end here.
const char *in_language(const char *english, const char *chinese, std::int32_t language)
{
    switch (language) {
    case VELK_CARD_ENGLISH:
        return english;
    case VELK_CARD_CHINESE:
        return chinese;
    default:
        return nullptr;
    }
}

// The disclosure an item list and a mask ask for; false for a bad list.
bool disclosure_of(const char *items, std::int32_t mask, Disclosure &disclosure)
{
    // Set before the early return, because a mask can be asked for without choosing items.
    disclosure.mask = mask != 0;
    if (items == nullptr)
        return true;
    // A null list leaves items unset, which means the whole card; any other text must parse
    // without a problem. On a bad list items stays unset too, so the caller has to stop at the
    // false result and not use the disclosure.
    ItemList list = parse_item_list(items);
    if (!list.problem.empty())
        return false;
    disclosure.items = std::move(list.items);
    return true;
}

void add_part(std::string &text, std::string_view part)
{
    text += part;
    // Appended as a single char: the literal "\0" would count as an empty string and add nothing.
    // An empty part still leaves its NUL, so readers do not lose their place.
    text += '\0';
}

// A check's reason, then each param's name, type ("i" a whole number, "d"
// a date YYYY-MM-DD, "s" other text) and value, each part ending in a NUL:
// what velk_card_check_details and velk_card_checks_text hand out.
std::string details_text(const CheckResult &check)
{
    std::string text;
    add_part(text, check.detail);
    // One whole-number param "n" of 5 adds n, i and 5, each with its NUL. The text ends in a NUL
    // and copy_out() adds another, so in velk_card_check_details() a reader meets an empty name
    // after the last param and stops there.
    for (const CheckParam &param : check.params) {
        add_part(text, param.name);
        if (const long *number = std::get_if<long>(&param.value)) {
            add_part(text, "i");
            add_part(text, std::to_string(*number));
        } else {
            // Text params carry no type of their own, so dates are told apart by name; a new date
            // param must be added to is_date_param() or it goes out as "s".
            add_part(text, is_date_param(param.name) ? "d" : "s");
            add_part(text, std::get<std::string>(param.value));
        }
    }
    return text;
}

} // namespace

extern "C" {

const char *VELK_CALL velk_card_version(void) { return VELK_CARD_VERSION; }

const char *VELK_CALL velk_card_status_text(StatusCode status)
{
    // The codes of the card core are named here. Others go to status_meaning(), which also
    // supplies status_text in the JSON, so both give the same words.
    switch (status) {
    case VELK_CARD_ERR_BUFFER_TOO_SMALL:
        return "buffer too small";
    case VELK_CARD_ERR_KIND:
        return "unknown kind of card";
    case VELK_CARD_ERR_FIELD:
        return "no such field on this kind of card";
    case VELK_CARD_ERR_DAY:
        return "day is no real YYYYMMDD date";
    case VELK_CARD_ERR_ITEM:
        return "unknown or empty item";
    case VELK_CARD_ERR_TEXT:
        return "text not UTF-8 of UCS-2 characters, or too long for the field";
    case VELK_CARD_ERR_NO_DATE:
        return "no real date on the card for this";
    case VELK_CARD_ERR_MEMORY:
        return "out of memory";
    default:
        return status_meaning(status);
    }
}

const char *VELK_CALL velk_card_kind_key(int32_t kind)
{
    // Goes through kind_of(), so an arbitrary number from the caller becomes 0 before it is used
    // as a CardKind.
    return velk::support::kind_key(kind_of(kind));
}

const char *VELK_CALL velk_card_kind_name(int32_t kind, int32_t language)
{
    // An unknown kind still gets a name, but an unknown language gives null.
    return in_language(velk::support::kind_label(kind_of(kind)), chinese_kind_name(kind_of(kind)),
                       language);
}

int32_t VELK_CALL velk_card_field_count(int32_t kind)
{
    std::int32_t count = 0;
    for (const velk::support::FieldSpec &field : velk::support::fields_of(kind_of(kind)))
        count += field.recordSize != 0 ? 1 : 0;
    return count;
}

const char *VELK_CALL velk_card_field_key(int32_t kind, int32_t index)
{
    // Null for a negative index or one past the last field, so a caller can count up from 0 until
    // null.
    const velk::support::FieldSpec *field = record_field(kind, index);
    return field != nullptr ? field->key : nullptr;
}

const char *VELK_CALL velk_card_field_label(int32_t kind, const char *key, int32_t language)
{
    if (key == nullptr)
        return nullptr;
    const velk::support::FieldSpec *field = record_field(kind, key);
    if (field == nullptr)
        return nullptr;
    // The Chinese label can be null even for a field that exists, when the tables have no entry
    // for its key.
    return in_language(field->label, chinese_field_label(kind_of(kind), key), language);
}

StatusCode VELK_CALL velk_card_field(const CardRecord *record, const char *key, char *out,
                                     size_t outSize, size_t *outNeeded)
{
    if (record == nullptr || key == nullptr || bad_buffer(out, outSize))
        return VELK_ERR_ARGUMENT;
    // Arguments, kind and key are settled before the buffer is touched; on these errors neither
    // out nor outNeeded is written.
    if (!known_kind(record->cardKind))
        return VELK_CARD_ERR_KIND;
    const velk::support::FieldSpec *field = record_field(record->cardKind, key);
    if (field == nullptr)
        return VELK_CARD_ERR_FIELD;
    return guarded([&] {
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(record);
        // Converts this one field without decoding the card, through the same function as
        // decode_card(), so the text equals the one velk_card_fields() lists.
        return copy_out(
            velk::support::display_utf8_from_ucs2(bytes + field->recordOffset, field->recordSize),
            out, outSize, outNeeded);
    });
}

StatusCode VELK_CALL velk_card_fields(const CardRecord *record, char *out, size_t outSize,
                                      size_t *outNeeded)
{
    if (record == nullptr || bad_buffer(out, outSize))
        return VELK_ERR_ARGUMENT;
    if (!known_kind(record->cardKind))
        return VELK_CARD_ERR_KIND;
    return guarded([&] {
        std::string list;
        // The loop binds to a member of the temporary card, which keeps the whole card alive until
        // the loop ends. Going through a function that returns a reference would not.
        for (const CardField &field : decode_card(*record).fields) {
            list += field.spec->key;
            list += '\0';
            list += field.text;
            list += '\0';
        }
        // The list is key, NUL, text, NUL for each field. The NUL that copy_out() adds reads as an
        // empty key and marks the end; an empty text in between does not.
        return copy_out(list, out, outSize, outNeeded);
    });
}

StatusCode VELK_CALL velk_card_set_field(CardRecord *record, const char *key, const char *text)
{
    if (record == nullptr || key == nullptr || text == nullptr)
        return VELK_ERR_ARGUMENT;
    if (!known_kind(record->cardKind))
        return VELK_CARD_ERR_KIND;
    const velk::support::FieldSpec *field = record_field(record->cardKind, key);
    if (field == nullptr)
        return VELK_CARD_ERR_FIELD;
    return guarded([&] {
        // Converted and measured before the record is touched, so text that fails leaves the old
        // value in place.
        const std::u16string chars = velk::support::ucs2_from_utf8(text);
        // Sizes are in bytes, two to a character: a field of 30 bytes takes 15 characters and
        // refuses 16. Text may fill the field completely, with no terminator after it.
        if (chars.size() * 2 > field->recordSize)
            return VELK_CARD_ERR_TEXT;
        std::uint8_t *at = reinterpret_cast<std::uint8_t *>(record) + field->recordOffset;
        // Clears the whole field first, or a shorter text would leave the end of the old one
        // behind it. The loop below then stores each character low byte first, the order utf8()
        // also uses.
        std::memset(at, 0, field->recordSize);
        for (const char16_t ch : chars) {
            *at++ = static_cast<std::uint8_t>(ch & 0xFF);
            *at++ = static_cast<std::uint8_t>(ch >> 8);
        }
        return StatusCode{VELK_OK};
    });
}

StatusCode VELK_CALL velk_card_date(const CardRecord *record, int32_t which, VelkCardDate *date)
{
    // The range test also guards the array access below: which is used directly as the index into
    // card.dates, so the C constants must match DateIndex.
    if (record == nullptr || date == nullptr || which < VELK_CARD_BIRTH_DATE ||
        which > VELK_CARD_VALID_UNTIL)
        return VELK_ERR_ARGUMENT;
    if (!known_kind(record->cardKind))
        return VELK_CARD_ERR_KIND;
    return guarded([&] {
        const Card card = decode_card(*record);
        const CardDate &found = card.dates[static_cast<std::size_t>(which)];
        *date = VelkCardDate{};
        // The tests go from most to least certain: a real day, then the long-term mark, then text
        // that is no date. Only the first fills year, month and day; in the other cases they stay
        // zero, and empty text is told apart from unreadable text.
        if (found.date) {
            *date = {VELK_CARD_DATE_DAY, found.date->year, found.date->month, found.date->day};
        } else if (found.longTerm) {
            date->state = VELK_CARD_DATE_LONG_TERM;
        } else {
            date->state = found.text.empty() ? VELK_CARD_DATE_MISSING : VELK_CARD_DATE_INVALID;
        }
        return StatusCode{VELK_OK};
    });
}

int32_t VELK_CALL velk_card_today(void) { return number_of_date(today_local()); }

int32_t VELK_CALL velk_card_parse_day(const char *text)
{
    if (text == nullptr)
        return 0;
    const std::optional<CivilDate> day = parse_iso_date(text);
    // 0 can stand for "no date" because date_from_number() refuses it: passed on unchecked as
    // today, it gives VELK_CARD_ERR_DAY. "2026-12-23" gives 20261223.
    return day ? number_of_date(*day) : 0;
}

StatusCode VELK_CALL velk_card_validity(const CardRecord *record, int32_t today,
                                        VelkCardValidity *validity)
{
    if (record == nullptr || validity == nullptr)
        return VELK_ERR_ARGUMENT;
    // The day is checked before any decoding. An unknown kind is no error in this call; its card
    // simply has three empty dates.
    const std::optional<CivilDate> day = date_from_number(today);
    if (!day)
        return VELK_CARD_ERR_DAY;
    return guarded([&] {
        *validity = validity_of(decode_card(*record), *day);
        return StatusCode{VELK_OK};
    });
}

const char *VELK_CALL velk_card_validity_key(int32_t state)
{
    // The reverse of state_of(), by way of the enum, so the keys are the ones the JSON prints.
    switch (state) {
    case VELK_CARD_VALIDITY_UNKNOWN:
        return validity_key(ValidityState::unknown);
    case VELK_CARD_VALID:
        return validity_key(ValidityState::valid);
    case VELK_CARD_EXPIRED:
        return validity_key(ValidityState::expired);
    case VELK_CARD_NOT_YET_VALID:
        return validity_key(ValidityState::notYetValid);
    default:
        return nullptr;
    }
}

const char *VELK_CALL velk_card_check_key(int32_t index)
{
    // Null past the last check, so a caller can list the keys by counting up from 0.
    return index >= 0 && static_cast<std::size_t>(index) < kCheckCount ? kCheckTitles[index].key
                                                                       : nullptr;
}

const char *VELK_CALL velk_card_check_title(int32_t index, int32_t language)
{
    if (index < 0 || static_cast<std::size_t>(index) >= kCheckCount)
        return nullptr;
    return in_language(kCheckTitles[index].english, kCheckTitles[index].chinese, language);
}

const char *VELK_CALL velk_card_result_key(int32_t result)
{
    switch (result) {
    case VELK_CARD_RESULT_OK:
        return outcome_key(CheckOutcome::ok);
    case VELK_CARD_RESULT_FAILED:
        return outcome_key(CheckOutcome::failed);
    case VELK_CARD_RESULT_NOT_APPLICABLE:
        return outcome_key(CheckOutcome::notApplicable);
    default:
        return nullptr;
    }
}

// The caller's array must have room for VELK_CARD_CHECK_COUNT entries; no size is passed that
// could be tested.
StatusCode VELK_CALL velk_card_checks(const CardRecord *record, int32_t today,
                                      VelkCardCheck *checks)
{
    if (record == nullptr || checks == nullptr)
        return VELK_ERR_ARGUMENT;
    const std::optional<CivilDate> day = date_from_number(today);
    if (!day)
        return VELK_CARD_ERR_DAY;
    return guarded([&] {
        const std::vector<CheckResult> results = check_card(decode_card(*record), *day);
        // Entry i of the array is result i of check_card(), so that function must give at least
        // kCheckCount results.
        for (std::size_t i = 0; i < kCheckCount; ++i) {
            checks[i] = VelkCardCheck{};
            checks[i].result = result_of(results[i].outcome);
            // Copied into the struct's own arrays, so the caller's entries do not depend on the
            // results, which are gone after the call.
            copy_into(checks[i].key, results[i].key);
            copy_into(checks[i].code, results[i].code);
        }
        return StatusCode{VELK_OK};
    });
}

StatusCode VELK_CALL velk_card_checks_json(const CardRecord *record, int32_t today, char *out,
                                           size_t outSize, size_t *outNeeded)
{
    if (record == nullptr || bad_buffer(out, outSize))
        return VELK_ERR_ARGUMENT;
    const std::optional<CivilDate> day = date_from_number(today);
    if (!day)
        return VELK_CARD_ERR_DAY;
    return guarded([&] {
        // Nothing is withheld or masked here, so params can show real card data; velk_card_json()
        // is the call that takes a disclosure.
        return copy_out(checks_json(check_card(decode_card(*record), *day)), out, outSize,
                        outNeeded);
    });
}

StatusCode VELK_CALL velk_card_check_details(const CardRecord *record, int32_t today, int32_t index,
                                             char *out, size_t outSize, size_t *outNeeded)
{
    // Unlike the key and title calls, which answer null, a bad index is an argument error here.
    if (record == nullptr || bad_buffer(out, outSize) || index < 0 ||
        static_cast<std::size_t>(index) >= kCheckCount)
        return VELK_ERR_ARGUMENT;
    const std::optional<CivilDate> day = date_from_number(today);
    if (!day)
        return VELK_CARD_ERR_DAY;
    return guarded([&] {
        // All checks are run to pick one, so a caller wanting several does better with
        // velk_card_checks_text(). The result is copied and does not rely on the list it came
        // from.
        const CheckResult check =
            check_card(decode_card(*record), *day)[static_cast<std::size_t>(index)];
        return copy_out(details_text(check), out, outSize, outNeeded);
    });
}

StatusCode VELK_CALL velk_card_checks_text(const CardRecord *record, int32_t today, char *out,
                                           size_t outSize, size_t *outNeeded)
{
    if (record == nullptr || bad_buffer(out, outSize))
        return VELK_ERR_ARGUMENT;
    const std::optional<CivilDate> day = date_from_number(today);
    if (!day)
        return VELK_CARD_ERR_DAY;
    return guarded([&] {
        std::string text;
        // Each check gives its key, outcome, code and reason, then its params as groups of three,
        // then an empty name. A reader must take the first four parts by count, since an empty one
        // among them is not the end mark.
        for (const CheckResult &check : check_card(decode_card(*record), *day)) {
            add_part(text, check.key);
            add_part(text, outcome_key(check.outcome));
            add_part(text, check.code);
            text += details_text(check);
            text += '\0'; // the empty name after the last param
        }
        // copy_out ends the text with the NUL of the last check's empty name.
        text.pop_back();
        return copy_out(text, out, outSize, outNeeded);
    });
}

StatusCode VELK_CALL velk_card_verdict(const CardRecord *record, int32_t today,
                                       VelkCardVerdict *verdict)
{
    if (record == nullptr || verdict == nullptr)
        return VELK_ERR_ARGUMENT;
    const std::optional<CivilDate> day = date_from_number(today);
    if (!day)
        return VELK_CARD_ERR_DAY;
    return guarded([&] {
        const Card card = decode_card(*record);
        const std::vector<CheckResult> checks = check_card(card, *day);
        // Starts with no failed check and -1 as the first failed index, which stays when nothing
        // fails. The card is decoded once, so checks and validity are judged on the same values.
        VelkCardVerdict found{VELK_CARD_VERDICT_VALID, 0, -1, validity_of(card, *day)};
        for (std::size_t i = 0; i < checks.size(); ++i) {
            if (checks[i].outcome != CheckOutcome::failed)
                continue;
            // The count before the increment is 0 only at the first failure, so later ones raise
            // the count but keep the first index.
            if (found.failedChecks++ == 0)
                found.firstFailed = static_cast<std::int32_t>(i);
        }
        // Validity outranks the checks: an expired card with two failed checks gets the expired
        // verdict, and the two still show in failedChecks.
        switch (found.validity.state) {
        case VELK_CARD_EXPIRED:
            found.verdict = VELK_CARD_VERDICT_EXPIRED;
            break;
        case VELK_CARD_NOT_YET_VALID:
            found.verdict = VELK_CARD_VERDICT_NOT_YET_VALID;
            break;
        case VELK_CARD_VALIDITY_UNKNOWN:
            found.verdict = VELK_CARD_VERDICT_UNKNOWN;
            break;
        default:
            // Only a card within its dates gets here, as state_of() gives no other value than the
            // four; the failed checks now decide.
            found.verdict =
                found.failedChecks != 0 ? VELK_CARD_VERDICT_CHECKS_FAILED : VELK_CARD_VERDICT_VALID;
            break;
        }
        *verdict = found;
        return StatusCode{VELK_OK};
    });
}

const char *VELK_CALL velk_card_verdict_key(int32_t verdict)
{
    // Numbers outside the table give null, the negative ones included.
    return verdict >= 0 && static_cast<std::size_t>(verdict) < std::size(kVerdicts)
               ? kVerdicts[verdict].key
               : nullptr;
}

const char *VELK_CALL velk_card_verdict_text(int32_t verdict, int32_t language)
{
    if (verdict < 0 || static_cast<std::size_t>(verdict) >= std::size(kVerdicts))
        return nullptr;
    return in_language(kVerdicts[verdict].english, kVerdicts[verdict].chinese, language);
}

int32_t VELK_CALL velk_card_is_item(const char *item)
{
    // Null is answered with 0 here, before is_known_item() would turn it into a string_view.
    return item != nullptr && is_known_item(item) ? 1 : 0;
}

StatusCode VELK_CALL velk_card_check_items(const char *items, char *problem, size_t problemSize,
                                           size_t *problemNeeded)
{
    if (items == nullptr || bad_buffer(problem, problemSize))
        return VELK_ERR_ARGUMENT;
    return guarded([&] {
        const ItemList list = parse_item_list(items);
        // Copies the message before judging the list, so the size needed is reported in both
        // cases; for a good list that is 1, the NUL alone.
        const StatusCode copied = copy_out(list.problem, problem, problemSize, problemNeeded);
        // Answered apart from the copy: with a buffer of size 0 copy_out() reports too small even
        // for an empty message, and a good list must still give VELK_OK.
        if (list.problem.empty()) {
            if (problemSize != 0)
                problem[0] = '\0';
            return StatusCode{VELK_OK};
        }
        // A bad list gives VELK_CARD_ERR_ITEM only when its message fitted. Otherwise the caller
        // sees too small and can ask again with more room.
        return copied == VELK_OK ? StatusCode{VELK_CARD_ERR_ITEM} : copied;
    });
}

StatusCode VELK_CALL velk_card_mask_text(int32_t style, const char *text, char *out, size_t outSize,
                                         size_t *outNeeded)
{
    if (text == nullptr || bad_buffer(out, outSize))
        return VELK_ERR_ARGUMENT;
    return guarded([&] {
        // Works on any text the caller passes, with no record needed, using the functions that
        // card_disclosure.hpp offers. An unknown style is an argument error and leaves the buffer
        // as it was.
        switch (style) {
        case VELK_CARD_MASK_NUMBER:
            return copy_out(mask_number(text), out, outSize, outNeeded);
        case VELK_CARD_MASK_NAME:
            return copy_out(mask_name(text), out, outSize, outNeeded);
        case VELK_CARD_MASK_ADDRESS:
            return copy_out(mask_address(text), out, outSize, outNeeded);
        default:
            return StatusCode{VELK_ERR_ARGUMENT};
        }
    });
}

StatusCode VELK_CALL velk_card_age(const CardRecord *record, int32_t today, int32_t *age)
{
    if (record == nullptr || age == nullptr)
        return VELK_ERR_ARGUMENT;
    const std::optional<CivilDate> day = date_from_number(today);
    if (!day)
        return VELK_CARD_ERR_DAY;
    return guarded([&] {
        long years = 0;
        if (!age_on(decode_card(*record), *day, years))
            return StatusCode{VELK_CARD_ERR_NO_DATE};
        *age = static_cast<std::int32_t>(years);
        return StatusCode{VELK_OK};
    });
}

StatusCode VELK_CALL velk_card_json(const CardRecord *record, StatusCode status, int32_t today,
                                    const char *items, int32_t mask, int32_t format, char *out,
                                    size_t outSize, size_t *outNeeded)
{
    // A format that is neither compact nor pretty is refused rather than taken as one of them. The
    // status is not tested: it is only passed on to be printed.
    if (record == nullptr || bad_buffer(out, outSize) ||
        (format != VELK_CARD_JSON_COMPACT && format != VELK_CARD_JSON_PRETTY))
        return VELK_ERR_ARGUMENT;
    const std::optional<CivilDate> day = date_from_number(today);
    if (!day)
        return VELK_CARD_ERR_DAY;
    return guarded([&] {
        Disclosure disclosure;
        // A bad item list stops the call before the card is decoded and says only that an item is
        // wrong; velk_card_check_items() gives the message for the same list.
        if (!disclosure_of(items, mask, disclosure))
            return StatusCode{VELK_CARD_ERR_ITEM};
        const Card card = decode_card(*record);
        // The checks run on the unmasked card, and card_json() decides afterwards what each may
        // show. The JSON is built in full on every call, also when only its size is asked for.
        return copy_out(card_json(card, status, *day, check_card(card, *day), disclosure,
                                  format == VELK_CARD_JSON_PRETTY),
                        out, outSize, outNeeded);
    });
}

} // extern "C"
