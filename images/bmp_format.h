// The BMP fields that these tools read and write. Multi-byte fields are
// little-endian; the signed ones are two's complement.
//
//   offset        size          field             content
//   0             2             bfType            "BM"
//   2             4             bfSize            the file's length
//   6             4             bfReserved        0; "TATM" in the BMPs these tools
//                                                 write, their mark (readers pass
//                                                 the field over)
//   10            4             bfOffBits         where the pixel rows start
//   14            4             biSize            the info header's length: 40, or
//                                                 108 (V4) and 124 (V5), which add
//                                                 colour masks and colour space fields
//   18            4             biWidth           signed, pixels
//   22            4             biHeight          signed: positive, the bottom row is
//                                                 stored first; negative, the top row
//   26            2             biPlanes          1
//   28            2             biBitCount        bits per pixel
//   30            4             biCompression     0 for none
//   34            4             biSizeImage       bytes of pixel data
//   38            8             pels per metre    horizontal, vertical
//   46            4             biClrUsed         colour table entries
//   50            4             biClrImportant
//   14 + biSize   4 x entries   colour table      blue, green, red, reserved
//   bfOffBits     rows          pixel rows        each padded to a multiple of 4 bytes
#pragma once

#include <cstdint>
#include <vector>

namespace bmpformat {

constexpr uint32_t FILE_HEADER_SIZE = 14;
constexpr uint32_t INFO_HEADER_SIZE = 40;
constexpr uint32_t V4_INFO_HEADER_SIZE = 108;
constexpr uint32_t V5_INFO_HEADER_SIZE = 124;
constexpr uint32_t COLOUR_ENTRY_SIZE = 4;

constexpr uint32_t SIZE_FIELD = 2;
constexpr uint32_t RESERVED_FIELD = 6;
constexpr uint32_t PIXEL_OFFSET_FIELD = 10;
constexpr uint32_t INFO_SIZE_FIELD = 14;
constexpr uint32_t WIDTH_FIELD = 18;
constexpr uint32_t HEIGHT_FIELD = 22;
constexpr uint32_t BIT_COUNT_FIELD = 28;
constexpr uint32_t COMPRESSION_FIELD = 30;
constexpr uint32_t COLOURS_USED_FIELD = 46;

// The mark of a BMP written by these tools, in its reserved field.
constexpr uint8_t OWN_MARK[4] = {'T', 'A', 'T', 'M'};

// The colour table of the plain 40-byte info header.
constexpr uint32_t COLOUR_TABLE_OFFSET = FILE_HEADER_SIZE + INFO_HEADER_SIZE;   // 54

// Fields appended little-endian, as a header is written.
inline void put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void put32(std::vector<uint8_t>& out, uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

} // namespace bmpformat
