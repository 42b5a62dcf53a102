// The two colours of every cell, and which of its 8 pixels show the second:
// with no dithering (the pair that fits the cell's pixels best), ordered
// dithering (the pair whose mixes fit best, then a threshold pattern) or
// error diffusion (the pair chosen with the error diffused into the cell).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "colour.h"
#include "geometry.h"

namespace importer {

constexpr int MAX_ENTRIES = grf::PALETTE_ENTRIES;

// The palette of a conversion: up to 16 of the machine's colours.
struct Palette {
    int size = 0;
    std::array<MachineColour, MAX_ENTRIES> colours{};
};

// One cell: two palette entries (equal for a cell of one colour) and the
// pixels that show the second, bit 7 the leftmost.
struct Cell {
    uint8_t first = 0;
    uint8_t second = 0;
    uint8_t bits = 0;
};

struct Cells {
    int columns = 0;
    int lines = 0;
    std::vector<Cell> cells;   // [line * columns + column]

    Cell& at(int line, int column) { return cells[static_cast<size_t>(line) * static_cast<size_t>(columns) + static_cast<size_t>(column)]; }
    const Cell& at(int line, int column) const { return cells[static_cast<size_t>(line) * static_cast<size_t>(columns) + static_cast<size_t>(column)]; }
};

// The picture as the cells see it: linear light and OKLab, pixel by pixel,
// and how each pixel is matched (colour.h).
struct Target {
    const LineImage* image = nullptr;
    std::vector<Lab> lab;
    std::vector<float> neutralness;   // its chroma difference's weight, and how much of the error carried into it loses its hue
    bool neutral = false;             // every pixel grey
    std::vector<uint32_t> areas;      // when asked: each pixel's flat area, or NO_AREA (flat.h)
    std::vector<uint8_t> flat;        // when asked: each pixel's entry as part of a flat area, or NOT_FLAT (flat.h)
    float strength = 1.0f;            // the dither strength: the share of a pixel's error passed on, the patterns' spread
    int columns = 0;
    int lines = 0;
};
Target targetOf(const LineImage& image);

// Floyd-Steinberg's shares of a pixel's error, of 16: to the pixel on its
// right, and on the next line to those below left, below and below right.
constexpr float TO_RIGHT = 7, TO_BELOW_LEFT = 3, TO_BELOW = 5, TO_BELOW_RIGHT = 1, SHARES = 16;

// A colour with the error carried into it, clamped so that the error cannot
// push it far out of the gamut and run away.
inline Linear withinReach(const Linear& v)
{
    constexpr float LOW = -0.25f, HIGH = 1.25f;
    return {std::clamp(v.r, LOW, HIGH), std::clamp(v.g, LOW, HIGH), std::clamp(v.b, LOW, HIGH)};
}

// Two palette entries, first and second, as one small number (16 x first +
// second): the index of a cell's pair in the table of costs. Runs of
// attributes hold unordered pairs, lower entry first (a cell's pixel bits
// are inverted to show the other order).
constexpr int PAIRS = MAX_ENTRIES * MAX_ENTRIES;
struct Pair {
    uint16_t index = 0;

    static constexpr Pair of(int first, int second) { return {static_cast<uint16_t>(first * MAX_ENTRIES + second)}; }
    static constexpr Pair unordered(int a, int b) { return a <= b ? of(a, b) : of(b, a); }
    static constexpr Pair of(const Cell& cell) { return of(cell.first, cell.second); }
    static constexpr Pair unordered(const Cell& cell) { return unordered(cell.first, cell.second); }
    constexpr int first() const { return index / MAX_ENTRIES; }
    constexpr int second() const { return index % MAX_ENTRIES; }
    friend constexpr auto operator<=>(Pair, Pair) = default;
};

// What each pair of entries costs each cell: the sum over its 8 pixels of
// the matching difference to the nearer of the two. Unused entries cost too
// much to be chosen.
class PairCosts {
public:
    PairCosts(const Target& target, const Palette& palette);

    float cost(int cell, Pair pair) const { return costs_[static_cast<size_t>(cell) * PAIRS + pair.index]; }
    const float* costsOf(int cell) const { return &costs_[static_cast<size_t>(cell) * PAIRS]; }
    PairCosts(const PairCosts&) = delete;
    PairCosts& operator=(const PairCosts&) = delete;
    PairCosts(PairCosts&&) = default;
    PairCosts& operator=(PairCosts&&) = default;
    // The distance of a pixel to an entry, and to all 16 from there.
    float distance(size_t pixel, int entry) const { return distances_[pixel * MAX_ENTRIES + static_cast<size_t>(entry)]; }
    const float* distancesOf(size_t pixel) const { return &distances_[pixel * MAX_ENTRIES]; }
    int columns() const { return columns_; }
    int lines() const { return lines_; }

private:
    int columns_;
    int lines_;
    std::vector<float> distances_;   // [pixel * 16 + entry]
    std::unique_ptr<float[]> costs_; // [cell * 256 + pair]; not zeroed first, all are written
};

// The cheapest pair of each cell, each pixel shown in the nearer colour.
Cells chooseCells(const Target& target, const Palette& palette);

// Each cell in its given pair, each pixel in the nearer colour.
Cells cellsInPairs(const PairCosts& costs, const std::vector<Pair>& pairs);

// Each cell in the pair (among all, or the one pairs gives it) whose mixes
// are nearest its pixels (their texture weighed too: tuning.h); each pixel
// then by a threshold pattern.
Cells orderedDither(const Target& target, const Palette& palette, const std::vector<Pair>* pairs);

// Error diffusion in linear light, line by line over the whole picture (the
// two cores take alternate lines, each a few cells behind the line above,
// which gives the bytes of one core), the error clamped so that it cannot
// run away. The pair of each cell is chosen with the error
// already diffused into it: of the pairs among the entries nearest its
// colour and the pairs of the cells above and to the left, the one whose
// pixels, diffused within the cell, come nearest what they should show.
Cells diffuse(const Target& target, const Palette& palette);

} // namespace importer
