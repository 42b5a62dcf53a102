// Flat areas: where a picture is one colour over an area (the background of
// text, a drawing's fills, pixel art), a pixel artist shows one colour, or
// one regular pattern of two where no colour of the palette is near, and
// keeps the dithering of what lies next to it out of it. Error diffusion
// would scatter dots of other colours over it, which the eye sees at once on
// a flat field, and the refinement, minimising a blurred error, would trade
// the area's evenness for a closer mean.
#pragma once

#include <cstdint>
#include <vector>

#include "cells.h"

namespace importer {

// A pixel's area when it is not part of a flat area.
constexpr uint32_t NO_AREA = 0xffffffff;

// For each pixel, its flat area (the index of the area's first pixel), or
// NO_AREA. A flat area is a region of one exact colour that holds a square
// of 3 x 3 pixels (thinner is a line or a dot), most of whose border is a
// clear edge: regions bounded mostly by slight steps are the plateaus of a
// gradient, which stays dithered (shown flat it would band).
std::vector<uint32_t> flatAreas(const Target& target);

// The weight of a chroma difference from a flat area's colour: more than a
// fine detail's (tuning.h).
inline float fieldHueWeight(float neutralness) { return TUNING.fieldChromaWeight * hueWeightOf(neutralness); }

// A pixel's entry when it is not shown as part of a flat area.
constexpr uint8_t NOT_FLAT = 0xff;

// For each pixel, the entry it shows as part of a flat area (target.areas),
// or NOT_FLAT. Each area takes the entry, or the pattern of two entries,
// nearest its colour; an area that the palette cannot come near is
// dithered like the rest. A cell keeps two entries from the flat areas in
// it, one when it holds other pixels too (the most used); its other pixels
// are dithered.
std::vector<uint8_t> flatEntries(const Target& target, const Palette& palette);

// The entries the flat areas in a cell show (at most two), and whether a
// pair holds them.
struct FlatInCell {
    int count = 0;
    uint8_t entries[2] = {};

    bool allows(Pair pair) const
    {
        for (int k = 0; k < count; ++k)
            if (entries[k] != pair.first() && entries[k] != pair.second())
                return false;
        return true;
    }
};
FlatInCell flatInCell(const uint8_t* entries);   // a cell's 8 pixels' entries, NOT_FLAT where not flat

// The pattern's threshold at a pixel, 0 to 63 (the 8 x 8 Bayer matrix, one
// of its rows a line, so that neighbouring cells' patterns join up).
int patternThreshold(int x, int line);

// Whether the pixel shows the second of two colours, for a share of it
// (0 to 1). A weaker pattern (strength below 1) leans to the nearer of the
// two; at 0 it shows that one alone.
inline bool showsSecond(float share, int x, int line, float strength = 1.0f)
{
    const float threshold = (static_cast<float>(patternThreshold(x, line)) + 0.5f) / 64.0f;
    return share > 0.5f + (threshold - 0.5f) * strength;
}

} // namespace importer
