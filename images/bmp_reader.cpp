// BMP, as Windows and every paint program write it. The file header (14
// bytes), then an info header whose size tells its kind, then the colour
// table and the pixels:
//
//   at  size  file header           info header (at 14)
//    0   2    "BM"                  size: 12 (OS/2 core), 40, 52, 56, 108, 124
//    2   4    file size             core: width, height (16 bits), planes, bits
//   10   4    offset of the pixels  40+: width, height (32 bits, negative:
//                                   rows top-down), planes, bits a pixel,
//                                   compression, image size, resolutions,
//                                   colours used, colours important; from 52
//                                   the red, green, blue masks, from 56 alpha
//
// Bits a pixel: 1, 2, 4, 8 (a colour table of 2^bits entries, or "colours
// used"; 4 bytes each, 3 for the core header), 16 (5-5-5 unless masks), 24
// (blue, green, red), 32 (blue, green, red, unused unless masks). Compression
// 0 none, 1 RLE8, 2 RLE4, 3 masks after a 40-byte header (6: with alpha).
// Rows are padded to 4 bytes and stored bottom-up unless the height is
// negative.
#include "readers.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace images {

namespace {

constexpr size_t FILE_HEADER = 14;
constexpr uint32_t CORE = 12, INFO = 40;
constexpr uint32_t RGB = 0, RLE8 = 1, RLE4 = 2, BITFIELDS = 3, JPEG = 4, PNG = 5, ALPHABITFIELDS = 6;

uint32_t u16(std::span<const uint8_t> f, size_t at) { return static_cast<uint32_t>(f[at] | f[at + 1] << 8); }
uint32_t u32(std::span<const uint8_t> f, size_t at) { return u16(f, at) | u16(f, at + 2) << 16; }

struct Header {
    int64_t width = 0, height = 0;
    bool topDown = false;
    uint32_t bits = 0, compression = RGB, infoSize = 0, colours = 0;
    uint32_t masks[4] = {};   // red, green, blue, alpha
    size_t tableAt = 0, pixelsAt = 0;
};

bool readHeader(std::span<const uint8_t> f, Header& h, std::string& why)
{
    if (f.size() < FILE_HEADER + 4) {
        why = "BMP cut short";
        return false;
    }
    h.pixelsAt = u32(f, 10);
    h.infoSize = u32(f, FILE_HEADER);
    const size_t need = FILE_HEADER + (h.infoSize == CORE ? CORE : std::max<uint32_t>(h.infoSize, INFO));
    if (h.infoSize != CORE && (h.infoSize < INFO || h.infoSize > 256)) {
        why = "a BMP with an unknown kind of header (" + std::to_string(h.infoSize) + " bytes)";
        return false;
    }
    if (f.size() < need) {
        why = "BMP cut short";
        return false;
    }
    if (h.infoSize == CORE) {
        h.width = u16(f, 18);
        h.height = u16(f, 20);
        h.bits = u16(f, 24);
    } else {
        h.width = static_cast<int32_t>(u32(f, 18));
        const int32_t height = static_cast<int32_t>(u32(f, 22));
        h.topDown = height < 0;
        h.height = h.topDown ? -static_cast<int64_t>(height) : height;
        h.bits = u16(f, 28);
        h.compression = u32(f, 30);
        h.colours = u32(f, 46);
    }
    h.tableAt = FILE_HEADER + h.infoSize;
    if (h.compression == JPEG || h.compression == PNG) {
        why = std::string("a BMP holding a ") + (h.compression == JPEG ? "JPEG" : "PNG") + " picture, which is not supported";
        return false;
    }
    if (h.compression == BITFIELDS || h.compression == ALPHABITFIELDS) {
        const size_t at = FILE_HEADER + INFO;
        const int count = h.compression == ALPHABITFIELDS || h.infoSize >= 56 ? 4 : 3;
        if (f.size() < at + 4 * static_cast<size_t>(count)) {
            why = "BMP cut short";
            return false;
        }
        for (int k = 0; k < count; ++k)
            h.masks[k] = u32(f, at + 4 * static_cast<size_t>(k));
        if (h.infoSize == INFO)
            h.tableAt += 4 * static_cast<size_t>(count);
    } else if (h.infoSize >= 56 && h.bits == 32) {
        h.masks[3] = u32(f, FILE_HEADER + 52);   // alpha beside plain 32-bit pixels
    }
    const bool known = (h.compression == RGB && (h.bits == 1 || h.bits == 2 || h.bits == 4 || h.bits == 8 || h.bits == 16 || h.bits == 24 || h.bits == 32))
                       || (h.compression == RLE8 && h.bits == 8) || (h.compression == RLE4 && h.bits == 4)
                       || ((h.compression == BITFIELDS || h.compression == ALPHABITFIELDS) && (h.bits == 16 || h.bits == 32));
    if (!known) {
        why = "a BMP of " + std::to_string(h.bits) + " bits a pixel with compression " + std::to_string(h.compression) + ", which is not supported";
        return false;
    }
    if (std::string size = sizeRefusal(h.width, h.height); !size.empty()) {
        why = size;
        return false;
    }
    return true;
}

// A component by its mask, scaled to 8 bits.
uint8_t byMask(uint32_t pixel, uint32_t mask)
{
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const uint32_t maximum = mask >> shift;
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / maximum);
}

} // namespace

bool bmpSize(std::span<const uint8_t> file, int& width, int& height)
{
    Header h;
    std::string why;
    if (formatOf(file) != Format::Bmp || !readHeader(file, h, why))
        return false;
    width = static_cast<int>(h.width);
    height = static_cast<int>(h.height);
    return true;
}

