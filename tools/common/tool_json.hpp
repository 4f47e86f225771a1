// The JSON the tools print their answers with.
#ifndef VELK_TOOLS_TOOL_JSON_HPP
#define VELK_TOOLS_TOOL_JSON_HPP

#include <string>

#include <nlohmann/json.hpp>

namespace velk::tools {

// Keys keep the order they are added in, as the card core's JSON has them.
using Json = nlohmann::ordered_json;

// Two-space indented, UTF-8 as it is, one line feed at the end: how every
// tool prints JSON.
std::string json_text(const Json &json);

} // namespace velk::tools

#endif
