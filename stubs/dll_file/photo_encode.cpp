// encode(): 102 x 126 RGB -> packed photo. Per plane: sharpened cell
// values, a palette by median cut refined with k-means, then indices
// chosen against the decoder's own interpolation (CODEC.md). All in
// integers with total orders for every sort, so the same picture packs to
// the same bytes on every platform.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "codec_layout.hpp"
#include "photo_codec.hpp"

namespace velk::codec {
namespace {

using namespace layout;

template <std::size_t D> using Point = std::array<int, D>;

// Rounds numerator / denominator to the nearest integer, halves away from
// zero; denominator > 0.
constexpr int divide_rounded(int numerator, int denominator)
{
    return numerator >= 0 ? (numerator + denominator / 2) / denominator
                          : -((-numerator + denominator / 2) / denominator);
}

template <std::size_t D> constexpr Point<D> clamped(Point<D> point, int low, int high)
{
    for (int &value : point)
        value = std::clamp(value, low, high);
    return point;
}

// What one plane set (luma, or the two chroma channels) should look like:
// per pixel and channel the wanted value times Grid::kScale, as the
// decoder's interpolation produces it, and how much an error in each
// channel costs in RGB (luma: 3 dY^2; chroma: 2 dCo^2 + 3 dCg^2).
template <typename Grid, std::size_t D> struct Target {
    std::array<std::vector<int>, D> scaled;
    Point<D> weight;
    int low, high; // range of a cell value
};

using LumaTarget = Target<LumaGrid, 1>;
using ChromaTarget = Target<ChromaGrid, 2>;

struct Targets {
    LumaTarget luma;
    ChromaTarget chroma;
};

// YCoCg of every pixel, kept in the units of R + 2G + B, R - B and
// 2G - R - B so that nothing rounds yet.
Targets targets(const std::uint8_t *rgb)
{
    constexpr std::size_t pixels = kWidth * kHeight;
    Targets t{
        {{std::vector<int>(pixels)}, {1}, 0, 255},
        {{std::vector<int>(pixels), std::vector<int>(pixels)}, {2, 3}, kChromaMin, kChromaMax}};
    for (std::size_t i = 0; i < pixels; ++i) {
        const int r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        t.luma.scaled[0][i] = (r + 2 * g + b) * LumaGrid::kScale / 4;
        t.chroma.scaled[0][i] = (r - b) * ChromaGrid::kScale / 2;
        t.chroma.scaled[1][i] = (2 * g - r - b) * ChromaGrid::kScale / 4;
    }
    return t;
}
static_assert(LumaGrid::kScale % 4 == 0 && ChromaGrid::kScale % 4 == 0);

// Reads channel d of per-cell points the way Grid::at wants its values.
template <std::size_t D> struct ChannelOf {
    const std::vector<Point<D>> &cells;
    std::size_t d;
    int operator[](std::size_t i) const { return cells[i][d]; }
};

template <std::size_t D> struct IndexedChannelOf {
    const std::vector<Point<D>> &palette;
    const std::vector<std::uint8_t> &index;
    std::size_t d;
    int operator[](std::size_t i) const { return palette[index[i]][d]; }
};

template <typename Grid> constexpr std::size_t pixel_index(std::size_t x, std::size_t y)
{
    return y * Grid::kPixelColumns + x;
}

// Cell means, then a few rounds of back-projection: each cell moves by the
// mean error the interpolation leaves over its pixels. Plain means look
// soft once interpolated; this restores most of the lost contrast.
template <typename Grid, std::size_t D>
std::vector<Point<D>> sharpened_cells(const Target<Grid, D> &target)
{
    constexpr int kRounds = 3;
    constexpr int cellPixels = static_cast<int>(Grid::kCell * Grid::kCell);
    std::vector<Point<D>> cells(Grid::kCells, Point<D>{});
    for (int round = 0; round <= kRounds; ++round) {
        std::vector<Point<D>> error(Grid::kCells, Point<D>{});
        for (std::size_t y = 0; y < Grid::kPixelRows; ++y)
            for (std::size_t x = 0; x < Grid::kPixelColumns; ++x) {
                const std::size_t cell = (y / Grid::kCell) * Grid::kColumns + x / Grid::kCell;
                for (std::size_t d = 0; d < D; ++d) {
                    // Round 0 starts from nothing, so its "error" is the mean.
                    const int shown = round == 0 ? 0 : Grid::at(ChannelOf<D>{cells, d}, x, y);
                    error[cell][d] += target.scaled[d][pixel_index<Grid>(x, y)] - shown;
                }
            }
        for (std::size_t cell = 0; cell < Grid::kCells; ++cell) {
            for (std::size_t d = 0; d < D; ++d)
                cells[cell][d] += divide_rounded(error[cell][d], cellPixels * Grid::kScale);
            cells[cell] = clamped(cells[cell], target.low, target.high);
        }
    }
    return cells;
}

template <std::size_t D> int squared_distance(const Point<D> &a, const Point<D> &b)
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

template <std::size_t D> Point<D> rounded_mean(const Point<D> *begin, const Point<D> *end)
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
    palette.reserve(boxes.size());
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

template <std::size_t D> struct Quantised {
    std::vector<Point<D>> palette;   // at most kPaletteEntries
    std::vector<std::uint8_t> index; // one per cell
};

template <std::size_t D> Quantised<D> quantise(const std::vector<Point<D>> &cells)
{
    Quantised<D> result{median_cut(cells, kPaletteEntries), {}};
    refine(cells, result.palette);
    for (const Point<D> &cell : cells)
        result.index.push_back(static_cast<std::uint8_t>(nearest(cell, result.palette)));
    return result;
}

// How much of a cell's value a pixel shows along one axis, out of the
// axis scale.
constexpr int axis_weight(const interpolation::AxisTap &tap, std::size_t cell, int scale)
{
    return (tap.first == cell ? scale - tap.secondWeight : 0) +
           (tap.second == cell ? tap.secondWeight : 0);
}

// The nearest palette entry of a cell is not always the best once its
// neighbours are interpolated in. A pixel shows w * value of the cell on
// top of what the other cells give, so the weighted squared error over
// the pixels the cell reaches is, for a candidate value v,
//     sum (r - w v)^2 = const - 2 v sum(w r) + v^2 sum(w^2)
// with r what the pixel wants minus the other cells' part: two sums per
// cell, then every entry costs a few multiplications.
template <typename Grid, std::size_t D>
std::uint8_t best_entry(const Target<Grid, D> &target, const Quantised<D> &q, std::size_t column,
                        std::size_t row)
{
    constexpr int scale = interpolation::kScale<Grid::kCell>;
    const auto span = [](std::size_t cell, std::size_t cells) {
        const std::size_t first = cell == 0 ? 0 : cell - 1;
        const std::size_t last = std::min(cell + 2, cells);
        return std::pair{first * Grid::kCell, last * Grid::kCell};
    };
    const auto [x0, x1] = span(column, Grid::kColumns);
    const auto [y0, y1] = span(row, Grid::kRows);
    const Point<D> &current = q.palette[q.index[row * Grid::kColumns + column]];

    std::array<std::int64_t, D> weightedResidual{};
    std::int64_t squaredWeights = 0;
    for (std::size_t y = y0; y < y1; ++y)
        for (std::size_t x = x0; x < x1; ++x) {
            const std::int64_t w =
                axis_weight(Grid::kX[x], column, scale) * axis_weight(Grid::kY[y], row, scale);
            if (w == 0)
                continue;
            squaredWeights += w * w;
            for (std::size_t d = 0; d < D; ++d) {
                const std::int64_t others =
                    Grid::at(IndexedChannelOf<D>{q.palette, q.index, d}, x, y) - w * current[d];
                weightedResidual[d] += w * (target.scaled[d][pixel_index<Grid>(x, y)] - others);
            }
        }

    std::uint8_t best = 0;
    std::int64_t bestCost = std::numeric_limits<std::int64_t>::max();
    for (std::size_t entry = 0; entry < q.palette.size(); ++entry) {
        std::int64_t cost = 0;
        for (std::size_t d = 0; d < D; ++d) {
            const std::int64_t v = q.palette[entry][d];
            cost += target.weight[d] * (v * v * squaredWeights - 2 * v * weightedResidual[d]);
        }
        if (cost < bestCost) {
            best = static_cast<std::uint8_t>(entry);
            bestCost = cost;
        }
    }
    return best;
}

template <typename Grid, std::size_t D>
void choose_indices(const Target<Grid, D> &target, Quantised<D> &q)
{
    constexpr int kPasses = 2;
    for (int pass = 0; pass < kPasses; ++pass)
        for (std::size_t row = 0; row < Grid::kRows; ++row)
            for (std::size_t column = 0; column < Grid::kColumns; ++column)
                q.index[row * Grid::kColumns + column] = best_entry(target, q, column, row);
}

template <typename Grid, std::size_t D> Quantised<D> pack_plane(const Target<Grid, D> &target)
{
    Quantised<D> q = quantise(sharpened_cells(target));
    choose_indices(target, q);
    return q;
}

void write_nibbles(const std::vector<std::uint8_t> &values, std::uint8_t *out)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        out[i / 2] =
            static_cast<std::uint8_t>(i % 2 == 0 ? values[i] << 4 : out[i / 2] | values[i]);
}

} // namespace

void encode(const std::uint8_t *rgbTopDown, std::uint8_t *packed)
{
    const Targets wanted = targets(rgbTopDown);
    const Quantised<1> luma = pack_plane(wanted.luma);
    const Quantised<2> chroma = pack_plane(wanted.chroma);

    std::memset(packed, 0, kPackedBytes);
    packed[0] = kMagic[0];
    packed[1] = kMagic[1];
    packed[kVersionOffset] = kVersion;
    for (std::size_t i = 0; i < luma.palette.size(); ++i)
        packed[kLumaTableOffset + i] = static_cast<std::uint8_t>(luma.palette[i][0]);
    for (std::size_t i = 0; i < chroma.palette.size(); ++i) {
        // Two's complement bytes, written out explicitly.
        packed[kChromaPaletteOffset + 2 * i] =
            static_cast<std::uint8_t>(chroma.palette[i][0] & 0xFF);
        packed[kChromaPaletteOffset + 2 * i + 1] =
            static_cast<std::uint8_t>(chroma.palette[i][1] & 0xFF);
    }
    write_nibbles(luma.index, packed + kLumaIndexOffset);
    write_nibbles(chroma.index, packed + kChromaIndexOffset);
}

} // namespace velk::codec
