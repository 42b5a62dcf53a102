// What every platform's decoding shares: telling formats apart, the size
// checks, EXIF orientation, turning a picture upright and reducing it.
#include "decoding.h"

#include "platform_decoding.h"
#include "readers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

using namespace std::string_view_literals;

namespace images {

namespace {

// True only when the file holds every byte of magic at the offset, so short files fail the test
// instead of being read past their end.
bool startsWith(std::span<const uint8_t> file, size_t at, std::string_view magic)
{
    return file.size() >= at + magic.size() && std::memcmp(file.data() + at, magic.data(), magic.size()) == 0;
}

// An ISO base media file's brand (HEIF, AVIF): "ftyp" at 4, the major brand
// at 8, compatible brands after it.
Format isoBrandOf(std::span<const uint8_t> file)
{
    if (!startsWith(file, 4, "ftyp"sv) || file.size() < 16)
        return Format::Unknown;
    // The ftyp box's big-endian size, capped at the file's length so that a declared size beyond
    // the file never leads the loop past its end.
    const size_t boxSize = std::min<size_t>(file.size(), static_cast<size_t>(file[0]) << 24 | file[1] << 16 | file[2] << 8 | file[3]);
    // The major brand at 8 is tried first. The 4-byte minor version at 12 is then skipped, and
    // each compatible brand from 16 is tried. A 24-byte box is checked at 8, 16 and 20.
    for (size_t at = 8; at + 4 <= boxSize; at += at == 8 ? 8 : 4) {
        if (startsWith(file, at, "avif") || startsWith(file, at, "avis"))
            return Format::Avif;
        // At each offset AVIF is tried before the HEIF brands, but the first offset naming any of
        // them decides: a major brand of mif1 makes the file HEIF even when avif follows.
        for (std::string_view brand : {"heic", "heix", "hevc", "heim", "heis", "hevm", "hevs", "mif1", "msf1"})
            if (startsWith(file, at, brand))
                return Format::Heif;
    }
    return Format::Unknown;
}

} // namespace

// Formats are told apart by their opening bytes alone, in this order, and the first match wins.
Format formatOf(std::span<const uint8_t> file)
{
    if (startsWith(file, 0, "\x89PNG\r\n\x1A\n"sv))
        return Format::Png;
    if (file.size() >= 3 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF)
        return Format::Jpeg;
    if (startsWith(file, 0, "GIF87a"sv) || startsWith(file, 0, "GIF89a"sv))
        return Format::Gif;
    if (startsWith(file, 0, "BM"sv))
        return Format::Bmp;
    if (file.size() >= 2 && file[0] == 'P' && file[1] >= '1' && file[1] <= '7')
        return Format::Pnm;
    if (startsWith(file, 0, "RIFF"sv) && startsWith(file, 8, "WEBP"sv))
        return Format::WebP;
    // Classic TIFF (42) and BigTIFF (43), in both byte orders.
    if (startsWith(file, 0, "II*\0"sv) || startsWith(file, 0, "MM\0*"sv) || startsWith(file, 0, "II+\0"sv) || startsWith(file, 0, "MM\0+"sv))
        return Format::Tiff;
    if (Format brand = isoBrandOf(file); brand != Format::Unknown)
        return brand;
    if (startsWith(file, 0, "\xFF\x0A"sv) || startsWith(file, 0, "\0\0\0\x0CJXL \r\n\x87\n"sv))
        return Format::JpegXl;
    if (startsWith(file, 0, "8BPS"sv))
        return Format::Psd;
    return Format::Unknown;
}

const char* nameOf(Format format)
{
    switch (format) {
    case Format::Png: return "PNG";
    case Format::Jpeg: return "JPEG";
    case Format::Gif: return "GIF";
    case Format::Bmp: return "BMP";
    case Format::Pnm: return "PNM";
    case Format::WebP: return "WebP";
    case Format::Tiff: return "TIFF";
    case Format::Heif: return "HEIC";
    case Format::Avif: return "AVIF";
    case Format::JpegXl: return "JPEG XL";
    case Format::Tga: return "TGA";
    case Format::Psd: return "Photoshop";
    case Format::Unknown: break;
    }
    return "unknown";
}

// An empty string means the size is accepted, and callers test for that. Otherwise the text gives
// the reason: 0 x 10 yields "a picture of 0 x 10 pixels has none to show". Sides below 1 are
// checked before the upper limit.
std::string sizeRefusal(int64_t width, int64_t height)
{
    if (width < 1 || height < 1)
        return "a picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels has none to show";
    if (width > LARGEST_PICTURE_SIDE || height > LARGEST_PICTURE_SIDE)
        return "larger than " + std::to_string(LARGEST_PICTURE_SIDE) + " x " + std::to_string(LARGEST_PICTURE_SIDE) + " pixels ("
               + std::to_string(width) + " x " + std::to_string(height) + ")";
    return "";
}

// Reads the declared size only for PNG, GIF and JPEG. Any other format, or a header too short to
// hold the size, gives false and leaves width and height as they were.
bool headerSize(std::span<const uint8_t> file, int64_t& width, int64_t& height)
{
    auto big16 = [&](size_t at) { return static_cast<int64_t>(file[at]) << 8 | file[at + 1]; };
    switch (formatOf(file)) {
    case Format::Png:   // IHDR's width and height at 16 and 20
        if (file.size() < 24)
            return false;
        // Each 32-bit side is assembled in 64 bits, so a side beyond the int range still reaches
        // sizeRefusal as the large positive value the file declares.
        width = big16(16) << 16 | big16(18);
        height = big16(20) << 16 | big16(22);
        return true;
    case Format::Gif:   // the logical screen, little-endian, at 6 and 8
        if (file.size() < 10)
            return false;
        width = file[6] | file[7] << 8;
        height = file[8] | file[9] << 8;
        return true;
    case Format::Jpeg:
        // The segments up to the frame header (SOF0 to SOF15 but DHT, JPG and
        // DAC): its height and width at 5 and 7.
        for (size_t at = 2; at + 9 <= file.size();) {
            // Each step must land on a marker's 0xFF. Any other byte means the segment lengths do
            // not chain, and the size is unknown.
            if (file[at] != 0xFF)
                return false;
            const uint8_t marker = file[at + 1];
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                height = big16(at + 5);
                width = big16(at + 7);
                return true;
            }
            if (marker == 0xFF) {
                ++at;
                continue;
            }
            // The length counts its own two bytes but not the marker's, so an APP0 at 2 with
            // length 16 moves the scan to 20.
            at += 2 + static_cast<size_t>(big16(at + 2));
        }
        return false;
    default:
        return false;
    }
}

