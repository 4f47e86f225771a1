// velk-doctor: finds out why this computer cannot read cards.

#include <cstdint>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "build_features.hpp"
#include "tool_json.hpp"
#include "checks.hpp"
#include "messages.hpp"
#include "tool_support.hpp"

namespace {

using namespace velk::tools;
using velk::doctor::CheckResult;
using velk::doctor::Outcome;

constexpr const char *kTool = "velk-doctor";

enum Exit : int {
    kExitOk = 0,
    kExitFailed = 1,
};

constexpr const char *kAbout =
    R"(Checks, in order, what reading a card on this computer needs, and says
for each check ok or failed and, for a failure, what to do:
  1  the library loads (and from which file)
  2  the reader library is found and has its eleven functions
  3  the photo decoder is found, where the library looks for it, and has
     unpack
  4  the reader's port opens and closes
  5  the reader's security module answers with its status and identifier
  6  a card search answers (a card on the reader or not, both are fine)
  7  velk-serve answers GET /v1/health on its address, read as the
     service reads it: its configuration file, then the machine policy
A check that needs one that failed is skipped. The reader library check
says "warning: simulated reader" for the stand-in, which reads a sample
card and never a real one; a warning passes unless --strict.
)";

#ifdef _WIN32
#define VELK_DOCTOR_CONFIG_DEFAULT "%ProgramData%\\VelkDecompose\\velk-serve.toml"
#else
#define VELK_DOCTOR_CONFIG_DEFAULT "/etc/velkdecompose/velk-serve.toml"
#endif

constexpr const char *kFooter = R"(Exit status
  0  every check passed, perhaps with a warning (--scan: a reader
     answers on some port)
  1  a check failed, or with --strict gave a warning (--scan: no reader
     answers, or the library does not load)
  2  usage error: unknown option or bad value)";

struct Options {
    velk::doctor::DoctorOptions doctor;
    bool json = false;
    bool scan = false;
    bool strict = false;
    std::optional<std::string> lang;
};

std::optional<Options> parse_options(int argc, char **argv)
{
    Options options;
    CLI::App app;
    describe_tool(app, kTool, kAbout, kFooter);
    app.set_version_flag("--version", version_line(kTool) + "\n" + velk::tools::build_features(),
                         "print the version and what this build has, and exit");
    app.add_option("--port", options.doctor.port,
                   "the reader's port to check: 1001 (default) a desktop USB reader, 1-16 serial")
        ->type_name("N")
        ->check(CLI::Range(0, INT32_MAX).description(""));
    app.add_option("--config", options.doctor.configFile,
                   "velk-serve's configuration file (default " VELK_DOCTOR_CONFIG_DEFAULT ")")
        ->type_name("FILE");
    app.add_flag("--json", options.json, "print one JSON object instead");
    app.add_flag("--strict", options.strict,
                 "a warning fails too (the simulated reader on a counter PC)");
    app.add_flag("--scan", options.scan,
                 "only list the ports where a reader answers: 1001-1016, then 1-16");
    app.add_option("--lang", options.lang,
                   "zh-CN or en: the language of the report (default: the system's)")
        ->type_name("LANG")
        ->check(CLI::IsMember({"zh-CN", "zh", "en"}));
    if (!parse_command_line(app, argc, argv))
        return std::nullopt;
    return options;
}

// The troubleshooting guide's entry for a check (docs/<language>/
// troubleshooting.md, the same anchor in both languages): what a person
// on the phone looks up.
std::string troubleshooting_entry(const CheckResult &check) { return "doctor-" + check.key; }

bool needs_help(const CheckResult &check)
{
    return check.outcome == Outcome::failed || check.outcome == Outcome::warning;
}

Json check_json(const CheckResult &check, std::size_t number)
{
    Json json{{"number", number},
              {"check", check.key},
              {"title", check.title},
              {"result", velk::doctor::outcome_word(check.outcome)},
              {"detail", check.detail}};
    json["advice"] = check.advice.empty() ? Json(nullptr) : Json(check.advice);
    json["troubleshooting"] =
        needs_help(check) ? Json(troubleshooting_entry(check)) : Json(nullptr);
    for (const auto &[key, value] : check.facts.items())
        json[key] = value;
    return json;
}

