#include "bitmap_input.h"

#include <cstring>

#include "bmp_format.h"
#include "buffers.h"
#include "conversion_run.h"

int32_t ReadCursor;
int32_t pixelDataOffset;

namespace {

using namespace bmpformat;

constexpr int32_t MAX_WIDTH = grf::SCREEN_WIDTH;
constexpr int32_t MAX_HEIGHT = grf::SCREEN_HEIGHT;

int32_t readInt32At(int32_t offset)
{
    ReadCursor = offset;
    uint32_t value = readByte();
    value |= static_cast<uint32_t>(readByte()) << 8;
    value |= static_cast<uint32_t>(readByte()) << 16;
    value |= static_cast<uint32_t>(readByte()) << 24;
    return static_cast<int32_t>(value);   // two's complement
}

uint8_t readByteAt(int32_t offset)
{
    ReadCursor = offset;
    return readByte();
}

// The colour table follows the info header: at 54 after the 40-byte one,
// and after the longer V4 and V5 headers where biSize says so. Any other
// biSize is not trusted, and the table is taken from 54.
int32_t colourTableOffset()
{
    int32_t infoSize = readInt32At(INFO_SIZE_FIELD);
    if (infoSize == static_cast<int32_t>(V4_INFO_HEADER_SIZE) || infoSize == static_cast<int32_t>(V5_INFO_HEADER_SIZE))
        return static_cast<int32_t>(FILE_HEADER_SIZE) + infoSize;
    return static_cast<int32_t>(COLOUR_TABLE_OFFSET);
}

void readColourTable(int32_t offset)
{
    ReadCursor = offset;
    for (int i = 0; i < PALETTE_ENTRIES; ++i) {
        Palette[i][PALETTE_BLUE] = readByte();
        Palette[i][PALETTE_GREEN] = readByte();
        Palette[i][PALETTE_RED] = readByte();
        readByte();   // reserved
    }
}

// True when the colour table or the pixel rows would reach past the end of
// the loaded file: a cut-short download, whose missing rows must not pass as
// black ones.
bool endsPastTheFile(int32_t tableOffset, int32_t width, int32_t rows)
{
    int64_t tableEnd = static_cast<int64_t>(tableOffset) + PALETTE_ENTRIES * static_cast<int64_t>(COLOUR_ENTRY_SIZE);
    int64_t pixelEnd = static_cast<int64_t>(pixelDataOffset) + static_cast<int64_t>(width) * rows;
    return tableEnd > InputLength || (width > 0 && rows > 0 && pixelEnd > InputLength);
}

// One stored row into PixelPlane row y. A row lying wholly inside the buffer
// is copied in one go; the byte-by-byte path gives the same bytes and covers
// rows that reach outside.
void readRow(int32_t y, int32_t width)
{
    int32_t start = ReadCursor;
    if (start >= 0 && start <= INPUT_CAPACITY - width) {
        std::memcpy(PixelPlane[y], InputBuffer + start, static_cast<size_t>(width));
        ReadCursor = start + width;
        return;
    }
    for (int32_t x = 0; x < width; ++x)
        PixelPlane[y][x] = readByte();
}

// A positive height stores the rows bottom-up: the first stored row is the
// bottom of the picture. A negative one stores them top row first.
void readPixelRows(int32_t width, int32_t rows, bool topDown)
{
    ReadCursor = pixelDataOffset;
    if (width <= 0 || rows <= 0)
        return;
    for (int32_t i = 0; i < rows; ++i)
        readRow(topDown ? i : rows - 1 - i, width);
}

} // namespace

uint8_t readByte()
{
    int32_t at = ReadCursor;
    ReadCursor = static_cast<int32_t>(static_cast<uint32_t>(at) + 1u);   // wraps instead of overflowing
    return (at >= 0 && at < INPUT_CAPACITY) ? InputBuffer[at] : 0;
}

void readBitmap()
{
    pixelDataOffset = readInt32At(PIXEL_OFFSET_FIELD);
    int32_t width = readInt32At(WIDTH_FIELD);
    int32_t height = readInt32At(HEIGHT_FIELD);

    // A negative height is a top-down picture; the tests take the number of
    // rows, widened so that INT32_MIN has one.
    int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;

    // Height is tested before width.
    if (rows > MAX_HEIGHT)
        rejectInput("hgt>400");
    if (width > MAX_WIDTH)
        rejectInput("wid>640");
    if (width < 0)
        rejectInput("wid<0");
    if (width % 8 != 0)
        rejectInput("(wid mod 8)<>0");
    columnCount = width / 8;
    if (rows % 2 != 0)
        rejectInput("(hgt mod 2)<>0");
    lineCount = static_cast<int32_t>(rows / 2);
    writeConsoleNumberLine(lineCount);
    if (readByteAt(BIT_COUNT_FIELD) != 8)
        rejectInput("not 8bit");
    if (readByteAt(COLOURS_USED_FIELD) != 16)
        rejectInput("not 16 color");
    if (readInt32At(COMPRESSION_FIELD) != 0)
        rejectInput("compressed");
    int32_t tableOffset = colourTableOffset();
    if (endsPastTheFile(tableOffset, width, static_cast<int32_t>(rows)))
        rejectInput("file too small");

    readColourTable(tableOffset);
    // The tests above keep the rows within 400 and the columns within 640,
    // so every row lands inside PixelPlane.
    readPixelRows(width, static_cast<int32_t>(rows), height < 0);
}
