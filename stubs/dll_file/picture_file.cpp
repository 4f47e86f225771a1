// Picture files in, kWidth x kHeight RGB out.

#include "picture_file.hpp"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "photo_codec.hpp"
#include "stb_image_config.hpp"

namespace velk::codec {
namespace {

// The part of the source that keeps the photo's aspect ratio, centred.
struct Crop {
    std::size_t left, top, width, height;
};

Crop centred_crop(std::size_t width, std::size_t height)
{
    // Cross-multiplying compares the two aspect ratios without division. A 1000 x 1000 picture
    // gives 126000 > 102000, so it is too wide and loses columns: (102000 + 63) / 126 = 810
    // remain, starting at left = 95. Adding half the divisor rounds to nearest. The exact quotient
    // is below width here, so the rounded one cannot exceed it and width - cropped does not wrap.
    if (width * kHeight > height * kWidth) {
        const std::size_t cropped =
            std::max<std::size_t>(1, (height * kWidth + kHeight / 2) / kHeight);
        return {(width - cropped) / 2, 0, cropped, height};
    }
    const std::size_t cropped = std::max<std::size_t>(1, (width * kHeight + kWidth / 2) / kWidth);
    return {0, (height - cropped) / 2, width, cropped};
}

// How much of source pixel `first + i` falls into one output pixel, in
// units where a source pixel is `outputs` wide and an output pixel is
// `sources` wide: every weight is a whole number.
struct Span {
    // Counted from the edge of the crop, so scale_to_photo() adds crop.left or crop.top.
    std::size_t first;
    // They add up to `sources` in each span, which is what makes the fixed divisor in
    // scale_to_photo() right.
    std::vector<std::uint64_t> weights;
};

// Builds one span per output pixel along one axis. With 3 sources and 2 outputs, output 0 covers
// units 0 to 3 and gets weights {2, 1} from source 0; output 1 covers 3 to 6 and gets {1, 2} from
// source 1. When enlarging, neighbouring outputs may share one source pixel.
std::vector<Span> spans(std::size_t sources, std::size_t outputs)
{
    std::vector<Span> result;
    for (std::size_t out = 0; out < outputs; ++out) {
        const std::size_t begin = out * sources;
        const std::size_t end = begin + sources;
        Span span{begin / outputs, {}};
        for (std::size_t source = span.first; source * outputs < end; ++source) {
            const std::size_t overlapBegin = std::max(begin, source * outputs);
            const std::size_t overlapEnd = std::min(end, (source + 1) * outputs);
            span.weights.push_back(overlapEnd - overlapBegin);
        }
        result.push_back(std::move(span));
    }
    return result;
}

std::vector<unsigned char> read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open picture file " + path);
    // The extra parentheses around the first iterator make this a variable; without them it would
    // parse as a function declaration.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("cannot read picture file " + path);
    return bytes;
}

// RGBA -> RGB on a white background, rounding.
std::vector<std::uint8_t> on_white(const unsigned char *rgba, std::size_t pixels)
{
    std::vector<std::uint8_t> rgb(3 * pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        // Colour 100 at alpha 128 becomes (12800 + 32385 + 127) / 255 = 177; alpha 0 gives 255
        // whatever the colour.
        const unsigned alpha = rgba[4 * i + 3];
        for (std::size_t c = 0; c < 3; ++c)
            rgb[3 * i + c] = static_cast<std::uint8_t>(
                (rgba[4 * i + c] * alpha + 255 * (255 - alpha) + 127) / 255);
    }
    return rgb;
}

} // namespace

std::vector<std::uint8_t> scale_to_photo(const std::uint8_t *rgb, std::size_t width,
                                         std::size_t height)
{
    const Crop crop = centred_crop(width, height);
    const std::vector<Span> columns = spans(crop.width, kWidth);
    const std::vector<Span> rows = spans(crop.height, kHeight);
    // The row weights add up to crop.height and the column weights to crop.width, so the products
    // for one output pixel add up to this total. A plain white area therefore stays exactly 255.
    const std::uint64_t total = static_cast<std::uint64_t>(crop.width) * crop.height;

    std::vector<std::uint8_t> out(kPixelBytes);
    for (std::size_t oy = 0; oy < kHeight; ++oy) {
        for (std::size_t ox = 0; ox < kWidth; ++ox) {
            std::uint64_t sum[3] = {0, 0, 0};
            for (std::size_t j = 0; j < rows[oy].weights.size(); ++j) {
                const std::size_t y = crop.top + rows[oy].first + j;
                for (std::size_t i = 0; i < columns[ox].weights.size(); ++i) {
                    const std::size_t x = crop.left + columns[ox].first + i;
                    const std::uint64_t weight = rows[oy].weights[j] * columns[ox].weights[i];
                    for (std::size_t c = 0; c < 3; ++c)
                        sum[c] += weight * rgb[3 * (y * width + x) + c];
                }
            }
            for (std::size_t c = 0; c < 3; ++c)
                out[3 * (oy * kWidth + ox) + c] =
                    static_cast<std::uint8_t>((sum[c] + total / 2) / total);
        }
    }
    return out;
}

std::vector<std::uint8_t> load_picture_file(const std::string &path)
{
    const std::vector<unsigned char> bytes = read_file(path);
    int width = 0, height = 0, channels = 0;
    // The 4 asks for RGBA whatever the file holds, as on_white() expects; `channels` merely
    // receives the file's own count. The deleter frees the pixels on the throwing path too.
    const std::unique_ptr<unsigned char, void (*)(void *)> rgba(
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height,
                              &channels, 4),
        stbi_image_free);
    if (!rgba || width <= 0 || height <= 0) {
        const char *reason = stbi_failure_reason();
        throw std::runtime_error("cannot decode picture file " + path + ": " +
                                 (reason != nullptr ? reason : "unknown format"));
    }
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    // The temporary from on_white() lives until the whole expression ends, so its pointer stays
    // valid during the scaling.
    return scale_to_photo(on_white(rgba.get(), w * h).data(), w, h);
}

void encode_picture_file(const std::string &path, std::uint8_t *packed)
{
    // No size is passed for `packed`, so the caller must provide room for a whole packed photo.
    encode(load_picture_file(path).data(), packed);
}

} // namespace velk::codec
