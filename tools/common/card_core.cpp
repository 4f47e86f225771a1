#include "card_core.hpp"

#include "messages.hpp"
#include "tool_support.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace velk::tools {

std::string card_json_text(const CardRecord &record, std::int32_t status, std::int32_t today,
                           const Disclosure &disclosure, std::int32_t format)
{
    // Large enough for every card, so that the core is called once.
    std::string text(8192, '\0');
    std::size_t needed = 0;
    std::string list;
    if (disclosure.items)
        for (const std::string &item : *disclosure.items)
            list += (list.empty() ? "" : ",") + item;
    const char *items = disclosure.items ? list.c_str() : nullptr;
    StatusCode status_ = velk_card_json(&record, status, today, items, disclosure.mask ? 1 : 0,
                                        format, text.data(), text.size(), &needed);
    if (status_ == VELK_CARD_ERR_BUFFER_TOO_SMALL) {
        text.resize(needed);
        status_ = velk_card_json(&record, status, today, items, disclosure.mask ? 1 : 0, format,
                                 text.data(), text.size(), &needed);
    }
    if (status_ != VELK_OK)
        throw std::invalid_argument(std::string("the card's JSON: ") +
                                    velk_card_status_text(status_));
    text.resize(needed - 1);
    return text;
}

Json card_json(const CardRecord &record, std::int32_t status, std::int32_t today,
               const Disclosure &disclosure)
{
    return Json::parse(card_json_text(record, status, today, disclosure, VELK_CARD_JSON_COMPACT));
}

bool discloses(const Disclosure &disclosure, std::string_view item)
{
    return !disclosure.items || std::find(disclosure.items->begin(), disclosure.items->end(),
                                          item) != disclosure.items->end();
}

ItemList parse_item_list(const std::string &text)
{
    ItemList list;
    std::size_t needed = 0;
    if (velk_card_check_items(text.c_str(), nullptr, 0, &needed) != VELK_OK) {
        list.problem.resize(needed);
        velk_card_check_items(text.c_str(), list.problem.data(), needed, nullptr);
        list.problem.resize(needed - 1);
        return list;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        std::string item = text.substr(start, comma - start);
        if (std::find(list.items.begin(), list.items.end(), item) == list.items.end())
            list.items.push_back(std::move(item));
        if (comma == text.size())
            return list;
        start = comma + 1;
    }
}

std::string day_text(std::int32_t day)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(day / 10000),
                  static_cast<int>(day / 100 % 100), static_cast<int>(day % 100));
    return text;
}

// What of the tools' plumbing asks the card core, apart from the rest so
// that a program of plain plumbing (the Windows installer's helper) does
// not need the core's library.

const char *status_meaning(std::int32_t status) { return velk_card_status_text(status); }

std::string status_phrase(std::int32_t status)
{
    return trf("status {0} ({1})", {std::to_string(status), tr(status_meaning(status))});
}

ToolFailure step_failure(int exitCode, std::string_view step, std::int32_t status)
{
    return ToolFailure(exitCode, std::string(step) + " failed: " + status_phrase(status));
}

void add_check_options(CLI::App &app, CheckOptions &options)
{
    const CLI::Validator isoDate(
        [](std::string &text) -> std::string {
            return velk_card_parse_day(text.c_str()) != 0
                       ? std::string()
                       : "wants a date YYYY-MM-DD, not '" + text + "'";
        },
        "");
    app.add_option_function<std::string>(
           "--today",
           [&options](const std::string &text) {
               options.today = velk_card_parse_day(text.c_str());
           },
           "the day the checks take as today (default: the computer's)")
        ->type_name("YYYY-MM-DD")
        ->check(isoDate);
    app.add_flag("--strict", options.strict,
                 "exit status 8 when a check fails (the card not valid included)");
}

void enforce_checks(const CheckOptions &options, const CardRecord &record, std::int32_t today)
{
    if (!options.strict)
        return;
    const Json checks = card_json(record, VELK_OK, today)["checks"];
    for (std::int32_t i = 0; i < VELK_CARD_CHECK_COUNT; ++i) {
        const Json &check = checks[velk_card_check_key(i)];
        if (check["result"] == "failed")
            throw ToolFailure(kExitCheckFailed, std::string("check failed: ") +
                                                    velk_card_check_title(i, VELK_CARD_ENGLISH) +
                                                    ": " + check["reason"].get<std::string>());
    }
}

} // namespace velk::tools
