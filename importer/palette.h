// The palette of a conversion. Chosen for the picture: without dithering,
// the machine colours that best cover its pixels (those nearest on average,
// a greedy pick refined by swaps on a sample: the medoids among the 64
// colours); with dithering, the colours a full diffusion to the 64 uses
// most. Or given: a GRF file's or BMP's palette, kept as it is.
#pragma once

#include "cells.h"
#include "grf.h"

namespace importer {

Palette choosePalette(const Target& target, int entries);

// For dithering: the colours that Floyd-Steinberg in linear light to all 64
// machine colours uses most, so that mixes of them reach what the picture
// holds; the pixels of flat areas (target.areas, when found) each count
// their nearest colour.
Palette ditherPalette(const Target& target, int entries);

// A given palette, at most `entries` of its distinct colours: all of them
// when there are that few, else those that serve the picture best.
Palette givenPalette(const grf::Palette& given, const Target& target, int entries);

// The sum over the cells of their cheapest pair's cost.
double constrainedCost(const PairCosts& costs);

} // namespace importer
