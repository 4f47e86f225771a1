// Changing some settings of a configuration file and keeping the rest of
// it as it is, comments and layout included: what an installer does with
// an administrator's file when it is given only some of the settings.
#ifndef VELK_SERVE_CONFIG_EDIT_HPP
#define VELK_SERVE_CONFIG_EDIT_HPP

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velk::serve {

// A top-level key and its new value as TOML text ("\"127.0.0.1:8123\"",
// "[\"http://a.example\"]").
using SettingText = std::pair<std::string, std::string>;

// `text` with each key's line (all the lines of a value that spans
// several) replaced by `key = value`; a key the file does not have goes
// at the end of its top-level keys, before the first table. Other lines
// stay as they are. Throws SettingProblem (serve_options.hpp) for a file
// whose lines cannot be told apart (an unterminated string or array).
std::string with_settings(const std::string &text, const std::vector<SettingText> &settings);

// `text` without the tables [origins."ORIGIN"] whose origin (as the file
// writes it) `keep` refuses; each goes with its lines up to the next table.
std::string without_origin_tables(const std::string &text,
                                  const std::function<bool(const std::string &)> &keep);

// The origins of the tables [origins."ORIGIN"] of `text`, as written.
std::vector<std::string> origin_tables(const std::string &text);

// A string as TOML writes it, quoted and escaped.
std::string toml_string(const std::string &value);

} // namespace velk::serve

#endif
