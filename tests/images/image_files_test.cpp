// The shared picture files: PNG read back with libpng, and the 8-bit,
// 16-colour BMP written and read.
#include <gtest/gtest.h>
#include <png.h>

#include "bmp_builder.h"
#include "grf.h"
#include "grf_examples.h"
#include "decoding.h"
#include "image_files.h"

namespace {

// EXPECT_TRUE records a decode failure without stopping the test, and the picture is still
// rendered.
grf::IndexedImage workedExampleImage()
{
    grf::Decoded decoded = grf::decode(grfexamples::workedExample());
    EXPECT_TRUE(decoded.ok);
    return grf::render(decoded.picture, false);
}

TEST(ImageFiles, PngReadsBackWithLibpng)
{
    grf::IndexedImage image = workedExampleImage();
    std::vector<uint8_t> rgb = images::toRgb(image);
    std::vector<uint8_t> png = images::encodePng(image.width, image.height, rgb);
    ASSERT_FALSE(png.empty());

    // This is libpng's simplified reading API: version must be set before the begin call, and
    // setting format afterwards asks for 8-bit RGB, which PNG_IMAGE_SIZE then sizes.
    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&read, png.data(), png.size())) << read.message;
    read.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(read));
    // A row stride of 0 means packed rows, and no colour map is wanted.
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, pixels.data(), 0, nullptr)) << read.message;
    // 16 x 6 is the size of the worked example's picture.
    EXPECT_EQ(read.width, 16u);
    EXPECT_EQ(read.height, 6u);
    EXPECT_EQ(pixels, rgb);
}

// The Software text of a PNG as libpng reads it, every chunk's CRC checked.
std::string softwareOf(const std::vector<uint8_t>& png)
{
    struct Source {
        const std::vector<uint8_t>* bytes;
        size_t at;
    } source{&png, 0};
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(reader);
    std::string software = "(unreadable)";
    // png_error and libpng's own errors longjmp back here and skip the block, which leaves
    // software as "(unreadable)".
    if (setjmp(png_jmpbuf(reader)) == 0) {
        png_set_read_fn(reader, &source, [](png_structp r, png_bytep out, size_t count) {
            auto* s = static_cast<Source*>(png_get_io_ptr(r));
            // A read past the end raises a libpng error instead of reading out of range.
            if (s->at + count > s->bytes->size())
                png_error(r, "past the end");
            std::copy_n(s->bytes->begin() + static_cast<ptrdiff_t>(s->at), count, out);
            s->at += count;
        });
        // CRC errors in critical and in ancillary chunks both become errors, so a corrupted text
        // chunk yields "(unreadable)".
        png_set_crc_action(reader, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
        // png_read_info stops at the first image data chunk, so only text chunks placed before it
        // are seen.
        png_read_info(reader, info);
        png_textp texts = nullptr;
        int count = png_get_text(reader, info, &texts, nullptr);
        // Once the header has been read, a missing Software entry gives "" rather than
        // "(unreadable)".
        software = "";
        for (int i = 0; i < count; ++i)
            if (std::string(texts[i].key) == "Software")
                software = texts[i].text;
    }
    png_destroy_read_struct(&reader, &info, nullptr);
    return software;
}

// Every PNG and BMP written here carries the tools' mark; files made
// elsewhere do not, and pictures without pixels are never written.
TEST(ImageFiles, WrittenFilesCarryTheMarkAndNothingIsWrittenWithoutPixels)
{
    grf::IndexedImage image = workedExampleImage();
    std::vector<uint8_t> png = images::encodePng(image.width, image.height, images::toRgb(image));
    EXPECT_EQ(softwareOf(png), images::OWN_SOFTWARE);
    EXPECT_TRUE(images::isOwnPng(png));
    std::vector<uint8_t> bmp = images::encodeBmp(image);
    EXPECT_TRUE(images::isOwnBmp(bmp));
    EXPECT_TRUE(images::decodeBmp(bmp).ok);

    std::vector<uint8_t> foreignBmp = bmp::encode(bmp::blankPicture(16, 6));
    EXPECT_FALSE(images::isOwnBmp(foreignBmp));
    std::vector<uint8_t> changed = png;
    changed[changed.size() / 2] ^= 1;   // the mark is at the start: still there
    EXPECT_TRUE(images::isOwnPng(changed));
    // The 33 bytes are the 8-byte signature plus the IHDR chunk: 4 bytes of length, 4 of type, 13
    // of data and 4 of CRC.
    std::vector<uint8_t> unmarked(png.begin(), png.begin() + 33);   // signature and header only
    // This skips the next chunk, which the test expects to be the Software text: 12 bytes of
    // length, type and CRC, 8 for "Software", 1 for the zero separator, and then the text itself.
    unmarked.insert(unmarked.end(), png.begin() + 33 + 12 + 8 + 1 + std::string(images::OWN_SOFTWARE).size(), png.end());
    EXPECT_FALSE(images::isOwnPng(unmarked));
    // An empty result rather than "(unreadable)" shows the shortened file still parses with every
    // CRC intact.
    EXPECT_EQ(softwareOf(unmarked), "");

    // Covers zero width, zero height and both zero.
    for (auto [width, height] : {std::pair{0, 6}, std::pair{16, 0}, std::pair{0, 0}}) {
        grf::IndexedImage empty{width, height, image.colours, {}};
        EXPECT_TRUE(images::encodePng(width, height, images::toRgb(empty)).empty());
        EXPECT_TRUE(images::encodeBmp(empty).empty());
    }
}

TEST(ImageFiles, BmpIsTheFormatTheConverterTakesAndReadsBack)
{
    grf::IndexedImage image = workedExampleImage();
    std::vector<uint8_t> bmp = images::encodeBmp(image);
    // 118 is 14 + 40 header bytes plus a 16 × 4 table. The pixels add 16 × 6 bytes at one byte a
    // pixel, with no padding because 16 is a multiple of 4.
    ASSERT_EQ(bmp.size(), 118u + 16 * 6);
    // Offset 10 holds the pixel offset, 28 the bits per pixel and 46 the number of colours used.
    EXPECT_EQ(bmp[10], 118);
    EXPECT_EQ(bmp[28], 8);
    EXPECT_EQ(bmp[46], 16);
    images::ReadBmp read = images::decodeBmp(bmp);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.image.pixels, image.pixels);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(read.image.colours[i], image.colours[i]);
}

