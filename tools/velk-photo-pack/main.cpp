// velk-photo-pack: makes the 1024 photo bytes of a simulated card from a
// picture, and shows what a card's photo bytes decode to.
//
//   velk-photo-pack PICTURE PACKED        pack a PNG/JPEG/BMP/PPM picture
//   velk-photo-pack --unpack PACKED OUT   decode to OUT.ppm or OUT.bmp

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "photo_codec.hpp"
#include "tool_support.hpp"

namespace {

namespace codec = velk::codec;

constexpr const char *kUsage =
    "usage: velk-photo-pack PICTURE PACKED\n"
    "       velk-photo-pack --unpack PACKED OUTPUT.ppm|OUTPUT.bmp\n"
    "       velk-photo-pack --help | --version\n"
    "\n"
    "Packs a picture (PNG, JPEG, BMP, PPM/PGM; cropped to 102:126 and scaled\n"
    "to 102 x 126) into the 1024 photo bytes of a simulated card, or unpacks\n"
    "1024 photo bytes into a PPM or BMP picture.\n";

constexpr int kUsageError = 2;

bool ends_with(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void write_file(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> read_packed(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (bytes.size() != codec::kPackedBytes)
        throw std::runtime_error(path + " holds " + std::to_string(bytes.size()) + " bytes, not " +
                                 std::to_string(codec::kPackedBytes));
    return bytes;
}

// decode() gives bottom row first, which is what a BMP stores; a PPM
// wants top row first.
std::vector<std::uint8_t> ppm_image(const std::vector<std::uint8_t> &bottomUp)
{
    const std::string header =
        "P6\n" + std::to_string(codec::kWidth) + " " + std::to_string(codec::kHeight) + "\n255\n";
    std::vector<std::uint8_t> image(header.begin(), header.end());
    constexpr std::size_t row = codec::kWidth * 3;
    for (std::size_t y = codec::kHeight; y-- > 0;)
        image.insert(image.end(), bottomUp.begin() + static_cast<std::ptrdiff_t>(y * row),
                     bottomUp.begin() + static_cast<std::ptrdiff_t>((y + 1) * row));
    return image;
}

void put_le(std::vector<std::uint8_t> &out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// 24-bit BMP, bottom row first, pixels as B, G, R, rows padded to 4 bytes.
std::vector<std::uint8_t> bmp_image(const std::vector<std::uint8_t> &bottomUp)
{
    constexpr std::uint32_t headerBytes = 54;
    constexpr std::size_t rowBytes = (codec::kWidth * 3 + 3) / 4 * 4;
    constexpr auto fileBytes = static_cast<std::uint32_t>(headerBytes + rowBytes * codec::kHeight);
    std::vector<std::uint8_t> image{'B', 'M'};
    put_le(image, fileBytes, 4);
    put_le(image, 0, 4);
    put_le(image, headerBytes, 4);
    put_le(image, 40, 4);
    put_le(image, codec::kWidth, 4);
    put_le(image, codec::kHeight, 4);
    put_le(image, 1, 2);
    put_le(image, 24, 2);
    for (int i = 0; i < 6; ++i)
        put_le(image, 0, 4);
    for (std::size_t y = 0; y < codec::kHeight; ++y) {
        const std::uint8_t *in = bottomUp.data() + y * codec::kWidth * 3;
        for (std::size_t x = 0; x < codec::kWidth; ++x)
            image.insert(image.end(), {in[3 * x + 2], in[3 * x + 1], in[3 * x]});
        image.resize(image.size() + rowBytes - codec::kWidth * 3, 0);
    }
    return image;
}

void pack(const std::string &picture, const std::string &packedPath)
{
    std::vector<std::uint8_t> packed(codec::kPackedBytes);
    codec::encode_picture_file(picture, packed.data());
    write_file(packedPath, packed);
}

int unpack(const std::string &packedPath, const std::string &output)
{
    const bool bmp = ends_with(output, ".bmp") || ends_with(output, ".BMP");
    if (!bmp && !ends_with(output, ".ppm") && !ends_with(output, ".PPM")) {
        std::cerr << "velk-photo-pack: " << output << ": the output must end in .ppm or .bmp\n";
        return kUsageError;
    }
    const std::vector<std::uint8_t> packed = read_packed(packedPath);
    std::vector<std::uint8_t> pixels(codec::kPixelBytes);
    switch (codec::decode(packed.data(), pixels.data())) {
    case codec::kDecoded:
        write_file(output, bmp ? bmp_image(pixels) : ppm_image(pixels));
        return 0;
    case codec::kBadVersion:
        std::cerr << "velk-photo-pack: " << packedPath << ": packed photo of unknown version "
                  << static_cast<int>(packed[codec::kVersionOffset]) << "\n";
        return 1;
    default:
        std::cerr << "velk-photo-pack: " << packedPath << ": not a packed photo\n";
        return 1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 3 && args[0] == "--unpack")
            return unpack(args[1], args[2]);
        if (args.size() == 2 && args[0].rfind('-', 0) != 0) {
            pack(args[0], args[1]);
            return 0;
        }
        if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
            std::cout << kUsage;
            return 0;
        }
        if (args.size() == 1 && args[0] == "--version") {
            std::cout << velk::tools::version_line("velk-photo-pack") << '\n';
            return 0;
        }
        std::cerr << kUsage;
        return kUsageError;
    } catch (const std::exception &error) {
        std::cerr << "velk-photo-pack: " << error.what() << "\n";
        return 1;
    }
}
