#include "geometry.h"

#include <algorithm>
#include <cmath>
#include <stb_image_resize.h>

namespace importer {

namespace {

int roundedTo(double value, int step, int largest)
{
    int rounded = static_cast<int>(std::lround(value / step)) * step;
    return std::clamp(rounded, step, largest);
}

} // namespace

Layout layoutFor(int sourceWidth, int sourceHeight, const Geometry& geometry)
{
    const double w = sourceWidth;
    const double h = sourceHeight;
    Layout layout{0, 0, w, h, grf::SCREEN_WIDTH, grf::SCREEN_HEIGHT, false};
    switch (geometry.placement) {
    case Placement::Fit: {
        double scale = std::min(grf::SCREEN_WIDTH / w, grf::SCREEN_HEIGHT / h);
        layout.width = roundedTo(w * scale, grf::CELL_WIDTH, grf::SCREEN_WIDTH);
        layout.height = roundedTo(h * scale, 2, grf::SCREEN_HEIGHT);
        break;
    }
    case Placement::Fill: {
        // The screen's shape cut from the middle of the source.
        double scale = std::max(grf::SCREEN_WIDTH / w, grf::SCREEN_HEIGHT / h);
        double keptWidth = grf::SCREEN_WIDTH / scale;
        double keptHeight = grf::SCREEN_HEIGHT / scale;
        layout.left = (w - keptWidth) / 2;
        layout.right = layout.left + keptWidth;
        layout.top = (h - keptHeight) / 2;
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
        double scale = std::min(grf::SCREEN_WIDTH / w, grf::SCREEN_LINES / h);
        layout.width = roundedTo(w * scale, grf::CELL_WIDTH, grf::SCREEN_WIDTH);
        layout.height = roundedTo(h * scale, 1, grf::SCREEN_LINES);
        layout.native = true;
        break;
    }
    }
    return layout;
}

LineImage resample(const SourcePicture& source, const Layout& layout)
{
    // Resampled in 8-bit sRGB with the filters working in linear light; a
    // source of the target's size is taken as it is.
    std::vector<uint8_t> resized;
    const uint8_t* rows = source.rgb;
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
    auto pixel = [&](int x, int y) {
        const uint8_t* p = rows + (static_cast<size_t>(y) * static_cast<size_t>(layout.width) + static_cast<size_t>(x)) * 3;
        return Linear{srgbToLinear(p[0]), srgbToLinear(p[1]), srgbToLinear(p[2])};
    };
    LineImage image;
    image.width = layout.width;
    image.lines = layout.native ? layout.height : layout.height / 2;
    image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.lines));
    for (int line = 0; line < image.lines; ++line)
        for (int x = 0; x < image.width; ++x)
            image.pixels[static_cast<size_t>(line) * static_cast<size_t>(image.width) + static_cast<size_t>(x)] =
                layout.native ? pixel(x, line) : (pixel(x, 2 * line) + pixel(x, 2 * line + 1)) * 0.5f;
    return image;
}

} // namespace importer
