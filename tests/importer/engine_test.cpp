// The importer's engine in one process: pictures the TurboATM shows exactly
// come back as they were; every file fits its limit; the same input gives
// the same bytes.
#include <gtest/gtest.h>
#include <random>

#include "engine.h"
#include "grf_examples.h"
#include "decoding.h"
#include "image_files.h"
#include "cells.h"
#include "parallel.h"

namespace {

using namespace importer;

// What the screen shows, colour by colour.
std::vector<grf::Rgb> screenOf(const grf::Picture& picture)
{
    grf::IndexedImage image = grf::render(picture, true);
    std::vector<grf::Rgb> colours;
    for (uint8_t index : image.pixels)
        colours.push_back(image.colours[index]);
    return colours;
}

// Random pictures need more than the TurboATM loads: exactness is tried up
// to the largest file.
Options everySize()
{
    Options options;
    options.maxBytes = grf::LARGEST_FILE;
    return options;
}

void expectSameScreen(const grf::Picture& converted, const grf::Picture& original)
{
    EXPECT_TRUE(screenOf(converted) == screenOf(original));
}

TEST(ExactInputs, GrfFilesAreRepackedWithoutLossIntoNoMoreBytes)
{
    std::mt19937 random(41);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        grf::Picture original = grfexamples::randomPicture(random);
        Conversion converted = convertGrf(original, everySize());
        ASSERT_TRUE(converted.ok) << converted.problem;
        EXPECT_TRUE(converted.exact);
        EXPECT_EQ(converted.error.plain, 0.0);
        EXPECT_EQ(converted.picture.columnOffset, original.columnOffset);
        EXPECT_EQ(converted.picture.lineOffset, original.lineOffset);
        expectSameScreen(converted.picture, original);
        EXPECT_LE(grf::fileSizeOf(converted.picture), grf::fileSizeOf(original));
    }
}

TEST(ExactInputs, PreviewsComeBackAsThePictureTheyShow)
{
    std::mt19937 random(42);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const bool wholeScreen = round % 2 == 0;
        grf::Picture original = grfexamples::randomPicture(random, round % 4 == 0);
        grf::IndexedImage preview = grf::render(original, wholeScreen);
        // Through a PNG file and back, as a user would.
        images::ReadPicture png = images::decodePicture(images::encodePng(preview.width, preview.height, images::toRgb(preview)));
        ASSERT_TRUE(png.ok) << png.error;
        Conversion converted = convertPicture(png.picture, everySize());
        ASSERT_TRUE(converted.ok) << converted.problem;
        EXPECT_TRUE(converted.exact);
        EXPECT_EQ(converted.picture.columns, preview.width / 8);
        EXPECT_EQ(converted.picture.lines, preview.height / 2);
        grf::IndexedImage shown = grf::render(converted.picture, wholeScreen);
        EXPECT_TRUE(images::toRgb(shown) == images::toRgb(preview));
        if (!wholeScreen) {
            // The picture alone is placed in the middle, as the converter places it.
            EXPECT_EQ(converted.picture.columnOffset, grf::centredColumnOffset(original.columns));
        }
        if (!wholeScreen) {
            EXPECT_LE(grf::fileSizeOf(converted.picture), grf::fileSizeOf(original));
        }
    }
}

// A screen grab of the converter's kind: a table of any 16 colours, at most
// two of them in each cell of the even rows, the odd rows anything.
images::IndexedBmp randomGrab(std::mt19937& random)
{
    std::uniform_int_distribution<int> index(0, 15), component(0, 255), bit(0, 1);
    images::IndexedBmp grab;
    grab.width = 8 * std::uniform_int_distribution<int>(1, 80)(random);
    grab.height = 2 * std::uniform_int_distribution<int>(1, 200)(random);
    for (int i = 0; i < 16; ++i)
        grab.colours.push_back({static_cast<uint8_t>(component(random)), static_cast<uint8_t>(component(random)), static_cast<uint8_t>(component(random))});
    for (int y = 0; y < grab.height; ++y)
        for (int cell = 0; cell < grab.width / 8; ++cell) {
            uint8_t pair[2] = {static_cast<uint8_t>(index(random)), static_cast<uint8_t>(index(random))};
            for (int x = 0; x < 8; ++x)
                grab.pixels.push_back(y % 2 == 0 ? pair[bit(random)] : static_cast<uint8_t>(index(random)));
        }
    return grab;
}

