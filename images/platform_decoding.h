// The decoders each platform brings (decoding_linux.cpp, decoding_windows.cpp,
// decoding_stb.cpp), behind decodePicture (decoding.cpp), which reads BMP and
// PNM itself and has checked the size a PNG, JPEG or GIF header gives.
#pragma once

#include <span>

#include "decoding.h"

namespace images {

ReadPicture platformDecode(std::span<const uint8_t> file, Format format, const DecodeOptions& options);
bool platformSize(std::span<const uint8_t> file, Format format, int& width, int& height);

} // namespace images
