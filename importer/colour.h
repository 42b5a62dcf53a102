// Colour for the importer: linear light, OKLab, and the 64 colours a GRF
// palette entry can take (a digit 0 to 3 a component, shown as 85 x digit
// and decoded as sRGB).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "grf.h"
#include "tuning.h"

namespace importer {

// Linear-light RGB, 0 to 1 within the gamut; diffused error may leave it.
struct Linear {
    float r = 0, g = 0, b = 0;
    Linear operator+(const Linear& o) const { return {r + o.r, g + o.g, b + o.b}; }
    Linear operator-(const Linear& o) const { return {r - o.r, g - o.g, b - o.b}; }
    Linear operator*(float k) const { return {r * k, g * k, b * k}; }
};

struct Lab {
    float L = 0, a = 0, b = 0;
};

extern const std::array<float, 256> SRGB_TO_LINEAR;
inline float srgbToLinear(uint8_t component) { return SRGB_TO_LINEAR[component]; }
uint8_t linearToSrgb(float value);   // the code of the nearest linear value, clamped to 0..255

Linear linearOf(const grf::Rgb& srgb);

// Cube root good to float precision, several times faster than std::cbrt.
inline float fastCbrt(float x)
{
    float magnitude = std::fabs(x);
    if (magnitude < 1e-30f)
        return 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    bits = bits / 3 + 709921077u;   // a first guess from the exponent
    float y;
    std::memcpy(&y, &bits, sizeof y);
    y = y - (y * y * y - magnitude) / (3.0f * y * y);
    y = y - (y * y * y - magnitude) / (3.0f * y * y);
    y = y - (y * y * y - magnitude) / (3.0f * y * y);
    return x < 0 ? -y : y;
}

// OKLab (Björn Ottosson, 2020) of a linear-light colour.
inline Lab oklabOf(const Linear& c)
{
    float l = fastCbrt(0.4122214708f * c.r + 0.5363325363f * c.g + 0.0514459929f * c.b);
    float m = fastCbrt(0.2119034982f * c.r + 0.6806995451f * c.g + 0.1073969566f * c.b);
    float s = fastCbrt(0.0883024619f * c.r + 0.2817188376f * c.g + 0.6299787005f * c.b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

// Its inverse: the linear-light colour of an OKLab one (outside the gamut
// when the OKLab colour is).
inline Linear linearOfOklab(const Lab& c)
{
    float l = c.L + 0.3963377774f * c.a + 0.2158037573f * c.b;
    float m = c.L - 0.1055613458f * c.a - 0.0638541728f * c.b;
    float s = c.L - 0.0894841775f * c.a - 1.2914855480f * c.b;
    l = l * l * l;
    m = m * m * m;
    s = s * s * s;
    return {4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s, -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
            -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s};
}

inline float distance(const Lab& x, const Lab& y)
{
    float dL = x.L - y.L, da = x.a - y.a, db = x.b - y.b;
    return std::sqrt(dL * dL + da * da + db * db);
}

// How colours are matched: OKLab, with the difference across hue and chroma
// weighted up the nearer the wanted colour is to neutral. On the coarse
// lattice of 64 colours plain OKLab often ranks a wrong hue before a wrong
// lightness (a grey shown as navy or teal); the eye sees the invented hue
// first. The weight belongs to the wanted colour (the picture's), so the
// difference is not symmetric.

// How near neutral a colour is: 1 for a grey, 0 from the tuning's near-neutral chroma on.
inline float neutralness(const Lab& c)
{
    float chroma = std::sqrt(c.a * c.a + c.b * c.b);
    return std::max(0.0f, 1.0f - chroma / TUNING.nearNeutralChroma);
}

// The weight of a chroma difference from a wanted colour, by how neutral it is.
inline float hueWeightOf(float neutralness)
{
    return 1.0f + TUNING.neutralHueWeight * neutralness * neutralness;
}

// The matching difference from a wanted colour, its weight given.
inline float matchDistance(const Lab& wanted, float hueWeight, const Lab& candidate)
{
    float dL = wanted.L - candidate.L, da = wanted.a - candidate.a, db = wanted.b - candidate.b;
    return std::sqrt(dL * dL + hueWeight * (da * da + db * db));
}

// How far a two-colour pattern looks from a wanted colour: its mean's
// difference, and, less, its texture: the contrast between its two
// colours, as much as their mix spreads them (the spread, at most a half).
inline float textureSpread(float share)
{
    return std::sqrt(share * (1 - share));
}
inline float patternDistance(float meanDistance, float spread, float contrast)
{
    return meanDistance + TUNING.textureWeight * spread * contrast;
}

// Error carried into a pixel of the picture, made as neutral as the pixel
// is: a grey pixel takes only the lightness of what diffusion brings it
// (the same luminance, no hue), so that diffusion never pumps colour into a
// grey area.
inline Linear neutralised(const Linear& error, float pixelNeutralness)
{
    if (pixelNeutralness <= 0)
        return error;
    float luminance = 0.2126f * error.r + 0.7152f * error.g + 0.0722f * error.b;
    Linear grey{luminance, luminance, luminance};
    return error * (1 - pixelNeutralness) + grey * pixelNeutralness;
}

// The OKLab metric at a colour: J^T J for the Jacobian J of OKLab there, so
// that a small change d in linear light moves the OKLab colour by about
// sqrt(d^T J^T J d).
struct Metric {
    float xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;

    Linear apply(const Linear& v) const
    {
        return {xx * v.r + xy * v.g + xz * v.b, xy * v.r + yy * v.g + yz * v.b, xz * v.r + yz * v.g + zz * v.b};
    }
    float of(const Linear& v) const
    {
        Linear m = apply(v);
        return v.r * m.r + v.g * m.g + v.b * m.b;
    }
};

// The Jacobian of OKLab at a colour, rows L, a, b: how the OKLab colour
// moves for a small change in linear light.
struct Jacobian {
    float m[3][3] = {};
    Lab apply(const Linear& d) const
    {
        return {m[0][0] * d.r + m[0][1] * d.g + m[0][2] * d.b, m[1][0] * d.r + m[1][1] * d.g + m[1][2] * d.b,
                m[2][0] * d.r + m[2][1] * d.g + m[2][2] * d.b};
    }
};

Jacobian jacobianAt(const Linear& c);

// OKLab and its Jacobian at a colour, the cube roots taken once for both.
void oklabAndJacobianAt(const Linear& c, Lab& lab, Jacobian& jacobian);
Metric metricAt(const Linear& c);

// The 64 colours of the machine, numbered 16 x red digit + 4 x green digit +
// blue digit.
constexpr int MACHINE_COLOURS = 64;
using MachineColour = uint8_t;

constexpr grf::Rgb rgbOf(MachineColour c)
{
    return {grf::componentOf(static_cast<uint8_t>(c >> 4 & 3)), grf::componentOf(static_cast<uint8_t>(c >> 2 & 3)),
            grf::componentOf(static_cast<uint8_t>(c & 3))};
}

// The machine colour that shows an 8-bit colour: its digits.
constexpr MachineColour machineColourOf(const grf::Rgb& c)
{
    return static_cast<MachineColour>(grf::digitOf(c.red) << 4 | grf::digitOf(c.green) << 2 | grf::digitOf(c.blue));
}

struct MachineTables {
    std::array<Linear, MACHINE_COLOURS> linear;
    std::array<Lab, MACHINE_COLOURS> lab;
};
extern const MachineTables MACHINE_TABLES;   // made when the program starts
inline const MachineTables& machine() { return MACHINE_TABLES; }

// The machine colour nearest to a linear colour, in or out of the gamut, by
// the matching difference with the given weight.
MachineColour nearestMachineColour(const Linear& c, float hueWeight = 1.0f);

// The machine's neutral colours: black, 85, 170 and white on every component.
constexpr int NEUTRAL_COLOURS = 4;
constexpr MachineColour neutralColour(int digit)
{
    return static_cast<MachineColour>(digit << 4 | digit << 2 | digit);
}

} // namespace importer