TEST(ExactInputs, ScreenGrabsShowTheirEvenRowsInTheColoursTheMachineHas)
{
    std::mt19937 random(43);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        images::IndexedBmp grab = randomGrab(random);
        Conversion converted = convertScreenGrab(grab, everySize());
        ASSERT_TRUE(converted.ok) << converted.problem;
        EXPECT_TRUE(converted.exact);
        grf::IndexedImage shown = grf::render(converted.picture, false);
        ASSERT_EQ(shown.width, grab.width);
        ASSERT_EQ(shown.height, grab.height);
        for (int y = 0; y < grab.height; ++y)
            for (int x = 0; x < grab.width; ++x) {
                grf::Rgb wanted = grf::shownColour(grab.colours[grab.pixels[static_cast<size_t>(y / 2 * 2) * static_cast<size_t>(grab.width) + static_cast<size_t>(x)]]);
                ASSERT_EQ(shown.colours[shown.at(x, y)], wanted) << x << "," << y;
            }
    }
}

TEST(ExactInputs, AnExactPictureTooLongToLoadIsConvertedToFit)
{
    std::mt19937 random(45);
    grf::Picture original = grfexamples::randomPicture(random, true);
    for (uint8_t& attribute : original.attributes)
        attribute = static_cast<uint8_t>(random());   // nearly every cell its own run
    ASSERT_GT(grf::fileSizeOf(original), grf::LOADING_LIMIT);
    Conversion converted = convertGrf(original, Options{});
    ASSERT_TRUE(converted.ok);
    EXPECT_FALSE(converted.exact);
    EXPECT_LE(grf::fileSizeOf(converted.picture), grf::LOADING_LIMIT);
}

TEST(ExactInputs, AThirdColourInACellIsNoLongerExact)
{
    std::mt19937 random(44);
    images::IndexedBmp grab = randomGrab(random);
    grab.colours[0] = {0, 0, 0};
    grab.colours[1] = {255, 0, 0};
    grab.colours[2] = {0, 0, 255};
    for (uint8_t i = 0; i < 8; ++i)
        grab.pixels[i] = static_cast<uint8_t>(i % 3);
    Conversion converted = convertScreenGrab(grab, Options{});
    ASSERT_TRUE(converted.ok);
    EXPECT_FALSE(converted.exact);
}

// The largest file there is: every cell's pair differs from the one above.
images::RgbPicture stripes()
{
    images::RgbPicture picture{640, 400, {}};
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            int line = y / 2, column = x / 8;
            bool ink = (x + line) % 3 == 0;
            uint8_t a = static_cast<uint8_t>((line * 7 + column * 13) % 4 * 85);
            uint8_t b = static_cast<uint8_t>(255 - (line * 5 + column) % 4 * 85);
            picture.rgb.insert(picture.rgb.end(), {ink ? b : a, static_cast<uint8_t>((line % 2) * 255), ink ? a : b});
        }
    return picture;
}

images::RgbPicture noise(uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(0, 255);
    images::RgbPicture picture{640, 400, {}};
    for (int i = 0; i < 640 * 400 * 3; ++i)
        picture.rgb.push_back(static_cast<uint8_t>(value(random)));
    return picture;
}

// Noise with flat blocks of many colours over it: flat areas, whose
// entries the refinement keeps, beside dithered ones.
images::RgbPicture patchwork()
{
    images::RgbPicture picture = noise(6);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            if ((x / 40 + y / 50) % 2 == 0)
                for (int k = 0; k < 3; ++k)
                    picture.rgb[static_cast<size_t>((y * 640 + x) * 3 + k)] = static_cast<uint8_t>((x / 40 * 37 + y / 50 * 71 + k * 101) % 256);
    return picture;
}

TEST(SizeLimit, EveryFileFitsItsLimit)
{
    const images::RgbPicture pictures[] = {stripes(), noise(1), patchwork()};
    for (Dither dither : {Dither::None, Dither::Ordered, Dither::Diffusion, Dither::Auto})
        for (size_t limit : {16292u, 36864u}) {
            for (const images::RgbPicture& picture : pictures) {
                SCOPED_TRACE(testing::Message() << static_cast<int>(dither) << " within " << limit);
                Options options;
                options.dither = dither;
                options.maxBytes = limit;
                Conversion converted = convertPicture(picture, options);
                ASSERT_TRUE(converted.ok) << converted.problem;
                EXPECT_LE(grf::encode(converted.picture).size(), limit);
            }
        }
}

TEST(SizeLimit, ErrorDoesNotRiseAsTheLimitGrows)
{
    // Without dithering the error is what the pairs are chosen for; with
    // diffusion, the blurred error.
    const images::RgbPicture picture = noise(3);
    for (Dither dither : {Dither::None, Dither::Diffusion}) {
        double previous = 1e9;
        for (size_t limit : {16292u, 20000u, 26000u, 36864u, 48132u}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(dither) << " within " << limit);
            Options options;
            options.dither = dither;
            options.maxBytes = limit;
            options.blurredError = true;
            Conversion converted = convertPicture(picture, options);
            ASSERT_TRUE(converted.ok);
            double error = dither == Dither::None ? converted.error.plain : converted.error.blurred;
            EXPECT_LE(error, previous);
            previous = error;
        }
    }
}

