// What the tools write of any picture they hold (grfview's picture,
// img2grf's --preview and --bmp), driven by the fuzz targets with every
// picture that decodes or converts: the crash of a picture without pixels was
// reachable here before.
#pragma once

#include "fuzz_require.h"
#include "grf.h"
#include "image_files.h"

// The whole screen (--screen) takes the same writers at the screen's size:
// its size is checked, and the writers run on the picture alone; the PNG
// writer (its five filters a line are slow under the fuzzer's
// instrumentation) on small pictures only, which are most of what the
// fuzzer makes and all of the cases without pixels.
constexpr size_t LARGEST_FUZZED_PNG = 128 * 128;

inline void requireSoundPictureOutputs(const grf::Picture& picture)
{
    grf::IndexedImage screen = grf::render(picture, true);
    require(screen.width == grf::SCREEN_WIDTH && screen.height == grf::SCREEN_HEIGHT, "screen size");
    grf::IndexedImage image = grf::render(picture, false);
    const bool pngToo = image.pixels.size() <= LARGEST_FUZZED_PNG;
    std::vector<uint8_t> png = pngToo ? images::encodePng(image.width, image.height, images::toRgb(image)) : std::vector<uint8_t>{};
    std::vector<uint8_t> bmp = images::encodeBmp(image);
    if (image.width == 0 || image.height == 0) {
        require(png.empty() && bmp.empty(), "a file written for a picture without pixels");
        return;
    }
    require(!pngToo || images::isOwnPng(png), "written PNG without the tools' mark");
    require(images::isOwnBmp(bmp), "written BMP without the tools' mark");
    images::ReadBmp back = images::decodeBmp(bmp);
    require(back.ok, "written BMP does not read back");
    require(back.image.pixels == image.pixels, "BMP pixels differ");
}
