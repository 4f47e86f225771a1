// Turning a picture of any size into the codec's 102 x 126 input: used by
// encode_picture_file() and by the tools and tests that want to see what
// the encoder was given.
#ifndef VELK_STUBS_PICTURE_FILE_HPP
#define VELK_STUBS_PICTURE_FILE_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velk::codec {

// Crops an RGB picture (top row first) about its centre to the photo's
// aspect ratio of 102:126, then scales it by area averaging to
// kWidth x kHeight. width and height must be at least 1.
std::vector<std::uint8_t> scale_to_photo(const std::uint8_t *rgb, std::size_t width,
                                         std::size_t height);

// Loads a picture file (PNG, JPEG, BMP, PPM/PGM), puts any transparent
// parts on white and scales it with scale_to_photo(). Throws
// std::runtime_error naming the file when it cannot be read.
std::vector<std::uint8_t> load_picture_file(const std::string &path);

} // namespace velk::codec

#endif
