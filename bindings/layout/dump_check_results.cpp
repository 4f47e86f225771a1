// Writes what the tools make of every case of the shared table of card
// checks: per case its name and the JSON object velk-read --json prints for
// that card on that day. The bindings compare their own JSON with it, so
// that every reason of every check reads the same in each of them.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "VelkCard.h"
#include "card_fields.hpp"
#include "generator_args.hpp"

namespace {

using Json = nlohmann::ordered_json;

Json case_result(const Json &entry)
{
    const std::string name = entry.at("name").get<std::string>();
    CardRecord record{};
    record.cardKind = velk::support::kind_from_key(entry.at("kind").get<std::string>());
    for (const auto &[key, text] : entry.at("fields").items())
        if (velk_card_set_field(&record, key.c_str(), text.get<std::string>().c_str()) != VELK_OK)
            throw std::invalid_argument("case '" + name + "': field " + key + " is refused");
    const std::int32_t today = velk_card_parse_day(entry.at("today").get<std::string>().c_str());
    if (today == 0)
        throw std::invalid_argument("case '" + name + "': today is no YYYY-MM-DD");
    std::string text(8192, '\0');
    std::size_t needed = 0;
    if (velk_card_json(&record, VELK_OK, today, nullptr, 0, VELK_CARD_JSON_COMPACT, text.data(),
                       text.size(), &needed) != VELK_OK)
        throw std::invalid_argument("case '" + name + "': no JSON");
    text.resize(needed - 1);
    return {{"name", entry.at("name")}, {"json", Json::parse(text)}};
}

} // namespace

int main(int argc, char **argv)
{
    if (const int status = velk::support::generator_usage(
            argc, argv, 2, "dump_check_results CARD_CHECKS.json OUTPUT.json");
        status >= 0)
        return status;
    try {
        std::ifstream in(argv[1], std::ios::binary);
        const Json table = Json::parse(in);
        Json results = Json::array();
        for (const Json &entry : table.at("cases"))
            results.push_back(case_result(entry));
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << results.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
        out.close();
        if (!out)
            throw std::runtime_error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception &error) {
        std::cerr << "dump_check_results: " << error.what() << '\n';
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
