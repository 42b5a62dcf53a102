// The engine's choices by name: the words the command line takes, which the
// web page, the benchmarks and the fuzz target use as well.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "geometry.h"

namespace importer {

// Auto: error diffusion, with the picture's flat areas shown flat (flat.h).
enum class Dither { Auto, Diffusion, Ordered, None };

// "auto", "diffusion", "ordered", "none".
std::optional<Dither> ditherNamed(std::string_view word);
std::string_view nameOf(Dither dither);
// Every kind, the default first: "auto, diffusion, ordered or none".
std::string ditherChoices();
constexpr int DITHER_KINDS = 4;
Dither ditherNumbered(int k);   // 0 to DITHER_KINDS - 1, in the order above

// The numbers' ranges: palette entries, and the file-size limit in bytes
// (a picture needs more than the smallest: grf::smallestFileSize says how
// much).
constexpr int FEWEST_COLOURS = 1;
constexpr int MOST_COLOURS = grf::PALETTE_ENTRIES;
constexpr int SMALLEST_MAX_BYTES = static_cast<int>(grf::HEADER_SIZE);
constexpr int LARGEST_MAX_BYTES = static_cast<int>(grf::LARGEST_FILE);

// "fit", "fill", "stretch", "native" (the command line's --fit, ...).
std::optional<Placement> placementNamed(std::string_view word);

// A whole number written in digits alone ("36864"), within low and high.
std::optional<int> wholeNumber(std::string_view text, int low = 0, int high = 999999999);

// The part of a picture taken: "X,Y,W,H" in its pixels (W and H at least 1).
std::optional<Crop> cropOf(std::string_view text);

// Where --fill keeps the picture: "X,Y" in its pixels, or a side or corner
// by name ("top", "bottom-left", "centre").
std::optional<Focus> focusNamed(std::string_view text);
std::string focusChoices();   // "centre, top, bottom, ... or bottom-right"

// The settings that take a number, with the command line's names
// (--brightness 0.2): their ranges, and the value that changes nothing.
struct Setting {
    std::string_view name;
    float low, high, unchanged;
    std::string_view means;   // for the help: what the number does
};
inline constexpr Setting BRIGHTNESS{"brightness", -1.0f, 1.0f, 0.0f, "added to the lightness (0 black, 1 white)"};
inline constexpr Setting CONTRAST{"contrast", -1.0f, 1.0f, 0.0f, "the lightness spread from mid-grey by 1 + N"};
inline constexpr Setting SATURATION{"saturation", -1.0f, 1.0f, 0.0f, "the colourfulness scaled by 1 + N (-1: grey)"};
inline constexpr Setting GAMMA{"gamma", 0.25f, 4.0f, 1.0f, "above 1 lightens the middle tones, below darkens"};
inline constexpr Setting DITHER_STRENGTH{"dither-strength", 0.0f, 1.0f, 1.0f, "how much the dithering mixes colours (0 none, 1 full)"};
inline constexpr std::array<const Setting*, 5> SETTINGS = {&BRIGHTNESS, &CONTRAST, &SATURATION, &GAMMA, &DITHER_STRENGTH};

// The setting of this name ("brightness"), or none.
const Setting* settingNamed(std::string_view name);
// A setting's value from its text ("0.25", "-1", ".5"), within its range.
std::optional<float> settingValue(const Setting& setting, std::string_view text);
// "from -1 to 1 (0 changes nothing)".
std::string rangeOf(const Setting& setting);

// What is done to the picture before it is converted, in this order: the
// gamma on linear light, then brightness and contrast on the lightness and
// saturation on the chroma (OKLab). The defaults leave the picture as it is.
struct Adjustments {
    float brightness = BRIGHTNESS.unchanged;
    float contrast = CONTRAST.unchanged;
    float saturation = SATURATION.unchanged;
    float gamma = GAMMA.unchanged;

    bool changesNothing() const
    {
        return brightness == BRIGHTNESS.unchanged && contrast == CONTRAST.unchanged && saturation == SATURATION.unchanged
               && gamma == GAMMA.unchanged;
    }
};

} // namespace importer
