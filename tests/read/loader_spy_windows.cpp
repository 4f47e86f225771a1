// On Windows only the end state can be observed: whether the decoder is
// still loaded.

#include "loader_spy.hpp"

#include <windows.h>

namespace velk::test {

bool loader_spy_available() { return false; }
int decoder_loads() { return 0; }
int library_releases() { return 0; }
bool decoder_is_loaded() { return GetModuleHandleW(L"DLL_File.dll") != nullptr; }

} // namespace velk::test
