// The decoders, on a fixture of each format and quirk (fixtures.h): the
// picture a photo viewer shows, upright and in its true colours, or a plain
// refusal.
#include <gtest/gtest.h>

#include "decoding.h"
#include "fixtures.h"

namespace {

using fixtures::Bytes;
using images::DecodeOptions;
using images::RgbView;

const grf::Rgb RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255}, WHITE{255, 255, 255}, BLACK{0, 0, 0};

grf::Rgb at(const RgbView& picture, int x, int y)
{
    const uint8_t* p = &picture.rgb[(static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)) * 3];
    return {p[0], p[1], p[2]};
}

// Within a lossy codec's reach of a colour.
::testing::AssertionResult near(grf::Rgb got, grf::Rgb want, int tolerance)
{
    if (std::abs(got.red - want.red) <= tolerance && std::abs(got.green - want.green) <= tolerance && std::abs(got.blue - want.blue) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << int{got.red} << ", " << int{got.green} << ", " << int{got.blue} << ") is not within "
                                         << tolerance << " of (" << int{want.red} << ", " << int{want.green} << ", " << int{want.blue} << ")";
}

images::ReadPicture decoded(const Bytes& file, const DecodeOptions& options = {}) { return images::decodePicture(file, options); }

// The quadrants' colours at the four corners' blocks, as a viewer shows them,
// for each orientation tag: red, green above, blue, white below as stored.
struct Corners {
    int orientation;
    bool tall;   // the sides exchanged
    grf::Rgb topLeft, topRight, bottomLeft, bottomRight;
};
const Corners ORIENTATIONS[] = {
    {1, false, RED, GREEN, BLUE, WHITE},  {2, false, GREEN, RED, WHITE, BLUE}, {3, false, WHITE, BLUE, GREEN, RED},
    {4, false, BLUE, WHITE, RED, GREEN},  {5, true, RED, BLUE, GREEN, WHITE},  {6, true, BLUE, RED, WHITE, GREEN},
    {7, true, WHITE, GREEN, BLUE, RED},   {8, true, GREEN, WHITE, RED, BLUE},
};
constexpr int WIDE = 32, HIGH = 16;

void expectCorners(const images::ReadPicture& read, const Corners& c, int tolerance)
{
    ASSERT_TRUE(read.ok) << read.error;
    const RgbView p = read.picture;
    ASSERT_EQ(p.width, c.tall ? HIGH : WIDE);
    ASSERT_EQ(p.height, c.tall ? WIDE : HIGH);
    EXPECT_TRUE(near(at(p, 2, 2), c.topLeft, tolerance));
    EXPECT_TRUE(near(at(p, p.width - 3, 2), c.topRight, tolerance));
    EXPECT_TRUE(near(at(p, 2, p.height - 3), c.bottomLeft, tolerance));
    EXPECT_TRUE(near(at(p, p.width - 3, p.height - 3), c.bottomRight, tolerance));
}

TEST(Decoding, EveryJpegOrientationIsShownUpright)
{
    for (const Corners& c : ORIENTATIONS) {
        SCOPED_TRACE(c.orientation);
        fixtures::JpegKind kind;
        kind.exif = fixtures::exifWithOrientation(c.orientation);
        expectCorners(decoded(fixtures::jpeg(fixtures::quadrants(WIDE, HIGH), kind)), c, 24);
    }
}

TEST(Decoding, OrientationTagsOfOtherFormats)
{
    const images::RgbPicture picture = fixtures::quadrants(WIDE, HIGH);
    const Bytes exif = fixtures::exifWithOrientation(6);
    fixtures::PngKind png;
    png.exif = exif;
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"PNG eXIf", fixtures::png(picture, png)},
        {"WebP EXIF", fixtures::webp(picture, exif)},
        {"TIFF Orientation", fixtures::tiff(picture, 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectCorners(decoded(c.file), ORIENTATIONS[5], 0);
    }
}

TEST(Decoding, NoRotateKeepsTheStoredOrder)
{
    fixtures::JpegKind kind;
    kind.exif = fixtures::exifWithOrientation(6);
    DecodeOptions options;
    options.keepStoredOrientation = true;
    expectCorners(decoded(fixtures::jpeg(fixtures::quadrants(WIDE, HIGH), kind), options), ORIENTATIONS[0], 24);
}

// Colours as the file says to read them: a profile that exchanges red and
// green shows stored red as green; PNG's gAMA 1.0 (linear samples) shows
// 128 as sRGB's 188.
TEST(Decoding, ColourProfilesAndGammaAreApplied)
{
    const images::RgbPicture red = fixtures::plain(16, 16, {200, 30, 30});
    const Bytes swapped = fixtures::swappedRedGreenProfile();
    fixtures::JpegKind jpegKind;
    jpegKind.icc = swapped;
    fixtures::PngKind pngKind;
    pngKind.icc = swapped;
    fixtures::PngKind linear;
    linear.gamma = 1.0;
    const struct {
        const char* name;
        Bytes file;
        grf::Rgb want;
        int tolerance;
    } cases[] = {
        {"JPEG with a profile", fixtures::jpeg(red, jpegKind), {30, 200, 30}, 8},
        {"PNG with a profile", fixtures::png(red, pngKind), {30, 200, 30}, 3},
        {"PNG without", fixtures::png(red), {200, 30, 30}, 0},
        {"PNG with gamma 1.0", fixtures::png(fixtures::plain(16, 16, {128, 128, 128}), linear), {188, 188, 188}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        images::ReadPicture read = decoded(c.file);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_TRUE(near(at(read.picture, 8, 8), c.want, c.tolerance));
    }
}

// Each format and quirk: the colour at a point, transparency laid over
// black (the transparent parts of these fixtures are on the left).
TEST(Decoding, EveryFormatAndQuirkGivesThePicture)
{
    const images::RgbPicture picture = fixtures::quadrants(WIDE, HIGH);
    const images::RgbPicture flat = fixtures::plain(WIDE, HIGH, {40, 120, 200});
    auto jpegAs = [&](auto set) {
        fixtures::JpegKind kind;
        set(kind);
        return fixtures::jpeg(picture, kind);
    };
    auto pngAs = [&](const images::RgbPicture& p, auto set) {
        fixtures::PngKind kind;
        set(kind);
        return fixtures::png(p, kind);
    };
    const struct {
        const char* name;
        Bytes file;
        int x, y;
        grf::Rgb want;
        int tolerance;
    } cases[] = {
        {"progressive JPEG", jpegAs([](auto& k) { k.progressive = true; }), 24, 4, GREEN, 24},
        {"arithmetic-coded JPEG", jpegAs([](auto& k) { k.arithmetic = true; }), 24, 4, GREEN, 24},
        {"CMYK JPEG", jpegAs([](auto& k) { k.cmyk = true; }), 4, 4, RED, 24},
        {"YCCK JPEG", jpegAs([](auto& k) { k.cmyk = k.ycck = true; }), 4, 12, BLUE, 24},
        {"16-bit PNG", pngAs(picture, [](auto& k) { k.bitDepth = 16; }), 24, 12, WHITE, 0},
        {"interlaced PNG", pngAs(picture, [](auto& k) { k.interlaced = true; }), 24, 4, GREEN, 0},
        {"palette PNG, an entry transparent", pngAs(picture, [](auto& k) { k.palette = true; k.transparentIndex = 0; }), 4, 4, BLACK, 0},
        {"palette PNG, the others opaque", pngAs(picture, [](auto& k) { k.palette = true; k.transparentIndex = 0; }), 24, 4, GREEN, 0},
        {"RGB PNG with a colour key", pngAs(picture, [](auto& k) { k.colourKey = true; }), 4, 4, BLACK, 0},
        {"grey and alpha PNG, transparent", pngAs(flat, [](auto& k) { k.greyAlpha = true; }), 4, 4, BLACK, 0},
        {"grey and alpha PNG, opaque", pngAs(flat, [](auto& k) { k.greyAlpha = true; }), 24, 4, {120, 120, 120}, 0},
        {"animated GIF: the first frame", fixtures::animatedGif(picture, WHITE), 4, 4, RED, 0},
        {"animated WebP: the first frame", fixtures::animatedWebp(picture, WHITE), 4, 4, RED, 0},
        {"WebP", fixtures::webp(picture), 24, 4, GREEN, 0},
        {"TIFF", fixtures::tiff(picture), 4, 12, BLUE, 0},
        {"BMP, 4 bits", fixtures::bmp4(picture), 24, 4, GREEN, 0},
        {"BMP, RLE8", fixtures::bmpRle8(picture), 4, 12, BLUE, 0},
        {"BMP, 32 bits with alpha, transparent", fixtures::bmp32Alpha(picture), 4, 4, BLACK, 0},
        {"BMP, 32 bits with alpha, opaque", fixtures::bmp32Alpha(picture), 24, 12, WHITE, 0},
        {"plain PPM", Bytes{'P', '3', '\n', '1', ' ', '1', '\n', '1', '5', '\n', '1', '5', ' ', '0', ' ', '5', '\n'}, 0, 0, {255, 0, 85}, 0},
        {"plain PBM", Bytes{'P', '1', '\n', '2', ' ', '1', '\n', '1', '0', '\n'}, 1, 0, WHITE, 0},
        {"PAM, grey and alpha", Bytes{'P', '7', '\n', 'W', 'I', 'D', 'T', 'H', ' ', '1', '\n', 'H', 'E', 'I', 'G', 'H', 'T', ' ', '1', '\n', 'D', 'E', 'P', 'T',
                                      'H', ' ', '2', '\n', 'M', 'A', 'X', 'V', 'A', 'L', ' ', '2', '5', '5', '\n', 'E', 'N', 'D', 'H', 'D', 'R', '\n', 200, 128},
         0, 0, {100, 100, 100}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        images::ReadPicture read = decoded(c.file);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_TRUE(near(at(read.picture, c.x, c.y), c.want, c.tolerance));
    }
}

TEST(Decoding, HeifAndAvifWhereThisMachineCanMakeThem)
{
    for (bool avif : {false, true}) {
        SCOPED_TRACE(avif ? "AVIF" : "HEIC");
        const Bytes file = fixtures::heif(fixtures::quadrants(WIDE, HIGH), avif);
        if (file.empty())
            GTEST_SKIP() << "libheif here has no encoder to make the fixture";
        images::ReadPicture read = decoded(file);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.format, avif ? images::Format::Avif : images::Format::Heif);
        EXPECT_TRUE(near(at(read.picture, 24, 4), GREEN, 40));
    }
}

// Every format cut at 10, 50 and 90 %: refused, never a picture with a
// black or grey band where the data stopped.
TEST(Decoding, EveryFormatCutShortIsRefused)
{
    // Noise: no file so small that a tenth of it is less than its magic.
    const images::RgbPicture picture = fixtures::noise(64, 32);
    fixtures::PngKind interlaced;
    interlaced.interlaced = true;
    fixtures::JpegKind progressive;
    progressive.progressive = true;
    std::vector<std::pair<const char*, Bytes>> files = {
        {"JPEG", fixtures::jpeg(picture)},
        {"progressive JPEG", fixtures::jpeg(picture, progressive)},
        {"PNG", fixtures::png(picture)},
        {"interlaced PNG", fixtures::png(picture, interlaced)},
        {"GIF", fixtures::animatedGif(picture, WHITE)},
        {"WebP", fixtures::webp(picture)},
        {"TIFF", fixtures::tiff(picture)},
        {"BMP", fixtures::bmp4(picture)},
        {"BMP RLE8", fixtures::bmpRle8(picture)},
        {"BMP 32", fixtures::bmp32Alpha(picture)},
    };
    for (bool avif : {false, true})
        if (Bytes file = fixtures::heif(picture, avif); !file.empty())
            files.emplace_back(avif ? "AVIF" : "HEIC", file);
    for (const auto& [name, file] : files)
        for (int percent : {10, 50, 90}) {
            SCOPED_TRACE(testing::Message() << name << " cut at " << percent << " %");
            const Bytes cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(file.size() * static_cast<size_t>(percent) / 100));
            images::ReadPicture read = decoded(cut);
            EXPECT_FALSE(read.ok);
            EXPECT_NE(read.error.find("cut short"), std::string::npos) << read.error;
        }
}

// What follows a whole JPEG is not its concern: data after its end (a
// phone's "motion photo"), or its end-of-image marker missing.
TEST(Decoding, AWholeJpegIsTakenWithATrailerOrWithoutItsEnd)
{
    const Bytes whole = fixtures::jpeg(fixtures::quadrants(WIDE, HIGH));
    Bytes trailer = whole;
    trailer.insert(trailer.end(), 5000, 0x42);
    const Bytes noEnd(whole.begin(), whole.end() - 2);
    for (const Bytes& file : {trailer, noEnd})
        expectCorners(decoded(file), ORIENTATIONS[0], 24);
}

// A header that claims a vast picture is refused from the header, before
// any pixel memory is taken.
TEST(Decoding, AVastPictureIsRefusedFromItsHeader)
{
    Bytes png = fixtures::png(fixtures::plain(8, 8, WHITE));
    for (size_t at : {16u, 20u}) {   // IHDR's width and height: 60000
        png[at] = 0;
        png[at + 1] = 0;
        png[at + 2] = 0xEA;
        png[at + 3] = 0x60;
    }
    Bytes jpeg = fixtures::jpeg(fixtures::plain(8, 8, WHITE));
    for (size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {   // the frame header: height, width at 5 and 7
            jpeg[i + 5] = jpeg[i + 7] = 0xEA;
            jpeg[i + 6] = jpeg[i + 8] = 0x60;
            break;
        }
    Bytes bmp = fixtures::bmp4(fixtures::plain(8, 8, WHITE));
    bmp[18] = bmp[22] = 0x60;
    bmp[19] = bmp[23] = 0xEA;
    const Bytes pnm = {'P', '6', ' ', '6', '0', '0', '0', '0', ' ', '6', '0', '0', '0', '0', ' ', '2', '5', '5', '\n'};
    for (const Bytes& file : {png, jpeg, bmp, pnm}) {
        images::ReadPicture read = decoded(file);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.error, "larger than 16384 x 16384 pixels (60000 x 60000)");
    }
}

// A JPEG is decoded at the smallest DCT scale still large enough; other
// formats are reduced by whole pixels after decoding.
TEST(Decoding, APictureIsDecodedNoLargerThanNeeded)
{
    DecodeOptions options;
    options.largeEnough = [](int width, int height) { return width >= 60 && height >= 30; };
    const images::RgbPicture picture = fixtures::quadrants(256, 128);
    for (const Bytes& file : {fixtures::jpeg(picture), fixtures::png(picture)}) {
        images::ReadPicture read = decoded(file, options);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.picture.view().width, 64);
        EXPECT_EQ(read.picture.view().height, 32);
        EXPECT_TRUE(near(at(read.picture, 48, 4), GREEN, 24));
    }
}

