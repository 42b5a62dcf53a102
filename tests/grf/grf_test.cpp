// The GRF format on its own: the byte helpers, the strict decoder, the
// writer and the rendering.
#include <gtest/gtest.h>
#include <random>

#include "grf.h"
#include "grf_examples.h"

namespace {

grf::Rgb colourOfIndex(uint8_t index)
{
    if (index == 1)
        return {0, 0, 170};
    if (index == 15)
        return {255, 255, 255};
    return {0, 0, 0};
}

TEST(GrfBytes, AttributeBitsBothWays)
{
    const struct {
        uint8_t attribute, paper, ink;
    } cases[] = {{0x54, 2, 12}, {0x1D, 3, 5}, {0x47, 0, 15}, {0xB8, 15, 0}, {0xFF, 15, 15}, {0x00, 0, 0}, {0x7F, 7, 15}};
    for (auto c : cases) {
        SCOPED_TRACE(int(c.attribute));
        EXPECT_EQ(grf::paperOf(c.attribute), c.paper);
        EXPECT_EQ(grf::inkOf(c.attribute), c.ink);
        EXPECT_EQ(grf::attributeByte(c.paper, c.ink), c.attribute);
    }
    // Only the low four bits of each colour reach the byte: 3 and 19 share them.
    EXPECT_EQ(grf::attributeByte(3, 19), 0x1B);
}

TEST(GrfBytes, PaletteDigitsAndShownComponents)
{
    const struct {
        uint8_t component, digit, shown;
    } cases[] = {{0, 0, 0}, {63, 0, 0}, {64, 1, 85}, {127, 1, 85}, {128, 2, 170}, {191, 2, 170}, {192, 3, 255}, {255, 3, 255}};
    for (auto c : cases) {
        SCOPED_TRACE(int(c.component));
        EXPECT_EQ(grf::digitOf(c.component), c.digit);
        EXPECT_EQ(grf::digitByteOf(c.component), '0' + c.digit);
        EXPECT_EQ(grf::componentOf(c.digit), c.shown);
        EXPECT_EQ(grf::digitOf(grf::componentOf(c.digit)), c.digit);   // a shown colour keeps its digit
    }
}

TEST(GrfDecoder, WorkedExampleGivesTheExactPicture)
{
    grf::Decoded decoded = grf::decode(grfexamples::workedExample());
    ASSERT_TRUE(decoded.ok) << decoded.error;
    const grf::Picture& p = decoded.picture;
    EXPECT_EQ(p.columnOffset, 39);
    EXPECT_EQ(p.lineOffset, 98);
    EXPECT_EQ(decoded.attributePairs, 4u);
    grf::IndexedImage image = grf::render(p, false);
    ASSERT_EQ(image.width, 16);
    ASSERT_EQ(image.height, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t index = grfexamples::WORKED_EXAMPLE_LINES[y / 2][x];
            // the paper of a white cell may be any entry that is white
            EXPECT_EQ(image.colours[image.at(x, y)], colourOfIndex(index)) << x << "," << y;
        }
}

TEST(GrfDecoder, WholeScreenPlacesThePictureAtItsOffsets)
{
    grf::Decoded decoded = grf::decode(grfexamples::workedExample());
    ASSERT_TRUE(decoded.ok);
    grf::IndexedImage screen = grf::render(decoded.picture, true);
    ASSERT_EQ(screen.width, 640);
    ASSERT_EQ(screen.height, 400);
    const int left = 8 * 39;
    const int top = 2 * 98;
    EXPECT_EQ(screen.at(left - 1, top), grf::SCREEN_BACKGROUND);
    EXPECT_EQ(screen.at(left, top - 1), grf::SCREEN_BACKGROUND);
    EXPECT_EQ(screen.colours[screen.at(left, top)], colourOfIndex(1));
    EXPECT_EQ(screen.colours[screen.at(left + 15, top + 5)], colourOfIndex(15));
    EXPECT_EQ(screen.at(left + 16, top), grf::SCREEN_BACKGROUND);
    EXPECT_EQ(screen.colours[grf::SCREEN_BACKGROUND], grf::Rgb{});
}

TEST(GrfDecoder, EveryBrokenFieldHasItsOwnMessage)
{
    for (const grfexamples::Broken& b : grfexamples::brokenFiles()) {
        SCOPED_TRACE(b.name);
        grf::Decoded decoded = grf::decode(b.file);
        EXPECT_FALSE(decoded.ok);
        EXPECT_EQ(decoded.error, b.message);
    }
}

TEST(GrfDecoder, EmptyPicturesAsTheConverterWritesThem)
{
    // No columns: the 132-byte header alone. No lines: one pair (0, v) a column.
    std::vector<uint8_t> noColumns = grfexamples::workedExample();
    noColumns.resize(132);
    noColumns[128] = 40;
    noColumns[130] = 0;
    grf::Decoded decoded = grf::decode(noColumns);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.picture.columns, 0);
    EXPECT_EQ(grf::encode(decoded.picture), noColumns);

