// encode(): 102 x 126 RGB -> packed photo. Palettes are chosen by median
// cut refined with a few rounds of k-means, all in integers with total
// orders for every sort, so the same picture packs to the same bytes on
// every platform.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "codec_layout.hpp"
#include "photo_codec.hpp"

namespace velk::codec {
namespace {

using namespace layout;

template <std::size_t D>
using Point = std::array<int, D>;

// Rounds numerator / denominator to the nearest integer, halves away from
// zero; denominator > 0.
constexpr int divide_rounded(int numerator, int denominator)
{
    return numerator >= 0 ? (numerator + denominator / 2) / denominator
                          : -((-numerator + denominator / 2) / denominator);
}

constexpr int clamp_chroma(int value) { return std::clamp(value, kChromaMin, kChromaMax); }

// Cell means of the picture in YCoCg: luma per 3 x 3 cell, chroma per
// 6 x 6 cell. Sums are kept in the units of R + 2G + B, R - B and
// 2G - R - B so that only the final division rounds.
struct CellMeans {
    std::vector<Point<1>> luma;
    std::vector<Point<2>> chroma;
};

CellMeans cell_means(const std::uint8_t *rgb)
{
    std::vector<int> lumaSum(kLumaCells, 0);
    std::vector<int> coSum(kChromaCells, 0);
    std::vector<int> cgSum(kChromaCells, 0);
    for (std::size_t y = 0; y < kHeight; ++y) {
        for (std::size_t x = 0; x < kWidth; ++x) {
            const std::uint8_t *p = rgb + 3 * (y * kWidth + x);
            const int r = p[0], g = p[1], b = p[2];
            lumaSum[(y / kLumaCell) * kLumaColumns + x / kLumaCell] += r + 2 * g + b;
            const std::size_t chromaCell = (y / kChromaCell) * kChromaColumns + x / kChromaCell;
            coSum[chromaCell] += r - b;
            cgSum[chromaCell] += 2 * g - r - b;
        }
    }
    constexpr int lumaPixels = static_cast<int>(kLumaCell * kLumaCell);
    constexpr int chromaPixels = static_cast<int>(kChromaCell * kChromaCell);
    CellMeans means;
    for (const int sum : lumaSum)
        means.luma.push_back({divide_rounded(sum, 4 * lumaPixels)});
    for (std::size_t i = 0; i < kChromaCells; ++i)
        means.chroma.push_back({clamp_chroma(divide_rounded(coSum[i], 2 * chromaPixels)),
                                clamp_chroma(divide_rounded(cgSum[i], 4 * chromaPixels))});
    return means;
}

template <std::size_t D>
int squared_distance(const Point<D> &a, const Point<D> &b)
{
    int sum = 0;
    for (std::size_t d = 0; d < D; ++d)
        sum += (a[d] - b[d]) * (a[d] - b[d]);
    return sum;
}

template <std::size_t D>
std::size_t nearest(const Point<D> &point, const std::vector<Point<D>> &palette)
{
    std::size_t best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const int distance = squared_distance(point, palette[i]);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

template <std::size_t D>
Point<D> rounded_mean(const Point<D> *begin, const Point<D> *end)
{
    Point<D> sum{};
    for (const Point<D> *p = begin; p != end; ++p)
        for (std::size_t d = 0; d < D; ++d)
            sum[d] += (*p)[d];
    const int count = static_cast<int>(end - begin);
    for (std::size_t d = 0; d < D; ++d)
        sum[d] = divide_rounded(sum[d], count);
    return sum;
}

// Median cut: split the box with the widest spread along its widest axis
// at the median until there are `count` boxes or nothing left to split.
template <std::size_t D>
std::vector<Point<D>> median_cut(std::vector<Point<D>> points, std::size_t count)
{
    struct Box {
        std::size_t begin, end;
    };
    const auto spread = [&](const Box &box, std::size_t axis) {
        const auto [low, high] = std::minmax_element(
            points.begin() + static_cast<std::ptrdiff_t>(box.begin),
            points.begin() + static_cast<std::ptrdiff_t>(box.end),
            [axis](const Point<D> &a, const Point<D> &b) { return a[axis] < b[axis]; });
        return (*high)[axis] - (*low)[axis];
    };

    std::vector<Box> boxes{{0, points.size()}};
    while (boxes.size() < count) {
        std::size_t widestBox = 0, widestAxis = 0;
        int widest = 0;
        for (std::size_t b = 0; b < boxes.size(); ++b)
            for (std::size_t axis = 0; axis < D; ++axis)
                if (const int s = spread(boxes[b], axis); s > widest) {
                    widest = s;
                    widestBox = b;
                    widestAxis = axis;
                }
        if (widest == 0)
            break;
        const Box box = boxes[widestBox];
        // Lexicographic after the split axis: a total order, so the result
        // does not depend on the sort algorithm.
        std::sort(points.begin() + static_cast<std::ptrdiff_t>(box.begin),
                  points.begin() + static_cast<std::ptrdiff_t>(box.end),
                  [widestAxis](const Point<D> &a, const Point<D> &b) {
                      return a[widestAxis] != b[widestAxis] ? a[widestAxis] < b[widestAxis] : a < b;
                  });
        const std::size_t middle = box.begin + (box.end - box.begin) / 2;
        boxes[widestBox] = {box.begin, middle};
        boxes.push_back({middle, box.end});
    }

    std::vector<Point<D>> palette;
    for (const Box &box : boxes)
        palette.push_back(rounded_mean(points.data() + box.begin, points.data() + box.end));
    return palette;
}

// Lloyd's iterations from the median-cut palette; an entry that loses all
// its points keeps its place and value.
template <std::size_t D>
void refine(const std::vector<Point<D>> &points, std::vector<Point<D>> &palette)
{
    constexpr int kRounds = 16;
    std::vector<std::size_t> assignment(points.size(), palette.size());
    for (int round = 0; round < kRounds; ++round) {
        bool changed = false;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const std::size_t entry = nearest(points[i], palette);
            changed = changed || entry != assignment[i];
            assignment[i] = entry;
        }
        if (!changed)
            break;
        for (std::size_t entry = 0; entry < palette.size(); ++entry) {
            std::vector<Point<D>> members;
            for (std::size_t i = 0; i < points.size(); ++i)
                if (assignment[i] == entry)
                    members.push_back(points[i]);
            if (!members.empty())
                palette[entry] = rounded_mean(members.data(), members.data() + members.size());
        }
    }
}

template <std::size_t D>
struct Quantised {
    std::vector<Point<D>> palette;   // at most kPaletteEntries
    std::vector<std::uint8_t> index; // one per point
};

template <std::size_t D>
Quantised<D> quantise(const std::vector<Point<D>> &points)
{
    Quantised<D> result{median_cut(points, kPaletteEntries), {}};
    refine(points, result.palette);
    for (const Point<D> &point : points)
        result.index.push_back(static_cast<std::uint8_t>(nearest(point, result.palette)));
    return result;
}

void write_nibbles(const std::vector<std::uint8_t> &values, std::uint8_t *out)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        out[i / 2] = static_cast<std::uint8_t>(i % 2 == 0 ? values[i] << 4 : out[i / 2] | values[i]);
}

} // namespace

void encode(const std::uint8_t *rgbTopDown, std::uint8_t *packed)
{
    const CellMeans means = cell_means(rgbTopDown);
    const Quantised<1> luma = quantise(means.luma);
    const Quantised<2> chroma = quantise(means.chroma);

    std::memset(packed, 0, kPackedBytes);
    packed[0] = kMagic[0];
    packed[1] = kMagic[1];
    packed[kVersionOffset] = kVersion;
    for (std::size_t i = 0; i < luma.palette.size(); ++i)
        packed[kLumaTableOffset + i] = static_cast<std::uint8_t>(luma.palette[i][0]);
    for (std::size_t i = 0; i < chroma.palette.size(); ++i) {
        // Two's complement bytes, written out explicitly.
        packed[kChromaPaletteOffset + 2 * i] = static_cast<std::uint8_t>(chroma.palette[i][0] & 0xFF);
        packed[kChromaPaletteOffset + 2 * i + 1] = static_cast<std::uint8_t>(chroma.palette[i][1] & 0xFF);
    }
    write_nibbles(luma.index, packed + kLumaIndexOffset);
    write_nibbles(chroma.index, packed + kChromaIndexOffset);
}

} // namespace velk::codec
