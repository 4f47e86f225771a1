// The settings of velk-serve: the command line, the checks made on each
// value, and how the command line and the configuration file combine.
#ifndef VELK_SERVE_OPTIONS_HPP
#define VELK_SERVE_OPTIONS_HPP

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "origin_policy.hpp"

namespace velk::serve {

// Where the service listens when neither the command line nor the
// configuration file says.
constexpr std::uint16_t kDefaultPort = 47701;

// The reader's port when the service is to find the reader itself.
constexpr std::int32_t kReaderPortAuto = -1;

// The days an audit log entry is kept unless a setting says otherwise,
// and the range a setting may give.
constexpr std::int64_t kDefaultAuditRetentionDays = 90;
constexpr std::int64_t kMaxAuditRetentionDays = 3650;

// A loopback address the service may listen on.
struct ListenAddress {
    std::string host; // "127.0.0.1", "::1" or "localhost" (both)
    std::uint16_t port = kDefaultPort;
};

// Where a setting's value comes from, lowest first: a later one wins.
enum class SettingSource { defaults, file, commandLine, policy };

// "default", "file", "command line", "policy"
const char *source_name(SettingSource source);

struct Options {
    ListenAddress listen{"127.0.0.1", kDefaultPort};
    std::int32_t readerPort = 1001; // or kReaderPortAuto
    std::vector<std::string> allowedOrigins;
    std::optional<std::string> token; // from a token file
    std::string logFile;              // empty: standard error
    std::string configFile;           // the file read, empty when none was
    // One per allowed origin, in allowedOrigins' order.
    std::vector<OriginPolicy> originPolicies;
    std::string keyFile;                 // the receipts' key (default_key_file())
    std::optional<std::string> auditLog; // one JSON line per read attempt
    std::int64_t auditRetentionDays = kDefaultAuditRetentionDays; // older entries are removed
    bool newKey = false;         // --new-key: make the key, print it, stop
    bool printPublicKey = false; // --public-key: print it, stop
    // How often the reader is looked at while a page listens for cards.
    std::chrono::milliseconds pollInterval{250};
    bool metrics = false;    // GET /metrics for a program on this computer
    std::string metricsFile; // the same text written every 15 s; empty: none
    // --today: the day the card checks take as today instead of the
    // computer's date. On the command line only, never in a file or a
    // policy, so that no installation judges its cards on a fixed day
    // unseen: it is for tests and demonstrations, and the log says so.
    std::optional<std::int32_t> today; // YYYYMMDD
    // Where each setting that is not the default comes from, by the name
    // --check-config shows it under.
    std::map<std::string, SettingSource> sources;
};

// A value a setting cannot take. The message says why, not where the
// value came from: the command line and the file each add that.
class SettingProblem : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the command line on top of `defaults` and the configuration file
// (--config FILE, else the default file when there is one): what the
// command line gives replaces what the file says, and the machine policy
// (serve_policy.hpp) replaces both. Nothing after printing
// the help for --help or the settings for --check-config. Throws
// tools::UsageError for a command line it cannot use and ConfigError
// (serve_config.hpp) for a file it cannot use.
std::optional<Options> parse_options(int argc, char **argv, Options defaults = {});

// The day a read's checks are judged on: --today, else the computer's
// date at the time of the read.
std::int32_t checks_day(const Options &options);

// "127.0.0.1:8080", "[::1]:8080" or "localhost:8080"; nothing for any
// other address, so that the service never listens beyond this computer.
std::optional<ListenAddress> parse_listen_address(std::string_view text);

// The origin as browsers send it ("http://127.0.0.1:8000"), lowercased;
// nothing when it is not scheme://host[:port] with http or https.
std::optional<std::string> normalised_origin(std::string_view text);

// The checks of each setting, shared by the command line and the file;
// each throws SettingProblem.
ListenAddress listen_setting(std::string_view text);
std::string origin_setting(std::string_view text);
std::int32_t reader_port_setting(std::string_view text); // a number or "auto"
std::int32_t reader_port_setting(std::int64_t number);
std::chrono::milliseconds poll_interval_setting(std::int64_t milliseconds); // 100 to 2000
std::int64_t audit_retention_setting(std::int64_t days); // 1 to kMaxAuditRetentionDays
std::string read_token_file(const std::string &path);

// A metrics file's path, refused (SettingProblem) when its folder may be
// written by other accounts: they could plant a link where it is written.
std::string metrics_file_setting(const std::string &path);

// An origin and what it may receive, "ORIGIN" or "ORIGIN=ITEM,...",
// added to the options; SettingProblem for a bad one or an origin
// allowed already.
void add_origin_setting(Options &options, std::string_view text);
void add_origin_policy(Options &options, OriginPolicy policy);

// Where the receipts' key lives when no setting names it: the service's
// state folder ($STATE_DIRECTORY under systemd, else $XDG_STATE_HOME or
// ~/.local/state, velk-serve/; %LOCALAPPDATA%\velk-serve on Windows).
std::string default_key_file();

// The key the installed service uses when its configuration names none:
// /var/lib/velk-serve/receipt-key.jwk (its unit's state folder; under
// systemd $STATE_DIRECTORY's), LocalService's
// %LOCALAPPDATA%\velk-serve\receipt-key.jwk on Windows.
std::string service_key_file();

// "127.0.0.1:47701", "[::1]:47701"
std::string listen_text(const ListenAddress &listen);

} // namespace velk::serve

#endif
