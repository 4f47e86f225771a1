// The bilinear interpolation of cell values that the decoder renders, shared
// with the encoder so that it can optimise against exactly what will be
// shown. Integers only. Internal to the codec.
#ifndef VELK_STUBS_CODEC_INTERPOLATION_HPP
#define VELK_STUBS_CODEC_INTERPOLATION_HPP

#include <array>
#include <cstddef>

namespace velk::codec::interpolation {

// One axis of a bilinear tap: the two neighbouring cells and the weight of
// the second, out of kScale<Cell>. Positions are measured in half pixels
// so that cell centres fall on whole numbers for odd and even cell sizes.
struct AxisTap {
    std::size_t first;
    std::size_t second;
    int secondWeight;
};

template <std::size_t Cell> constexpr int kScale = static_cast<int>(2 * Cell);

// Interpolated values come out multiplied by this.
template <std::size_t Cell> constexpr int kSquareScale = kScale<Cell> *kScale<Cell>;

template <std::size_t Cell, std::size_t Cells> constexpr AxisTap axis_tap(std::size_t pixel)
{
    // Distance of the pixel's centre from the centre of cell 0; pixels
    // outside the outermost centres take the outermost cell's value.
    const int offset = static_cast<int>(2 * pixel) - static_cast<int>(Cell - 1);
    if (offset <= 0)
        return {0, 0, 0};
    const auto cell = static_cast<std::size_t>(offset / kScale<Cell>);
    if (cell >= Cells - 1)
        return {Cells - 1, Cells - 1, 0};
    return {cell, cell + 1, offset % kScale<Cell>};
}

template <std::size_t Cell, std::size_t Cells>
constexpr std::array<AxisTap, Cell * Cells> axis_taps()
{
    std::array<AxisTap, Cell * Cells> taps{};
    for (std::size_t pixel = 0; pixel < taps.size(); ++pixel)
        taps[pixel] = axis_tap<Cell, Cells>(pixel);
    return taps;
}

// A grid of Columns x Rows cells of Cell x Cell pixels.
template <std::size_t Cell, std::size_t Columns, std::size_t Rows> struct Grid {
    static constexpr std::size_t kCell = Cell;
    static constexpr std::size_t kColumns = Columns;
    static constexpr std::size_t kRows = Rows;
    static constexpr std::size_t kCells = Columns * Rows;
    static constexpr std::size_t kPixelColumns = Cell * Columns;
    static constexpr std::size_t kPixelRows = Cell * Rows;
    static constexpr int kScale = kSquareScale<Cell>;
    static constexpr std::array<AxisTap, Cell *Columns> kX = axis_taps<Cell, Columns>();
    static constexpr std::array<AxisTap, Cell *Rows> kY = axis_taps<Cell, Rows>();

    // The value at pixel (x, y), top row first, times kScale.
    template <typename Values>
    static constexpr int at(const Values &values, std::size_t x, std::size_t y)
    {
        const AxisTap &tx = kX[x];
        const AxisTap &ty = kY[y];
        constexpr int scale = interpolation::kScale<Cell>;
        const auto row = [&](std::size_t r) {
            return (scale - tx.secondWeight) * values[r * Columns + tx.first] +
                   tx.secondWeight * values[r * Columns + tx.second];
        };
        return (scale - ty.secondWeight) * row(ty.first) + ty.secondWeight * row(ty.second);
    }
};

} // namespace velk::codec::interpolation

#endif
