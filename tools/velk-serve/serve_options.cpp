#include "serve_options.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "receipt.hpp"
#include "tool_support.hpp"

namespace velk::serve {
namespace {

using tools::UsageError;

std::string lowercase(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return out;
}

std::optional<std::uint16_t> parse_port(std::string_view text)
{
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char ch) { return std::isdigit(ch); }))
        return std::nullopt;
    const unsigned long value = std::stoul(std::string(text));
    if (value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

bool is_host_character(unsigned char ch) { return std::isalnum(ch) || ch == '-' || ch == '.'; }

// A token travels in a header: visible ASCII only.
bool is_token_character(unsigned char ch) { return ch > 0x20 && ch < 0x7F; }

std::string read_token_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw UsageError("cannot read the token file '" + path + "'");
    std::ostringstream text;
    text << in.rdbuf();
    std::string token = text.str();
    while (!token.empty() && std::isspace(static_cast<unsigned char>(token.back())))
        token.pop_back();
    if (token.empty())
        throw UsageError("the token file '" + path + "' is empty");
    if (!std::all_of(token.begin(), token.end(),
                     [](unsigned char ch) { return is_token_character(ch); }))
        throw UsageError("the token in '" + path +
                         "' must be one line of visible ASCII characters");
    return token;
}

} // namespace

constexpr const char *kAbout =
    R"(A local web service that lets a web page read the identity card on the
card reader. It listens on this computer only, answers only the pages
whose origins are allowed, and reads one card at a time.
)";

constexpr const char *kFooter =
    R"(Any address beyond this computer is refused; port 0 picks a free one.

Endpoints
  GET  /v1/health  {"service": "velk-serve", "version": ..., "status": "ok"}
  GET  /v1/reader  whether the reader's port is open, its SAM identifier
  POST /v1/read    Content-Type: application/json, at most 4 KiB:
                   {"wait_ms": 0..60000, "fingerprint": false,
                    "photo": "png" | "bmp" | "none",
                    "fields": [ITEM, ...], "mask": false, "nonce": "..."}
                   waits up to wait_ms for a card and answers the card as
                   velk-read --json shows it, the photo as a data: URL;
                   only the items in "fields" when given; with "nonce"
                   (8-128 base64url characters) a signed "receipt"

Items: the field keys of velk-read --json (name, id_number, card_number,
address, ...), photo, fingerprint, dates, checks, validity, age, adult.
A page asking for an item outside its origin's list gets 403
field_not_allowed before the reader is touched.

The first line on standard output is "velk-serve: listening on
http://ADDR:PORT". The log on standard error never shows card data: a read
is logged with its status and the time it took.

Exit status
  0  stopped by SIGINT or SIGTERM
  1  the service could not start (address in use, ...)
  2  usage error: unknown option, bad value, an address that is not
     loopback, an unreadable token file, an origin given twice, an audit
     log that cannot be opened, a key file that cannot be made or read)";

std::optional<ListenAddress> parse_listen_address(std::string_view text)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::string host = lowercase(text.substr(0, colon));
    const std::optional<std::uint16_t> port = parse_port(text.substr(colon + 1));
    if (!port)
        return std::nullopt;
    if (host == "127.0.0.1" || host == "localhost")
        return ListenAddress{"127.0.0.1", *port};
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
    std::string_view authority = std::string_view(origin).substr(scheme_end + 3);
    if (!authority.empty() && authority.front() == '[') { // [IPv6]:port
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || close == 1)
            return std::nullopt;
        authority.remove_prefix(close + 1);
    } else {
        const std::size_t host_end = std::min(authority.find(':'), authority.size());
        if (host_end == 0 ||
            !std::all_of(authority.begin(), authority.begin() + static_cast<long>(host_end),
                         [](unsigned char ch) { return is_host_character(ch); }))
            return std::nullopt;
        authority.remove_prefix(host_end);
    }
    if (!authority.empty() && (authority.front() != ':' || !parse_port(authority.substr(1))))
        return std::nullopt;
    return origin;
}

void add_origin_policy(Options &options, OriginPolicy policy)
{
    if (std::find(options.allowedOrigins.begin(), options.allowedOrigins.end(), policy.origin) !=
        options.allowedOrigins.end())
        throw UsageError("the origin " + policy.origin + " is allowed twice");
    options.allowedOrigins.push_back(policy.origin);
    options.originPolicies.push_back(std::move(policy));
}

std::optional<Options> parse_options(int argc, char **argv)
{
    Options options;
    std::string listen = "127.0.0.1:" + std::to_string(kDefaultPort);
    std::vector<std::string> origins;
    std::optional<std::string> tokenFile;
    CLI::App app;
    tools::describe_tool(app, "velk-serve", kAbout, kFooter);
    app.add_option("--listen", listen,
                   "a loopback address and port: 127.0.0.1, [::1] or localhost "
                   "(default 127.0.0.1:47701)")
        ->type_name("ADDR:PORT");
    app.add_option("--reader-port", options.readerPort,
                   "the reader's port: 1001 (default) a desktop USB reader, 1-16 serial")
        ->type_name("N")
        ->check(CLI::Range(0, INT32_MAX).description(""));
    app.add_option("--allow-origin", origins,
                   "the origin of a web page allowed to call, http://localhost:8080 "
                   "(repeatable); ORIGIN=ITEM,... limits what it may receive")
        ->type_name("ORIGIN[=ITEM,...]")
        ->allow_extra_args(false);
    app.add_option("--token-file", tokenFile,
                   "requests must carry Authorization: Bearer <the token in FILE>")
        ->type_name("FILE");
    std::optional<std::string> keyFile;
    app.add_option("--key-file", keyFile,
                   "the key that signs read receipts, made there on first start (default " +
                       default_key_file() + ")")
        ->type_name("FILE");
    app.add_option("--audit-log", options.auditLog,
                   "append one JSON line per read attempt to FILE: origin, items handed out, "
                   "masked, receipt key, status")
        ->type_name("FILE");
    app.add_flag("--new-key", options.newKey,
                 "make a new receipt key in the key file, print its public key and stop");
    app.add_flag("--public-key", options.printPublicKey,
                 "print the receipt key's public key as a JWK and stop");
    if (!tools::parse_command_line(app, argc, argv))
        return std::nullopt;

    const std::optional<ListenAddress> address = parse_listen_address(listen);
    if (!address)
        throw UsageError("--listen " + listen +
                         " refused: the service listens on this computer only, at "
                         "127.0.0.1:PORT, [::1]:PORT or localhost:PORT");
    options.listen = *address;
    for (const std::string &value : origins) {
        std::string problem;
        std::optional<OriginPolicy> policy = parse_origin_policy(value, problem);
        if (!policy)
            throw UsageError("--allow-origin " + value + ": " + problem);
        add_origin_policy(options, std::move(*policy));
    }
    options.keyFile = keyFile ? *keyFile : default_key_file();
    if (tokenFile)
        options.token = read_token_file(*tokenFile);
    return options;
}

} // namespace velk::serve
