#include "image_files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <new>
#include <stb_image.h>
#include <stb_image_write.h>

#include "bmp_format.h"

namespace images {

uint32_t pngChunkCrc(std::span<const uint8_t> typeAndData);   // stb_implementation.cpp

namespace {

using namespace bmpformat;

constexpr uint32_t WRITTEN_COLOURS = grf::PALETTE_ENTRIES;
constexpr uint32_t WRITTEN_PIXEL_OFFSET = COLOUR_TABLE_OFFSET + WRITTEN_COLOURS * COLOUR_ENTRY_SIZE;   // 118
constexpr uint32_t PELS_PER_METRE = 2835;   // 72 dpi

uint32_t get32(std::span<const uint8_t> file, size_t at)
{
    return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | static_cast<uint32_t>(file[at + 3]) << 24;
}

uint8_t darkestEntry(const grf::IndexedImage& image)
{
    uint8_t darkest = 0;
    int darkestSum = 1 << 30;
    for (uint8_t i = 0; i < grf::PALETTE_ENTRIES; ++i) {
        const grf::Rgb& c = image.colours[i];
        int sum = c.red + c.green + c.blue;
        if (sum < darkestSum) {
            darkest = i;
            darkestSum = sum;
        }
    }
    return darkest;
}

void appendToVector(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t PNG_CHUNK_OVERHEAD = 12;   // length, type, CRC
constexpr size_t PNG_IHDR_END = sizeof PNG_SIGNATURE + PNG_CHUNK_OVERHEAD + 13;
constexpr char SOFTWARE_KEYWORD[] = "Software";

void putBig32(std::vector<uint8_t>& out, uint32_t value)
{
    out.insert(out.end(), {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                           static_cast<uint8_t>(value)});
}

// The tEXt chunk that marks a PNG as these tools' own, made once.
const std::vector<uint8_t>& softwareChunk()
{
    static const std::vector<uint8_t> chunk = [] {
        std::vector<uint8_t> made;
        std::string text = std::string("tEXt") + SOFTWARE_KEYWORD + '\0' + OWN_SOFTWARE;
        putBig32(made, static_cast<uint32_t>(text.size() - 4));
        made.insert(made.end(), text.begin(), text.end());
        putBig32(made, pngChunkCrc(std::span(made).subspan(4)));
        return made;
    }();
    return chunk;
}

ReadBmp refusal(std::string error)
{
    ReadBmp result;
    result.error = std::move(error);
    return result;
}

} // namespace

std::vector<uint8_t> encodePng(int width, int height, std::span<const uint8_t> rgb)
{
    return encodePngChannels(width, height, 3, rgb);
}

std::vector<uint8_t> encodePngChannels(int width, int height, int channels, std::span<const uint8_t> pixels)
{
    std::vector<uint8_t> out;
    if (width <= 0 || height <= 0)
        return out;
    if (stbi_write_png_to_func(appendToVector, &out, width, height, channels, pixels.data(), width * channels) == 0
        || out.size() < PNG_IHDR_END) {
        out.clear();
        return out;
    }
    const std::vector<uint8_t>& mark = softwareChunk();
    out.insert(out.begin() + PNG_IHDR_END, mark.begin(), mark.end());
    return out;
}

bool isOwnPng(std::span<const uint8_t> file)
{
    const std::vector<uint8_t>& mark = softwareChunk();
    return file.size() >= PNG_IHDR_END + mark.size() && std::equal(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE), file.begin())
           && std::equal(mark.begin(), mark.end(), file.begin() + PNG_IHDR_END);
}

bool isOwnBmp(std::span<const uint8_t> file)
{
    return file.size() >= FILE_HEADER_SIZE + INFO_HEADER_SIZE && file[0] == 'B' && file[1] == 'M'
           && std::equal(std::begin(OWN_MARK), std::end(OWN_MARK), file.begin() + RESERVED_FIELD);
}

std::vector<uint8_t> toRgb(const grf::IndexedImage& image)
{
    std::vector<uint8_t> rgb;
    rgb.reserve(image.pixels.size() * 3);
    for (uint8_t index : image.pixels) {
        const grf::Rgb& c = image.colours[index];
        rgb.insert(rgb.end(), {c.red, c.green, c.blue});
    }
    return rgb;
}

std::vector<uint8_t> encodeBmp(const grf::IndexedImage& image)
{
    uint32_t pixelBytes = static_cast<uint32_t>(image.width) * static_cast<uint32_t>(image.height);
    std::vector<uint8_t> out;
    if (pixelBytes == 0)
        return out;   // a BMP without pixels is one that no reader opens
    out.reserve(WRITTEN_PIXEL_OFFSET + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, WRITTEN_PIXEL_OFFSET + pixelBytes);
    out.insert(out.end(), std::begin(OWN_MARK), std::end(OWN_MARK));
    put32(out, WRITTEN_PIXEL_OFFSET);
    put32(out, INFO_HEADER_SIZE);
    put32(out, static_cast<uint32_t>(image.width));
    put32(out, static_cast<uint32_t>(image.height));   // positive: bottom-up rows
    put16(out, 1);
    put16(out, 8);
    put32(out, 0);                                    // no compression
    put32(out, pixelBytes);
    put32(out, PELS_PER_METRE);
    put32(out, PELS_PER_METRE);
    put32(out, WRITTEN_COLOURS);                      // biClrUsed
    put32(out, WRITTEN_COLOURS);
    for (size_t i = 0; i < WRITTEN_COLOURS; ++i) {
        const grf::Rgb& c = image.colours[i];
        out.insert(out.end(), {c.blue, c.green, c.red, 0});
    }
    // Widths are multiples of 8, so rows need no padding.
    uint8_t background = darkestEntry(image);
    for (int y = image.height - 1; y >= 0; --y)
        for (int x = 0; x < image.width; ++x) {
            uint8_t index = image.at(x, y);
            out.push_back(index == grf::SCREEN_BACKGROUND ? background : index);
        }
    return out;
}

ReadBmp decodeBmp(std::span<const uint8_t> file)
{
    if (file.size() < FILE_HEADER_SIZE + INFO_HEADER_SIZE)
        return refusal("too short for a BMP header");
    if (file[0] != 'B' || file[1] != 'M')
        return refusal("not a BMP file (no \"BM\" signature)");
    uint32_t pixelOffset = get32(file, PIXEL_OFFSET_FIELD);
    uint32_t headerSize = get32(file, INFO_SIZE_FIELD);
    int32_t width = static_cast<int32_t>(get32(file, WIDTH_FIELD));
    int32_t height = static_cast<int32_t>(get32(file, HEIGHT_FIELD));
    uint32_t bitCount = file[BIT_COUNT_FIELD] | file[BIT_COUNT_FIELD + 1] << 8;
    uint32_t compression = get32(file, COMPRESSION_FIELD);
    uint32_t coloursUsed = get32(file, COLOURS_USED_FIELD);
    if (bitCount != 8)
        return refusal("not 8 bits per pixel");
    if (compression != 0)
        return refusal("compressed BMP");
    if (coloursUsed != WRITTEN_COLOURS)
        return refusal("colour table does not hold exactly 16 colours");
    if (width <= 0 || width > grf::SCREEN_WIDTH || height == 0 || height < -grf::SCREEN_HEIGHT || height > grf::SCREEN_HEIGHT)
        return refusal("picture size " + std::to_string(width) + " x " + std::to_string(height) + " is outside 640 x 400");
    size_t tableOffset = FILE_HEADER_SIZE + static_cast<size_t>(headerSize);
    if (headerSize < INFO_HEADER_SIZE || tableOffset + WRITTEN_COLOURS * COLOUR_ENTRY_SIZE > file.size())
        return refusal("colour table missing");
    ReadBmp result;
    IndexedBmp& image = result.image;
    image.width = width;
    image.height = height < 0 ? -height : height;
    for (size_t i = 0; i < WRITTEN_COLOURS; ++i) {
        const uint8_t* entry = &file[tableOffset + COLOUR_ENTRY_SIZE * i];
        image.colours.push_back({entry[2], entry[1], entry[0]});
    }
    size_t stride = (static_cast<size_t>(width) + 3) / 4 * 4;
    if (pixelOffset > file.size() || file.size() - pixelOffset < stride * static_cast<size_t>(image.height))
        return refusal("pixel data cut short");
    image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (int row = 0; row < image.height; ++row) {
        int y = height > 0 ? image.height - 1 - row : row;   // positive height: bottom-up
        const uint8_t* stored = &file[pixelOffset + stride * static_cast<size_t>(row)];
        std::copy(stored, stored + width, image.pixels.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(y) * static_cast<size_t>(width)));
    }
    result.ok = true;
    return result;
}

} // namespace images
