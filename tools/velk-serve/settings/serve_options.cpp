/*
 * Builds the service's settings from four layers and holds the checks their values must pass.
 * parse_options collects the raw command line in a CommandLine, then lays the configuration file,
 * the command line and the machine policy over the defaults in that order, so a later layer
 * replaces an earlier one. The checking functions throw SettingProblem without knowing where a
 * value came from, and from_command_line turns that into a usage error naming the option.
 * options.sources records which layer set a key. An empty result from parse_options means there is
 * no service to start, for instance because a check or a browser policy was printed instead.
 */
#include "serve_options.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include "VelkCard.h"
#include "browser_policy.hpp"
#include "build_features.hpp"
#include "messages.hpp"
#include "private_files.hpp"
#include "serve_config.hpp"
#include "serve_policy.hpp"
#include "tool_support.hpp"

namespace velk::serve {
namespace {

using tools::UsageError;

// Host names, schemes and origins go through here before they are compared, so the comparisons
// elsewhere can be exact.
std::string lowercase(std::string_view text)
{
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char holding a non-ASCII byte can be.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return out;
}

// Takes decimal digits and nothing else: no sign, no spaces, no empty text. "0" is a valid result
// here, and leading zeros are accepted, so "00080" gives 80.
std::optional<std::uint16_t> parse_port(std::string_view text)
{
    // The limit of five characters comes before the conversion, so std::stoul sees at most 99999
    // and cannot throw for range; the digit check rules out its other exception.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char ch) { return std::isdigit(ch); }))
        return std::nullopt;
    const unsigned long value = std::stoul(std::string(text));
    // Five digits still reach past 16 bits: 65535 passes, 65536 is refused instead of wrapping to
    // 0 in the cast below.
    if (value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// Decides one byte of a host name. Characters such as '/', '@', '?' and '_' fail here, which is
// also how an origin with a path or a user name is refused.
bool is_host_character(unsigned char ch) { return std::isalnum(ch) || ch == '-' || ch == '.'; }

// A host name as DNS allows it: at most 253 characters, labels of at most
// 63. Longer ones name no computer, and only fill logs and policies.
bool is_host_name(std::string_view host)
{
    if (host.empty() || host.size() > 253 ||
        !std::all_of(host.begin(), host.end(),
                     [](unsigned char ch) { return is_host_character(ch); }))
        return false;
    // Walks the labels between dots. For "ab.cd" the first pass measures 0 to 2, the second 3 to
    // 5, and then start becomes 6 and the loop ends.
    for (std::size_t start = 0; start <= host.size();) {
        // find returns npos for the last label; std::min turns that into the end of the text, so
        // the subtraction below gives the label's real length.
        const std::size_t dot = std::min(host.find('.', start), host.size());
        if (dot - start > 63)
            return false;
        start = dot + 1;
    }
    return true;
}

// What stands between '[' and ']' in an origin: an IPv6 address, nothing
// else (the text goes on into headers, logs and the browsers' policies).
bool is_ipv6_address(std::string_view text)
{
    if (text.size() >= 46) // INET6_ADDRSTRLEN
        return false;
    // inet_pton wants a null-terminated string, which a string_view does not promise, hence the
    // copy. The sixteen bytes it writes are thrown away; just the verdict counts.
    const std::string address(text);
    unsigned char bytes[16];
    return inet_pton(AF_INET6, address.c_str(), bytes) == 1;
}

// A token travels in a header: visible ASCII only.
bool is_token_character(unsigned char ch) { return ch > 0x20 && ch < 0x7F; }

} // namespace

// Shown by the help output through describe_tool, together with kFooter.
constexpr const char *kAbout =
    R"(A local web service that lets a web page read the identity card on the
card reader. It listens on this computer only, answers only the pages
whose origins are allowed, and reads one card at a time.
)";

// The limits, times and exit statuses in this text are plain words tied to no constant, so a
// change to one of them in the code has to be repeated here by hand.
constexpr const char *kFooter =
    R"(Any address beyond this computer is refused; port 0 picks a free one.
At most 512 connections (the one idle longest is closed to make room),
256 event listeners, 32 per origin, part of them kept for each allowed
origin (503 too_many_listeners beyond), and 128 reads in line, 16 per
origin, 64 per program (503 reader_busy beyond); a read in line behind one
waiting for a card gives up after 2 s. Pages of allowed origins can be
told apart from another local user's program only by the token.

Endpoints
  GET  /v1/health  {"service": "velk-serve", "version": ..., "status": "ok",
                    "simulated": false}
  GET  /v1/reader  whether the reader's port is open, its SAM identifier,
                   "simulated": true for the stand-in reader library
  POST /v1/read    Content-Type: application/json, at most 4 KiB:
                   {"wait_ms": 0..60000, "fingerprint": false,
                    "photo": "png" | "bmp" | "none",
                    "fields": [ITEM, ...], "mask": false, "nonce": "..."}
                   waits up to wait_ms for a card and answers the card as
                   velk-read --json shows it, the photo as a data: URL;
                   only the items in "fields" when given; with "nonce"
                   (8-128 base64url characters) a signed "receipt"
  GET  /metrics    with metrics = true or --metrics: the counts in the
                   Prometheus text format, for a program on this computer
                   only (refused with any Origin or Sec-Fetch-Site; behind
                   the token when there is one)
  GET  /v1/events  Server-Sent Events (text/event-stream): "reader" with
                   {"state": "connected" | "disconnected"}, "card" with
                   {"state": "placed" | "removed"}, the current state
                   first; the reader is watched only while someone listens

Items: the field keys of velk-read --json (name, id_number, card_number,
address, ...), photo, fingerprint, dates, checks, validity, age, adult.
A page asking for an item outside its origin's list gets 403
field_not_allowed before the reader is touched.

Configuration file (TOML): listen = "ADDR:PORT", reader_port = N or "auto",
allow_origin = ["ORIGIN", "ORIGIN=ITEM,...", ...], token_file = "FILE",
log_file = "FILE", poll_ms = N, key_file = "FILE", audit_log = "FILE",
audit_retention_days = N,
metrics = true, metrics_file = "FILE.prom" (the metrics written there every
15 s, for a textfile collector), and
per origin [origins."ORIGIN"] with items = ["ITEM", ...] and masked = true;
relative paths start at the file's folder. Without --config the default
file is read when it exists. Options given on the command line replace the
file's settings (--allow-origin replaces the whole list); on Windows the
machine policy (HKLM\Software\Policies\VelkDecompose\Serve, Group
Policy) replaces both. --check-config says where each setting comes from.

The library is loaded at run time: without the reader vendor's library
/v1/reader and /v1/read answer 503 reader_library_missing (the log says
which file was looked for where) and each request looks again.

Browsers: Chromium, Chrome and Edge let a page on a public address (a
system hosted on the internet) reach this computer only where a policy
allows its origin.
--browser-policy prints that policy for the allowed origins, to install
as it is: the JSON file for /etc/chromium/policies/managed/ (Chromium),
/etc/opt/chrome/policies/managed/ (Chrome) or /etc/opt/edge/policies/
managed/ (Edge); with --policy-format reg (the default on Windows) a .reg
file for HKEY_LOCAL_MACHINE\SOFTWARE\Policies; for Firefox the
LocalNetworkAccess part of its policies.json.

The first line on standard output is "velk-serve: listening on
http://ADDR:PORT". The log (standard error, or --log-file) never shows card
data: a read is logged with its status and the time it took.

Exit status
  0  stopped by SIGINT or SIGTERM; --check-config: the settings are good
  1  the service could not start (address in use, for localhost on either
     127.0.0.1 or [::1], ...)
  2  usage error: unknown option, bad value, an address that is not
     loopback, an unreadable token file, a configuration file that is
     missing or wrong (the message names the file, the line and the key),
     an origin allowed twice, an audit log that cannot be opened, a token
     file others may read, a configuration file others may change; with
     --new-key a key file that cannot be made, with --public-key one that
     is not there or cannot be read)";

// The defaults case leaves the switch and shares the final return, which also serves a value
// outside the enumerators, so the result is never null.
const char *source_name(SettingSource source)
{
    switch (source) {
    case SettingSource::defaults:
        break;
    case SettingSource::file:
        return "file";
    case SettingSource::commandLine:
        return "command line";
    case SettingSource::policy:
        return "policy";
    }
    return "default";
}

// Accepts three spellings of this computer's loopback host, in upper or lower case, each with a
// port that must be present. Port 0 passes. The IPv6 host is stored without its brackets, and
// listen_text puts them back.
std::optional<ListenAddress> parse_listen_address(std::string_view text)
{
    // Splits at the last colon because an IPv6 host has colons of its own: "[::1]:47701" gives
    // "[::1]" and "47701". Without a port, "[::1]" splits into "[:" and "1]", and the port check
    // refuses it.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::string host = lowercase(text.substr(0, colon));
    const std::optional<std::uint16_t> port = parse_port(text.substr(colon + 1));
    if (!port)
        return std::nullopt;
    if (host == "127.0.0.1")
        return ListenAddress{"127.0.0.1", *port};
    if (host == "localhost") // both loopback addresses, as browsers try both
        return ListenAddress{"localhost", *port};
    if (host == "[::1]")
        return ListenAddress{"::1", *port};
    return std::nullopt;
}

std::optional<std::string> normalised_origin(std::string_view text)
{
    const std::string origin = lowercase(text);
    const std::size_t scheme_end = origin.find("://");
    if (scheme_end == std::string::npos)
        return std::nullopt;
    const std::string scheme = origin.substr(0, scheme_end);
    if (scheme != "http" && scheme != "https")
        return std::nullopt;
    // A view into the local origin string, which therefore has to stay unchanged until the checks
    // are done. The 3 skips "://".
    std::string_view authority = std::string_view(origin).substr(scheme_end + 3);
    if (!authority.empty() && authority.front() == '[') { // [IPv6]:port
        const std::size_t close = authority.find(']');
        // For "[::1]:8080" the closing bracket is at 4, so the three characters from 1 are tested,
        // and removing five leaves ":8080".
        if (close == std::string_view::npos || !is_ipv6_address(authority.substr(1, close - 1)))
            return std::nullopt;
        authority.remove_prefix(close + 1);
    } else {
        const std::size_t host_end = std::min(authority.find(':'), authority.size());
        if (!is_host_name(authority.substr(0, host_end)))
            return std::nullopt;
        authority.remove_prefix(host_end);
    }
    if (!authority.empty() && (authority.front() != ':' || !parse_port(authority.substr(1))))
        return std::nullopt;
    return origin;
}

// The throwing form of parse_listen_address. The message quotes the refused text but no option or
// key; that is left to the caller, as from_command_line does.
ListenAddress listen_setting(std::string_view text)
{
    const std::optional<ListenAddress> address = parse_listen_address(text);
    if (!address)
        throw SettingProblem(tools::trf("{0} refused: the service listens on this computer only, "
                                        "at 127.0.0.1:PORT, [::1]:PORT or localhost:PORT",
                                        {text}));
    return *address;
}

// The throwing form of normalised_origin. Callers should keep the returned text rather than their
// own, since it is the lower-case form.
std::string origin_setting(std::string_view text)
{
    const std::optional<std::string> origin = normalised_origin(text);
    if (!origin)
        throw SettingProblem(tools::trf("{0}: expected an origin such as http://localhost:8080 "
                                        "(scheme, host and port only)",
                                        {text}));
    return *origin;
}

// Both ranges include their ends, so 16 and 1001 pass while 0, 17 and 1000 do not. The test runs
// on the 64-bit number, before the cast, so a large value cannot wrap into a valid port.
std::int32_t reader_port_setting(std::int64_t number)
{
    if (!((number >= 1 && number <= 16) || (number >= 1001 && number <= 1016)))
        throw SettingProblem(tools::trf("{0} is not a port number (1001-1016 USB, 1-16 serial) "
                                        "or \"auto\"",
                                        {std::to_string(number)}));
    return static_cast<std::int32_t>(number);
}

// The text form used for the command line. "auto" must be written in lower case; digits are
// converted and handed to the numeric overload, which holds the ranges.
std::int32_t reader_port_setting(std::string_view text)
{
    if (text == "auto")
        return kReaderPortAuto;
    // Ten digits at most keeps std::stoll far from overflow. 9999999999 still converts in 64 bits
    // and is then refused by the range check; "-1" fails on its sign and gets the message below.
    if (!text.empty() && text.size() <= 10 &&
        std::all_of(text.begin(), text.end(), [](unsigned char ch) { return std::isdigit(ch); }))
        return reader_port_setting(static_cast<std::int64_t>(std::stoll(std::string(text))));
    throw SettingProblem(tools::trf("'{0}' is not a port number (1001-1016 USB, 1-16 serial) or "
                                    "\"auto\"",
                                    {text}));
}

// Both ends are allowed: 100 and 2000 pass, 99 and 2001 throw.
std::chrono::milliseconds poll_interval_setting(std::int64_t milliseconds)
{
    if (milliseconds < 100 || milliseconds > 2000)
        throw SettingProblem(tools::trf("{0} is not a number of milliseconds from 100 to 2000",
                                        {std::to_string(milliseconds)}));
    return std::chrono::milliseconds(milliseconds);
}

// Returns the path unchanged when shared_folder_problem reports nothing; a reported problem
// becomes the message as it stands.
std::string metrics_file_setting(const std::string &path)
{
    if (const std::optional<std::string> problem = shared_folder_problem(path, "metrics_file"))
        throw SettingProblem(*problem);
    return path;
}

// The upper bound appears in the message from the same constant as in the test. The
// --audit-retention-days help text spells its range out separately and has to be kept in step.
std::int64_t audit_retention_setting(std::int64_t days)
{
    if (days < 1 || days > kMaxAuditRetentionDays)
        throw SettingProblem(
            tools::trf("{0}: expected a number of days from 1 to {1}",
                       {std::to_string(days), std::to_string(kMaxAuditRetentionDays)}));
    return days;
}

// Returns the token itself, not the path. The steps run from the file's protection through reading
// and trimming to the character check, and a failure at one of them throws SettingProblem with the
// file's name.
std::string read_token_file(const std::string &path)
{
    // Comes before the file is opened, so a file that secret_file_problem objects to is not read
    // at all.
    if (const std::optional<std::string> problem =
            secret_file_problem(path, tools::translatable("token file")))
        throw SettingProblem(*problem);
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in)
        throw SettingProblem(tools::trf("cannot read the token file '{0}'", {path}));
    std::ostringstream text;
    // Copying from an empty file inserts no characters and sets the fail bit on text, not on in;
    // str() then gives an empty string, which the emptiness check below reports.
    text << in.rdbuf();
    std::string token = text.str();
    // Editors end a file with a line break, which is not part of the token: "abc\r\n" becomes
    // "abc". Only the end is trimmed, so a leading space stays and is refused below.
    while (!token.empty() && std::isspace(static_cast<unsigned char>(token.back())))
        token.pop_back();
    // Tested after trimming, so a file with nothing but blanks or line breaks counts as empty too.
    if (token.empty())
        throw SettingProblem(tools::trf("the token file '{0}' is empty", {path}));
    // A second line or a space inside the token fails here, since neither a line break nor a space
    // is a visible character.
    if (!std::all_of(token.begin(), token.end(),
                     [](unsigned char ch) { return is_token_character(ch); }))
        throw SettingProblem(
            tools::trf("the token in '{0}' must be one line of visible ASCII characters", {path}));
    return token;
}

