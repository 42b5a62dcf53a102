// How far what the TurboATM shows is from the picture: the mean OKLab
// distance x 100 over every pixel of the picture's lines, between the
// picture (linear light) and the shown colours (85 x digit, decoded as
// sRGB). The blurred error is the same after a Gaussian blur of sigma 1
// pixel (7 taps, edges clamped) of both in linear light: it credits
// dithering as the eye does.
#pragma once

#include <array>

#include "geometry.h"
#include "grf.h"

namespace importer {

// The blur's Gaussian, sigma 1 pixel, summing to 1: the refinement lowers
// the error seen through this same blur.
constexpr int BLUR_RADIUS = 3;   // 7 taps
using BlurTaps = std::array<float, 2 * BLUR_RADIUS + 1>;
const BlurTaps& blurTaps();

struct Error {
    double plain = 0;
    double blurred = 0;
};

Error measure(const LineImage& picture, const LineImage& shown, bool blurredToo = true);

// The same for a GRF picture of the picture's size, the picture's OKLab
// colours given.
Error measure(const LineImage& picture, const std::vector<Lab>& pictureLab, const grf::Picture& shown, bool blurredToo = true);

// Each cell's share: the mean OKLab distance x 100 over its 8 pixels,
// [line * columns + column].
std::vector<float> cellErrors(const LineImage& picture, const LineImage& shown);

// What the picture shows, as a line image in linear light.
LineImage shownLines(const grf::Picture& picture);

} // namespace importer
