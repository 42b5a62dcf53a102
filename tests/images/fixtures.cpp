/*
 * Builds small test pictures and encodes them into image files, using each format's own library
 * (libjpeg, libpng, giflib, libwebp, libtiff, libheif, Little CMS) or, for BMP, writing the bytes
 * directly. Pictures are RgbPicture values of packed 8-bit R, G, B rows, top row first, and the
 * encoders read them at width × 3 bytes a row. Libraries that accept an in-memory sink hand their
 * output to callbacks that append to a Bytes vector, while libtiff writes a temporary file that is
 * read back whole. JpegKind and PngKind choose the variant and can carry EXIF or ICC blocks made
 * by exifWithOrientation and swappedRedGreenProfile. The BMP writers share a header builder and a
 * colour-table builder, and each patches in the total file size once the pixels are appended.
 */
#include "fixtures.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <gif_lib.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <png.h>
#include <stdexcept>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace fixtures {

// Pushes three bytes for each of the width × height pixels, so a 4 x 2 picture holds 24 bytes.
images::RgbPicture plain(int width, int height, grf::Rgb colour)
{
    images::RgbPicture picture{width, height, {}};
    for (int i = 0; i < width * height; ++i)
        picture.rgb.insert(picture.rgb.end(), {colour.red, colour.green, colour.blue});
    return picture;
}

// Uses a linear congruential step from a fixed seed, so every run and every format gets exactly
// the same bytes.
images::RgbPicture noise(int width, int height)
{
    images::RgbPicture picture{width, height, {}};
    uint32_t state = 12345;
    for (int i = 0; i < width * height * 3; ++i) {
        state = state * 1103515245u + 12345u;
        // Keeps the state's top byte, because the low bits of a generator with a power-of-two
        // modulus (here the 32-bit wraparound) repeat with short periods.
        picture.rgb.push_back(static_cast<uint8_t>(state >> 24));
    }
    return picture;
}

images::RgbPicture quadrants(int width, int height)
{
    images::RgbPicture picture{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The split falls at width / 2 and height / 2 under integer division, so with a width
            // of 5, columns 0 and 1 are on the left and columns 2 to 4 on the right.
            const bool right = x >= width / 2, lower = y >= height / 2;
            const grf::Rgb c = !lower ? (right ? grf::Rgb{0, 255, 0} : grf::Rgb{255, 0, 0}) : (right ? grf::Rgb{255, 255, 255} : grf::Rgb{0, 0, 255});
            picture.rgb.insert(picture.rgb.end(), {c.red, c.green, c.blue});
        }
    return picture;
}

// The block is 26 bytes: 8 of header, 2 for the entry count, 12 for the entry and 4 zero bytes
// ending the chain. Only orientations 0 to 255 survive the uint8_t cast, and the high byte of the
// little-endian short is always zero.
Bytes exifWithOrientation(int orientation)
{
    // "II", 42, the directory at 8; one entry: tag 0x0112, type 3 (short),
    // count 1, the value; no next directory.
    return {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, static_cast<uint8_t>(orientation), 0, 0, 0, 0, 0, 0, 0};
}

Bytes swappedRedGreenProfile()
{
    // This is sRGB's white point. The curve below is parametric type 4, which is the power law (aX
    // + b)^g for X at or above d and the straight line cX below d.
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    // The first triple, taken as red, holds sRGB's green chromaticity and the second holds sRGB's
    // red; blue is unchanged.
    cmsCIExyYTRIPLE primaries{{0.30, 0.60, 1.0}, {0.64, 0.33, 1.0}, {0.15, 0.06, 1.0}};
    cmsFloat64Number parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
    // One curve object serves all three channels. It is freed only after the profile that uses it
    // has been saved and closed.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsUInt32Number size = 0;
    // The first call, with a null buffer, only reports the size; the second call writes into a
    // buffer of exactly that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    return bytes;
}