// Walks the segments until the first scan, a byte that is not a marker, or a length that is under
// 2 or runs past the file. The first APP1 that starts with the Exif header is returned.
std::span<const uint8_t> jpegExif(std::span<const uint8_t> file)
{
    // The segments before the first scan: a marker, a 16-bit length.
    for (size_t at = 2; at + 4 <= file.size() && file[at] == 0xFF && file[at + 1] != 0xDA;) {
        if (file[at + 1] == 0xFF) {
            ++at;
            continue;
        }
        const size_t length = static_cast<size_t>(file[at + 2]) << 8 | file[at + 3];
        if (length < 2 || at + 2 + length > file.size())
            break;
        // The payload follows the marker, the length and the 6-byte Exif header, hence at + 10 and
        // length - 8: a length of 100 gives 92 bytes.
        if (file[at + 1] == 0xE1 && length >= 8 && startsWith(file, at + 4, "Exif\0\0"sv))
            return file.subspan(at + 10, length - 8);
        at += 2 + length;
    }
    return {};
}

// Only the last start-of-scan or end-of-image pair seen decides: true when an end-of-image comes
// after the final scan, false when a scan comes last or neither appears.
bool jpegEnds(std::span<const uint8_t> file)
{
    bool ended = false;
    for (size_t i = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && (file[i + 1] == 0xDA || file[i + 1] == 0xD9))
            ended = file[i + 1] == 0xD9;
    return ended;
}