TEST(ImageFiles, BmpScreenSurroundTakesTheBlackOrDarkestEntry)
{
    grf::IndexedImage image;
    image.width = 8;
    image.height = 2;
    // Every pixel is SCREEN_BACKGROUND, and every palette entry starts as grey 200.
    image.pixels.assign(16, grf::SCREEN_BACKGROUND);
    for (auto& c : image.colours)
        c = {200, 200, 200};
    image.colours[9] = {85, 0, 0};
    image.colours[grf::SCREEN_BACKGROUND] = {};
    // The test reads the file's last byte. Entry 9 is the darkest until entry 4 becomes black, and
    // the SCREEN_BACKGROUND entry, though set to black, is not the index expected there.
    EXPECT_EQ(images::encodeBmp(image).back(), 9);   // no black entry: the darkest
    image.colours[4] = {0, 0, 0};
    EXPECT_EQ(images::encodeBmp(image).back(), 4);
}

TEST(ImageFiles, BmpReaderTakesTopDownRowsAndLongerInfoHeaders)
{
    bmp::Picture picture = bmp::blankPicture(8, 4);
    // Column 0 holds 1 to 4 down the rows, so any mix-up of row order changes the pixels.
    for (int y = 0; y < 4; ++y)
        picture.at(0, y) = static_cast<uint8_t>(y + 1);
    std::vector<uint8_t> bottomUp = bmp::encode(picture);

    // Top-down: the same rows stored in the other order, height negative.
    std::vector<uint8_t> topDown(bottomUp.begin(), bottomUp.begin() + 118);
    // Rows are 8 bytes (8 pixels at 8 bits), and row y of the top-down file is the row stored 3 −
    // y rows into the bottom-up data.
    for (int y = 0; y < 4; ++y)
        topDown.insert(topDown.end(), bottomUp.begin() + 118 + 8 * (3 - y), bottomUp.begin() + 118 + 8 * (4 - y));
    bmp::putInt32(topDown, 22, -4);

    // A 124-byte info header moves the colour table to 138.
    std::vector<uint8_t> v5 = bottomUp;
    // 84 zero bytes after the 40-byte header make it 124 bytes long, and the pixel offset becomes
    // 138 + 16 × 4 = 202.
    v5.insert(v5.begin() + 54, 124 - 40, 0);
    bmp::putInt32(v5, 14, 124);
    bmp::putInt32(v5, 10, 138 + 64);

    for (const auto& file : {bottomUp, topDown, v5}) {
        images::ReadBmp read = images::decodeBmp(file);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.image.height, 4);
        EXPECT_EQ(read.image.pixels, picture.pixels);
        EXPECT_EQ(read.image.colours[15], (grf::Rgb{255, 255, 255}));
    }
}

