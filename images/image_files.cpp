#include "image_files.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include "bmp_format.h"

namespace images {

namespace {

using namespace bmpformat;

constexpr uint32_t WRITTEN_COLOURS = grf::PALETTE_ENTRIES;
constexpr uint32_t WRITTEN_PIXEL_OFFSET = COLOUR_TABLE_OFFSET + WRITTEN_COLOURS * COLOUR_ENTRY_SIZE;   // 118
constexpr uint32_t PELS_PER_METRE = 2835;   // 72 dpi

void put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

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

ReadBmp refusal(std::string error)
{
    ReadBmp result;
    result.error = std::move(error);
    return result;
}

} // namespace

std::vector<uint8_t> encodePng(int width, int height, std::span<const uint8_t> rgb)
{
    std::vector<uint8_t> out;
    if (stbi_write_png_to_func(appendToVector, &out, width, height, 3, rgb.data(), width * 3) == 0)
        out.clear();
    return out;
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
    out.reserve(WRITTEN_PIXEL_OFFSET + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, WRITTEN_PIXEL_OFFSET + pixelBytes);
    put32(out, 0);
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

namespace {

ReadPicture pictureRefusal(std::string error, bool recognised = true)
{
    ReadPicture result;
    result.recognised = recognised;
    result.error = std::move(error);
    return result;
}

// stb_image fills the missing part of a cut-short JPEG with grey; a JPEG
// ends with its end-of-image marker after the last scan.
bool jpegCutShort(std::span<const uint8_t> file)
{
    if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8)
        return false;
    size_t lastScan = 0, lastEnd = 0;
    for (size_t i = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF) {
            if (file[i + 1] == 0xDA)
                lastScan = i;
            else if (file[i + 1] == 0xD9)
                lastEnd = i;
        }
    return lastEnd < lastScan || lastEnd == 0;
}

} // namespace

ReadPicture decodePicture(std::span<const uint8_t> file)
{
    if (file.size() > static_cast<size_t>(INT32_MAX))
        return pictureRefusal("too large to decode");
    int width = 0, height = 0, channels = 0;
    const int size = static_cast<int>(file.size());
    if (!stbi_info_from_memory(file.data(), size, &width, &height, &channels))
        return pictureRefusal("not a picture (PNG, JPEG, BMP, GIF, TGA, PSD, PNM) nor a GRF file", false);
    if (width > LARGEST_PICTURE_SIDE || height > LARGEST_PICTURE_SIDE)
        return pictureRefusal(std::to_string(width) + " x " + std::to_string(height) + " pixels, larger than "
                              + std::to_string(LARGEST_PICTURE_SIDE) + " x " + std::to_string(LARGEST_PICTURE_SIDE));
    if (jpegCutShort(file))
        return pictureRefusal("the JPEG data is cut short");
    // Transparency is kept only where there is some, to lay it over black.
    const bool alpha = channels == 2 || channels == 4;
    stbi_uc* pixels = stbi_load_from_memory(file.data(), size, &width, &height, &channels, alpha ? 4 : 3);
    if (!pixels)
        return pictureRefusal(std::string("cannot decode: ") + stbi_failure_reason());
    ReadPicture result;
    result.ok = result.recognised = true;
    result.picture.width = width;
    result.picture.height = height;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (!alpha) {
        result.picture.rgb.assign(pixels, pixels + count * 3);
    } else {
        result.picture.rgb.resize(count * 3);
        for (size_t i = 0; i < count; ++i)
            for (size_t k = 0; k < 3; ++k)
                result.picture.rgb[3 * i + k] = static_cast<uint8_t>((pixels[4 * i + k] * pixels[4 * i + 3] + 127) / 255);
    }
    stbi_image_free(pixels);
    return result;
}

} // namespace images
