// loader_spy.hpp without wrapping dlopen: a wrapper in the test executable
// would become the loader's "caller", so a bare-name dlopen would be
// searched along the executable's run path instead of the library's, and
// a library copy in a folder without a decoder would still find one.
// Loads are therefore not counted; whether the decoder is loaded is asked
// of the loader.

#include "fault_fixture.hpp"

namespace velk::test {

bool loader_spy_available() { return false; }
int decoder_loads() { return 0; }
int library_releases() { return 0; }
bool decoder_is_loaded() { return decoder_loaded_beside_library(); }

} // namespace velk::test
