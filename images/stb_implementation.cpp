// The one translation unit that compiles the implementations of the
// system's stb headers: PNG writing, resampling, and image decoding where
// the platform has no decoder of its own yet (decoding_stb.cpp).
#ifdef IMAGES_STB_DECODING
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_HDR   // the formats the tools take, and no others
#define STBI_NO_PIC
#include <stb_image.h>
#endif

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

#include <cstdint>
#include <span>

namespace images {

// The CRC of PNG chunks, as the PNG writer computes it.
uint32_t pngChunkCrc(std::span<const uint8_t> typeAndData)
{
    return stbiw__crc32(const_cast<unsigned char*>(typeAndData.data()), static_cast<int>(typeAndData.size()));
}

} // namespace images
