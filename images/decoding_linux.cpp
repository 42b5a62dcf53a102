// Decoding on Linux: Debian's libraries, one a format, and the tools' own
// BMP and PNM readers.
#include "library_decoders.h"
#include "readers.h"

namespace images {

namespace {

ReadPicture read(std::span<const uint8_t> file, Reading& reading)
{
    const Format format = formatOf(file);
    switch (format) {
    case Format::Png: return readPng(file, reading);
    case Format::Jpeg: return readJpeg(file, reading);
    case Format::Gif: return readGif(file, reading);
    case Format::WebP: return readWebP(file, reading);
    case Format::Tiff: return readTiff(file, reading);
    case Format::Heif:
    case Format::Avif: return readHeif(file, format, reading);
    case Format::Bmp:
        if (reading.headerOnly)
            return bmpSize(file, reading.width, reading.height) ? refused(format, "") : refused(format, "a broken BMP file");
        return readBmp(file, reading.options);
    case Format::Pnm:
        if (reading.headerOnly)
            return pnmSize(file, reading.width, reading.height) ? refused(format, "") : refused(format, "a broken PNM file");
        return readPnm(file, reading.options);
    case Format::JpegXl: return refused(format, "JPEG XL picture, but this build has no JPEG XL decoder");
    case Format::Psd:
    case Format::Tga: return refused(format, std::string(nameOf(format)) + " picture, which is not supported");
    case Format::Unknown: break;
    }
    return refused(Format::Unknown, "not a picture (PNG, JPEG, GIF, BMP, PNM, WebP, TIFF, HEIC, AVIF) nor a GRF file");
}

} // namespace

ReadPicture decodePicture(std::span<const uint8_t> file, const DecodeOptions& options)
{
    Reading reading{options};
    return read(file, reading);
}

bool declaredSize(std::span<const uint8_t> file, int& width, int& height)
{
    const DecodeOptions options;
    Reading reading{options, true};
    read(file, reading);
    if (reading.width < 1 || reading.height < 1)
        return false;
    width = reading.width;
    height = reading.height;
    return true;
}

} // namespace images
