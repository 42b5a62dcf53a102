// Decoding where the tools have no platform decoder yet (the Windows and web
// builds): the system's stb_image for PNG, JPEG, GIF, TGA and PSD, guarded
// against its known faults, and the tools' own BMP and PNM readers.
#include <algorithm>
#include <climits>
#include <stb_image.h>

#include "platform_decoding.h"
#include "readers.h"

namespace images {

namespace {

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

ReadPicture readByStb(std::span<const uint8_t> file, Format format, const DecodeOptions& options)
{
    const std::string name = format == Format::Unknown ? "picture" : nameOf(format);
    if (file.size() > static_cast<size_t>(INT_MAX))
        return refused(format, "too large to decode");
    if (format == Format::Jpeg && !jpegHuffmanTablesSound(file))
        return refused(format, "a broken JPEG file");
    int width = 0, height = 0, channels = 0;
    const int size = static_cast<int>(file.size());
    if (!stbi_info_from_memory(file.data(), size, &width, &height, &channels)) {
        if (format != Format::Unknown)
            return refused(format, std::string(nameOf(format)) + " picture, but this build has no " + nameOf(format) + " decoder");
#ifdef __EMSCRIPTEN__
        // The page reads pictures with the browser first: what reaches here
        // is neither one the browser reads nor one of these.
        return refused(format, "not a picture this browser reads, nor a GRF file");
#else
        return refused(format, std::string("not a picture (") + formatsRead() + ") nor a GRF file");
#endif
    }
    if (format == Format::Unknown)
        format = Format::Tga;   // the one format stb_image reads without a magic
    if (std::string refusal = sizeRefusal(width, height); !refusal.empty())
        return refused(format, refusal);
    // stb_image fills the missing part of a cut-short JPEG with grey.
    if (format == Format::Jpeg && !jpegEnds(file))
        return refused(format, "JPEG cut short");
    // Transparency is kept only where there is some, to lay it over black.
    const bool alpha = channels == 2 || channels == 4;
    stbi_uc* pixels = stbi_load_from_memory(file.data(), size, &width, &height, &channels, alpha ? 4 : 3);
    if (!pixels)
        return refused(format, "a broken " + std::string(nameOf(format)) + " file");
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    RgbPicture picture{width, height, std::vector<uint8_t>(count * 3)};
    for (size_t i = 0; i < count; ++i)
        for (size_t k = 0; k < 3; ++k)
            picture.rgb[3 * i + k] = alpha ? overBlack(pixels[4 * i + k], pixels[4 * i + 3], 255) : pixels[3 * i + k];
    stbi_image_free(pixels);
    return decoded(format, std::move(picture), 1, options);
}

} // namespace

ReadPicture platformDecode(std::span<const uint8_t> file, Format format, const DecodeOptions& options)
{
    return readByStb(file, format, options);
}

bool platformSize(std::span<const uint8_t> file, Format format, int& width, int& height)
{
    int channels = 0;
    return file.size() <= static_cast<size_t>(INT_MAX) && (format != Format::Jpeg || jpegHuffmanTablesSound(file))
           && stbi_info_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels);
}

const char* formatsRead()
{
    return "PNG, JPEG, GIF, BMP, PNM, TGA, PSD";
}

} // namespace images
