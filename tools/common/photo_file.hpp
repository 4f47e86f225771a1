// The card's photo as a file: the library's BMP as it is, or converted to
// PNG or JPEG, chosen by the file's extension.
#ifndef VELK_TOOLS_PHOTO_FILE_HPP
#define VELK_TOOLS_PHOTO_FILE_HPP

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace velk::tools {

enum class PhotoFormat { bmp, png, jpeg };

// By extension, in any case: .bmp, .png, .jpg or .jpeg; nothing for any
// other.
std::optional<PhotoFormat> photo_format_of(const std::filesystem::path &path);

// The file's bytes for a photo that is a 24-bit BMP file image (the
// library's 38862 bytes): the same bytes for BMP; PNG (lossless) or JPEG
// (quality 95) of the same pixels. Empty when `bmp` is no uncompressed
// 24-bit BMP or encoding fails.
std::vector<std::uint8_t> encode_photo(const std::uint8_t *bmp, std::size_t size,
                                       PhotoFormat format);

// PNG of the same pixels made as fast as it can be: the image data is
// stored in the file, not compressed (about 38 KB for a card's photo), for
// answers that go no further than this computer. Empty as encode_photo.
std::vector<std::uint8_t> encode_png_uncompressed(const std::uint8_t *bmp, std::size_t size);

} // namespace velk::tools

#endif
