// Writes the seed corpus of the decoding fuzz target: a small file of every
// format and quirk the decoders meet (fixtures.h), each after one byte of
// options (0: full size, the orientation applied).
//   make_decoding_corpus DIRECTORY
#include <cstdio>
#include <fstream>
#include <string>

#include "fixtures.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_decoding_corpus DIRECTORY\n");
        return 2;
    }
    using namespace fixtures;
    // One 16 x 8 picture feeds every encoder, so the seeds differ in format and quirk but never in
    // what they show.
    const images::RgbPicture picture = quadrants(16, 8);
    // Starts from a default JpegKind, lets the seed's own lambda switch on one or more quirks, and
    // encodes the shared picture with it; the setter is generic, so each can take its argument as
    // auto&.
    auto jpegAs = [&](auto set) {
        JpegKind kind;
        set(kind);
        return jpeg(picture, kind);
    };
    // The same for PNG: a default PngKind, changed by the seed's setter, then encoded from the
    // shared picture.
    auto pngAs = [&](auto set) {
        PngKind kind;
        set(kind);
        return png(picture, kind);
    };
    // Each name becomes a file name in the directory, so names must be distinct: a repeated name
    // would truncate and overwrite the earlier seed's file.
    std::vector<std::pair<std::string, Bytes>> seeds = {
        {"jpeg", jpeg(picture)},
        {"jpeg-exif6", jpegAs([](auto& k) { k.exif = exifWithOrientation(6); })},
        {"jpeg-exif7", jpegAs([](auto& k) { k.exif = exifWithOrientation(7); })},
        {"jpeg-progressive", jpegAs([](auto& k) { k.progressive = true; })},
        {"jpeg-arithmetic", jpegAs([](auto& k) { k.arithmetic = true; })},
        {"jpeg-cmyk", jpegAs([](auto& k) { k.cmyk = true; })},
        {"jpeg-ycck", jpegAs([](auto& k) { k.cmyk = k.ycck = true; })},
        {"jpeg-icc", jpegAs([](auto& k) { k.icc = swappedRedGreenProfile(); })},
        {"png", png(picture)},
        {"png-16", pngAs([](auto& k) { k.bitDepth = 16; })},
        {"png-interlaced", pngAs([](auto& k) { k.interlaced = true; })},
        {"png-palette-trns", pngAs([](auto& k) { k.palette = true; k.transparentIndex = 1; })},
        {"png-colour-key", pngAs([](auto& k) { k.colourKey = true; })},
        {"png-grey-alpha", pngAs([](auto& k) { k.greyAlpha = true; })},
        {"png-gamma", pngAs([](auto& k) { k.gamma = 1.0; })},
        {"png-icc", pngAs([](auto& k) { k.icc = swappedRedGreenProfile(); })},
        {"png-exif", pngAs([](auto& k) { k.exif = exifWithOrientation(8); })},
        {"gif-animated", animatedGif(picture, {255, 255, 255})},
        {"webp", webp(picture)},
        {"webp-exif", webp(picture, exifWithOrientation(3))},
        {"webp-animated", animatedWebp(picture, {255, 255, 255})},
        {"tiff", tiff(picture)},
        {"tiff-orientation", tiff(picture, 5)},
        {"heic", heif(picture, false)},
        {"avif", heif(picture, true)},
        {"bmp-4", bmp4(picture)},
        {"bmp-rle8", bmpRle8(picture)},
        {"bmp-32-alpha", bmp32Alpha(picture)},
        {"ppm-plain", Bytes{'P', '3', ' ', '2', ' ', '1', ' ', '9', ' ', '9', ' ', '0', ' ', '1', ' ', '2', ' ', '3', ' ', '4', '\n'}},
        {"pbm-raw", Bytes{'P', '4', ' ', '9', ' ', '2', '\n', 0xA5, 0x80, 0x5A, 0x00}},
        {"pam", Bytes{'P', '7', '\n', 'W', 'I', 'D', 'T', 'H', ' ', '1', '\n', 'H', 'E', 'I', 'G', 'H', 'T', ' ', '1', '\n', 'D', 'E', 'P', 'T', 'H', ' ',
                      '4', '\n', 'M', 'A', 'X', 'V', 'A', 'L', ' ', '2', '5', '5', '\n', 'E', 'N', 'D', 'H', 'D', 'R', '\n', 1, 2, 3, 4}},
    };
    // Seeds are written in list order, one file each; an empty seed gives no file, so the
    // directory may hold fewer files than the list has entries.
    for (const auto& [name, bytes] : seeds) {
        if (bytes.empty())
            continue;   // no encoder for it here
        // Binary mode keeps every byte as it is on any platform; the directory itself is not
        // created here.
        std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
        // The options byte goes first, before any byte of the encoded file.
        out.put(0);
        // write takes a signed std::streamsize, hence the cast of the vector's size.
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}
