// The peer for the bitmap assembly: stb_image_write's BMP writer, writing
// the same 102 x 126 pixels into a caller's buffer.
#ifndef VELK_BENCH_STB_BMP_PEER_HPP
#define VELK_BENCH_STB_BMP_PEER_HPP

#include <cstddef>
#include <cstdint>

namespace velk::bench {

// Writes the BMP image of `pixels` (102 x 126, three bytes each, rows in
// the order given) to `out`, which holds `capacity` bytes. Returns the
// number of bytes the writer produced, or 0 if it failed or they did not fit.
std::size_t stb_write_bmp(const std::uint8_t *pixels, std::uint8_t *out, std::size_t capacity);

} // namespace velk::bench

#endif
