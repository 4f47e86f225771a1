#include "photo_file.hpp"

#include <algorithm>
#include <array>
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

namespace {

// CRC-32 of PNG chunks (ISO 3309), eight bytes a step: table k gives the
// CRC of a byte followed by k zero bytes.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables make_crc_tables()
{
    CrcTables tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1U) : c >> 1U;
        tables[0][n] = c;
    }
    for (std::size_t k = 1; k < tables.size(); ++k)
        for (std::size_t n = 0; n < 256; ++n)
            tables[k][n] = tables[0][tables[k - 1][n] & 0xFFU] ^ (tables[k - 1][n] >> 8U);
    return tables;
}
constexpr CrcTables kCrcTables = make_crc_tables();

std::uint32_t crc32_of(const std::uint8_t *bytes, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFU;
    for (; size >= 8; bytes += 8, size -= 8) {
        const std::uint32_t low = u32_at(bytes) ^ crc;
        const std::uint32_t high = u32_at(bytes + 4);
        crc = kCrcTables[7][low & 0xFFU] ^ kCrcTables[6][(low >> 8U) & 0xFFU] ^
              kCrcTables[5][(low >> 16U) & 0xFFU] ^ kCrcTables[4][low >> 24U] ^
              kCrcTables[3][high & 0xFFU] ^ kCrcTables[2][(high >> 8U) & 0xFFU] ^
              kCrcTables[1][(high >> 16U) & 0xFFU] ^ kCrcTables[0][high >> 24U];
    }
    for (; size > 0; ++bytes, --size)
        crc = kCrcTables[0][(crc ^ *bytes) & 0xFFU] ^ (crc >> 8U);
    return crc ^ 0xFFFFFFFFU;
}

std::uint32_t adler32_of(const std::uint8_t *bytes, std::size_t size)
{
    constexpr std::uint32_t kModulus = 65521;
    constexpr std::size_t kRun = 5552; // the longest run whose sums fit in 32 bits
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    while (size > 0) {
        const std::size_t run = std::min(size, kRun);
        for (std::size_t i = 0; i < run; ++i) {
            a += bytes[i];
            b += a;
        }
        a %= kModulus;
        b %= kModulus;
        bytes += run;
        size -= run;
    }
    return b << 16U | a;
}

void put_u32_be(std::vector<std::uint8_t> &out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> static_cast<unsigned>(shift)));
}

// Length, type, data, and the CRC of type and data.
void append_chunk(std::vector<std::uint8_t> &out, const char *type,
                  const std::vector<std::uint8_t> &data)
{
    put_u32_be(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_u32_be(out, crc32_of(out.data() + typeAt, out.size() - typeAt));
}

// The zlib stream of `raw` in stored deflate blocks of at most 65535 bytes.
std::vector<std::uint8_t> stored_zlib(const std::vector<std::uint8_t> &raw)
{
    constexpr std::size_t kMaxBlock = 65535;
    std::vector<std::uint8_t> out{0x78, 0x01};
    out.reserve(raw.size() + raw.size() / kMaxBlock * 5 + 16);
    std::size_t at = 0;
    do {
        const std::size_t length = std::min(raw.size() - at, kMaxBlock);
        const bool last = at + length == raw.size();
        const auto len = static_cast<std::uint16_t>(length);
        const auto nlen = static_cast<std::uint16_t>(~len);
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(len & 0xFFU));
        out.push_back(static_cast<std::uint8_t>(len >> 8U));
        out.push_back(static_cast<std::uint8_t>(nlen & 0xFFU));
        out.push_back(static_cast<std::uint8_t>(nlen >> 8U));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());
    put_u32_be(out, adler32_of(raw.data(), raw.size()));
    return out;
}

} // namespace

std::vector<std::uint8_t> encode_png_uncompressed(const std::uint8_t *bmp, std::size_t size)
{
    const std::optional<Pixels> pixels = pixels_of_bmp(bmp, size);
    if (!pixels)
        return {};
    const auto width = static_cast<std::size_t>(pixels->width);
    const auto height = static_cast<std::size_t>(pixels->height);
    // Each row behind filter type 0, "none".
    std::vector<std::uint8_t> raw;
    raw.reserve((width * 3 + 1) * height);
    for (std::size_t y = 0; y < height; ++y) {
        raw.push_back(0);
        const auto row = pixels->rgb.begin() + static_cast<std::ptrdiff_t>(y * width * 3);
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(width * 3));
    }

    std::vector<std::uint8_t> header;
    put_u32_be(header, static_cast<std::uint32_t>(width));
    put_u32_be(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, deflate, no interlace

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.reserve(raw.size() + 128);
    append_chunk(png, "IHDR", header);
    append_chunk(png, "IDAT", stored_zlib(raw));
    append_chunk(png, "IEND", {});
    return png;
}

} // namespace velk::tools