TEST(SizeLimit, APictureThatCannotFitIsRefused)
{
    Options options;
    options.maxBytes = 16291;   // one byte short of one pair a column
    Conversion converted = convertPicture(noise(4), options);
    EXPECT_FALSE(converted.ok);
    EXPECT_EQ(converted.problem, "a picture of 80 x 200 cells needs at least 16292 bytes");
}

TEST(Determinism, SameInputSameBytesOnOneCoreOrTwo)
{
    for (Dither dither : {Dither::None, Dither::Ordered, Dither::Diffusion, Dither::Auto}) {
        SCOPED_TRACE(static_cast<int>(dither));
        // Auto on a picture with flat areas and dithered ones.
        const images::RgbPicture picture = dither == Dither::Auto ? patchwork() : noise(5);
        Options options;
        options.dither = dither;
        setThreads(2);
        std::vector<uint8_t> first = grf::encode(convertPicture(picture, options).picture);
        std::vector<uint8_t> again = grf::encode(convertPicture(picture, options).picture);
        setThreads(1);
        std::vector<uint8_t> oneCore = grf::encode(convertPicture(picture, options).picture);
        setThreads(2);
        EXPECT_EQ(first, again);
        EXPECT_EQ(first, oneCore);
    }
}

// The web page's first look: the picture undithered, handed over once
// before a dithered picture is made, as --dither none makes it; the file
// itself is the one made without it.
TEST(FirstLook, ComesOnceUnditheredAndLeavesTheFileAsItIs)
{
    struct Case {
        Dither dither;
        size_t limit;
        images::RgbPicture picture;
    };
    const Case cases[] = {{Dither::Ordered, 16292, noise(7)},   // fitted to the limit
                          {Dither::Diffusion, 36864, noise(7)},
                          {Dither::Auto, 36864, patchwork()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.dither) << " within " << c.limit);
        Options options;
        options.dither = c.dither;
        options.maxBytes = c.limit;
        options.colours = 12;
        const std::vector<uint8_t> plain = grf::encode(convertPicture(c.picture, options).picture);
        Options none = options;
        none.dither = Dither::None;
        const std::vector<uint8_t> undithered = grf::encode(convertPicture(c.picture, none).picture);
        std::vector<std::vector<uint8_t>> looks;
        options.firstLook = [&looks](const Conversion& look) { looks.push_back(grf::encode(look.picture)); };
        const Conversion converted = convertPicture(c.picture, options);
        ASSERT_TRUE(converted.ok);
        EXPECT_EQ(grf::encode(converted.picture), plain);
        ASSERT_EQ(looks.size(), 1u);
        EXPECT_EQ(looks[0], undithered);
    }
}

TEST(FirstLook, NoneWhenThereIsNothingToWaitFor)
{
    int looks = 0;
    Options options;
    options.firstLook = [&looks](const Conversion&) { ++looks; };
    options.dither = Dither::None;   // the file is the first look
    EXPECT_TRUE(convertPicture(noise(8), options).ok);
    options.dither = Dither::Diffusion;
    options.maxBytes = 16291;        // refused
    EXPECT_FALSE(convertPicture(noise(8), options).ok);
    Options grab = everySize();
    grab.firstLook = options.firstLook;
    grab.dither = Dither::Diffusion;
    std::mt19937 random(9);
    EXPECT_TRUE(convertScreenGrab(randomGrab(random), grab).exact);   // shown as it is
    EXPECT_EQ(looks, 0);
}

// Diffusion runs once down the whole picture: what it makes of a line never
// depends on the lines below, so a picture's first lines come out as the
// same picture cut after them does. (A diffusion restarted half-way, with
// no error carried into it, shows a seam there.)
TEST(Determinism, DiffusionNeverRestartsPartWayDown)
{
    LineImage image{64, 200, {}};
    for (int line = 0; line < image.lines; ++line)
        for (int x = 0; x < image.width; ++x) {
            float v = static_cast<float>(x + line) / static_cast<float>(image.width + image.lines);
            image.pixels.push_back({v, v * 0.9f, 0.2f + 0.6f * v});
        }
    LineImage top{image.width, 150, {image.pixels.begin(), image.pixels.begin() + image.width * 150}};
    Palette palette{4, {machineColourOf({0, 0, 0}), machineColourOf({85, 85, 170}), machineColourOf({170, 170, 170}),
                        machineColourOf({255, 255, 255})}};
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        setThreads(threads);
        Cells whole = diffuse(targetOf(image), palette);
        Cells cut = diffuse(targetOf(top), palette);
        ASSERT_EQ(cut.cells.size(), static_cast<size_t>(8 * 150));
        size_t differing = 0;
        for (size_t c = 0; c < cut.cells.size(); ++c)
            differing += cut.cells[c].first != whole.cells[c].first || cut.cells[c].second != whole.cells[c].second
                         || cut.cells[c].bits != whole.cells[c].bits;
        EXPECT_EQ(differing, 0u);
    }
    setThreads(2);
}

