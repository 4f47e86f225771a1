// velk-serve's configuration file: TOML, one `key = value` per setting.
// The keys and what each takes are one table in serve_config.cpp.
#ifndef VELK_SERVE_CONFIG_HPP
#define VELK_SERVE_CONFIG_HPP

#include <string>

#include "serve_options.hpp"
#include "tool_support.hpp"

namespace velk::serve {

// A file the service cannot use: "FILE:LINE: KEY: what is wrong" (a file
// that cannot be read has neither line nor key). Ends the service with
// the usage exit status before anything listens.
class ConfigError : public tools::ToolFailure {
public:
    explicit ConfigError(const std::string &message) : ToolFailure(tools::kExitUsage, message) {}
};

// The file read when the service starts without --config:
// %ProgramData%\VelkDecompose\velk-serve.toml on Windows,
// /etc/velkdecompose/velk-serve.toml elsewhere. The environment variable
// VELK_SERVE_DEFAULT_CONFIG names another one (tests, relocated installs).
std::string default_config_path();

// Reads `path` into `options`: each key in the file replaces its setting,
// the others stay. Paths in the file are taken from the file's folder.
// Throws ConfigError, and then `options` is not to be used.
void read_config_file(const std::string &path, Options &options);

// The same for the default file; a missing default file leaves `options`
// as it is and returns false.
bool read_default_config_file(Options &options);

// The settings as --check-config shows them, one `key = value` a line in
// TOML; the token only as "set" or "not set".
std::string describe_settings(const Options &options);

} // namespace velk::serve

#endif
