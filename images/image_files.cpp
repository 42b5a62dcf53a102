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

namespace {

ReadPicture pictureRefusal(std::string error, bool recognised = true)
{
    ReadPicture result;
    result.recognised = recognised;
    result.error = std::move(error);
    return result;
}

ReadPicture pictureDecoded(int width, int height, uint8_t* rgb)
{
    ReadPicture result;
    result.ok = result.recognised = true;
    result.picture = DecodedPicture(width, height, rgb);
    return result;
}

// The system's stb_image (2.27) builds a JPEG Huffman table without checking
// that its codes number at most 256, and writes past the table when they do:
// such a table is refused first. The segments are walked as the decoder
// walks them: bytes between segments passed over, the coded data of each
// scan skipped.
bool jpegHuffmanTablesSound(std::span<const uint8_t> file)
{
    auto isRestart = [](uint8_t m) { return m >= 0xD0 && m <= 0xD7; };
    size_t at = 2;   // past the start-of-image marker
    while (at + 4 <= file.size()) {
        if (file[at] != 0xFF) {
            ++at;   // the decoder, too, looks on for the next marker
            continue;
        }
        const uint8_t marker = file[at + 1];
        if (marker == 0xFF) {
            ++at;   // fill
            continue;
        }
        if (marker == 0xD9)
            return true;
        if (isRestart(marker) || marker == 0x01) {
            at += 2;
            continue;
        }
        const size_t length = static_cast<size_t>(file[at + 2]) << 8 | file[at + 3];
        const size_t end = std::min(file.size(), at + 2 + length);
        if (marker == 0xC4) {
            // Past the end of the file the decoder reads zeros: a table cut
            // short counts the codes it has.
            for (size_t table = at + 4; table < end;) {
                size_t codes = 0;
                for (size_t i = table + 1; i <= table + 16 && i < file.size(); ++i)
                    codes += file[i];
                if (codes > 256)
                    return false;
                table += 17 + codes;
            }
        }
        at = end;
        if (marker == 0xDA)
            while (at + 1 < file.size() && !(file[at] == 0xFF && file[at + 1] != 0x00 && !isRestart(file[at + 1])))
                ++at;
    }
    return true;
}

// PNM (P5 grey, P6 colour) is read here, not by stb_image (2.27): it reads
// 16-bit samples in the machine's byte order where PNM has the high byte
// first, takes no maximum sample value but 255 and 65535 at its word, reads
// past its buffer converting 16-bit grey, and overflows on long numbers.
struct PnmHeader {
    int width = 0;
    int height = 0;
    int channels = 0;
    int maximum = 0;        // the sample value that means full intensity
    size_t samplesAt = 0;
};

constexpr int PNM_LARGEST_MAXIMUM = 65535;
constexpr int64_t PNM_NUMBER_CAP = 1'000'000'000;   // far beyond any size taken, short of overflow

bool isPnm(std::span<const uint8_t> file)
{
    return file.size() >= 2 && file[0] == 'P' && (file[1] == '5' || file[1] == '6');
}

// Three numbers after the magic, separated by white space and comments; one
// white-space byte, then the samples.
bool readPnmHeader(std::span<const uint8_t> file, PnmHeader& header, std::string& error)
{
    size_t at = 2;
    int64_t numbers[3] = {};
    for (int64_t& number : numbers) {
        while (at < file.size() && (std::isspace(file[at]) || file[at] == '#'))
            if (file[at] == '#')
                while (at < file.size() && file[at] != '\n' && file[at] != '\r')
                    ++at;
            else
                ++at;
        if (at == file.size() || !std::isdigit(file[at])) {
            error = "a broken PNM header";
            return false;
        }
        for (; at < file.size() && std::isdigit(file[at]); ++at)
            if ((number = number * 10 + (file[at] - '0')) >= PNM_NUMBER_CAP) {
                error = "a broken PNM header (a number of more than 9 digits)";
                return false;
            }
    }
    if (at == file.size() || !std::isspace(file[at])) {
        error = "a broken PNM header";
        return false;
    }
    if (numbers[2] < 1 || numbers[2] > PNM_LARGEST_MAXIMUM) {
        error = "a broken PNM header (maximum sample value " + std::to_string(numbers[2]) + ")";
        return false;
    }
    header.width = static_cast<int>(numbers[0]);
    header.height = static_cast<int>(numbers[1]);
    header.maximum = static_cast<int>(numbers[2]);
    header.channels = file[1] == '5' ? 1 : 3;
    header.samplesAt = at + 1;
    return true;
}

// RGB bytes, each sample scaled from 0..maximum to 0..255; null when the
// samples are cut short. Allocated as stb_image allocates, to be freed alike.
uint8_t* decodePnmSamples(std::span<const uint8_t> file, const PnmHeader& header)
{
    const size_t count = static_cast<size_t>(header.width) * static_cast<size_t>(header.height);
    const size_t sampleBytes = header.maximum > 255 ? 2 : 1;
    if (file.size() - header.samplesAt < count * header.channels * sampleBytes)
        return nullptr;
    auto* rgb = static_cast<uint8_t*>(std::malloc(3 * count));
    if (!rgb)
        throw std::bad_alloc();
    const uint8_t* sample = file.data() + header.samplesAt;
    const uint32_t maximum = static_cast<uint32_t>(header.maximum);
    auto next = [&] {
        uint32_t value = sampleBytes == 2 ? static_cast<uint32_t>(sample[0]) << 8 | sample[1] : sample[0];
        sample += sampleBytes;
        return static_cast<uint8_t>((std::min(value, maximum) * 255 + maximum / 2) / maximum);
    };
    for (size_t i = 0; i < count; ++i)
        if (header.channels == 1) {
            rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = next();
        } else {
            rgb[3 * i] = next();
            rgb[3 * i + 1] = next();
            rgb[3 * i + 2] = next();
        }
    return rgb;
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

// What stb_image must not be given: empty when nothing.
std::string knownHarm(std::span<const uint8_t> file)
{
    const bool jpeg = file.size() >= 2 && file[0] == 0xFF && file[1] == 0xD8;
    if (jpeg && !jpegHuffmanTablesSound(file))
        return "a broken JPEG (a Huffman table of more than 256 codes)";
    return "";
}

} // namespace

bool declaredSize(std::span<const uint8_t> file, int& width, int& height)
{
    if (isPnm(file)) {
        PnmHeader header;
        std::string error;
        if (!readPnmHeader(file, header, error))
            return false;
        width = header.width;
        height = header.height;
        return true;
    }
    int channels = 0;
    return file.size() <= static_cast<size_t>(INT32_MAX) && knownHarm(file).empty()
           && stbi_info_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels);
}