TEST(ImageFiles, BmpReaderRejections)
{
    const std::vector<uint8_t> good = bmp::encode(bmp::blankPicture(16, 4));
    // Copies the good file with one 32-bit field overwritten at the given offset.
    auto with = [&](size_t offset, int32_t value) {
        std::vector<uint8_t> file = good;
        bmp::putInt32(file, offset, value);
        return file;
    };
    // cut(53) is one byte short of the 54 header bytes, and cut(100) ends before the 16-entry
    // table, which reaches byte 118.
    auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(size)); };
    std::vector<uint8_t> notBm = good;
    notBm[0] = 'P';
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        const char* message;
    } cases[] = {
        {"shorter than the headers", cut(53), "too short for a BMP header"},
        {"no signature", notBm, "not a BMP file (no \"BM\" signature)"},
        {"4 bits per pixel", with(28, 4), "not 8 bits per pixel"},
        {"bit count 264", with(28, 264), "not 8 bits per pixel"},
        {"run-length compressed", with(30, 1), "compressed BMP"},
        {"colour table of 256", with(46, 256), "colour table does not hold exactly 16 colours"},
        {"colour table of 0", with(46, 0), "colour table does not hold exactly 16 colours"},
        {"zero width", with(18, 0), "picture size 0 x 4 is outside 640 x 400"},
        {"negative width", with(18, -16), "picture size -16 x 4 is outside 640 x 400"},
        {"too wide", with(18, 648), "picture size 648 x 4 is outside 640 x 400"},
        {"zero height", with(22, 0), "picture size 16 x 0 is outside 640 x 400"},
        {"too high", with(22, 402), "picture size 16 x 402 is outside 640 x 400"},
        {"too high top-down", with(22, -402), "picture size 16 x -402 is outside 640 x 400"},
        {"info header too short", with(14, 12), "colour table missing"},
        {"colour table past the end", cut(100), "colour table missing"},
        {"pixel data cut short", cut(good.size() - 1), "pixel data cut short"},
        {"pixel offset past the end", with(10, 100000), "pixel data cut short"},
    };
    // SCOPED_TRACE tags any failure inside the loop with the case's name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        images::ReadBmp read = images::decodeBmp(c.file);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.error, c.message);
    }
}

} // namespace

namespace {

// Each PNM kind comes out as RGB bytes: grey spread to three channels,
// samples scaled from their maximum to 255, 16-bit samples high byte first
// (the image library read them the other way round, and past its buffer
// for grey); broken headers and cut-short samples are refused.
TEST(ImageFiles, PnmOfEveryDepthDecodesToRgb)
{
    // An empty rgb marks a case that must be refused with error.
    struct Case {
        const char* name;
        std::string file;
        std::vector<uint8_t> rgb;   // empty: refused with the error
        const char* error = "";
    };
    using namespace std::string_literals;
    // Traced values: with maximum 15, sample 5 gives 5 × 255 / 15 = 85 (0x55); the 16-bit sample
    // 0x1000 gives its high byte, 0x10; with maximum 1023, 0x03FF gives 255; grey samples are
    // repeated into all three channels.
    const Case cases[] = {
        {"grey 8-bit", "P5\n2 1\n255\n\x10\xF0"s, {0x10, 0x10, 0x10, 0xF0, 0xF0, 0xF0}},
        {"grey 16-bit", "P5\n2 1\n65535\n\x10\x00\xF0\xFF"s, {0x10, 0x10, 0x10, 0xF0, 0xF0, 0xF0}},
        {"colour 16-bit", "P6\n1 1\n65535\n\x10\x00\x80\x00\xF0\xFF"s, {0x10, 0x80, 0xF0}},
        {"maximum 15, comments", "P6 # made by hand\n1 # wide\n1\n15\n\x00\x05\x0F"s, {0x00, 0x55, 0xFF}},
        {"maximum 1023", "P5\n1 1\n1023\n\x03\xFF"s, {0xFF, 0xFF, 0xFF}},
        {"cut short", "P6\n2 1\n255\n\x01\x02\x03"s, {}, "PNM cut short"},
        {"maximum 0", "P5\n1 1\n0\n\x00"s, {}, "a broken PNM header (maximum sample value 0)"},
        {"maximum 65536", "P5\n1 1\n65536\n\x00\x00"s, {}, "a broken PNM header (maximum sample value 65536)"},
        {"no maximum", "P5\n1 1\n"s, {}, "PNM cut short"},
        {"letters", "P5\n1 x 1\n255\n\x00"s, {}, "a broken PNM header"},
        {"wide", "P5\n20000 1\n255\n"s, {}, "larger than 16384 x 16384 pixels (20000 x 1)"},
        {"long number", "P5\n99999999999999999999 1\n255\n"s, {}, "a broken PNM header"},
    };
    for (const Case& c : cases) {
        // The s suffix makes std::string literals, so embedded zero bytes stay in the file.
        std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size());
        images::ReadPicture read = images::decodePicture(bytes);
        if (c.rgb.empty()) {
            EXPECT_FALSE(read.ok) << c.name;
            EXPECT_EQ(read.error, c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(read.ok) << c.name << ": " << read.error;
        std::span<const uint8_t> rgb = read.picture.bytes();
        EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.end()), c.rgb) << c.name;
    }
}

} // namespace
