#include "sample_card.hpp"

#include <cstddef>
#include <vector>

#include "photo_codec.hpp"

namespace velk::moxsim {
namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

// Inside the ellipse centred on (cx, cy) with half-axes rx, ry; integers
// only, so the picture is the same on every platform.
bool inside_ellipse(int x, int y, int cx, int cy, int rx, int ry)
{
    const long dx = x - cx, dy = y - cy;
    return dx * dx * ry * ry + dy * dy * rx * rx <= static_cast<long>(rx) * rx * ry * ry;
}

// A head-and-shoulders portrait on a pale blue backdrop, drawn rather than
// shipped so the sample card needs no picture file.
Rgb portrait_pixel(int x, int y)
{
    constexpr Rgb kSkin{236, 200, 170};
    constexpr Rgb kHair{45, 33, 28};
    constexpr Rgb kEye{30, 25, 25};
    constexpr Rgb kMouth{176, 86, 84};
    constexpr Rgb kJacket{38, 52, 86};
    constexpr Rgb kCollar{245, 245, 240};

    const bool face = inside_ellipse(x, y, 51, 60, 25, 32);
    if (inside_ellipse(x, y, 42, 58, 3, 3) || inside_ellipse(x, y, 60, 58, 3, 3))
        return kEye;
    if (inside_ellipse(x, y, 51, 78, 7, 2))
        return kMouth;
    if (inside_ellipse(x, y, 51, 44, 28, 22) && (y < 38 || !face))
        return kHair;
    if (face)
        return kSkin;
    if (inside_ellipse(x, y, 51, 100, 8, 12) && y > 86)
        return kCollar;
    if (inside_ellipse(x, y, 51, 136, 56, 40))
        return kJacket;
    if (x >= 43 && x <= 59 && y >= 80 && y < 100)
        return kSkin;
    const int shade = y * 30 / static_cast<int>(codec::kHeight);
    return {static_cast<std::uint8_t>(205 - shade), static_cast<std::uint8_t>(226 - shade),
            static_cast<std::uint8_t>(246 - shade / 2)};
}

PhotoBytes packed_portrait()
{
    std::vector<std::uint8_t> rgb(codec::kPixelBytes);
    std::size_t at = 0;
    for (std::size_t y = 0; y < codec::kHeight; ++y) {
        for (std::size_t x = 0; x < codec::kWidth; ++x) {
            const Rgb pixel = portrait_pixel(static_cast<int>(x), static_cast<int>(y));
            rgb[at++] = pixel.r;
            rgb[at++] = pixel.g;
            rgb[at++] = pixel.b;
        }
    }
    PhotoBytes packed{};
    codec::encode(rgb.data(), packed.data());
    return packed;
}

} // namespace

support::TextBlock sample_text()
{
    return support::TextBlockBuilder(VELK_KIND_RESIDENT_ID)
        .set("name", "张伟")
        .set("gender", "1")
        .set("nation", "01")
        .set("birth_date", "19900307")
        .set("address", "北京市朝阳区建国路88号院3号楼2单元501室")
        .set("id_number", "110105199003071239")
        .set("authority", "北京市公安局朝阳分局")
        .set("valid_from", "20150601")
        .set("valid_until", "20350601")
        .block();
}

PhotoBytes sample_photo()
{
    static const PhotoBytes photo = packed_portrait();
    return photo;
}

Bytes sample_fingerprint()
{
    Bytes data(MOX_FINGERPRINT_SIZE);
    data[0] = 'F';
    data[1] = 'P';
    for (std::size_t at = 2; at < data.size(); ++at)
        data[at] = static_cast<std::uint8_t>((at * 31) ^ (at >> 3));
    return data;
}

CardData sample_card() { return {sample_text(), sample_photo(), sample_fingerprint()}; }

} // namespace velk::moxsim
