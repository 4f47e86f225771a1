// Writes what the tools make of every case of the shared table of card
// checks: per case its name and the JSON object velk-read --json prints for
// that card on that day. The bindings compare their own JSON with it, so
// that every reason of every check reads the same in each of them.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "card_checks.hpp"
#include "card_fields.hpp"
#include "card_json.hpp"
#include "generator_args.hpp"

namespace {

using velk::tools::Json;

Json case_result(const Json &entry)
{
    const CardKind kind = velk::support::kind_from_key(entry.at("kind").get<std::string>());
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto &[key, text] : entry.at("fields").items())
        fields.emplace_back(key, text.get<std::string>());
    const auto today = velk::tools::parse_iso_date(entry.at("today").get<std::string>());
    if (!today)
        throw std::invalid_argument("case '" + entry.at("name").get<std::string>() +
                                    "': today is no YYYY-MM-DD");
    const CardRecord record = velk::tools::record_from_fields(kind, fields);
    return {{"name", entry.at("name")}, {"json", velk::tools::card_json(record, VELK_OK, *today)}};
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
        out << velk::tools::json_text(results);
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
