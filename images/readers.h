// The decoders the tools carry themselves, on every platform: BMP of every
// depth and compression, and PNM of every variant (PBM, PGM, PPM, plain and
// raw, and PAM).
#pragma once

#include <span>

#include "decoding.h"

namespace images {

ReadPicture readBmp(std::span<const uint8_t> file, const DecodeOptions& options);
bool bmpSize(std::span<const uint8_t> file, int& width, int& height);

ReadPicture readPnm(std::span<const uint8_t> file, const DecodeOptions& options);
bool pnmSize(std::span<const uint8_t> file, int& width, int& height);

// A pixel with straight alpha laid over black, 8 bits a component.
inline uint8_t overBlack(uint32_t value, uint32_t alpha, uint32_t maximum)
{
    return static_cast<uint8_t>((value * alpha + maximum / 2) / maximum);
}

} // namespace images