    std::vector<uint8_t> noLines = noColumns;
    noLines[128] = 0x26;
    noLines[129] = 0x64;
    noLines[130] = 3;
    noLines[131] = 0;
    noLines.insert(noLines.end(), {0, 0, 0, 0, 0, 0});
    decoded = grf::decode(noLines);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.attributePairs, 3u);
    EXPECT_EQ(grf::encode(decoded.picture), noLines);
}

TEST(GrfWriter, WorkedExampleByteForByte)
{
    grf::Decoded decoded = grf::decode(grfexamples::workedExample());
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(grf::encode(decoded.picture), grfexamples::workedExample());
    EXPECT_EQ(grf::fileSizeOf(decoded.picture), 146u);
    EXPECT_EQ(grf::attributePairsOf(decoded.picture), 4u);
}

TEST(GrfWriter, RunsAreCountedDownEachColumn)
{
    for (const grfexamples::ColumnRuns& c : grfexamples::columnRuns()) {
        SCOPED_TRACE(c.name);
        grf::Picture p;
        p.columns = 1;
        p.lines = static_cast<int>(c.column.size());
        p.pixelBytes.assign(c.column.size(), 0x80);
        p.attributes = c.column;
        std::vector<uint8_t> file = grf::encode(p);
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 132 + p.lines, file.end()), c.pairs);
        EXPECT_EQ(file.size(), grf::fileSizeOf(p));
    }
}

TEST(GrfWriter, PairsNeverSpanTwoColumns)
{
    grf::Picture p;
    p.columns = 2;
    p.lines = 2;
    p.pixelBytes = {1, 2, 3, 4};
    p.attributes.assign(4, 0x47);
    std::vector<uint8_t> file = grf::encode(p);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 132, file.end()), (std::vector<uint8_t>{1, 3, 2, 4, 2, 0x47, 2, 0x47}));
}

// Seeded random pictures of every size and placement come back from the
// writer's bytes as the same picture, and the file is as long as predicted.
TEST(GrfWriter, RandomPicturesDecodeToThemselves)
{
    std::mt19937 random(20261212);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        grf::Picture p = grfexamples::randomPicture(random);
        std::vector<uint8_t> file = grf::encode(p);
        ASSERT_EQ(file.size(), grf::fileSizeOf(p));
        grf::Decoded back = grf::decode(file);
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_EQ(back.picture.palette, p.palette);
        EXPECT_EQ(back.picture.columnOffset, p.columnOffset);
        EXPECT_EQ(back.picture.lineOffset, p.lineOffset);
        EXPECT_EQ(back.picture.columns, p.columns);
        EXPECT_EQ(back.picture.lines, p.lines);
        EXPECT_EQ(back.picture.pixelBytes, p.pixelBytes);
        EXPECT_EQ(back.picture.attributes, p.attributes);
        EXPECT_EQ(back.attributePairs, grf::attributePairsOf(p));
        EXPECT_EQ(grf::encode(back.picture), file);
    }
}

TEST(GrfWriter, LargestFile)
{
    grf::Picture p;
    p.columns = 80;
    p.lines = 200;
    p.pixelBytes.assign(16000, 0);
    for (int i = 0; i < 16000; ++i)
        p.attributes.push_back(static_cast<uint8_t>(i / 80 % 2));   // every attribute differs from the one above
    EXPECT_EQ(grf::encode(p).size(), grf::LARGEST_FILE);
}

} // namespace
