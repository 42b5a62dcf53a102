// grf: the GRF picture file of the TurboATM's 16-colour multicolour screen.
//
// The screen is 640 x 200 pixels in cells of 8 pixels x 1 line: 80 byte
// columns by 200 lines. Each cell shows two of 16 palette colours, paper for
// its 0 bits and ink for its 1 bits. A PC shows every line twice, so the
// screen is viewed as 640 x 400.
//
// The file. All fields are single bytes; there is no signature, length
// field, checksum or terminator: the file ends with its last attribute pair.
//
//   offset        size    field            content
//   0             48      palette digits   per entry 0..15: green, red, blue, each
//                                          '0' + digit; digit = component div 64,
//                                          shown as the component 85 x digit
//   48            80      reserved         0x00
//   128           1       columnOffset     columns left of the picture on the screen
//   129           1       lineOffset       lines above the picture on the screen
//   130           1       width            W, in byte columns of 8 pixels
//   131           1       height           H, in lines
//   132           W x H   pixel bytes      column by column, each column from its top
//                                          line down; bit 7 the leftmost pixel, 1 = ink
//   132 + W x H   2 x R   attribute runs   R pairs (count, attribute), column by column:
//                                          a count of lines going down that carry the
//                                          attribute; a pair never spans two columns and
//                                          the counts of a column add up to H (a column
//                                          of no lines has one pair with count 0)
//
// The attribute byte:
//
//   bit   7          6        5 4 3            2 1 0
//         paper b3   ink b3   paper b2..b0     ink b2..b0
//
// that is 128 x (paper bit 3) + 64 x (ink bit 3) + 8 x (paper mod 8) + (ink mod 8).
//
// The TurboATM loads a file of at most 36,864 bytes. The largest file, 80 x 200
// cells with every attribute different from the one above it, is
// 132 + 16,000 + 32,000 = 48,132 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace grf {

constexpr int PALETTE_ENTRIES = 16;
constexpr size_t PALETTE_OFFSET = 0;
constexpr size_t PALETTE_DIGITS = 3 * PALETTE_ENTRIES;   // 48
constexpr size_t RESERVED_OFFSET = 48;
constexpr size_t RESERVED_SIZE = 80;
constexpr size_t COLUMN_OFFSET_FIELD = 128;
constexpr size_t LINE_OFFSET_FIELD = 129;
constexpr size_t WIDTH_FIELD = 130;
constexpr size_t HEIGHT_FIELD = 131;
constexpr size_t HEADER_SIZE = 132;   // the pixel bytes start here

constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_LINES = 200;
constexpr int CELL_WIDTH = 8;                                  // pixels of one cell
constexpr int SCREEN_WIDTH = CELL_WIDTH * SCREEN_COLUMNS;      // 640 pixels
constexpr int SCREEN_HEIGHT = 2 * SCREEN_LINES;                // 400 pixel rows on a PC

constexpr size_t LOADING_LIMIT = 36864;   // largest file the TurboATM loads
constexpr size_t LARGEST_FILE = HEADER_SIZE + SCREEN_COLUMNS * SCREEN_LINES * 3;   // 48,132

// The length of a file: header, one pixel byte a cell, two bytes an
// attribute pair.
constexpr size_t fileSize(int columns, int lines, size_t attributePairs)
{
    return HEADER_SIZE + static_cast<size_t>(columns) * static_cast<size_t>(lines) + 2 * attributePairs;
}
// The smallest file of a picture: one attribute pair a column.
constexpr size_t smallestFileSize(int columns, int lines)
{
    return fileSize(columns, lines, static_cast<size_t>(columns));
}

static_assert(RESERVED_OFFSET + RESERVED_SIZE == COLUMN_OFFSET_FIELD);
static_assert(LARGEST_FILE == 48132);

constexpr uint8_t attributeByte(uint8_t paper, uint8_t ink)
{
    return static_cast<uint8_t>((paper & 0x08) << 4 | (ink & 0x08) << 3 | (paper & 0x07) << 3 | (ink & 0x07));
}

constexpr uint8_t paperOf(uint8_t attribute)
{
    return static_cast<uint8_t>(((attribute >> 4) & 0x08) | ((attribute >> 3) & 0x07));
}

constexpr uint8_t inkOf(uint8_t attribute)
{
    return static_cast<uint8_t>(((attribute >> 3) & 0x08) | (attribute & 0x07));
}

// An 8-bit colour component as a palette digit 0..3, and the stored byte.
constexpr uint8_t digitOf(uint8_t component) { return static_cast<uint8_t>(component / 64); }
constexpr uint8_t digitByteOf(uint8_t component) { return static_cast<uint8_t>('0' + digitOf(component)); }

// The 8-bit component the TurboATM shows for a digit 0..3.
constexpr uint8_t componentOf(uint8_t digit) { return static_cast<uint8_t>(85 * digit); }

struct Rgb {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

// The colour the TurboATM shows for any colour: each component cut to its digit.
constexpr Rgb shownColour(const Rgb& c)
{
    return {componentOf(digitOf(c.red)), componentOf(digitOf(c.green)), componentOf(digitOf(c.blue))};
}

using Palette = std::array<Rgb, PALETTE_ENTRIES>;

// A picture as the file holds it. Cells are indexed [line * columns + column].
struct Picture {
    Palette palette{};     // written as digits: shownColour of each entry is what is seen
    int columnOffset = 0;
    int lineOffset = 0;
    int columns = 0;
    int lines = 0;
    std::vector<uint8_t> pixelBytes;
    std::vector<uint8_t> attributes;

    size_t cell(int line, int column) const
    {
        return static_cast<size_t>(line) * static_cast<size_t>(columns) + static_cast<size_t>(column);
    }
};

// Offsets that centre columns x lines cells on the screen.
constexpr int centredColumnOffset(int columns) { return (SCREEN_COLUMNS - columns) / 2; }
constexpr int centredLineOffset(int lines) { return (SCREEN_LINES - lines) / 2; }

struct Decoded {
    bool ok = false;
    std::string error;           // what is wrong, when not ok
    Picture picture;
    size_t attributePairs = 0;   // as stored: a file may split a run into several pairs
};

// Checks every field; a file with anything wrong or anything left over is refused.
Decoded decode(std::span<const uint8_t> file);

// The pairs of one column: each run of equal attributes going down is one
// pair; a column of no lines has one pair.
size_t attributePairsOf(const Picture& picture);

// The file's length: 132 + W x H + 2 x pairs.
size_t fileSizeOf(const Picture& picture);

// The file. The picture must fit the screen at its placement, and every
// array must hold columns x lines cells. A column of no lines gets the pair
// (0, 0).
std::vector<uint8_t> encode(const Picture& picture);

// Index used for the screen outside the picture: black, which need not be
// one of the 16 palette colours.
constexpr uint8_t SCREEN_BACKGROUND = 16;

// Palette indices, one byte per pixel, top row first; colours[16] is the
// screen background, colours[0..15] the shown palette colours.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::array<Rgb, 17> colours{};
    std::vector<uint8_t> pixels;

    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// The picture as the TurboATM shows it, every line as two pixel rows: the
// picture alone (8 x columns by 2 x lines pixels), or the whole 640 x 400
// screen with the picture at its placement and black around it.
IndexedImage render(const Picture& picture, bool wholeScreen);

} // namespace grf
