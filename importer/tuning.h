// The engine's tuning knobs in one place: what each stage weighs and how
// much it tries. Where colour science gives a value the comment says so;
// the others were set on the quality bench (bench/quality.sh), judged by its
// independent measures and by eye, never by the error the engine minimises.
#pragma once

namespace importer {

struct Tuning {
    // Matching (colour.h). OKLab chroma below which a colour counts as near
    // neutral, and how much more a chroma difference of a grey counts: on
    // the lattice of 64 colours plain OKLab ranks an invented hue before a
    // wrong lightness, and the eye sees the hue first.
    float nearNeutralChroma = 0.06f;
    float neutralHueWeight = 8.0f;
    // The eye tells colours apart best over a large even field (its
    // sensitivity to chroma falls with detail faster than to lightness), so
    // a flat area's hue counts this many times a fine detail's.
    float fieldChromaWeight = 2.0f;

    // Flat areas (flat.h). A step between neighbours below about a
    // just-noticeable difference (OKLab) is a gradient's, not an edge's.
    float slightStep = 0.015f;
    // A pattern with fewer of one colour than this shows the other alone.
    float solidShare = 0.2f;
    // A pattern is seen as its mean colour and, less, as a texture: the
    // contrast between its colours, as much as their mix spreads them (at
    // most a half), counts this much beside the mean's difference.
    float textureWeight = 0.5f;
    // A flat area that the palette cannot show within this (OKLab, lightness
    // with its toe) is dithered like the rest: its mean colour matters more
    // than its evenness.
    float farthestShown = 0.1f;

    // Ordered dithering weighs a pair's texture as flat areas do, but this
    // much of it: a pattern there covers gradients, and at the flat areas'
    // full weight they lose their slope to bands of one colour (set on the
    // quality bench).
    float orderedTexture = 0.5f;

    // The palette: pixels the first pick looks at, and sweeps of swaps.
    int paletteSamples = 3072;
    int swapSweeps = 4;

    // The dithering palette's check that its mixes reach every area of the
    // picture: places looked at (4 x 2 pixels, taken when none is farther
    // than evenArea in OKLab from their mean), the worst covered of them
    // that choose a colour to add, swaps at most, and the squared distance
    // (OKLab) below which a sample counts as reached.
    int coverageSamples = 1024;
    float evenArea = 0.05f;
    int worstSamples = 64;
    int coverageSwaps = 3;
    float reached = 0.05f * 0.05f;

    // Diffusion: the pairs that fit a cell's pixels best, tried with the
    // error carried into them.
    int simulatedPairs = 12;

    // Refinement: a cell tries the pairs among the entries nearest its
    // colour, and evaluates in full this many of them.
    int nearestEntries = 5;
    int screenedPairs = 3;
};

inline constexpr Tuning TUNING{};

} // namespace importer
