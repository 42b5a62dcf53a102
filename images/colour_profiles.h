// Colours as the file says to read them, turned into sRGB by Little CMS:
// an embedded ICC profile, or a PNG's gamma and chromaticities.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>

#include "image_files.h"

namespace images {

// The picture's pixels, read through an RGB profile, in sRGB. False (the
// pixels left as they are) when the profile is not an RGB profile Little
// CMS can use: a broken profile is taken as no profile, as viewers do.
bool profiledToSrgb(RgbPicture& picture, std::span<const uint8_t> icc);

// CMYK pixels (4 bytes each, stored inverted as Adobe's JPEGs hold them
// when inverted) in sRGB: through the CMYK profile when there is one, else
// by the plain formula.
RgbPicture cmykToSrgb(int width, int height, std::span<const uint8_t> cmyk, bool inverted, std::span<const uint8_t> icc);

// A PNG's colour chunks without a profile: gAMA (its value times 100000),
// and cHRM's white point and primaries (x, y of white, red, green, blue).
struct PngColour {
    std::optional<double> gamma;
    std::optional<std::array<double, 8>> chromaticities;
};
void pngColourToSrgb(RgbPicture& picture, const PngColour& colour);

// The same conversions made once, for a decoder that converts row by row:
// none (the pixels are sRGB already, or the profile is not usable) unless
// made from a profile or PNG colour chunks.
class ToSrgb {
public:
    static ToSrgb fromIcc(std::span<const uint8_t> icc);
    static ToSrgb fromPngColour(const PngColour& colour);
    bool converts() const { return transform_ != nullptr; }
    void apply(uint8_t* rgb, size_t pixels) const;   // in place, 3 bytes a pixel

private:
    struct Delete {
        void operator()(void* transform) const;
    };
    std::unique_ptr<void, Delete> transform_;
};

} // namespace images