// Keeps allowedOrigins and originPolicies in step: one entry goes to the end of both, so an origin
// has the same index in each. The duplicate test compares exact text and runs first, so a refused
// origin leaves both lists as they were.
void add_origin_policy(Options &options, OriginPolicy policy)
{
    if (std::find(options.allowedOrigins.begin(), options.allowedOrigins.end(), policy.origin) !=
        options.allowedOrigins.end())
        throw SettingProblem(policy.origin + ": " + tools::tr("this origin is allowed twice"));
    // The origin is copied before the policy is moved from on the next line; the other way round
    // would store a moved-from string.
    options.allowedOrigins.push_back(policy.origin);
    options.originPolicies.push_back(std::move(policy));
}

// Takes ORIGIN or ORIGIN=ITEM,... as one text. parse_origin_policy explains a refusal through
// problem, and the full text is put in front of it so that the wrong entry can be found among
// several.
void add_origin_setting(Options &options, std::string_view text)
{
    std::string problem;
    std::optional<OriginPolicy> policy = parse_origin_policy(text, problem);
    if (!policy)
        throw SettingProblem(std::string(text) + ": " + problem);
    add_origin_policy(options, std::move(*policy));
}

// Picks the key's path from the environment of the running account and creates nothing. The first
// variable that is set and not empty wins.
std::string default_key_file()
{
    // An unset variable and an empty one both come back as an empty string, which spares the
    // callers the null test.
    const auto env = [](const char *name) -> std::string {
        const char *value = std::getenv(name);
        return value != nullptr ? value : "";
    };
#ifdef _WIN32
    // A service has no LOCALAPPDATA: its key goes beside its configuration.
    if (const std::string base = env("LOCALAPPDATA"); !base.empty())
        return base + "\\velk-serve\\receipt-key.jwk";
    const std::string shared = env("ProgramData");
    return (shared.empty() ? std::string("C:\\ProgramData") : shared) +
           "\\VelkDecompose\\receipt-key.jwk";
#else
    // systemd separates several state directories with colons; the first is taken, so "/a:/b"
    // gives "/a/receipt-key.jwk". Without a colon find returns npos and substr keeps the whole
    // text.
    if (const std::string state = env("STATE_DIRECTORY"); !state.empty())
        return state.substr(0, state.find(':')) + "/receipt-key.jwk";
    std::string base = env("XDG_STATE_HOME");
    // Without XDG_STATE_HOME the state folder is looked for under HOME, and with no HOME either
    // the path becomes relative to the current folder.
    if (base.empty())
        base = env("HOME").empty() ? std::string(".") : env("HOME") + "/.local/state";
    return base + "/velk-serve/receipt-key.jwk";
#endif
}