Bytes jpeg(const images::RgbPicture& picture, const JpegKind& kind)
{
    // libjpeg compresses into a memory buffer. The EXIF and ICC markers are written after
    // jpeg_start_compress and before the first scanline, which is the only window in which libjpeg
    // accepts extra markers.
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    info.input_components = kind.cmyk ? 4 : 3;
    info.in_color_space = kind.cmyk ? JCS_CMYK : JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so that field must be set first. For CMYK,
    // jpeg_set_colorspace then picks the stored space and turns on the Adobe marker that flags the
    // inverted convention.
    jpeg_set_defaults(&info);
    if (kind.cmyk)
        jpeg_set_colorspace(&info, kind.ycck ? JCS_YCCK : JCS_CMYK);
    jpeg_set_quality(&info, 95, TRUE);
    // This must come after jpeg_set_colorspace, which rebuilds the component table, sampling
    // factors included. With every factor at 1, no channel is downsampled.
    for (int c = 0; c < info.num_components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;   // no chroma subsampling
    // The progression script is built from num_components, so the colour space has to be settled
    // before this call.
    if (kind.progressive)
        jpeg_simple_progression(&info);
    info.arith_code = kind.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    if (!kind.exif.empty()) {
        Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
        app1.insert(app1.end(), kind.exif.begin(), kind.exif.end());
        jpeg_write_marker(&info, JPEG_APP0 + 1, app1.data(), static_cast<unsigned int>(app1.size()));
    }
    if (!kind.icc.empty())
        jpeg_write_icc_profile(&info, kind.icc.data(), static_cast<unsigned int>(kind.icc.size()));
    std::vector<uint8_t> row(static_cast<size_t>(picture.width) * static_cast<size_t>(info.input_components));
    while (info.next_scanline < info.image_height) {
        // Source rows are always three bytes a pixel, whatever the number of output components.
        const uint8_t* rgb = &picture.rgb[info.next_scanline * static_cast<size_t>(picture.width) * 3];
        for (size_t x = 0; x < static_cast<size_t>(picture.width); ++x) {
            if (!kind.cmyk) {
                std::copy(rgb + 3 * x, rgb + 3 * x + 3, &row[3 * x]);
                continue;
            }
            // Inks from RGB (no black ink), stored inverted as Adobe does.
            for (size_t k = 0; k < 3; ++k)
                row[4 * x + k] = rgb[3 * x + k];
            // With inverted storage, a byte b means ink 255 − b. Copying red 200 therefore gives
            // cyan ink 55, which is 255 − 200, and writing 255 here gives no black ink.
            row[4 * x + 3] = 255;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest allocated this buffer with malloc and set size when compression finished, so
    // the bytes are copied out and the buffer is released with free.
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

namespace {

// libpng's write callback: the I/O pointer is the Bytes vector registered in png(), and each call
// appends to it.
void append(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Output goes to memory, so a flush has nothing to do.
void flushNothing(png_structp) {}

} // namespace

Bytes png(const images::RgbPicture& picture, const PngKind& kind)
{
    Bytes bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back to this point, and the function turns them into an
    // exception.
    if (setjmp(png_jmpbuf(png)))
        throw std::runtime_error("libpng could not write the fixture");
    png_set_write_fn(png, &bytes, append, flushNothing);
    const auto width = static_cast<png_uint_32>(picture.width), height = static_cast<png_uint_32>(picture.height);
    // Palette takes precedence over greyAlpha when both are set; anything else is 8- or 16-bit
    // RGB.
    const int type = kind.palette ? PNG_COLOR_TYPE_PALETTE : kind.greyAlpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, width, height, kind.bitDepth, type, kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Each row as the file holds it.
    std::vector<Bytes> rows(height);
    std::vector<png_color> colours;
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) {
            const uint8_t* p = &picture.rgb[(y * width + x) * 3];
            Bytes& row = rows[y];
            // Palette entries are kept in first-seen order and found by linear search. The index
            // is stored as one byte, so the picture needs at most 256 distinct colours, and
            // palette rows hold one byte a pixel, which matches bit depth 8.
            if (kind.palette) {
                size_t index = 0;
                while (index < colours.size() && !(colours[index].red == p[0] && colours[index].green == p[1] && colours[index].blue == p[2]))
                    ++index;
                if (index == colours.size())
                    colours.push_back({p[0], p[1], p[2]});
                row.push_back(static_cast<uint8_t>(index));
            } else if (kind.greyAlpha) {
                // Grey comes from the green channel. Alpha is 0 for x < width / 2, so a width of 5
                // makes columns 0 and 1 transparent.
                row.insert(row.end(), {p[1], static_cast<uint8_t>(x < width / 2 ? 0 : 255)});
            } else {
                for (int k = 0; k < 3; ++k) {
                    if (kind.bitDepth == 16)
                        row.push_back(p[k]);   // high byte; the low byte the same, as 257 x v
                    row.push_back(p[k]);
                }
            }
        }
    if (kind.palette) {
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
        if (kind.transparentIndex >= 0) {
            // The tRNS alpha list runs only up to the transparent entry: 255 for each entry before
            // it, then 0. For index 2 that is {255, 255, 0}; PNG treats palette entries beyond the
            // list as opaque.
            std::vector<png_byte> alpha(static_cast<size_t>(kind.transparentIndex) + 1, 255);
            alpha.back() = 0;
            png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
        }
    }
    if (kind.colourKey) {
        // The key takes the first pixel's 8-bit values, so every pixel of that colour reads back
        // transparent.
        png_color_16 key{};
        key.red = picture.rgb[0];
        key.green = picture.rgb[1];
        key.blue = picture.rgb[2];
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    // A gamma of 0 or less leaves the gAMA chunk out.
    if (kind.gamma > 0)
        png_set_gAMA(png, info, kind.gamma);
    if (!kind.icc.empty())
        png_set_iCCP(png, info, "profile", 0, kind.icc.data(), static_cast<png_uint_32>(kind.icc.size()));
    if (!kind.exif.empty())
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(kind.exif.size()), const_cast<png_bytep>(kind.exif.data()));
    png_write_info(png, info);
    // These pointers point into rows, which must stay alive until png_write_image and
    // png_write_end have finished.
    std::vector<png_bytep> pointers;
    for (Bytes& row : rows)
        pointers.push_back(row.data());
    // png_write_image turns on interlace handling itself and writes each Adam7 pass from these
    // full rows.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

namespace {

// giflib's output callback: UserData is the vector given to EGifOpen, and returning length tells
// giflib that every byte was taken.
int appendGif(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// A file written by a library that writes only to files.
Bytes throughFile(const std::function<void(const char*)>& write)
{
    // mkstemp replaces the Xs with unique characters and creates the file. The descriptor is
    // closed at once so the library can reopen the file by name.
    char name[] = "/tmp/fixture-XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    write(name);
    std::ifstream in(name, std::ios::binary);
    // The extra parentheses keep this a variable definition rather than a function declaration;
    // the whole file is read in binary.
    Bytes bytes((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(name);
    return bytes;
}

} // namespace

Bytes animatedGif(const images::RgbPicture& first, grf::Rgb second)
{
    Bytes bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, appendGif, &error);
    // Colours: the first frame's (at most 255) and the second's.
    std::vector<GifColorType> colours;
    std::vector<GifPixelType> pixels;
    // Each first-frame pixel gets an index in first-seen order, found by linear search.
    for (size_t i = 0; i < first.rgb.size(); i += 3) {
        size_t index = 0;
        while (index < colours.size() && !(colours[index].Red == first.rgb[i] && colours[index].Green == first.rgb[i + 1] && colours[index].Blue == first.rgb[i + 2]))
            ++index;
        if (index == colours.size())
            colours.push_back({first.rgb[i], first.rgb[i + 1], first.rgb[i + 2]});
        pixels.push_back(static_cast<GifPixelType>(index));
    }
    colours.push_back({second.red, second.green, second.blue});
    // GifMakeMapObject accepts only power-of-two counts, so the map is padded to 256 entries, with
    // black as the filler.
    colours.resize(256, GifColorType{0, 0, 0});
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    // This is the only colour map, with background index 0. Both frames cover the whole screen,
    // are not interlaced and carry no local map, so they both draw from it.
    EGifPutScreenDesc(gif, first.width, first.height, 8, 0, map);
    for (int frame = 0; frame < 2; ++frame) {
        // Frame 0 takes the indices gathered above; frame 1 is filled with the single index
        // written on the next lines.
        EGifPutImageDesc(gif, 0, 0, first.width, first.height, false, nullptr);
        for (int y = 0; y < first.height; ++y) {
            std::vector<GifPixelType> line(static_cast<size_t>(first.width));
            for (int x = 0; x < first.width; ++x)
                line[static_cast<size_t>(x)] = frame == 0 ? pixels[static_cast<size_t>(y * first.width + x)] : static_cast<GifPixelType>(colours.size() - 1);
            EGifPutLine(gif, line.data(), first.width);
        }
    }
    // Closing writes the trailer through appendGif and releases gif, so bytes is complete only
    // after this call.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return bytes;
}

namespace {

// The bytes libwebp assembled, its buffer freed.
Bytes taken(WebPData& data)
{
    // Copies the assembled bytes before WebPDataClear frees libwebp's buffer.
    Bytes bytes(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    return bytes;
}

} // namespace

Bytes webp(const images::RgbPicture& picture, const Bytes& exif)
{
    uint8_t* out = nullptr;
    // The stride is width × 3 bytes. A return of 0 means failure, and the vector built from out
    // then comes out empty.
    const size_t size = WebPEncodeLosslessRGB(picture.rgb.data(), picture.width, picture.height, picture.width * 3, &out);
    Bytes still(out, out + size);
    WebPFree(out);
    if (exif.empty())
        return still;
    WebPMux* mux = WebPMuxNew();
    WebPData image{still.data(), still.size()}, chunk{exif.data(), exif.size()};
    // A copy_data of 1 makes the mux keep its own copies of the image and chunk data.
    WebPMuxSetImage(mux, &image, 1);
    WebPMuxSetChunk(mux, "EXIF", &chunk, 1);
    WebPData assembled{};
    // Since an EXIF chunk is present, the mux writes the extended (VP8X) layout with its EXIF
    // flag.
    WebPMuxAssemble(mux, &assembled);
    WebPMuxDelete(mux);
    return taken(assembled);
}

Bytes animatedWebp(const images::RgbPicture& first, grf::Rgb second)
{
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    // The canvas is the size of the first frame, and the second frame is made to match it.
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(first.width, first.height, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    const images::RgbPicture frames[] = {first, plain(first.width, first.height, second)};
    int timestamp = 0;
    for (const images::RgbPicture& frame : frames) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.width = frame.width;
        picture.height = frame.height;
        // Lossless encoding works on ARGB pictures, and WebPPictureImportRGB fills that buffer
        // from the packed rows.
        picture.use_argb = 1;
        WebPPictureImportRGB(&picture, frame.rgb.data(), frame.width * 3);
        // The frames start at 0 and 100 milliseconds.
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    // A null frame ends the animation. Its timestamp of 200 gives the last frame a duration of 100
    // milliseconds.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData assembled{};
    WebPAnimEncoderAssemble(encoder, &assembled);
    WebPAnimEncoderDelete(encoder);
    return taken(assembled);
}

Bytes tiff(const images::RgbPicture& picture, int orientation)
{
    return throughFile([&](const char* name) {
        TIFF* tiff = TIFFOpen(name, "w");
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(picture.width));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(picture.height));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, static_cast<uint16_t>(orientation));
        // With 4 rows a strip, a height of 10 gives strips of 4, 4 and 2 rows, each compressed
        // with LZW on its own.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 4);
        for (uint32_t y = 0; y < static_cast<uint32_t>(picture.height); ++y)
            TIFFWriteScanline(tiff, const_cast<uint8_t*>(&picture.rgb[y * static_cast<size_t>(picture.width) * 3]), y, 0);
        TIFFClose(tiff);
    });
}

Bytes heif(const images::RgbPicture& picture, bool avif)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    // When this libheif has no encoder for the format, the function returns an empty vector.
    if (heif_context_get_encoder_for_format(context, avif ? heif_compression_AV1 : heif_compression_HEVC, &encoder).code != heif_error_Ok) {
        heif_context_free(context);
        return {};
    }
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image* image = nullptr;
    // In interleaved RGB chroma, one plane holds three bytes a pixel.
    heif_image_create(picture.width, picture.height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, picture.width, picture.height, 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // libheif's stride can exceed width × 3, so the rows are copied one at a time to their stride
    // offsets.
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(plane + y * stride, &picture.rgb[static_cast<size_t>(y * picture.width) * 3], static_cast<size_t>(picture.width) * 3);
    heif_context_encode_image(context, image, encoder, nullptr, nullptr);
    heif_encoder_release(encoder);
    heif_image_release(image);
    Bytes bytes;
    heif_writer writer{};
    writer.writer_api_version = 1;
    // A lambda with no capture converts to the C function pointer libheif expects. Its out
    // argument is the &bytes passed to heif_context_write.
    writer.write = [](heif_context*, const void* data, size_t size, void* out) {
        auto* b = static_cast<Bytes*>(out);
        b->insert(b->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
    };
    heif_context_write(context, &writer, &bytes);
    heif_context_free(context);
    return bytes;
}

namespace {

// Values are stored little-endian, low byte first. put32 writes two such halves, so 0x00FF0000
// becomes 00 00 FF 00.
void put16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v)
{
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// The headers of a bottom-up BMP with a 40-byte info header, its table and
// pixels to follow.
Bytes bmpHeaders(const images::RgbPicture& picture, int bits, uint32_t compression, const std::vector<grf::Rgb>& table, size_t extra = 0)
{
    // 54 is the 14-byte file header plus the 40-byte info header. extra bytes sit between the
    // headers and the table, and each table entry is four bytes: blue, green, red, zero. The
    // vector starts zeroed, so fields never set, such as the image size, stay 0.
    Bytes b(54 + extra + table.size() * 4);
    b[0] = 'B';
    b[1] = 'M';
    // The pixel offset equals the header size, because the callers append the pixels straight
    // after. A 3-colour table gives 54 + 12 = 66.
    put32(b, 10, static_cast<uint32_t>(b.size()));
    put32(b, 14, 40);
    put32(b, 18, static_cast<uint32_t>(picture.width));
    // A positive height marks bottom-up row order.
    put32(b, 22, static_cast<uint32_t>(picture.height));
    put16(b, 26, 1);
    put16(b, 28, static_cast<uint32_t>(bits));
    put32(b, 30, compression);
    put32(b, 46, static_cast<uint32_t>(table.size()));
    for (size_t k = 0; k < table.size(); ++k) {
        b[54 + extra + 4 * k] = table[k].blue;
        b[55 + extra + 4 * k] = table[k].green;
        b[56 + extra + 4 * k] = table[k].red;
    }
    return b;
}

// Distinct colours are collected in first-seen order by linear search, and indices gets one byte
// per pixel naming a table entry.
std::vector<grf::Rgb> tableOf(const images::RgbPicture& picture, std::vector<uint8_t>& indices)
{
    std::vector<grf::Rgb> table;
    for (size_t i = 0; i < picture.rgb.size(); i += 3) {
        const grf::Rgb c{picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]};
        size_t k = 0;
        while (k < table.size() && !(table[k] == c))
            ++k;
        if (k == table.size())
            table.push_back(c);
        indices.push_back(static_cast<uint8_t>(k));
    }
    return table;
}

} // namespace

Bytes bmp4(const images::RgbPicture& picture)
{
    std::vector<uint8_t> indices;
    std::vector<grf::Rgb> table = tableOf(picture, indices);
    Bytes b = bmpHeaders(picture, 4, 0, table);
    // Rows are padded to a multiple of 4 bytes: width 5 is 20 bits, and (20 + 31) / 32 × 4 gives 4
    // bytes.
    const size_t stride = (static_cast<size_t>(picture.width) * 4 + 31) / 32 * 4;
    // BMP stores the bottom row first, so the source rows are walked upward.
    for (int row = picture.height - 1; row >= 0; --row) {
        Bytes line(stride);
        for (int x = 0; x < picture.width; ++x)
            line[static_cast<size_t>(x) / 2] |= static_cast<uint8_t>(indices[static_cast<size_t>(row * picture.width + x)] << (x % 2 ? 0 : 4));
        b.insert(b.end(), line.begin(), line.end());
    }
    // The file size at offset 2 is known only after the pixels are appended.
    put32(b, 2, static_cast<uint32_t>(b.size()));
    return b;
}

Bytes bmpRle8(const images::RgbPicture& picture)
{
    std::vector<uint8_t> indices;
    std::vector<grf::Rgb> table = tableOf(picture, indices);
    Bytes b = bmpHeaders(picture, 8, 1, table);
    for (int row = picture.height - 1; row >= 0; --row) {
        // Runs of one index, at most 255 long; then the line's end.
        for (int x = 0; x < picture.width;) {
            const uint8_t index = indices[static_cast<size_t>(row * picture.width + x)];
            int run = 1;
            // A run stops at the row's end, at 255, or where the index changes, so 300 equal
            // pixels become (255, i) then (45, i).
            while (x + run < picture.width && run < 255 && indices[static_cast<size_t>(row * picture.width + x + run)] == index)
                ++run;
            b.insert(b.end(), {static_cast<uint8_t>(run), index});
            x += run;
        }
        // The pair 0, 0 ends a line.
        b.insert(b.end(), {0, 0});
    }
    // The pair 0, 1 ends the bitmap.
    b.insert(b.end(), {0, 1});
    put32(b, 2, static_cast<uint32_t>(b.size()));
    return b;
}

Bytes bmp32Alpha(const images::RgbPicture& picture)
{
    // Compression 3 with four masks after the info header: R, G, B, A.
    Bytes b = bmpHeaders(picture, 32, 3, {}, 16);
    // The masks match the byte order below: pixels are written B, G, R, A, which a little-endian
    // 32-bit word reads as 0xAARRGGBB.
    put32(b, 54, 0x00FF0000);
    put32(b, 58, 0x0000FF00);
    put32(b, 62, 0x000000FF);
    put32(b, 66, 0xFF000000);
    put32(b, 30, 6);   // with alpha
    for (int row = picture.height - 1; row >= 0; --row)
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = &picture.rgb[static_cast<size_t>(row * picture.width + x) * 3];
            // Alpha is 0 for x < width / 2, making the left half transparent.
            b.insert(b.end(), {p[2], p[1], p[0], static_cast<uint8_t>(x < picture.width / 2 ? 0 : 255)});
        }
    put32(b, 2, static_cast<uint32_t>(b.size()));
    return b;
}

} // namespace fixtures
