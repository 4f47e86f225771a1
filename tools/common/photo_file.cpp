#include "photo_file.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include <stb/stb_image_write.h>

namespace velk::tools {
namespace {

constexpr int kJpegQuality = 95;
constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kInfoHeader = 40;

std::uint32_t u32_at(const std::uint8_t *bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint16_t u16_at(const std::uint8_t *bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // top row first
};

// The pixels of an uncompressed 24-bit BMP, every row checked to lie
// inside the image before it is read.
std::optional<Pixels> pixels_of_bmp(const std::uint8_t *bmp, std::size_t size)
{
    if (bmp == nullptr || size < kFileHeader + kInfoHeader || bmp[0] != 'B' || bmp[1] != 'M')
        return std::nullopt;
    const std::uint32_t offset = u32_at(bmp + 10);
    const auto width = static_cast<std::int32_t>(u32_at(bmp + 18));
    const auto height = static_cast<std::int32_t>(u32_at(bmp + 22));
    const bool bottomUp = height > 0;
    const std::int64_t rows = bottomUp ? height : -static_cast<std::int64_t>(height);
    if (u16_at(bmp + 26) != 1 || u16_at(bmp + 28) != 24 || u32_at(bmp + 30) != 0 || width <= 0 ||
        width > 0x4000 || rows == 0 || rows > 0x4000)
        return std::nullopt;
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    if (offset > size || (size - offset) / stride < static_cast<std::size_t>(rows))
        return std::nullopt;

    Pixels pixels;
    pixels.width = width;
    pixels.height = static_cast<int>(rows);
    pixels.rgb.resize(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(rows));
    for (std::int64_t y = 0; y < rows; ++y) {
        const std::int64_t stored = bottomUp ? rows - 1 - y : y;
        const std::uint8_t *bgr = bmp + offset + static_cast<std::size_t>(stored) * stride;
        std::uint8_t *rgb = pixels.rgb.data() + static_cast<std::size_t>(y) * width * 3;
        for (std::int32_t x = 0; x < width; ++x, bgr += 3, rgb += 3) {
            rgb[0] = bgr[2];
            rgb[1] = bgr[1];
            rgb[2] = bgr[0];
        }
    }
    return pixels;
}

void append_bytes(void *context, void *data, int size)
{
    auto *out = static_cast<std::vector<std::uint8_t> *>(context);
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    out->insert(out->end(), bytes, bytes + size);
}

std::string lower_case(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return text;
}

} // namespace

std::optional<PhotoFormat> photo_format_of(const std::filesystem::path &path)
{
    const std::string extension = lower_case(path.extension().string());
    if (extension == ".bmp")
        return PhotoFormat::bmp;
    if (extension == ".png")
        return PhotoFormat::png;
    if (extension == ".jpg" || extension == ".jpeg")
        return PhotoFormat::jpeg;
    return std::nullopt;
}

std::vector<std::uint8_t> encode_photo(const std::uint8_t *bmp, std::size_t size,
                                       PhotoFormat format)
{
    const std::optional<Pixels> pixels = pixels_of_bmp(bmp, size);
    if (!pixels)
        return {};
    std::vector<std::uint8_t> out;
    if (format == PhotoFormat::bmp) {
        out.assign(bmp, bmp + size);
        return out;
    }
    const int written =
        format == PhotoFormat::png
            ? stbi_write_png_to_func(append_bytes, &out, pixels->width, pixels->height, 3,
                                     pixels->rgb.data(), pixels->width * 3)
            : stbi_write_jpg_to_func(append_bytes, &out, pixels->width, pixels->height, 3,
                                     pixels->rgb.data(), kJpegQuality);
    if (written == 0)
        out.clear();
    return out;
}

} // namespace velk::tools
