// What the tools write of any picture they hold (grfview's picture,
// img2grf's --preview and --bmp), driven by the fuzz targets with every
// picture that decodes or converts: the crash of a picture without pixels was
// reachable here before.
#pragma once

#include "fuzz_require.h"
#include "grf.h"
#include "image_files.h"

inline void requireSoundPictureOutputs(const grf::Picture& picture)
{
    for (bool screen : {false, true}) {
        grf::IndexedImage image = grf::render(picture, screen);
        std::vector<uint8_t> png = images::encodePng(image.width, image.height, images::toRgb(image));
        std::vector<uint8_t> bmp = images::encodeBmp(image);
        if (image.width == 0 || image.height == 0) {
            require(png.empty() && bmp.empty(), "a file written for a picture without pixels");
            continue;
        }
        require(images::isOwnPng(png), "written PNG without the tools' mark");
        require(images::isOwnBmp(bmp), "written BMP without the tools' mark");
        images::ReadBmp back = images::decodeBmp(bmp);
        require(back.ok, "written BMP does not read back");
        require(back.image.pixels.size() == image.pixels.size(), "BMP size differs");
        for (size_t i = 0; i < image.pixels.size(); ++i) {
            uint8_t index = image.pixels[i];
            // The screen's background is written as the darkest entry.
            require(index == grf::SCREEN_BACKGROUND || back.image.pixels[i] == index, "BMP pixels differ");
        }
    }
}
