// Where a picture goes on the screen, and the picture resampled to the
// screen's lines in linear light.
//
// The screen is viewed as 640 x 400 grab pixels, every line shown twice. A
// picture is placed on that view (fit, fill, stretch or an exact size) and
// resampled there in linear light; a line is then the mean of its two grab
// rows, in linear light. A native picture's rows are lines already: it is
// placed on the 640 x 200 frame of lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "colour.h"
#include "image_files.h"

namespace importer {

// A picture to convert: 8-bit sRGB, three bytes a pixel, top row first.
using SourcePicture = images::RgbView;

// The picture on the screen's lines: width a multiple of 8, linear light.
struct LineImage {
    int width = 0;
    int lines = 0;
    std::vector<Linear> pixels;   // [line * width + x]

    const Linear& at(int x, int line) const { return pixels[static_cast<size_t>(line) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

enum class Placement { Fit, Fill, Stretch, Size, Native };

// The part of the picture taken, in its own pixels (upright).
struct Crop {
    int x = 0, y = 0, width = 0, height = 0;
};

// The point of the picture that filling the screen keeps as near the middle
// as the picture allows: in the picture's pixels, or as shares of its width
// and height (0.5, 0.5: the middle; 0.5, 0: the top).
struct Focus {
    double x = 0.5, y = 0.5;
    bool inPixels = false;
};

struct Geometry {
    Placement placement = Placement::Fit;
    int width = 0;    // for Size: grab pixels, a multiple of 8 up to 640
    int height = 0;   // for Size: grab pixels, even, up to 400
    std::optional<Crop> crop;   // the whole picture when not given
    Focus focus;                // for Fill
};

// The whole picture at an exact size.
inline Geometry sizedTo(int width, int height)
{
    Geometry g;
    g.placement = Placement::Size;
    g.width = width;
    g.height = height;
    return g;
}

// The part of the source taken (in source pixels, within the crop) and the
// size it becomes: grab pixels, or lines for a native picture.
struct Layout {
    std::optional<Crop> part;   // the crop, which the rest is within; the whole picture when not given
    double left = 0, top = 0, right = 0, bottom = 0;
    int width = 0;
    int height = 0;
    bool native = false;
};

Layout layoutFor(int sourceWidth, int sourceHeight, const Geometry& geometry);

// Why a picture of this size cannot be placed so ("the crop 0,0,900,10 lies
// outside the picture (800 x 600)"), or nothing.
std::string placingProblem(int sourceWidth, int sourceHeight, const Geometry& geometry);

LineImage resample(const SourcePicture& source, const Layout& layout);

} // namespace importer
