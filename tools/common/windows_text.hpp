// UTF-8, the tools' text, and UTF-16, Windows' own, both ways: the one
// conversion of every Windows tool.
#ifndef VELK_TOOLS_WINDOWS_TEXT_HPP
#define VELK_TOOLS_WINDOWS_TEXT_HPP

#include <string>
#include <string_view>

namespace velk::tools {

std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view text);

} // namespace velk::tools

#endif
