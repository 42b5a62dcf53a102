// The attribute runs down each column, which decide the file's size: the
// free choices that change no pixel made so that the runs are as few as
// possible, and, when the file must be smaller still, the pairs chosen down
// each column to trade error for runs.
//
// Runs are counted on unordered pairs of palette entries: a run of one pair
// keeps one order of paper and ink (the pixel bytes inverted where a cell had
// the other), and a cell of one colour fits any pair holding that colour.
#pragma once

#include <cstdint>
#include <vector>

#include "cells.h"
#include "grf.h"

namespace importer {

struct Packed {
    std::vector<uint8_t> pixelBytes;   // [line * columns + column]
    std::vector<uint8_t> attributes;
    size_t attributePairs = 0;         // of the file
};

// The fewest runs that show exactly these cells.
Packed pack(const Cells& cells, int paletteSize);

// The cells as packed: each cell in its run's pair, paper first.
Cells cellsOf(const Packed& packed, int columns, int lines);

// For every cell the pair (lower entry first) that minimises, down
// each column, the sum of the pairs' costs plus bytesCost for each attribute
// pair the file then holds; pairs is the number of those.
struct PairChoice {
    std::vector<Pair> pairs;
    size_t attributePairs = 0;
};
PairChoice choosePairs(const PairCosts& costs, int paletteSize, double bytesCost);

// The smallest cost per byte for which the chosen pairs fit the file into
// maxBytes (at least grf::smallestFileSize), found by bisection; the pairs for it.
PairChoice pairsWithin(const PairCosts& costs, int paletteSize, size_t maxBytes);

} // namespace importer
