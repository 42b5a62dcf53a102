// Pictures read from files, by the platform's own decoders: on Linux
// Debian's libraries (libjpeg-turbo, libpng, giflib, libwebp, libtiff,
// libheif, with lcms2 for colour profiles), elsewhere the decoder that
// platform has. BMP of every depth and PNM of every variant are read by the
// tools themselves on every platform. Every picture comes out the same way:
// 8-bit sRGB, upright as a photo viewer shows it, transparency laid over
// black; or a refusal that says in plain words what the file is and why it
// is not taken.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "image_files.h"

namespace images {

// The largest picture taken, either side: at most 1 GiB decoded, as the
// decoders that need the whole picture at 4 bytes a pixel hold it.
constexpr int LARGEST_PICTURE_SIDE = 16384;

struct DecodeOptions {
    // The stored order of the pixels, not the one the photo's orientation
    // tag asks for.
    bool keepStoredOrientation = false;
    // Whether a picture of this size (upright) is still large enough for
    // what it is decoded for: a decoder that can reduce while decoding (a
    // JPEG by its DCT scale, other formats by whole pixels as their rows come
    // in) takes the smallest size for which this holds. Unset: full size.
    std::function<bool(int width, int height)> largeEnough;
};

// The formats, for messages and for choosing a decoder.
enum class Format { Unknown, Png, Jpeg, Gif, Bmp, Pnm, WebP, Tiff, Heif, Avif, JpegXl, Tga, Psd };
Format formatOf(std::span<const uint8_t> file);
const char* nameOf(Format format);   // "PNG", "JPEG", ...
// The formats this build reads, for messages: "PNG, JPEG, ...".
const char* formatsRead();

struct ReadPicture {
    bool ok = false;
    bool recognised = false;   // a picture format this build reads
    Format format = Format::Unknown;
    std::string error;         // why not, in plain words (the file's name goes before it)
    DecodedPicture picture;
};

ReadPicture decodePicture(std::span<const uint8_t> file, const DecodeOptions& options = {});

// The size a picture's header declares (stored, not upright), without
// decoding it; false when the file is no picture this build reads.
bool declaredSize(std::span<const uint8_t> file, int& width, int& height);

// What every decoder shares (decoding.cpp).

// A pixel with straight alpha laid over black, 8 bits a component: how
// every picture with transparency is shown.
inline uint8_t overBlack(uint32_t value, uint32_t alpha, uint32_t maximum)
{
    return static_cast<uint8_t>((value * alpha + maximum / 2) / maximum);
}

// An EXIF block's orientation (1 to 8; 1 when it has none): a TIFF header
// and its first directory, as in a JPEG's APP1 after "Exif\0\0", a PNG's
// eXIf chunk or a WebP's EXIF chunk.
int exifOrientation(std::span<const uint8_t> exif);

// A JPEG's EXIF block (its APP1 segment after "Exif\0\0"), read here for a
// decoder that does not give it; empty when it has none.
std::span<const uint8_t> jpegExif(std::span<const uint8_t> file);

// The picture turned upright by an orientation tag (1 to 8).
RgbPicture oriented(RgbPicture picture, int orientation);

// The largest whole factor by which a picture (stored size; turned by the
// orientation) may be reduced and still be largeEnough (1 when unset).
int reductionFactor(int width, int height, int orientation, const DecodeOptions& options);
// The picture reduced by a factor: box means in linear light.
RgbPicture reduced(const RgbView& picture, int factor);
// The same as the rows come in, so that a decoder that gives a row at a
// time never holds the whole picture.
class RowReduction {
public:
    RowReduction() = default;
    RowReduction(int width, int height, int factor);
    void add(const uint8_t* rgb);   // the next row, 3 bytes a pixel
    RgbPicture take() { return std::move(out_); }

private:
    int factor_ = 1;
    int row_ = 0;   // rows added
    std::vector<float> sums_;
    RgbPicture out_;
};
// The picture reduced by its reductionFactor.
RgbPicture reducedToFit(RgbPicture picture, int orientation, const DecodeOptions& options);

// A refusal and a decoded picture, for the decoders.
ReadPicture refused(Format format, std::string why);
ReadPicture decoded(Format format, RgbPicture picture, int orientation, const DecodeOptions& options);

// The size checks every decoder makes from the header, before a pixel is
// decoded: empty when the size is taken.
std::string sizeRefusal(int64_t width, int64_t height);

// The size a PNG, JPEG or GIF header gives, read here (for a decoder that
// would allocate before it says); false when the file is none of these or
// its header is not there.
bool headerSize(std::span<const uint8_t> file, int64_t& width, int64_t& height);

// Whether a JPEG's end-of-image marker follows the start of its last scan.
// (Within a scan's data a marker byte is always followed by 0 or a restart
// number.)
bool jpegEnds(std::span<const uint8_t> file);

} // namespace images
