#include "photo_file.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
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

// Where the rows of an uncompressed 24-bit BMP are, every row checked to
// lie inside the image.
struct BmpLayout {
    std::size_t width = 0;
    std::size_t rows = 0;
    std::size_t offset = 0;
    std::size_t stride = 0;
    bool bottomUp = true;

    // Row `y` counted from the top, as blue, green, red triples.
    const std::uint8_t *row(const std::uint8_t *bmp, std::size_t y) const
    {
        return bmp + offset + (bottomUp ? rows - 1 - y : y) * stride;
    }
};

std::optional<BmpLayout> layout_of_bmp(const std::uint8_t *bmp, std::size_t size)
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
    return BmpLayout{static_cast<std::size_t>(width), static_cast<std::size_t>(rows), offset,
                     stride, bottomUp};
}

// Pixels of a BGR row as RGB.
std::uint8_t *put_rgb(std::uint8_t *out, const std::uint8_t *bgr, std::size_t pixels)
{
    for (std::size_t x = 0; x < pixels; ++x, bgr += 3, out += 3) {
        out[0] = bgr[2];
        out[1] = bgr[1];
        out[2] = bgr[0];
    }
    return out;
}

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // top row first
};

std::optional<Pixels> pixels_of_bmp(const std::uint8_t *bmp, std::size_t size)
{
    const std::optional<BmpLayout> layout = layout_of_bmp(bmp, size);
    if (!layout)
        return std::nullopt;
    Pixels pixels;
    pixels.width = static_cast<int>(layout->width);
    pixels.height = static_cast<int>(layout->rows);
    pixels.rgb.resize(layout->width * 3 * layout->rows);
    std::uint8_t *out = pixels.rgb.data();
    for (std::size_t y = 0; y < layout->rows; ++y)
        out = put_rgb(out, layout->row(bmp, y), layout->width);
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

std::uint8_t *put_u32_be(std::uint8_t *out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        *out++ = static_cast<std::uint8_t>(value >> static_cast<unsigned>(shift));
    return out;
}

std::uint8_t *put_bytes(std::uint8_t *out, const void *bytes, std::size_t size)
{
    std::memcpy(out, bytes, size);
    return out + size;
}

// The CRC of a chunk whose type starts at `type`, written after its data.
std::uint8_t *end_chunk(std::uint8_t *type, std::uint8_t *end)
{
    return put_u32_be(end, crc32_of(type, static_cast<std::size_t>(end - type)));
}

} // namespace

// Written in one pass into one buffer: each BMP row goes straight into
// its place in the one stored deflate block, so the photo of every read is
// copied once and never held as a second image. A picture too large for
// one block (never the card's photo) goes through the compressing encoder.
std::vector<std::uint8_t> encode_png_uncompressed(const std::uint8_t *bmp, std::size_t size)
{
    const std::optional<BmpLayout> layout = layout_of_bmp(bmp, size);
    if (!layout)
        return {};
    constexpr std::size_t kMaxBlock = 65535;
    const std::size_t rowBytes = layout->width * 3 + 1; // filter type 0, "none", then RGB
    const std::size_t rawSize = rowBytes * layout->rows;
    if (rawSize > kMaxBlock)
        return encode_photo(bmp, size, PhotoFormat::png);
    const std::size_t zlibSize = 2 + 5 + rawSize + 4;
    constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> png(sizeof kSignature + 25 + 12 + zlibSize + 12);

    std::uint8_t *out = put_bytes(png.data(), kSignature, sizeof kSignature);
    out = put_u32_be(out, 13);
    std::uint8_t *type = out;
    out = put_bytes(out, "IHDR", 4);
    out = put_u32_be(out, static_cast<std::uint32_t>(layout->width));
    out = put_u32_be(out, static_cast<std::uint32_t>(layout->rows));
    constexpr std::uint8_t kRgb8[] = {8, 2, 0, 0, 0}; // 8-bit RGB, deflate, no interlace
    out = end_chunk(type, put_bytes(out, kRgb8, sizeof kRgb8));

    out = put_u32_be(out, static_cast<std::uint32_t>(zlibSize));
    type = out;
    out = put_bytes(out, "IDAT", 4);
    const auto len = static_cast<std::uint16_t>(rawSize);
    const auto nlen = static_cast<std::uint16_t>(~len);
    const std::uint8_t header[] = {0x78,
                                   0x01,
                                   1, // the last (and only) stored block
                                   static_cast<std::uint8_t>(len & 0xFFU),
                                   static_cast<std::uint8_t>(len >> 8U),
                                   static_cast<std::uint8_t>(nlen & 0xFFU),
                                   static_cast<std::uint8_t>(nlen >> 8U)};
    out = put_bytes(out, header, sizeof header);
    std::uint8_t *const raw = out;
    for (std::size_t y = 0; y < layout->rows; ++y) {
        *out++ = 0;
        out = put_rgb(out, layout->row(bmp, y), layout->width);
    }
    out = end_chunk(type, put_u32_be(out, adler32_of(raw, rawSize)));

    out = put_u32_be(out, 0);
    end_chunk(out, put_bytes(out, "IEND", 4));
    return png;
}

} // namespace velk::tools
