// Measures that judge a conversion from outside: properties of the picture
// as the TurboATM shows it, against its source, that the engine does not
// minimise. Both pictures are 8-bit sRGB of one size (640 x 400, every screen
// line two equal rows for the shown one). The benchmark reports them and the
// quality tests hold the engine to bands on them.
#pragma once

#include <vector>

#include "image_files.h"

namespace quality {

// R = G = B in every pixel.
bool isNeutral(const images::RgbView& picture);

// The percentage of pixels with R, G and B not all equal.
double nonNeutralShare(const images::RgbView& shown);

// Flat noise: on the lines (the source's two rows of each line averaged in
// linear light), among the pixels whose 3 x 3 neighbourhood is uniform in the
// source, the percentage whose neighbourhood is not uniform in what is shown.
// -1 when the source has no such pixel.
double flatNoise(const images::RgbView& source, const images::RgbView& shown);

// Lost colour: both pictures at half size (2 x 2 pixels averaged in linear
// light), cut in blocks of 8 x 8; the 99.5th percentile over the blocks of
// the OKLab distance x 100 between the two mean colours of a block. A small
// region whose colour the palette dropped shows here, where a mean hides it.
double lostColour(const images::RgbView& source, const images::RgbView& shown);

// The blocks of that measure, worst first: where the colour went.
struct Block {
    int x = 0, y = 0;            // the block's top left, in the pictures' pixels
    uint8_t before[3]{}, after[3]{};   // its mean colours, sRGB
    float distance = 0;          // OKLab x 100
};
std::vector<Block> blocksByLoss(const images::RgbView& source, const images::RgbView& shown);

} // namespace quality