// Where the installed service keeps its key, whichever account asks. parse_options uses it for
// --check-config and for --public-key with the service's configuration, and the help text names
// it.
std::string service_key_file()
{
#ifdef _WIN32
    // LocalService's own LOCALAPPDATA.
    const char *root = std::getenv("SystemRoot");
    return std::string(root != nullptr && *root != '\0' ? root : "C:\\Windows") +
           "\\ServiceProfiles\\LocalService\\AppData\\Local\\velk-serve\\receipt-key.jwk";
#else
    // The unit's StateDirectory=velk-serve.
    if (const char *state = std::getenv("STATE_DIRECTORY"); state != nullptr && *state != '\0')
        return default_key_file();
    // The folder systemd makes for a system unit with that StateDirectory, for a caller that was
    // not started by the unit and so lacks the variable.
    return "/var/lib/velk-serve/receipt-key.jwk";
#endif
}

// The reverse of parse_listen_address: the host "::1" gets its brackets back, so the result, such
// as "[::1]:47701", can be read as a listen setting again.
std::string listen_text(const ListenAddress &listen)
{
    return (listen.host == "::1" ? "[::1]" : listen.host) + ":" + std::to_string(listen.port);
}

namespace {

// What the command line gives; each set option replaces the file's value.
struct CommandLine {
    // An optional without a value means the option was not given, which apply needs in order to
    // leave the file's setting alone.
    std::optional<std::string> listen;
    // Held as text because "auto" is allowed beside a number.
    std::optional<std::string> readerPort;
    // Empty stands for "not given", so the command line cannot ask for an empty list of origins.
    std::vector<std::string> origins;
    std::optional<std::string> tokenFile;
    std::optional<std::string> logFile;
    std::optional<std::int64_t> pollMs;
    std::optional<std::string> config;
    std::optional<std::string> checkConfig;
    std::optional<std::string> keyFile;
    std::optional<std::string> auditLog;
    std::optional<std::int64_t> auditRetentionDays;
    std::optional<std::string> browserPolicy;
    std::optional<std::string> policyFormat;
    // A flag can switch metrics on but not off: false leaves the file's value as it is.
    bool metrics = false;
    std::optional<std::string> metricsFile;
    // Kept as text; the option's validator has already tried it when apply converts it.
    std::optional<std::string> today;
};

// A SettingProblem of `option` as a usage error; the message names the
// option unless it is null (the message names the file).
template <typename Setting>
auto from_command_line(const char *option, Setting setting) -> decltype(setting())
{
    try {
        // The return also compiles when setting() gives nothing, as for add_origin_setting.
        // Exceptions other than SettingProblem pass through unchanged.
        return setting();
    } catch (const SettingProblem &problem) {
        throw UsageError(option == nullptr ? std::string(problem.what())
                                           : std::string(option) + " " + problem.what());
    }
}

// Has to run after the configuration file is read and before the machine policy. A source is
// marked once its value has been accepted; the first bad value throws and ends the run.
void apply(const CommandLine &line, Options &options)
{
    const auto given = [&](const char *key) { options.sources[key] = SettingSource::commandLine; };
    if (line.listen) {
        options.listen =
            from_command_line("--listen", [&] { return listen_setting(*line.listen); });
        given("listen");
    }
    if (line.readerPort) {
        options.readerPort = from_command_line("--reader-port", [&] {
            return reader_port_setting(std::string_view(*line.readerPort));
        });
        given("reader_port");
    }
    if (!line.origins.empty()) {
        // Both lists are emptied together to keep their indexes matched, and before the loop, so
        // an origin in the file and on the command line does not count as a duplicate.
        options.allowedOrigins.clear();
        options.originPolicies.clear();
        for (const std::string &value : line.origins)
            from_command_line("--allow-origin", [&] { add_origin_setting(options, value); });
        given("allow_origin");
        // The per-origin settings from the file went with originPolicies, so this key's source
        // changes along with the list's.
        given("masked_origins");
    }
    if (line.keyFile) {
        options.keyFile = *line.keyFile;
        given("key_file");
    }
    if (line.auditLog) {
        options.auditLog = *line.auditLog;
        given("audit_log");
    }
    if (line.auditRetentionDays) {
        options.auditRetentionDays = from_command_line("--audit-retention-days", [&] {
            return audit_retention_setting(*line.auditRetentionDays);
        });
        given("audit_retention_days");
    }
    if (line.tokenFile) {
        // No option name is passed because the messages of read_token_file already name the file.
        options.token =
            from_command_line(nullptr, [&] { return read_token_file(*line.tokenFile); });
        given("token");
    }
    if (line.logFile) {
        options.logFile = *line.logFile;
        given("log_file");
    }
    if (line.metrics) {
        options.metrics = true;
        given("metrics");
    }
    if (line.metricsFile) {
        options.metricsFile = from_command_line(
            "--metrics-file", [&] { return metrics_file_setting(*line.metricsFile); });
        given("metrics_file");
    }
    if (line.today)
        options.today = velk_card_parse_day(line.today->c_str()); // checked by the option
    if (line.pollMs) {
        options.pollInterval =
            from_command_line("--poll-ms", [&] { return poll_interval_setting(*line.pollMs); });
        given("poll_ms");
    }
}

} // namespace