// What is measured and kept besides the plain error only when asked: the
// blurred error, and the picture's lines, whose cells' errors average to
// the plain error.
TEST(Measure, BlurredErrorAndLinesComeWhenAskedAndAgreeWithThePlainError)
{
    const images::RgbPicture picture = noise(7);
    Options plain;
    Conversion quick = convertPicture(picture, plain);
    ASSERT_TRUE(quick.ok);
    EXPECT_EQ(quick.error.blurred, 0.0);
    EXPECT_TRUE(quick.lines.pixels.empty());

    Options asked;
    asked.blurredError = true;
    asked.keepLines = true;
    Conversion measured = convertPicture(picture, asked);
    ASSERT_TRUE(measured.ok);
    EXPECT_EQ(grf::encode(measured.picture), grf::encode(quick.picture));   // measuring changes nothing
    EXPECT_GT(measured.error.blurred, 0.0);
    std::vector<float> cells = cellErrors(measured.lines, shownLines(measured.picture));
    ASSERT_EQ(cells.size(), static_cast<size_t>(measured.picture.columns) * static_cast<size_t>(measured.picture.lines));
    double sum = 0;
    for (float e : cells)
        sum += e;
    EXPECT_NEAR(sum / static_cast<double>(cells.size()), measured.error.plain, 1e-3 * measured.error.plain);
}

TEST(Palette, GivenPaletteIsKeptAndColoursAreLimited)
{
    const images::RgbPicture picture = noise(6);
    grf::Palette given{};
    for (size_t k = 0; k < given.size(); ++k)
        given[k] = {grf::componentOf(static_cast<uint8_t>(k % 4)), grf::componentOf(static_cast<uint8_t>(k / 4)), 85};
    Options options;
    options.palette = given;
    Conversion kept = convertPicture(picture, options);
    ASSERT_TRUE(kept.ok);
    for (const grf::Rgb& c : kept.picture.palette)
        EXPECT_NE(std::find(given.begin(), given.end(), c), given.end());

    for (int colours : {1, 2, 5}) {
        SCOPED_TRACE(colours);
        Options few;
        few.colours = colours;
        Conversion converted = convertPicture(picture, few);
        ASSERT_TRUE(converted.ok);
        std::vector<uint8_t> used;
        for (uint8_t attribute : converted.picture.attributes)
            for (uint8_t entry : {grf::paperOf(attribute), grf::inkOf(attribute)})
                if (std::find(used.begin(), used.end(), entry) == used.end())
                    used.push_back(entry);
        // A one-colour palette stores its one entry as paper and ink.
        EXPECT_LE(static_cast<int>(used.size()), colours);
    }
}

TEST(Geometry, PlacementsKeepOrChangeTheShape)
{
    const struct {
        Placement placement;
        int sourceWidth, sourceHeight;
        int columns, lines;
    } cases[] = {
        {Placement::Fit, 1000, 500, 80, 160},      // 640 x 320: the width fills
        {Placement::Fit, 300, 600, 25, 200},       // 200 x 400: the height fills
        {Placement::Fill, 1000, 500, 80, 200},
        {Placement::Stretch, 100, 900, 80, 200},
        {Placement::Native, 320, 100, 80, 200},    // rows are lines: 640 x 200 lines
        {Placement::Native, 100, 100, 25, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.placement) << " " << c.sourceWidth << " x " << c.sourceHeight);
        images::RgbPicture picture{c.sourceWidth, c.sourceHeight, std::vector<uint8_t>(static_cast<size_t>(c.sourceWidth * c.sourceHeight * 3), 120)};
        Options options;
        options.geometry.placement = c.placement;
        Conversion converted = convertPicture(picture, options);
        ASSERT_TRUE(converted.ok);
        EXPECT_EQ(converted.picture.columns, c.columns);
        EXPECT_EQ(converted.picture.lines, c.lines);
        EXPECT_EQ(converted.picture.columnOffset, grf::centredColumnOffset(c.columns));
        EXPECT_EQ(converted.picture.lineOffset, grf::centredLineOffset(c.lines));
    }
    Options sized;
    sized.geometry = sizedTo(96, 50);
    Conversion converted = convertPicture(noise(7), sized);
    EXPECT_EQ(converted.picture.columns, 12);
    EXPECT_EQ(converted.picture.lines, 25);
}

} // namespace
