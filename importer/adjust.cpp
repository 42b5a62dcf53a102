/*
 * Applies gamma to each pixel in linear light, then contrast, brightness and saturation in OKLab,
 * clamping the result back to 0..1; returns at once when the adjustments change nothing.
 */
#include "adjust.h"

#include <algorithm>
#include <cmath>

namespace importer {

namespace {

// Contrast spreads the lightness from the middle of OKLab's scale.
constexpr float MIDDLE_LIGHTNESS = 0.5f;

float raised(float value, double exponent)
{
    // Negative values are taken as 0, so that pow never gets a negative base with a fractional
    // exponent.
    return static_cast<float>(std::pow(static_cast<double>(std::max(value, 0.0f)), exponent));
}

} // namespace

void adjust(LineImage& image, const Adjustments& a)
{
    if (a.changesNothing())
        return;
    // Gamma 2 gives exponent 0.5, so a channel of 0.25 becomes 0.5.
    const double exponent = 1.0 / static_cast<double>(a.gamma);
    const float spread = 1.0f + a.contrast, chroma = 1.0f + a.saturation;
    for (Linear& c : image.pixels) {
        if (a.gamma != GAMMA.unchanged)
            c = {raised(c.r, exponent), raised(c.g, exponent), raised(c.b, exponent)};
        Lab lab = oklabOf(c);
        lab = {MIDDLE_LIGHTNESS + (lab.L - MIDDLE_LIGHTNESS) * spread + a.brightness, lab.a * chroma, lab.b * chroma};
        const Linear out = linearOfOklab(lab);
        c = {std::clamp(out.r, 0.0f, 1.0f), std::clamp(out.g, 0.0f, 1.0f), std::clamp(out.b, 0.0f, 1.0f)};
    }
}

} // namespace importer
