// Refinement of dithered cells against the blurred error: a local search
// (direct binary search) that toggles pixels between their cell's two
// colours and moves cells to other pairs, keeping each change that lowers a
// quadratic model of the blurred OKLab error.
//
// The model: D, the difference between what is shown and the picture,
// blurred (the measure's Gaussian, in linear light), weighted at each pixel
// by the OKLab metric there (J^T J, J the Jacobian of OKLab at the blurred
// picture's colour); the error is the sum of D^T J^T J D. Changing one
// pixel by d changes it by 2 d^T (G * J^T J D) + |g|^2 d^T J^T J d, which is
// known at once; a kept change updates D in the blur's 7 x 7 window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cells.h"

namespace importer {

struct Refinement {
    // Passes over the cells' pairs: the first over every cell, the later
    // ones where pairs moved in the pass before.
    int passes = 2;
    // The file's size within this many attribute pairs: when the runs of
    // pairs down the columns are more, cells take a neighbour's pair, those
    // that add least error per run saved first; after that a cell moves to
    // another pair only while the runs stay within it.
    size_t maxAttributePairs = 0;
    // The entries of flat areas' pixels (flat.h), when given: kept, and a
    // cell moves only to pairs that hold them.
    const std::vector<uint8_t>* flat = nullptr;
};

void refine(const LineImage& picture, const Palette& palette, Cells& cells, const Refinement& refinement);

// The attribute pairs of the cells as they stand: one for every run of one
// pair down a column (an upper bound of what packing them needs).
size_t pairRuns(const Cells& cells);

} // namespace importer
