/*
 * Tests readBitmap on files built by bmp_builder. Each test loads a file through tables::load,
 * reads it, then checks the globals the reader fills: Palette, PixelPlane, columnCount, lineCount
 * and ReadCursor. Most cases first change a header field with bmp::putInt32 to drive the reader
 * down an edge case: pixel offset, height sign, info header size or image size.
 */
#include <climits>
#include <gtest/gtest.h>

#include "bitmap_input.h"
#include "bmp_builder.h"
#include "converter_tables.h"

namespace {

// The file must be loaded before the read, and readBitmap runs inside the scope of the
// QuietConsole.
void readQuietly(const std::vector<uint8_t>& file)
{
    tables::load(file);
    tables::QuietConsole quiet;
    readBitmap();
}

// A full-size picture whose pixel at (x, y) is (x + 3y) mod 16, so every row
// can be told apart from its neighbours.
bmp::Picture patterned()
{
    bmp::Picture picture = bmp::blankPicture(640, 400);
    for (int32_t y = 0; y < 400; ++y)
        for (int32_t x = 0; x < 640; ++x)
            picture.at(x, y) = static_cast<uint8_t>((x + 3 * y) % 16);
    return picture;
}

bool rowIsZero(int32_t y, int32_t from = 0, int32_t to = 640)
{
    for (int32_t x = from; x < to; ++x)
        if (PixelPlane[y][x] != 0)
            return false;
    return true;
}

TEST(ReadBitmap, ColourTableBecomesGreenRedBlue)
{
    bmp::Picture picture = bmp::blankPicture(8, 2);
    picture.colours[5] = {16, 32, 48};   // blue, green, red
    std::vector<uint8_t> file = bmp::encode(picture);
    // Offset 54 is where the colour table starts; entries are four bytes (blue, green, red,
    // reserved), so entry 5's reserved byte is at 54 + 20 + 3.
    file[54 + 5 * 4 + 3] = 64;           // the reserved byte is dropped
    readQuietly(file);
    EXPECT_EQ(Palette[5][0], 32);
    EXPECT_EQ(Palette[5][1], 48);
    EXPECT_EQ(Palette[5][2], 16);
    // The 118 is 54 + 16 entries x 4 bytes, the pixel offset; an 8 x 2 picture then has 16 pixel
    // bytes.
    EXPECT_EQ(ReadCursor, 118 + 16);     // past the colour table, then past the 16 pixels
}

TEST(ReadBitmap, StoredRowsAreBottomUp)
{
    bmp::Picture picture = patterned();
    picture.at(0, 0) = 200;
    picture.at(1, 0) = 255;
    std::vector<uint8_t> file = bmp::encode(picture);
    readQuietly(file);
    // 80 columns is 640 / 8 and 200 lines is 400 / 2.
    EXPECT_EQ(columnCount, 80);
    EXPECT_EQ(lineCount, 200);
    // The file's last stored row is the picture's top row, and the first, at 118, is its bottom
    // row.
    EXPECT_EQ(0, std::memcmp(PixelPlane[0], file.data() + file.size() - 640, 640));
    EXPECT_EQ(0, std::memcmp(PixelPlane[399], file.data() + 118, 640));
    EXPECT_EQ(0, std::memcmp(PixelPlane, picture.pixels.data(), picture.pixels.size()));
    // Values above 15 are kept as they are, not masked to the colour table's size.
    EXPECT_EQ(PixelPlane[0][0], 200);
    EXPECT_EQ(PixelPlane[0][1], 255);
}

TEST(ReadBitmap, PixelOffsetInsideTheHeaderRereadsTheColourTable)
{
    std::vector<uint8_t> file = bmp::encode(patterned());
    // Offset 10 holds the pixel offset; pointing it at 54 makes the colour table's bytes the
    // bottom row.
    bmp::putInt32(file, 10, 54);
    readQuietly(file);
    EXPECT_EQ(0, std::memcmp(PixelPlane[399], file.data() + 54, 640));
}

// The same picture stored top row first, with a negative height.
std::vector<uint8_t> storedTopDown(const bmp::Picture& picture)
{
    std::vector<uint8_t> file = bmp::encode(picture);
    size_t row = static_cast<size_t>(picture.width);
    for (int32_t y = 0; y < picture.height; ++y)
        std::memcpy(&file[118 + row * static_cast<size_t>(y)], &picture.pixels[row * static_cast<size_t>(y)], row);
    // Offset 22 holds the height; its negative marks a top-down file.
    bmp::putInt32(file, 22, -picture.height);
    return file;
}

TEST(ReadBitmap, TopDownRowsComeInTheirOwnOrder)
{
    bmp::Picture picture = patterned();
    readQuietly(storedTopDown(picture));
    EXPECT_EQ(lineCount, 200);
    EXPECT_EQ(0, std::memcmp(PixelPlane, picture.pixels.data(), picture.pixels.size()));
}

TEST(ReadBitmap, LongerInfoHeadersMoveTheColourTable)
{
    const struct {
        int32_t infoSize, tableOffset;
    } cases[] = {{40, 54}, {108, 122}, {124, 138}, {64, 54}, {12, 54}, {-124, 54}};
    for (auto c : cases) {
        SCOPED_TRACE(c.infoSize);
        std::vector<uint8_t> file = bmp::encode(patterned());
        bmp::putInt32(file, 14, c.infoSize);
        readQuietly(file);
        EXPECT_EQ(Palette[0][PALETTE_BLUE], file[static_cast<size_t>(c.tableOffset)]);
        // Entry 15 starts 60 bytes into the table, and red is its third byte, hence + 62.
        EXPECT_EQ(Palette[15][PALETTE_RED], file[static_cast<size_t>(c.tableOffset) + 62]);
    }
}

TEST(ReadBitmap, NegativePixelOffsetReadsZerosBeforeTheFile)
{
    // The first 1000 reads fall before the buffer, then the file itself
    // follows from offset 0.
    std::vector<uint8_t> file = bmp::encode(patterned());
    bmp::putInt32(file, 10, -1000);
    readQuietly(file);
    EXPECT_TRUE(rowIsZero(399));
    // The 1000 zeros fill row 399 (640) and the first 360 bytes of row 398, leaving 280 bytes of
    // it for the file's start.
    EXPECT_TRUE(rowIsZero(398, 0, 360));
    EXPECT_EQ(0, std::memcmp(&PixelPlane[398][360], file.data(), 280));
}

TEST(ReadBitmap, SizesWithoutRowsReadNoPixel)
{
    struct Case {
        int32_t width, height;
        int32_t columns, lines;
    };
    // A width of 0 gives 0 columns, a height of 0 gives 0 lines, and a height of -400 still gives
    // 200 lines; in every case no pixel byte is read.
    const Case cases[] = {{0, 400, 0, 200}, {640, 0, 80, 0}, {0, -400, 0, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        std::vector<uint8_t> file = bmp::encode(patterned());
        bmp::putInt32(file, 18, c.width);
        bmp::putInt32(file, 22, c.height);
        readQuietly(file);
        EXPECT_EQ(columnCount, c.columns);
        EXPECT_EQ(lineCount, c.lines);
        EXPECT_EQ(Palette[15][0], 255);   // the colour table is still read
        EXPECT_EQ(ReadCursor, 118);       // set to the pixel offset, never advanced
        for (int32_t y = 0; y < 400; ++y)
            ASSERT_TRUE(rowIsZero(y)) << y;
    }
}

} // namespace
