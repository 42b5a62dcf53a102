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

// The data of the file's eXIf chunk, wherever it lies (libpng gives one
// that follows the pixels only after them, and the reduction while reading
// needs the orientation before); empty for none.
std::span<const uint8_t> exifChunk(std::span<const uint8_t> file)
{
    constexpr size_t SIGNATURE = 8, CHUNK_HEAD = 8, CHUNK_CRC = 4;
    for (size_t at = SIGNATURE; at < file.size() && file.size() - at >= CHUNK_HEAD;) {
        const size_t length = static_cast<size_t>(file[at]) << 24 | static_cast<size_t>(file[at + 1]) << 16
                              | static_cast<size_t>(file[at + 2]) << 8 | file[at + 3];
        const std::string_view type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        const size_t left = file.size() - at - CHUNK_HEAD;
        if (type == "eXIf")
            return file.subspan(at + CHUNK_HEAD, std::min(length, left));
        if (type == "IEND" || length > left)
            break;
        at += CHUNK_HEAD + length + std::min(CHUNK_CRC, left - length);
    }
    return {};
}

// The conversion to sRGB that the colour chunks ask for, all of which come
// before the pixels: an ICC profile, else (without an sRGB chunk) gamma and
// chromaticities.
ToSrgb colourConversion(const Reader& r)
{
    png_charp name = nullptr;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    int compression = 0, intent = 0;
    if (png_get_iCCP(r.png, r.info, &name, &compression, &profile, &profileLength) && profile)
        return ToSrgb::fromIcc({profile, profileLength});
    if (png_get_sRGB(r.png, r.info, &intent))
        return {};
    PngColour colour;
    double gamma = 0;
    if (png_get_gAMA(r.png, r.info, &gamma))
        colour.gamma = gamma;
    std::array<double, 8> c{};
    if (png_get_cHRM(r.png, r.info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]))
        colour.chromaticities = c;
    return ToSrgb::fromPngColour(colour);
}


} // namespace

ReadPicture readPng(std::span<const uint8_t> file, Reading& reading)
{
    FileSource source{file};
    Reader r;
    // Everything libpng's jump may leave is made before it.
    std::vector<uint8_t> row, rgbRow;
    std::vector<uint8_t> whole;
    std::vector<png_bytep> rows;
    RgbPicture picture;
    RowReduction reduction;
    ToSrgb toSrgb;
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
    toSrgb = colourConversion(r);
    // Each row in sRGB, into the picture or, when it can be reduced as the
    // rows come in, into the reduction: then the whole picture is never held.
    const std::span<const uint8_t> exif = exifChunk(file);
    const int orientation = exif.empty() ? 1 : exifOrientation(exif);
    const int factor = reductionFactor(static_cast<int>(width), static_cast<int>(height), orientation, reading.options);
    if (factor > 1) {
        reduction = RowReduction(static_cast<int>(width), static_cast<int>(height), factor);
    } else {
        picture.width = static_cast<int>(width);
        picture.height = static_cast<int>(height);
        picture.rgb.resize(static_cast<size_t>(width) * height * 3);
    }
    rgbRow.resize(static_cast<size_t>(width) * 3);
    auto take = [&](const uint8_t* rgba, size_t y) {
        uint8_t* out = factor > 1 ? rgbRow.data() : &picture.rgb[y * width * 3];
        for (size_t x = 0; x < width; ++x)
            for (size_t k = 0; k < 3; ++k)
                out[3 * x + k] = overBlack(rgba[4 * x + k], rgba[4 * x + 3], 255);
        toSrgb.apply(out, width);
        if (factor > 1)
            reduction.add(out);
    };
    if (passes == 1) {
        row.resize(static_cast<size_t>(width) * 4);
        for (size_t y = 0; y < height; ++y) {
            png_read_row(r.png, row.data(), nullptr);
            take(row.data(), y);
        }
    } else {
        // Interlaced: the passes need the whole picture, at 4 bytes a pixel;
        // its rows are then taken in order as above.
        whole.resize(static_cast<size_t>(width) * height * 4);
        rows.resize(height);
        for (size_t y = 0; y < height; ++y)
            rows[y] = &whole[y * width * 4];
        png_read_image(r.png, rows.data());
        for (size_t y = 0; y < height; ++y)
            take(rows[y], y);
        std::vector<uint8_t>().swap(whole);
    }
    if (factor > 1)
        picture = reduction.take();
    // What follows the pixels is not read: a file cut after them still
    // holds the whole picture.
    return decoded(Format::Png, std::move(picture), orientation, reading.options);
}

} // namespace images
