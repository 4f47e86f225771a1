// velk_card_checks_text (VelkCard.h): every check's result, code, reason
// and params in one flat text of NUL-ended parts, for the bindings whose
// languages read no JSON without a library (Java, .NET Standard) and for
// those where a JSON parse would cost more than the checks themselves.
#include "VelkCard.h"

#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <variant>

#include "card_checks.hpp"
#include "card_value.hpp"
#include "civil_date.hpp"

namespace {

using namespace velk::card;

void add_part(std::string &text, std::string_view part)
{
    text.append(part);
    text.push_back('\0');
}

void add_param(std::string &text, const CheckParam &param)
{
    add_part(text, param.name);
    std::visit(
        [&text](const auto &value) {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) {
                add_part(text, "s");
                add_part(text, value);
            } else {
                add_part(text, "i");
                add_part(text, std::to_string(value));
            }
        },
        param.value);
}

// key, result, code, reason, then name, type and value of each param, and
// an empty name after the last; each part ends in a NUL.
std::string checks_text(const std::vector<CheckResult> &checks)
{
    std::string text;
    for (const CheckResult &check : checks) {
        add_part(text, check.key);
        add_part(text, outcome_key(check.outcome));
        add_part(text, check.code);
        add_part(text, check.detail);
        for (const CheckParam &param : check.params)
            add_param(text, param);
        add_part(text, "");
    }
    return text;
}

} // namespace

extern "C" {

StatusCode VELK_CALL velk_card_checks_text(const CardRecord *record, int32_t today, char *out,
                                           size_t outSize, size_t *outNeeded)
{
    if (record == nullptr || (out == nullptr && outSize != 0))
        return VELK_ERR_ARGUMENT;
    const std::optional<CivilDate> day = date_from_number(today);
    if (!day)
        return VELK_CARD_ERR_DAY;
    try {
        const std::string text = checks_text(check_card(decode_card(*record), *day));
        if (outNeeded != nullptr)
            *outNeeded = text.size();
        if (outSize < text.size()) {
            if (outSize != 0)
                out[0] = '\0';
            return VELK_CARD_ERR_BUFFER_TOO_SMALL;
        }
        std::memcpy(out, text.data(), text.size());
        return VELK_OK;
    } catch (const std::bad_alloc &) {
        return VELK_CARD_ERR_MEMORY;
    } catch (...) {
        return VELK_CARD_ERR_MEMORY;
    }
}

} // extern "C"
