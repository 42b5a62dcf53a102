// Decoding on Linux: Debian's libraries, one a format.
#include "library_decoders.h"
#include "platform_decoding.h"

namespace images {

namespace {

ReadPicture read(std::span<const uint8_t> file, Format format, Reading& reading)
{
    switch (format) {
    case Format::Png: return readPng(file, reading);
    case Format::Jpeg: return readJpeg(file, reading);
    case Format::Gif: return readGif(file, reading);
    case Format::WebP: return readWebP(file, reading);
    case Format::Tiff: return readTiff(file, reading);
    case Format::Heif:
    case Format::Avif: return readHeif(file, format, reading);
    case Format::JpegXl: return refused(format, "JPEG XL picture, but this build has no JPEG XL decoder");
    case Format::Bmp:   // read by decodePicture
    case Format::Pnm:
    case Format::Psd:
    case Format::Tga: return refused(format, std::string(nameOf(format)) + " picture, which is not supported");
    case Format::Unknown: break;
    }
    return refused(Format::Unknown, std::string("not a picture (") + formatsRead() + ") nor a GRF file");
}

} // namespace

const char* formatsRead()
{
    return "PNG, JPEG, GIF, BMP, PNM, WebP, TIFF, HEIC, AVIF";
}

ReadPicture platformDecode(std::span<const uint8_t> file, Format format, const DecodeOptions& options)
{
    Reading reading{options};
    return read(file, format, reading);
}

bool platformSize(std::span<const uint8_t> file, Format format, int& width, int& height)
{
    const DecodeOptions options;
    Reading reading{options, true};
    read(file, format, reading);
    if (reading.width < 1 || reading.height < 1)
        return false;
    width = reading.width;
    height = reading.height;
    return true;
}

} // namespace images
