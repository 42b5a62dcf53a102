#include "grf.h"

#include <cstdio>

namespace grf {

namespace {

std::string hexByte(uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

Decoded failure(std::string error)
{
    Decoded result;
    result.error = std::move(error);
    return result;
}

bool isDigitByte(uint8_t byte)
{
    return byte >= digitByteOf(0) && byte <= digitByteOf(255);
}

// Reads the pairs of every column into result; returns an empty string or
// what is wrong.
std::string readAttributeRuns(std::span<const uint8_t> file, size_t at, Decoded& result)
{
    Picture& picture = result.picture;
    picture.attributes.assign(static_cast<size_t>(picture.columns) * static_cast<size_t>(picture.lines), 0);
    for (int column = 0; column < picture.columns; ++column) {
        int line = 0;
        do {
            if (at >= file.size())
                return "attribute runs end before column " + std::to_string(column) + " is complete";
            if (at + 1 >= file.size())
                return "file ends inside the attribute pair at offset " + std::to_string(at);
            int count = file[at];
            uint8_t value = file[at + 1];
            if (count == 0 && picture.lines > 0)
                return "attribute pair at offset " + std::to_string(at) + " has count 0";
            if (line + count > picture.lines)
                return "attribute runs of column " + std::to_string(column) + " add up to more than its "
                       + std::to_string(picture.lines) + " lines";
            for (int n = 0; n < count; ++n)
                picture.attributes[picture.cell(line + n, column)] = value;
            line += count;
            at += 2;
            ++result.attributePairs;
        } while (line < picture.lines);
    }
    if (at != file.size())
        return std::to_string(file.size() - at) + (file.size() - at == 1 ? " byte" : " bytes") + " after the last column";
    return "";
}

// Calls pair(count, value) for every attribute pair of the file, in file order.
template <typename PairSink>
void forEachPair(const Picture& picture, PairSink pair)
{
    for (int column = 0; column < picture.columns; ++column) {
        if (picture.lines == 0) {
            pair(0, 0);
            continue;
        }
        int runStart = 0;
        for (int line = 1; line <= picture.lines; ++line) {
            uint8_t value = picture.attributes[picture.cell(runStart, column)];
            if (line == picture.lines || picture.attributes[picture.cell(line, column)] != value) {
                pair(line - runStart, value);
                runStart = line;
            }
        }
    }
}

} // namespace

Decoded decode(std::span<const uint8_t> file)
{
    if (file.size() < HEADER_SIZE)
        return failure("file is " + std::to_string(file.size()) + " bytes long, shorter than the "
                       + std::to_string(HEADER_SIZE) + "-byte header");
    Decoded result;
    Picture& picture = result.picture;
    for (size_t i = PALETTE_OFFSET; i < PALETTE_OFFSET + PALETTE_DIGITS; ++i)
        if (!isDigitByte(file[i]))
            return failure("palette digit at offset " + std::to_string(i) + " is " + hexByte(file[i])
                           + ", not '0' to '3'");
    for (size_t entry = 0; entry < PALETTE_ENTRIES; ++entry) {
        auto component = [&](size_t k) { return componentOf(static_cast<uint8_t>(file[PALETTE_OFFSET + 3 * entry + k] - '0')); };
        picture.palette[entry] = Rgb{component(1), component(0), component(2)};   // stored green, red, blue
    }
    for (size_t i = RESERVED_OFFSET; i < RESERVED_OFFSET + RESERVED_SIZE; ++i)
        if (file[i] != 0)
            return failure("reserved byte at offset " + std::to_string(i) + " is " + hexByte(file[i]) + ", not 0x00");

    picture.columnOffset = file[COLUMN_OFFSET_FIELD];
    picture.lineOffset = file[LINE_OFFSET_FIELD];
    picture.columns = file[WIDTH_FIELD];
    picture.lines = file[HEIGHT_FIELD];
    if (picture.columnOffset + picture.columns > SCREEN_COLUMNS || picture.lineOffset + picture.lines > SCREEN_LINES)
        return failure("a picture of " + std::to_string(picture.columns) + " x " + std::to_string(picture.lines)
                       + " cells at column " + std::to_string(picture.columnOffset) + ", line "
                       + std::to_string(picture.lineOffset) + " does not fit the 80 x 200 screen");

    size_t cells = static_cast<size_t>(picture.columns) * static_cast<size_t>(picture.lines);
    if (file.size() - HEADER_SIZE < cells)
        return failure("pixel section is cut short: " + std::to_string(file.size() - HEADER_SIZE) + " of "
                       + std::to_string(cells) + " bytes");
    picture.pixelBytes.assign(cells, 0);
    size_t at = HEADER_SIZE;
    for (int column = 0; column < picture.columns; ++column)
        for (int line = 0; line < picture.lines; ++line)
            picture.pixelBytes[picture.cell(line, column)] = file[at++];

    std::string problem = readAttributeRuns(file, at, result);
    if (!problem.empty())
        return failure(problem);
    result.ok = true;
    return result;
}

size_t attributePairsOf(const Picture& picture)
{
    size_t pairs = 0;
    forEachPair(picture, [&](int, uint8_t) { ++pairs; });
    return pairs;
}

size_t fileSizeOf(const Picture& picture)
{
    return HEADER_SIZE + static_cast<size_t>(picture.columns) * static_cast<size_t>(picture.lines) + 2 * attributePairsOf(picture);
}

std::vector<uint8_t> encode(const Picture& picture)
{
    std::vector<uint8_t> file;
    file.reserve(fileSizeOf(picture));
    for (const Rgb& c : picture.palette)
        file.insert(file.end(), {digitByteOf(c.green), digitByteOf(c.red), digitByteOf(c.blue)});
    file.resize(RESERVED_OFFSET + RESERVED_SIZE, 0x00);
    for (int field : {picture.columnOffset, picture.lineOffset, picture.columns, picture.lines})
        file.push_back(static_cast<uint8_t>(field));
    for (int column = 0; column < picture.columns; ++column)
        for (int line = 0; line < picture.lines; ++line)
            file.push_back(picture.pixelBytes[picture.cell(line, column)]);
    forEachPair(picture, [&](int count, uint8_t value) { file.insert(file.end(), {static_cast<uint8_t>(count), value}); });
    return file;
}

IndexedImage render(const Picture& picture, bool wholeScreen)
{
    IndexedImage image;
    image.width = wholeScreen ? SCREEN_WIDTH : CELL_WIDTH * picture.columns;
    image.height = wholeScreen ? SCREEN_HEIGHT : 2 * picture.lines;
    for (size_t i = 0; i < PALETTE_ENTRIES; ++i)
        image.colours[i] = shownColour(picture.palette[i]);
    image.colours[SCREEN_BACKGROUND] = Rgb{};
    image.pixels.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height), SCREEN_BACKGROUND);
    int left = wholeScreen ? CELL_WIDTH * picture.columnOffset : 0;
    int top = wholeScreen ? 2 * picture.lineOffset : 0;
    for (int line = 0; line < picture.lines; ++line) {
        for (int column = 0; column < picture.columns; ++column) {
            size_t cell = picture.cell(line, column);
            uint8_t bits = picture.pixelBytes[cell];
            uint8_t paper = paperOf(picture.attributes[cell]);
            uint8_t ink = inkOf(picture.attributes[cell]);
            for (int bit = 0; bit < CELL_WIDTH; ++bit) {
                uint8_t index = (bits & (0x80 >> bit)) ? ink : paper;
                size_t x = static_cast<size_t>(left + CELL_WIDTH * column + bit);
                for (int row = 0; row < 2; ++row)   // every line shown twice
                    image.pixels[static_cast<size_t>(top + 2 * line + row) * static_cast<size_t>(image.width) + x] = index;
            }
        }
    }
    return image;
}

} // namespace grf
