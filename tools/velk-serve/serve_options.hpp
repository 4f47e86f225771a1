// The command line of velk-serve and the checks made on it at start.
#ifndef VELK_SERVE_OPTIONS_HPP
#define VELK_SERVE_OPTIONS_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "origin_policy.hpp"

namespace velk::serve {

// Where the service listens when --listen is not given.
constexpr std::uint16_t kDefaultPort = 47701;

// A loopback address the service may listen on.
struct ListenAddress {
    std::string host; // "127.0.0.1" or "::1"
    std::uint16_t port = kDefaultPort;
};

struct Options {
    ListenAddress listen{"127.0.0.1", kDefaultPort};
    std::int32_t readerPort = 1001;
    std::vector<std::string> allowedOrigins;
    std::optional<std::string> token; // from --token-file
    // One per allowed origin, in allowedOrigins' order.
    std::vector<OriginPolicy> originPolicies;
    std::string keyFile;                 // the receipts' key
    std::optional<std::string> auditLog; // --audit-log FILE
    bool newKey = false;                 // --new-key: make the key, print it, stop
    bool printPublicKey = false;         // --public-key: print it, stop
};

// Adds `policy` to the options; a UsageError when its origin is there
// already.
void add_origin_policy(Options &options, OriginPolicy policy);

// Parses the command line; nothing after printing the help for --help.
// Throws tools::UsageError with a message that says what is wrong, a
// non-loopback --listen included.
std::optional<Options> parse_options(int argc, char **argv);

// "127.0.0.1:8080", "[::1]:8080" or "localhost:8080"; nothing for any
// other address, so that the service never listens beyond this computer.
std::optional<ListenAddress> parse_listen_address(std::string_view text);

// The origin as browsers send it ("http://127.0.0.1:8000"), lowercased;
// nothing when it is not scheme://host[:port] with http or https.
std::optional<std::string> normalised_origin(std::string_view text);

} // namespace velk::serve

#endif
