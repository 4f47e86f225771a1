// The machine policy of velk-serve: the settings administrators give many
// computers at once (Group Policy, Intune; the templates are in
// packaging/windows/policy/), under the key kPolicyKey of
// HKEY_LOCAL_MACHINE. A policy value wins over the command line and the
// configuration file. Off Windows there is none.
#ifndef VELK_SERVE_POLICY_HPP
#define VELK_SERVE_POLICY_HPP

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "serve_options.hpp"

namespace velk::serve {

// The policy's key, under HKEY_LOCAL_MACHINE.
constexpr const char *kPolicyKey = "Software\\Policies\\VelkDecompose\\Serve";

// An origin and its items as the policy lists them ("" for every item).
using PolicyOrigins = std::vector<std::pair<std::string, std::string>>;

// One value of the policy and the setting it gives, by the name of the
// configuration file's key ("reader_port"); "port" is the port of
// `listen`, on the address the other settings give.
struct PolicySetting {
    std::string value;   // the registry value's name, for messages: "Port"
    std::string setting; // "port", "reader_port", "allow_origin", "poll_ms", ...
    std::variant<std::int64_t, std::string, PolicyOrigins> data;
};

// What the policy's key holds, in the order of the templates: Port,
// ReaderPort, AllowOrigins (a key of its own: value name the origin, data
// its items; or, as a plain list, value names 1, 2, ... and data the
// origin), PollInterval, AuditLog, Metrics, MetricsFile. A value of the
// wrong type is a ConfigError.
std::vector<PolicySetting> read_machine_policy();

// Applies the policy on top of `options`, each value checked as the
// configuration file's key is, and notes it as the setting's source. A
// setting this build has no key for is left alone. Throws ConfigError
// (serve_config.hpp) naming the policy value.
void apply_policy(const std::vector<PolicySetting> &policy, Options &options);

} // namespace velk::serve

#endif