int exifOrientation(std::span<const uint8_t> exif)
{
    // The TIFF header: byte order, 42, the first directory's offset; each
    // entry 12 bytes: tag, type, count, value.
    if (exif.size() < 8)
        return 1;
    // Anything that is not a readable TIFF header with its directory in range gives 1, the upright
    // default, rather than an error.
    const bool little = exif[0] == 'I' && exif[1] == 'I';
    if (!little && !(exif[0] == 'M' && exif[1] == 'M'))
        return 1;
    auto u16 = [&](size_t at) { return little ? exif[at] | exif[at + 1] << 8 : exif[at] << 8 | exif[at + 1]; };
    auto u32 = [&](size_t at) {
        return little ? static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16
                      : static_cast<uint32_t>(u16(at)) << 16 | static_cast<uint32_t>(u16(at + 2));
    };
    if (u16(2) != 42)
        return 1;
    // The directory offset counts from the start of the TIFF header. It must leave room for the
    // 2-byte entry count, and the earlier size check keeps size - 2 from wrapping.
    const size_t directory = u32(4);
    if (directory > exif.size() - 2)
        return 1;
    const size_t entries = static_cast<size_t>(u16(directory));
    for (size_t k = 0; k < entries; ++k) {
        const size_t entry = directory + 2 + 12 * k;
        if (entry + 12 > exif.size())
            break;
        constexpr int ORIENTATION = 0x0112, SHORT = 3;
        // Only a SHORT Orientation tag counts. Its value sits in the first two bytes of the value
        // field, and values outside 1 to 8 give 1.
        if (u16(entry) == ORIENTATION && u16(entry + 2) == SHORT) {
            const int value = u16(entry + 8);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

// Rearranges the stored pixels so they appear upright for orientations 2 to 8. Orientation 1 and
// unknown values return the picture unchanged.
RgbPicture oriented(RgbPicture picture, int orientation)
{
    if (orientation < 2 || orientation > 8)
        return picture;
    // Orientations 5 to 8 exchange the sides.
    const bool transposed = orientation >= 5;
    // For orientations 5 to 8 the sides swap. With orientation 6, a stored 4 x 2 picture becomes 2
    // x 4, and upright (0, 0) is taken from stored (0, 1), the bottom-left: a quarter turn
    // clockwise.
    RgbPicture upright{transposed ? picture.height : picture.width, transposed ? picture.width : picture.height, {}};
    upright.rgb.resize(picture.rgb.size());
    const int w = upright.width, h = upright.height;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Where the upright pixel (x, y) is stored.
            int sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x; sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = w - 1 - x; break;
            case 7: sx = h - 1 - y; sy = w - 1 - x; break;
            case 8: sx = h - 1 - y; sy = x; break;
            default: break;
            }
            const uint8_t* from = &picture.rgb[(static_cast<size_t>(sy) * static_cast<size_t>(picture.width) + static_cast<size_t>(sx)) * 3];
            std::copy(from, from + 3, &upright.rgb[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3]);
        }
    return upright;
}

// Raises the factor one step at a time while the integer-divided size still satisfies largeEnough,
// judged upright. With a predicate wanting sides of at least 1000, a 4000 x 3000 picture passes at
// 3 (1333 x 1000) and fails at 4, giving 3.
int reductionFactor(int width, int height, int orientation, const DecodeOptions& options)
{
    if (!options.largeEnough)
        return 1;
    const bool transposed = !options.keepStoredOrientation && orientation >= 5;
    auto fits = [&](int factor) {
        const int w = width / factor, h = height / factor;
        return w >= 1 && h >= 1 && (transposed ? options.largeEnough(h, w) : options.largeEnough(w, h));
    };
    int factor = 1;
    while (fits(factor + 1))
        ++factor;
    return factor;
}

// The output sides are rounded down, so columns and rows that do not fill a whole block are
// dropped: 10 columns at factor 3 give 3, and column 9 goes unused.
RowReduction::RowReduction(int width, int height, int factor)
    : factor_(factor), sums_(static_cast<size_t>(width / factor) * 3), out_{width / factor, height / factor, {}}
{
    out_.rgb.resize(static_cast<size_t>(out_.width) * static_cast<size_t>(out_.height) * 3);
}

// Rows must be given top to bottom, each once and at full width. row_ counts them to find the
// output row they feed and to know when a block is complete.
void RowReduction::add(const uint8_t* rgb)
{
    // Box means in linear light: what resampling does later, done early.
    static const std::array<float, 256> linear = [] {
        std::array<float, 256> table{};
        for (int v = 0; v < 256; ++v) {
            const float c = static_cast<float>(v) / 255.0f;
            // The sRGB decoding curve for every byte value, built once. encoded below is its
            // inverse, rounding and clamping to a byte.
            table[static_cast<size_t>(v)] = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
        }
        return table;
    }();
    auto encoded = [](float v) {
        const float c = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f;
        return static_cast<uint8_t>(std::clamp(c * 255.0f + 0.5f, 0.0f, 255.0f));
    };
    const int y = row_ / factor_;
    ++row_;
    if (y >= out_.height)
        return;   // the rows the last whole block leaves over
    for (int x = 0; x < out_.width * factor_; ++x)
        for (int k = 0; k < 3; ++k)
            sums_[static_cast<size_t>(x / factor_ * 3 + k)] += linear[rgb[x * 3 + k]];
    if (row_ % factor_ != 0)
        return;
    // Each sum covers factor by factor samples, so it is divided by factor squared before
    // encoding. The sums are then cleared for the next block.
    const float share = 1.0f / static_cast<float>(factor_ * factor_);
    for (size_t i = 0; i < sums_.size(); ++i)
        out_.rgb[static_cast<size_t>(y) * sums_.size() + i] = encoded(sums_[i] * share);
    std::fill(sums_.begin(), sums_.end(), 0.0f);
}

RgbPicture reduced(const RgbView& picture, int factor)
{
    RowReduction reduction(picture.width, picture.height, factor);
    for (int y = 0; y < picture.height; ++y)
        reduction.add(&picture.rgb[static_cast<size_t>(y) * static_cast<size_t>(picture.width) * 3]);
    return reduction.take();
}

RgbPicture reducedToFit(RgbPicture picture, int orientation, const DecodeOptions& options)
{
    const int factor = reductionFactor(picture.width, picture.height, orientation, options);
    return factor == 1 ? picture : reduced(picture, factor);
}

// recognised is true for any known format, so a caller can tell a refused file of a known kind
// from an unrecognised one.
ReadPicture refused(Format format, std::string why)
{
    ReadPicture result;
    result.format = format;
    result.recognised = format != Format::Unknown;
    result.error = std::move(why);
    return result;
}

// Reducing before turning upright means the rotation copies fewer pixels. reductionFactor already
// judges the size upright, so this order leaves the factor unchanged.
ReadPicture decoded(Format format, RgbPicture picture, int orientation, const DecodeOptions& options)
{
    ReadPicture result;
    result.ok = result.recognised = true;
    result.format = format;
    picture = reducedToFit(std::move(picture), orientation, options);
    if (!options.keepStoredOrientation)
        picture = oriented(std::move(picture), orientation);
    result.picture = DecodedPicture(std::move(picture));
    return result;
}

// BMP and PNM are read here. Every other format goes to the platform decoder once any header size
// headerSize can read has passed the size check.
ReadPicture decodePicture(std::span<const uint8_t> file, const DecodeOptions& options)
{
    const Format format = formatOf(file);
    if (format == Format::Bmp)
        return readBmp(file, options);
    if (format == Format::Pnm)
        return readPnm(file, options);
    // The size from the header first, where it is read here: a decoder may
    // allocate before it looks, or fail on a vast one without saying why.
    int64_t width = 0, height = 0;
    if (headerSize(file, width, height))
        if (std::string size = sizeRefusal(width, height); !size.empty())
            return refused(format, size);
    return platformDecode(file, format, options);
}

bool declaredSize(std::span<const uint8_t> file, int& width, int& height)
{
    const Format format = formatOf(file);
    if (format == Format::Bmp)
        return bmpSize(file, width, height);
    if (format == Format::Pnm)
        return pnmSize(file, width, height);
    return platformSize(file, format, width, height);
}

} // namespace images