// Without --today the library is asked again at each call; no day is remembered here.
std::int32_t checks_day(const Options &options)
{
    return options.today ? *options.today : velk_card_today();
}

// Returns the finished options, or nothing when the program should stop. Bad settings leave as
// exceptions: ConfigError from the file, UsageError from command-line values checked in apply.
std::optional<Options> parse_options(int argc, char **argv, Options defaults)
{
    // The parser stores its results through references to this object, so it is declared before
    // app and outlives it.
    CommandLine line;
    CLI::App app;
    tools::describe_tool(app, "velk-serve", kAbout, kFooter);
    app.set_version_flag("--version",
                         tools::version_line("velk-serve") + "\n" + tools::build_features(),
                         "print the version and what this build has, and exit");
    app.add_option("--listen", line.listen,
                   "a loopback address and port: 127.0.0.1, [::1] or localhost (both) "
                   "(default 127.0.0.1:47701)")
        ->type_name("ADDR:PORT");
    app.add_option("--reader-port", line.readerPort,
                   "the reader's port: 1001 (default) a desktop USB reader, 1-16 serial, "
                   "auto: the first port where a reader answers")
        ->type_name("N|auto");
    // A vector option in CLI11 would otherwise also take the arguments that follow it. One value
    // per use, with TakeAll, collects the repeated options in order.
    app.add_option("--allow-origin", line.origins,
                   "the origin of a web page allowed to call, http://localhost:8080 "
                   "(repeatable); ORIGIN=ITEM,... limits what it may receive")
        ->type_name("ORIGIN[=ITEM,...]")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--token-file", line.tokenFile,
                   "requests must carry Authorization: Bearer <the token in FILE>")
        ->type_name("FILE");
    app.add_option("--log-file", line.logFile,
                   "the log goes to FILE instead of standard error; at 1 MiB it becomes "
                   "FILE.1 and a new FILE starts")
        ->type_name("FILE");
    app.add_option("--key-file", line.keyFile,
                   "the key that signs read receipts, made there on first start (default " +
                       default_key_file() + ")")
        ->type_name("FILE");
    app.add_option("--audit-log", line.auditLog,
                   "append one JSON line per read attempt to FILE: origin, items handed out, "
                   "masked, receipt key, status")
        ->type_name("FILE");
    app.add_option("--audit-retention-days", line.auditRetentionDays,
                   "remove the audit log's entries older than N days, 1 to 3650 (default 90); "
                   "the file holds a day's entries and is moved aside as FILE.YYYY-MM-DD")
        ->type_name("N");
    app.add_flag("--metrics", line.metrics,
                 "answer GET /metrics in the Prometheus text format, to programs on this "
                 "computer only");
    app.add_option("--metrics-file", line.metricsFile,
                   "write the metrics to FILE every 15 s, for the textfile collector of a "
                   "node or windows exporter (name it *.prom)")
        ->type_name("FILE");
    // An empty string from the validator means the text is accepted; velk_card_parse_day gives 0
    // for a text that is no date. That lets apply convert it without a second check.
    app.add_option("--today", line.today,
                   "judge the card checks on this day instead of the computer's date (tests "
                   "and demonstrations; the log says so)")
        ->type_name("YYYY-MM-DD")
        ->check(CLI::Validator(
            [](std::string &text) -> std::string {
                return velk_card_parse_day(text.c_str()) != 0
                           ? std::string()
                           : "wants a date YYYY-MM-DD, not '" + text + "'";
            },
            ""));
    // A scratch object for two flags. The real options are not built until after parsing, so these
    // are copied across later and its other members are not used.
    Options flags;
    app.add_flag("--new-key", flags.newKey,
                 "make a new receipt key in the key file, print its public key and stop");
    app.add_flag("--public-key", flags.printPublicKey,
                 "print the public key of the receipt key the service uses as a JWK and stop; "
                 "makes no key (the service's configuration naming no key file: the "
                 "service's own, " +
                     service_key_file() + ")");
    CLI::Option *config =
        app.add_option("--config", line.config,
                       "the configuration file (default " + default_config_path() +
                           ", when it exists); the command line overrides it")
            ->type_name("FILE");
    // Excludes --config because both name the file to read, and parse_options reads just one.
    app.add_option("--check-config", line.checkConfig,
                   "check FILE with the rest of the command line, show the settings "
                   "and exit (0 good, 2 bad)")
        ->type_name("FILE")
        ->excludes(config);
    // The parser checks that this is a number; the range is checked in apply through
    // poll_interval_setting.
    app.add_option("--poll-ms", line.pollMs,
                   "while a page listens to /v1/events, look for a card every N ms: 100 to "
                   "2000 (default 250)")
        ->type_name("N");
    CLI::Option *browserPolicy =
        app.add_option("--browser-policy", line.browserPolicy,
                       "print the browser's policy that lets the pages of the allowed origins "
                       "reach the service, and exit")
            ->type_name("chromium|chrome|edge|firefox")
            ->check(CLI::IsMember({"chromium", "chrome", "edge", "firefox"}));
    app.add_option("--policy-format", line.policyFormat,
                   "json: a managed policy file (Linux; Firefox's policies.json); reg: a .reg "
                   "file (Windows); default: this system's")
        ->type_name("json|reg")
        ->check(CLI::IsMember({"json", "reg"}))
        ->needs(browserPolicy);
    std::optional<std::string> lang;
    app.add_option("--lang", lang,
                   "zh-CN or en: the language of the messages (default: the system's)")
        ->type_name("LANG")
        ->check(CLI::IsMember({"zh-CN", "zh", "en"}));
    if (!tools::parse_command_line(app, argc, argv))
        return std::nullopt;
    // Done before the files are read, so that problems found from here on are reported in the
    // chosen language. The dereference relies on the option's list holding just names that
    // parse_language knows.
    if (lang)
        tools::set_language(*tools::parse_language(*lang));

    // From here the order is the precedence: defaults, file, command line, policy. A file named
    // with --check-config or --config must be readable, while a missing default file is passed
    // over.
    Options options = std::move(defaults);
    if (line.checkConfig)
        read_config_file(*line.checkConfig, options);
    else if (line.config)
        read_config_file(*line.config, options);
    else
        read_default_config_file(options);
    apply(line, options);
    // The machine's policy wins over both: it is what the administrators
    // of many computers set for all of them at once.
    apply_policy(read_machine_policy(), options);
    // Copied after the layers are in place, since these two are requests for this run and not
    // settings.
    options.newKey = flags.newKey;
    options.printPublicKey = flags.printPublicKey;
    // An administrator asking for the service's key, with the service's
    // configuration naming none, or checking a configuration (which is
    // the service's, whoever checks it): the service's state folder, not
    // this account's.
    const bool servicesConfiguration =
        !options.configFile.empty() && options.configFile == default_config_path();
    // Still empty means that no layer named a key file. A plain start then uses the running
    // account's path; --check-config, and --public-key with the default configuration file, use
    // the service's.
    if (options.keyFile.empty())
        options.keyFile = (flags.printPublicKey && servicesConfiguration) || line.checkConfig
                              ? service_key_file()
                              : default_key_file();
    // Placed after the policy and the key path are settled, so the listing shows the values a
    // start would use. It also comes before --browser-policy, which is ignored when both are
    // given.
    if (line.checkConfig) {
        std::cout << describe_settings(options) << std::flush;
        return std::nullopt;
    }
    if (line.browserPolicy) {
        // The dereference relies on the IsMember list of the option; a browser added there must be
        // known to parse_browser too.
        const Browser browser = *parse_browser(*line.browserPolicy);
        // Without --policy-format the format depends on the browser as well as the system. With it
        // the parser has let through just "reg" or "json", so the last branch is json.
        const PolicyFormat format = !line.policyFormat            ? default_policy_format(browser)
                                    : *line.policyFormat == "reg" ? PolicyFormat::reg
                                                                  : PolicyFormat::json;
        // Works on the merged origins, so those from the file or the machine policy are covered,
        // not just --allow-origin. A SettingProblem becomes a usage error like that of other
        // options.
        const std::string policy = from_command_line("--browser-policy", [&] {
            return browser_policy(browser, format, options.allowedOrigins);
        });
#ifdef _WIN32
        // The file's bytes as they are: a .reg file's lines end in CR LF
        // already, which the console's text mode would double.
        std::cout << std::flush;
        // The flush before it sends buffered text out in the old mode. The mode is not set back,
        // because the policy is the last thing printed here before returning.
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        std::cout << policy << std::flush;
        return std::nullopt;
    }
    return options;
}

} // namespace velk::serve