// A PNG's eXIf chunk moved to the end of the file, after the pixels.
Bytes withExifLast(Bytes file)
{
    auto length = [&](size_t at) {
        return static_cast<size_t>(file[at]) << 24 | static_cast<size_t>(file[at + 1]) << 16 | static_cast<size_t>(file[at + 2]) << 8 | file[at + 3];
    };
    for (size_t at = 8; at + 8 <= file.size(); at += 12 + length(at))
        if (std::string_view(reinterpret_cast<const char*>(&file[at + 4]), 4) == "eXIf") {
            const Bytes chunk(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + 12 + length(at)));
            file.erase(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + chunk.size()));
            file.insert(file.end() - 12, chunk.begin(), chunk.end());   // before IEND
            break;
        }
    return file;
}

// A PNG is reduced as its rows come in where it can be: the very picture
// that reducing it whole gives (in its colours, turned upright after), and
// whole where it cannot (interlaced).
TEST(Decoding, APngReducedAsItIsReadIsThePictureReducedWhole)
{
    DecodeOptions options;
    options.largeEnough = [](int width, int height) { return width >= 20 && height >= 12; };
    const images::RgbPicture picture = fixtures::noise(97, 61);
    struct Case {
        const char* name;
        fixtures::PngKind kind;
        bool exifLast;
    };
    auto kind = [](auto change) {
        fixtures::PngKind k;
        change(k);
        return k;
    };
    const Case cases[] = {
        {"plain", {}, false},
        {"16-bit", kind([](fixtures::PngKind& k) { k.bitDepth = 16; }), false},
        {"gamma 1.0", kind([](fixtures::PngKind& k) { k.gamma = 1.0; }), false},
        {"a profile", kind([](fixtures::PngKind& k) { k.icc = fixtures::swappedRedGreenProfile(); }), false},
        {"turned, tag first", kind([](fixtures::PngKind& k) { k.exif = fixtures::exifWithOrientation(6); }), false},
        {"turned, tag last", kind([](fixtures::PngKind& k) { k.exif = fixtures::exifWithOrientation(6); }), true},
        {"interlaced", kind([](fixtures::PngKind& k) { k.interlaced = true; }), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = c.exifLast ? withExifLast(fixtures::png(picture, c.kind)) : fixtures::png(picture, c.kind);
        const int orientation = c.kind.exif.empty() ? 1 : 6;
        DecodeOptions stored;
        stored.keepStoredOrientation = true;
        const images::ReadPicture whole = decoded(file, stored);
        ASSERT_TRUE(whole.ok) << whole.error;
        const RgbView full = whole.picture;
        const int factor = images::reductionFactor(full.width, full.height, orientation, options);
        ASSERT_GT(factor, 1);
        const images::RgbPicture want = images::oriented(images::reduced(full, factor), orientation);
        const images::ReadPicture read = decoded(file, options);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.picture.view().width, want.width);
        EXPECT_EQ(read.picture.view().height, want.height);
        const std::span<const uint8_t> got = read.picture.bytes();
        EXPECT_TRUE(std::equal(got.begin(), got.end(), want.rgb.begin(), want.rgb.end()));
    }
}

TEST(Decoding, RefusalsSayWhatTheFileIs)
{
    const struct {
        Bytes file;
        const char* error;
    } cases[] = {
        {{0xFF, 0x0A, 0, 0}, "JPEG XL picture, but this build has no JPEG XL decoder"},
        {{'8', 'B', 'P', 'S', 0, 1}, "Photoshop picture, which is not supported"},
        {{'h', 'e', 'l', 'l', 'o'}, "not a picture (PNG, JPEG, GIF, BMP, PNM, WebP, TIFF, HEIC, AVIF) nor a GRF file"},
    };
    for (const auto& c : cases) {
        images::ReadPicture read = decoded(c.file);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.error, c.error);
    }
}

} // namespace
