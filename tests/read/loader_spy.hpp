// What the library did with the photo decoder library.
#ifndef VELK_TESTS_LOADER_SPY_HPP
#define VELK_TESTS_LOADER_SPY_HPP

namespace velk::test {

// False where loads cannot be counted; the counters then stay at zero.
bool loader_spy_available();

// Successful loads of the photo decoder, and releases of any library.
int decoder_loads();
int library_releases();

// Whether the photo decoder is loaded in this process right now.
bool decoder_is_loaded();

} // namespace velk::test

#endif
