// Small picture files of every format and quirk the decoders meet, made
// here with the formats' own libraries: each the smallest file that shows
// its case.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image_files.h"

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// A picture of four quadrants: red, green above; blue, white below.
images::RgbPicture quadrants(int width, int height);
// Noise, so that every format's file is of some size.
images::RgbPicture noise(int width, int height);
// One colour.
images::RgbPicture plain(int width, int height, grf::Rgb colour);

// An EXIF block (a little-endian TIFF header and one directory) holding
// only an orientation.
Bytes exifWithOrientation(int orientation);

// ICC profiles made with Little CMS: an RGB profile with sRGB's curve and
// white but its red and green primaries exchanged.
Bytes swappedRedGreenProfile();

struct JpegKind {
    bool progressive = false;
    bool arithmetic = false;
    bool cmyk = false;            // stored as Adobe's inverted CMYK
    bool ycck = false;            // the same, as YCCK
    Bytes exif;                   // an APP1 segment's EXIF block
    Bytes icc;                    // an APP2 profile
};
Bytes jpeg(const images::RgbPicture& picture, const JpegKind& kind = {});

struct PngKind {
    int bitDepth = 8;
    bool interlaced = false;
    bool palette = false;          // an indexed picture (at most 256 colours)
    int transparentIndex = -1;     // palette: this entry transparent (tRNS)
    bool colourKey = false;        // RGB: the first pixel's colour transparent (tRNS)
    bool greyAlpha = false;        // grey and alpha: the left half transparent
    double gamma = 0;              // a gAMA chunk, when not 0
    Bytes icc;                     // an iCCP chunk
    Bytes exif;                    // an eXIf chunk
};
Bytes png(const images::RgbPicture& picture, const PngKind& kind = {});

// Two frames, the first the picture, the second another colour.
Bytes animatedGif(const images::RgbPicture& first, grf::Rgb second);
Bytes webp(const images::RgbPicture& picture, const Bytes& exif = {});
Bytes animatedWebp(const images::RgbPicture& first, grf::Rgb second);
Bytes tiff(const images::RgbPicture& picture, int orientation = 1);
// HEIC or AVIF, when this machine's libheif has an encoder for it (empty when not).
Bytes heif(const images::RgbPicture& picture, bool avif);

// BMP by hand: 4 bits with a colour table, 8 bits run-length encoded, 32 bits
// with an alpha mask (the left half transparent).
Bytes bmp4(const images::RgbPicture& picture);
Bytes bmpRle8(const images::RgbPicture& picture);
Bytes bmp32Alpha(const images::RgbPicture& picture);

} // namespace fixtures