// One line per check: number, title, result, what was found and, for a
// failure, what to do.
// `text` and the spaces that make it `width` columns wide, a Chinese
// character taking two.
std::string padded(const std::string &text, std::size_t width)
{
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte
        columns += byte >= 0xE0 ? 2 : 1;
    }
    return text + std::string(columns < width ? width - columns : 0, ' ');
}

std::string check_line(const CheckResult &check, std::size_t number)
{
    std::ostringstream line;
    line << number << "  " << padded(check.title, 16) << "  "
         << padded(tr(velk::doctor::outcome_word(check.outcome)), 7) << "  " << check.detail;
    if (!check.advice.empty())
        line << trf(". What to do: {0}", {check.advice});
    if (needs_help(check))
        line << trf(". Troubleshooting: {0}", {troubleshooting_entry(check)});
    return line.str();
}

int report_checks(const Options &options)
{
    const std::vector<CheckResult> checks = velk::doctor::run_checks(options.doctor);
    std::size_t failed = 0;
    std::size_t skipped = 0;
    std::size_t warnings = 0;
    for (const CheckResult &check : checks) {
        failed += check.outcome == Outcome::failed ? 1 : 0;
        skipped += check.outcome == Outcome::skipped ? 1 : 0;
        warnings += check.outcome == Outcome::warning ? 1 : 0;
    }
    const bool passed = failed == 0 && (!options.strict || warnings == 0);
    if (options.json) {
        Json json{{"tool", kTool}, {"version", kProjectVersion}, {"passed", passed}};
        Json list = Json::array();
        for (std::size_t i = 0; i < checks.size(); ++i)
            list.push_back(check_json(checks[i], i + 1));
        json["checks"] = list;
        std::cout << json_text(json);
    } else {
        std::cout << version_line(kTool) << '\n';
        for (std::size_t i = 0; i < checks.size(); ++i)
            std::cout << check_line(checks[i], i + 1) << '\n';
        const std::string all = std::to_string(checks.size());
        const std::string warned = std::to_string(warnings);
        if (failed == 0 && warnings == 0)
            std::cout << trf("All {0} checks passed.", {all}) << '\n';
        else if (failed == 0 && options.strict)
            std::cout << trf(warnings == 1
                                 ? translatable("All {0} checks passed, {1} with a warning, which "
                                                "--strict fails.")
                                 : translatable("All {0} checks passed, {1} with warnings, which "
                                                "--strict fails."),
                             {all, warned})
                      << '\n';
        else if (failed == 0)
            std::cout << trf(warnings == 1
                                 ? translatable("All {0} checks passed, {1} with a warning.")
                                 : translatable("All {0} checks passed, {1} with warnings."),
                             {all, warned})
                      << '\n';
        else
            std::cout << trf(failed == 1 ? translatable("{0} check failed, {1} skipped.")
                                         : translatable("{0} checks failed, {1} skipped."),
                             {std::to_string(failed), std::to_string(skipped)})
                      << '\n';
    }
    return passed ? kExitOk : kExitFailed;
}

int report_scan(const Options &options)
{
    const velk::doctor::ScanResult scan = velk::doctor::scan_ports();
    if (options.json) {
        Json json{{"tool", kTool}, {"version", kProjectVersion}};
        json["ports"] = scan.ports;
        json["library"] = scan.failure ? check_json(*scan.failure, 1) : Json(nullptr);
        std::cout << json_text(json);
    } else if (scan.failure) {
        std::cout << check_line(*scan.failure, 1) << '\n';
    } else if (scan.ports.empty()) {
        std::cout << tr("No reader answers on ports 1001-1016 or 1-16: check that it is plugged "
                        "in and that no other program (velk-serve included) holds it.")
                  << '\n';
    } else {
        for (const std::int32_t port : scan.ports)
            std::cout << trf("a reader answers on port {0}", {std::to_string(port)}) << '\n';
    }
    return !scan.failure && !scan.ports.empty() ? kExitOk : kExitFailed;
}

int run(int argc, char **argv)
{
    const std::optional<Options> options = parse_options(argc, argv);
    if (!options)
        return kExitOk;
    if (options->lang)
        set_language(*parse_language(*options->lang));
    use_utf8_console();
    const int status = options->scan ? report_scan(*options) : report_checks(*options);
    if (!std::cout.flush())
        return kExitFailed;
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    return run_tool(kTool, [&] { return run(argc, argv); });
}
