// The checks of velk-doctor, in the order a card read depends on them.
#ifndef VELK_DOCTOR_CHECKS_HPP
#define VELK_DOCTOR_CHECKS_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tool_json.hpp"

namespace velk::doctor {

// A warning passes (unless --strict) but wants a look: the simulated
// reader, which reads sample cards only.
enum class Outcome { ok, warning, failed, skipped };

// "ok", "warning", "failed", "skipped"
const char *outcome_word(Outcome outcome);

struct CheckResult {
    std::string key;   // stable name for scripts: "library", "reader_library", ...
    std::string title; // as printed: "library", "port 1001", ...
    Outcome outcome = Outcome::ok;
    std::string detail;                        // what was found, or why it failed or was skipped
    std::string advice;                        // what to do; failures and warnings only
    tools::Json facts = tools::Json::object(); // paths, statuses, ... for --json
};

struct DoctorOptions {
    std::int32_t port = 1001;
    std::optional<std::string> configFile; // velk-serve's; else its default location
};

// The seven checks: the library loads, the reader library is found with
// its eleven functions, the photo decoder with unpack, the port opens and
// closes, the security module answers, a card search answers, velk-serve
// answers on its configured address. A check whose premise failed is
// skipped.
std::vector<CheckResult> run_checks(const DoctorOptions &options);

// The ports where a reader answers (the port opens and the security
// module reports its status), in the order they are searched; or the
// failed check that kept the search from running (the library).
struct ScanResult {
    std::optional<CheckResult> failure;
    std::vector<std::int32_t> ports;
};
ScanResult scan_ports();

} // namespace velk::doctor

#endif
