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
    int columns = 0;
    int lines = 0;
};
Target targetOf(const LineImage& image);

// Floyd-Steinberg's shares of a pixel's error, of 16: to the pixel on its
// right, and on the next line to those below left, below and below right.
constexpr float TO_RIGHT = 7, TO_BELOW_LEFT = 3, TO_BELOW = 5, TO_BELOW_RIGHT = 1, SHARES = 16;

// A pair of entries as one number: 16 x first + second, both orders.
constexpr int PAIRS = MAX_ENTRIES * MAX_ENTRIES;
constexpr int pairIndex(int first, int second) { return first * MAX_ENTRIES + second; }

// What each pair of entries costs each cell: the sum over its 8 pixels of
// the matching difference to the nearer of the two. Unused entries cost too
// much to be chosen.
class PairCosts {
public:
    PairCosts(const Target& target, const Palette& palette);

    float cost(int cell, int first, int second) const { return costs_[static_cast<size_t>(cell) * PAIRS + static_cast<size_t>(pairIndex(first, second))]; }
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
Cells cellsInPairs(const PairCosts& costs, const std::vector<uint16_t>& pairs);

// Each cell in the pair (among all, or the one pairs gives it) whose mixes
// are nearest its pixels; each pixel then by a threshold pattern.
Cells orderedDither(const Target& target, const Palette& palette, const std::vector<uint16_t>* pairs);

// Error diffusion in linear light, line by line over the whole picture (the
// two cores take alternate lines, each a few cells behind the line above,
// which gives the bytes of one core), the error clamped so that it cannot
// run away. The pair of each cell is chosen with the error
// already diffused into it: of the pairs among the entries nearest its
// colour and the pairs of the cells above and to the left, the one whose
// pixels, diffused within the cell, come nearest what they should show.
Cells diffuse(const Target& target, const Palette& palette);

} // namespace importer
