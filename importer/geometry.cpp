/*
 * Checks that a crop and a focus fit a picture, works out which part of the source is taken and
 * the size it becomes on the screen, and resamples that part into screen lines in linear light.
 * placingProblem comes first: layoutFor and resample use the crop and the focus without checking
 * them, and resample reads source rows straight from the crop's numbers. layoutFor returns a
 * Layout that resample takes as it is. resample first copies the crop out and calls itself on the
 * copy, so its second pass treats the crop as the whole source.
 */
#include "geometry.h"

#include <algorithm>
#include <cmath>
#include <stb_image_resize.h>

namespace importer {

namespace {

// Rounds to the nearest multiple of step, then clamps into [step, largest], so the result is never
// 0. For example, 533.3 with step 8 gives lround(66.67) = 67, which is 536. A value of 2 with step
// 8 rounds to 0 and is lifted to 8.
int roundedTo(double value, int step, int largest)
{
    int rounded = static_cast<int>(std::lround(value / step)) * step;
    return std::clamp(rounded, step, largest);
}

} // namespace

// Returns an empty string when the geometry can be placed. The crop test compares x with
// sourceWidth - width rather than x + width with sourceWidth, so the sum cannot overflow int. For
// example, the crop 0,0,900,10 on an 800 x 600 picture gives 0 <= -100, which is false, so the
// crop is refused.
std::string placingProblem(int sourceWidth, int sourceHeight, const Geometry& geometry)
{
    const std::string size = " (" + std::to_string(sourceWidth) + " x " + std::to_string(sourceHeight) + ")";
    if (const std::optional<Crop>& c = geometry.crop) {
        const bool inside = c->x >= 0 && c->y >= 0 && c->width > 0 && c->height > 0 && c->x <= sourceWidth - c->width
                            && c->y <= sourceHeight - c->height;
        if (!inside)
            return "the crop " + std::to_string(c->x) + "," + std::to_string(c->y) + "," + std::to_string(c->width) + ","
                   + std::to_string(c->height) + " lies outside the picture" + size;
    }
    const Focus& f = geometry.focus;
    // Only a focus given in pixels is checked, and it must lie strictly inside the picture. A
    // focus given as shares of the size passes unchecked.
    if (f.inPixels && !(f.x >= 0 && f.y >= 0 && f.x < sourceWidth && f.y < sourceHeight))
        return "the focus " + std::to_string(static_cast<long long>(f.x)) + "," + std::to_string(static_cast<long long>(f.y))
               + " lies outside the picture" + size;
    return {};
}

// left, top, right and bottom are in the coordinates of the part taken, not of the source. width
// and height are grab pixels, or lines when the picture is native.
Layout layoutFor(int sourceWidth, int sourceHeight, const Geometry& geometry)
{
    // The part taken: the crop, or the whole picture.
    const Crop part = geometry.crop.value_or(Crop{0, 0, sourceWidth, sourceHeight});
    const double w = part.width;
    const double h = part.height;
    // The default takes the whole part onto the full screen, which is exactly Stretch, so that
    // case changes nothing.
    Layout layout{geometry.crop, 0, 0, w, h, grf::SCREEN_WIDTH, grf::SCREEN_HEIGHT, false};
    switch (geometry.placement) {
    case Placement::Fit: {
        // The smaller scale keeps the whole part on screen. For 800 x 600 the scale is min(0.8,
        // 0.667) = 0.667, which gives 533.3, rounded to 536 wide, by 400 high.
        double scale = std::min(grf::SCREEN_WIDTH / w, grf::SCREEN_HEIGHT / h);
        layout.width = roundedTo(w * scale, grf::CELL_WIDTH, grf::SCREEN_WIDTH);
        layout.height = roundedTo(h * scale, 2, grf::SCREEN_HEIGHT);
        break;
    }
    case Placement::Fill: {
        // The screen's shape cut from the source, its middle as near the
        // focus as the source allows.
        double scale = std::max(grf::SCREEN_WIDTH / w, grf::SCREEN_HEIGHT / h);
        double keptWidth = grf::SCREEN_WIDTH / scale;
        double keptHeight = grf::SCREEN_HEIGHT / scale;
        const Focus& f = geometry.focus;
        // A pixel focus is moved to the pixel's centre (+0.5) and made relative to the crop. A
        // focus given as shares is scaled by the part's size.
        const double focusX = f.inPixels ? f.x + 0.5 - part.x : f.x * w;
        const double focusY = f.inPixels ? f.y + 0.5 - part.y : f.y * h;
        layout.left = std::clamp(focusX - keptWidth / 2, 0.0, w - keptWidth);
        layout.right = layout.left + keptWidth;
        layout.top = std::clamp(focusY - keptHeight / 2, 0.0, h - keptHeight);
        layout.bottom = layout.top + keptHeight;
        break;
    }
    case Placement::Stretch:
        break;
    case Placement::Size:
        layout.width = geometry.width;
        layout.height = geometry.height;
        break;
    case Placement::Native: {
        // Measured against the frame of lines instead of grab rows, with any height allowed.
        // native makes resample take each row as one line.
        double scale = std::min(grf::SCREEN_WIDTH / w, grf::SCREEN_LINES / h);
        layout.width = roundedTo(w * scale, grf::CELL_WIDTH, grf::SCREEN_WIDTH);
        layout.height = roundedTo(h * scale, 1, grf::SCREEN_LINES);
        layout.native = true;
        break;
    }
    }
    return layout;
}

// The crop is copied into one packed buffer. cropped lives in this frame until the recursive call
// returns, and the recursive call's SourcePicture points into it.
LineImage resample(const SourcePicture& source, const Layout& layout)
{
    // Resampled in 8-bit sRGB with the filters working in linear light; a
    // source of the target's size is taken as it is.
    // A crop is taken out first, so that the filters see nothing past it.
    std::vector<uint8_t> cropped;
    if (layout.part) {
        const Crop& c = *layout.part;
        cropped.reserve(static_cast<size_t>(c.width) * static_cast<size_t>(c.height) * 3);
        for (int y = c.y; y < c.y + c.height; ++y) {
            const uint8_t* row = source.rgb + (static_cast<size_t>(y) * static_cast<size_t>(source.width) + static_cast<size_t>(c.x)) * 3;
            cropped.insert(cropped.end(), row, row + static_cast<size_t>(c.width) * 3);
        }
        Layout within = layout;
        within.part.reset();
        return resample(SourcePicture{c.width, c.height, cropped.data()}, within);
    }
    std::vector<uint8_t> resized;
    const uint8_t* rows = source.rgb;
    // The source is read directly only when the window is the whole source and already has the
    // target's size. Otherwise stb resamples, with the region given as fractions of the source.
    // For the 800 x 600 fill above, t0 = 50/600 = 0.083 and t1 = 550/600 = 0.917.
    bool whole = layout.left == 0 && layout.top == 0 && layout.right == source.width && layout.bottom == source.height;
    if (!whole || source.width != layout.width || source.height != layout.height) {
        resized.resize(static_cast<size_t>(layout.width) * static_cast<size_t>(layout.height) * 3);
        stbir_resize_region(source.rgb, source.width, source.height, 0, resized.data(), layout.width, layout.height, 0,
                            STBIR_TYPE_UINT8, 3, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                            STBIR_FILTER_DEFAULT, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_SRGB, nullptr,
                            static_cast<float>(layout.left / source.width), static_cast<float>(layout.top / source.height),
                            static_cast<float>(layout.right / source.width), static_cast<float>(layout.bottom / source.height));
        rows = resized.data();
    }
    // The stride is layout.width in both paths: the resized buffer has that width, and the direct
    // path is taken only when source.width equals it.
    auto pixel = [&](int x, int y) {
        const uint8_t* p = rows + (static_cast<size_t>(y) * static_cast<size_t>(layout.width) + static_cast<size_t>(x)) * 3;
        return Linear{srgbToLinear(p[0]), srgbToLinear(p[1]), srgbToLinear(p[2])};
    };
    LineImage image;
    image.width = layout.width;
    // A non-native line averages grab rows 2n and 2n+1 in linear light. A native picture's rows
    // are already lines.
    image.lines = layout.native ? layout.height : layout.height / 2;
    image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.lines));
    for (int line = 0; line < image.lines; ++line)
        for (int x = 0; x < image.width; ++x)
            image.pixels[static_cast<size_t>(line) * static_cast<size_t>(image.width) + static_cast<size_t>(x)] =
                layout.native ? pixel(x, line) : (pixel(x, 2 * line) + pixel(x, 2 * line + 1)) * 0.5f;
    return image;
}

} // namespace importer
