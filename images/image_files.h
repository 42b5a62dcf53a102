// The picture files the tools write and read, built in memory so that a file
// is only written once its whole content is known.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "grf.h"

namespace images {

// Every PNG and BMP written here carries the tools' mark, so that a later run
// can tell a file it made (and may replace) from the user's own pictures: a
// PNG a tEXt chunk "Software" holding OWN_SOFTWARE right after its header, a
// BMP its reserved field (bmp_format.h).
inline constexpr const char* OWN_SOFTWARE = "TurboATM GRF tools";
bool isOwnPng(std::span<const uint8_t> file);
bool isOwnBmp(std::span<const uint8_t> file);

// 8-bit RGB PNG; empty when the encoder fails or the picture has no pixels.
std::vector<uint8_t> encodePng(int width, int height, std::span<const uint8_t> rgb);
// The same with 1 to 4 channels (grey, grey and alpha, RGB, RGBA).
std::vector<uint8_t> encodePngChannels(int width, int height, int channels, std::span<const uint8_t> pixels);

// The RGB pixels of an indexed image, three bytes a pixel.
std::vector<uint8_t> toRgb(const grf::IndexedImage& image);

// The BMP that ombrix2grf takes (empty for a picture without pixels): 8 bits per pixel, a 16-entry colour table
// after the 40-byte info header, pixel rows bottom-up, biClrUsed 16. Pixels of
// the screen background take the palette entry that is black, or the
// darkest one when none is.
std::vector<uint8_t> encodeBmp(const grf::IndexedImage& image);

// An uncompressed 8-bit BMP with a 16-entry colour table, such as a screen
// grab: at most 640 x 400 pixels, stored bottom-up or top-down.
struct IndexedBmp {
    int width = 0;
    int height = 0;
    std::vector<grf::Rgb> colours;   // the colour table
    std::vector<uint8_t> pixels;     // palette indices, top row first
};

struct ReadBmp {
    bool ok = false;
    std::string error;
    IndexedBmp image;
};

ReadBmp decodeBmp(std::span<const uint8_t> file);

// A picture as 8-bit sRGB, three bytes a pixel, top row first: a view of
// pixels held elsewhere.
struct RgbView {
    int width = 0;
    int height = 0;
    const uint8_t* rgb = nullptr;

    size_t bytes() const { return static_cast<size_t>(width) * static_cast<size_t>(height) * 3; }
};

// Such a picture made in memory.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    operator RgbView() const { return {width, height, rgb.data()}; }
};

// Such a picture decoded (decoding.h).
class DecodedPicture {
public:
    DecodedPicture() = default;
    explicit DecodedPicture(RgbPicture picture) : picture_(std::move(picture)) {}

    operator RgbView() const { return picture_; }
    RgbView view() const { return picture_; }
    std::span<const uint8_t> bytes() const { return picture_.rgb; }

private:
    RgbPicture picture_;
};

} // namespace images
