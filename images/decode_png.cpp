// PNG by libpng: every bit depth and colour type, interlaced or not, the
// transparency of tRNS and of alpha laid over black, the first frame of an
// animated PNG (its default picture), EXIF orientation (eXIf), and the colour
// chunks: an ICC profile (iCCP), sRGB, or gamma and chromaticities.
#include <csetjmp>
#include <png.h>

#include "colour_profiles.h"
#include "library_decoders.h"
#include "readers.h"

namespace images {

namespace {

void readFromFile(png_structp png, png_bytep out, size_t length)
{
    if (static_cast<FileSource*>(png_get_io_ptr(png))->read(out, length) < length)
        png_error(png, "cut short");
}

void onError(png_structp png, png_const_charp message)
{
    // The image data running out before the picture is whole.
    if (std::string_view(message).find("image data") != std::string_view::npos)
        static_cast<FileSource*>(png_get_io_ptr(png))->cutShort = true;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Reader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

} // namespace

ReadPicture readPng(std::span<const uint8_t> file, Reading& reading)
{
    FileSource source{file};
    Reader r;
    // Everything libpng's jump may leave is made before it.
    std::vector<uint8_t> row;
    std::vector<uint8_t> whole;
    std::vector<png_bytep> rows;
    RgbPicture picture;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (!r.png)
        return refused(Format::Png, "too large to decode in the memory there is");
    r.info = png_create_info_struct(r.png);
    if (!r.info)
        return refused(Format::Png, "too large to decode in the memory there is");
    png_set_read_fn(r.png, &source, readFromFile);
    if (setjmp(png_jmpbuf(r.png)))
        return refused(Format::Png, source.cutShort ? "PNG cut short" : "a broken PNG file");
    // The tools' own size limit, not libpng's.
    png_set_user_limits(r.png, 0x7fffffff, 0x7fffffff);
    png_read_info(r.png, r.info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(r.png, r.info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
    if (std::string size = sizeRefusal(width, height); !size.empty())
        return refused(Format::Png, size);
    if (reading.headerOnly)
        return reading.sizeRead(Format::Png, width, height);

    // Everything as 8-bit RGB with alpha.
    png_set_expand(r.png);
    png_set_strip_16(r.png);
    png_set_gray_to_rgb(r.png);
    png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    picture = {static_cast<int>(width), static_cast<int>(height), std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    auto layOver = [&](const uint8_t* rgba, size_t y) {
        uint8_t* out = &picture.rgb[y * width * 3];
        for (size_t x = 0; x < width; ++x)
            for (size_t k = 0; k < 3; ++k)
                out[3 * x + k] = overBlack(rgba[4 * x + k], rgba[4 * x + 3], 255);
    };
    if (passes == 1) {
        // Row by row: the whole picture is held once, as RGB.
        row.resize(static_cast<size_t>(width) * 4);
        for (size_t y = 0; y < height; ++y) {
            png_read_row(r.png, row.data(), nullptr);
            layOver(row.data(), y);
        }
    } else {
        whole.resize(static_cast<size_t>(width) * height * 4);
        rows.resize(height);
        for (size_t y = 0; y < height; ++y)
            rows[y] = &whole[y * width * 4];
        png_read_image(r.png, rows.data());
        for (size_t y = 0; y < height; ++y)
            layOver(rows[y], y);
        std::vector<uint8_t>().swap(whole);
    }
    // What follows the image data: an eXIf chunk may; a file cut after it
    // still holds the whole picture.
    if (!setjmp(png_jmpbuf(r.png)))
        png_read_end(r.png, r.info);

    int orientation = 1;
    png_uint_32 exifLength = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(r.png, r.info, &exifLength, &exif) && exif)
        orientation = exifOrientation({exif, exifLength});
    png_charp name = nullptr;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    int compression = 0, intent = 0;
    double gamma = 0;
    PngColour colour;
    if (png_get_iCCP(r.png, r.info, &name, &compression, &profile, &profileLength) && profile) {
        profiledToSrgb(picture, {profile, profileLength});
    } else if (!png_get_sRGB(r.png, r.info, &intent)) {
        if (png_get_gAMA(r.png, r.info, &gamma))
            colour.gamma = gamma;
        std::array<double, 8> c{};
        if (png_get_cHRM(r.png, r.info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]))
            colour.chromaticities = c;
        pngColourToSrgb(picture, colour);
    }
    return decoded(Format::Png, std::move(picture), orientation, reading.options);
}

} // namespace images
