// velk-serve's listening address and token, as its configuration file
// sets them.
#ifndef VELK_DOCTOR_SERVICE_SETTINGS_HPP
#define VELK_DOCTOR_SERVICE_SETTINGS_HPP

#include <cstdint>
#include <optional>
#include <string>

namespace velk::doctor {

struct ServiceAddress {
    std::string host; // "127.0.0.1" or "::1"
    std::uint16_t port = 0;
    std::optional<std::string> token;

    // "127.0.0.1:47701", "[::1]:47701"
    std::string host_header() const
    {
        return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
               std::to_string(port);
    }
};

struct SettingsLookup {
    std::string file; // the configuration file read; empty for the defaults
    std::optional<ServiceAddress> address;
    std::string problem; // why there is no address
};

// `configFile`, else the default location; a missing default file means
// the built-in settings, a missing named one is a problem.
SettingsLookup service_address(const std::optional<std::string> &configFile);

} // namespace velk::doctor

#endif
