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

} // namespace images
