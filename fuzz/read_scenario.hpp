// One card read through VELK_ReadIDCard, described by arbitrary bytes, and
// the checks of everything the read returns and writes. Shared by the
// read fuzzer and the regression tests.
//
// Input layout (missing bytes count as zero, extra bytes are ignored):
//   0       flags: bit 0 mode 1 instead of 0; bit 1 the mode is bytes 4..7
//           instead; bit 2 the read function returns bytes 8..11 without
//           doing anything; bit 3 write limits from bytes 12..17; bit 4
//           null arguments as byte 1 says
//   1       bits 0..1 the reader's condition: 0 ready, 1 port not served
//           (bytes 2..3 pick it), 2 card not selected, 3 null fingerprint
//           buffers; bits 2..3 the photo: 0 the sample photo, 1 bytes
//           274.. as they are, 2 the sample photo with bytes 274.. xored
//           on, 3 the sample photo with its first four bytes from 274..;
//           bits 4..6 (with flag bit 4) null record, photoBmp, photoBmpLen
//   2..3    port, little-endian: a served port is picked from it, or with
//           an unserved port condition the value itself (never a served one)
//   4..7    mode, 8..11 forced status, little-endian signed
//   12..17  text, photo and fingerprint write limits, 16 bits each
//   18..273 the card's text block
//   274..   the card's photo bytes, at most 1024
#ifndef VELK_FUZZ_READ_SCENARIO_HPP
#define VELK_FUZZ_READ_SCENARIO_HPP

#include <cstddef>
#include <cstdint>
#include <string>

namespace velk::fuzz {

constexpr std::size_t kScenarioHeaderBytes = 18;

// Runs the read that `data` describes against the simulated reader and the
// stand-in photo decoder and returns the first broken expectation as a
// sentence, or an empty string.
std::string read_violation(const std::uint8_t *data, std::size_t size);

} // namespace velk::fuzz

#endif