ReadPicture readBmp(std::span<const uint8_t> f, const DecodeOptions& options)
{
    Header h;
    std::string why;
    if (!readHeader(f, h, why))
        return refused(Format::Bmp, why);
    const size_t width = static_cast<size_t>(h.width), height = static_cast<size_t>(h.height);

    // The colour table.
    std::vector<grf::Rgb> table;
    if (h.bits <= 8) {
        const size_t entry = h.infoSize == CORE ? 3 : 4;
        size_t count = h.colours != 0 && h.colours < (1u << h.bits) ? h.colours : 1u << h.bits;
        // A table cut by the pixels' offset holds what fits before it.
        if (h.pixelsAt > h.tableAt)
            count = std::min(count, (h.pixelsAt - h.tableAt) / entry);
        if (f.size() < h.tableAt + count * entry)
            return refused(Format::Bmp, "BMP cut short");
        for (size_t k = 0; k < count; ++k) {
            const size_t at = h.tableAt + k * entry;
            table.push_back({f[at + 2], f[at + 1], f[at]});
        }
        table.resize(size_t{1} << h.bits, grf::Rgb{0, 0, 0});   // indices past the table: black
    }
    if (h.pixelsAt >= f.size())
        return refused(Format::Bmp, "BMP cut short");

    RgbPicture picture{static_cast<int>(width), static_cast<int>(height), {}};
    picture.rgb.assign(width * height * 3, 0);
    auto put = [&](size_t x, size_t row, grf::Rgb c) {
        const size_t y = h.topDown ? row : height - 1 - row;
        uint8_t* p = &picture.rgb[(y * width + x) * 3];
        p[0] = c.red;
        p[1] = c.green;
        p[2] = c.blue;
    };
    const std::span<const uint8_t> data = f.subspan(h.pixelsAt);

    if (h.compression == RLE8 || h.compression == RLE4) {
        // Runs and escapes: 0 0 a line's end, 0 1 the picture's, 0 2 dx dy a
        // jump, 0 n that many pixels as they are (padded to 2 bytes).
        // Pixels a jump passes over stay black.
        size_t at = 0, x = 0, row = 0;
        const bool four = h.compression == RLE4;
        auto index = [&](uint8_t byte, size_t k) { return four ? (k % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte; };
        bool ended = false;
        while (!ended && row < height) {
            if (at + 2 > data.size())
                return refused(Format::Bmp, "BMP cut short");
            const uint8_t count = data[at], value = data[at + 1];
            at += 2;
            if (count > 0) {
                for (size_t k = 0; k < count && x < width; ++k, ++x)
                    put(x, row, table[index(value, k)]);
            } else if (value == 0) {
                x = 0;
                ++row;
            } else if (value == 1) {
                ended = true;
            } else if (value == 2) {
                if (at + 2 > data.size())
                    return refused(Format::Bmp, "BMP cut short");
                x += data[at];
                row += data[at + 1];
                at += 2;
            } else {
                const size_t bytes = four ? (value + 1u) / 2 : value;
                if (at + bytes > data.size())
                    return refused(Format::Bmp, "BMP cut short");
                for (size_t k = 0; k < value && x < width; ++k, ++x)
                    put(x, row, table[index(data[at + (four ? k / 2 : k)], k)]);
                at += (bytes + 1) / 2 * 2;
            }
        }
        return decoded(Format::Bmp, std::move(picture), 1, options);
    }

    const size_t stride = (width * h.bits + 31) / 32 * 4;
    if (data.size() < stride * (height - 1) + (width * h.bits + 7) / 8)
        return refused(Format::Bmp, "BMP cut short");
    uint32_t masks[4] = {h.masks[0], h.masks[1], h.masks[2], h.masks[3]};
    if (h.compression == RGB && h.bits == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (h.compression == RGB && h.bits == 32) {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
    }
    // An alpha mask whose pixels are all transparent is a writer's unused
    // byte, not transparency.
    bool alpha = masks[3] != 0 && (h.bits == 16 || h.bits == 32);
    if (alpha) {
        bool any = false;
        for (size_t row = 0; row < height && !any; ++row)
            for (size_t x = 0; x < width && !any; ++x) {
                const uint8_t* p = &data[row * stride + x * h.bits / 8];
                const uint32_t pixel = h.bits == 16 ? u16(data, static_cast<size_t>(p - data.data())) : u32(data, static_cast<size_t>(p - data.data()));
                any = (pixel & masks[3]) != 0;
            }
        alpha = any;
    }
    for (size_t row = 0; row < height; ++row) {
        const uint8_t* line = &data[row * stride];
        for (size_t x = 0; x < width; ++x) {
            if (h.bits <= 8) {
                const size_t bit = x * h.bits;
                const uint32_t index = (line[bit / 8] >> (8 - h.bits - bit % 8)) & ((1u << h.bits) - 1);
                put(x, row, table[index]);
            } else if (h.bits == 24) {
                put(x, row, {line[3 * x + 2], line[3 * x + 1], line[3 * x]});
            } else {
                const size_t at = static_cast<size_t>(line - data.data()) + x * h.bits / 8;
                const uint32_t pixel = h.bits == 16 ? u16(data, at) : u32(data, at);
                grf::Rgb c{byMask(pixel, masks[0]), byMask(pixel, masks[1]), byMask(pixel, masks[2])};
                if (alpha) {
                    const uint8_t a = byMask(pixel, masks[3]);
                    c = {overBlack(c.red, a, 255), overBlack(c.green, a, 255), overBlack(c.blue, a, 255)};
                }
                put(x, row, c);
            }
        }
    }
    return decoded(Format::Bmp, std::move(picture), 1, options);
}

} // namespace images