ReadPicture decodePicture(std::span<const uint8_t> file)
{
    if (file.size() > static_cast<size_t>(INT32_MAX))
        return pictureRefusal("too large to decode");
    int width = 0, height = 0, channels = 0;
    const int size = static_cast<int>(file.size());
    const bool pnm = isPnm(file);
    PnmHeader pnmHeader;
    const std::string largest = "larger than " + std::to_string(LARGEST_PICTURE_SIDE) + " x " + std::to_string(LARGEST_PICTURE_SIDE) + " pixels";
    if (pnm) {
        std::string error;
        if (!readPnmHeader(file, pnmHeader, error))
            return pictureRefusal(error);
        width = pnmHeader.width;
        height = pnmHeader.height;
        channels = pnmHeader.channels;
    } else if (std::string harm = knownHarm(file); !harm.empty()) {
        return pictureRefusal(harm);
    } else if (!stbi_info_from_memory(file.data(), size, &width, &height, &channels)) {
        // stb_image refuses a PNG header whose picture would pass 1 GiB as
        // no picture at all: its size is at offset 16.
        static const uint8_t PNG_START[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        if (file.size() >= 24 && std::equal(std::begin(PNG_START), std::end(PNG_START), file.begin())) {
            auto big = [&](size_t at) { return static_cast<uint32_t>(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3]; };
            if (big(16) > LARGEST_PICTURE_SIDE || big(20) > LARGEST_PICTURE_SIDE)
                return pictureRefusal(largest + " (" + std::to_string(big(16)) + " x " + std::to_string(big(20)) + ")");
        }
        return pictureRefusal("not a picture (PNG, JPEG, BMP, GIF, TGA, PSD, PNM) nor a GRF file", false);
    }
    if (width > LARGEST_PICTURE_SIDE || height > LARGEST_PICTURE_SIDE)
        return pictureRefusal(largest + " (" + std::to_string(width) + " x " + std::to_string(height) + ")");
    if (width < 1 || height < 1)
        return pictureRefusal("a picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels has none to show");
    if (jpegCutShort(file))
        return pictureRefusal("the JPEG data is cut short");
    if (pnm) {
        uint8_t* rgb = decodePnmSamples(file, pnmHeader);
        if (!rgb)
            return pictureRefusal("the PNM data is cut short");
        return pictureDecoded(width, height, rgb);
    }
    // Transparency is kept only where there is some, to lay it over black.
    const bool alpha = channels == 2 || channels == 4;
    stbi_uc* pixels = stbi_load_from_memory(file.data(), size, &width, &height, &channels, alpha ? 4 : 3);
    if (!pixels)
        return pictureRefusal(std::string("cannot decode: ") + stbi_failure_reason());
    if (alpha) {
        // Laid over black in place: each pixel's three bytes move down to
        // where the last pixel's ended, never past what is still to be read.
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        for (size_t i = 0; i < count; ++i)
            for (size_t k = 0; k < 3; ++k)
                pixels[3 * i + k] = static_cast<uint8_t>((pixels[4 * i + k] * pixels[4 * i + 3] + 127) / 255);
    }
    return pictureDecoded(width, height, pixels);
}

void DecodedPicture::Release::operator()(uint8_t* pixels) const
{
    stbi_image_free(pixels);
}

} // namespace images
