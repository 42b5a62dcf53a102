// HEIC and AVIF by libheif: the primary picture, turned as its irot and
// imir boxes say (libheif applies them), transparency laid over black, and
// an ICC profile.
#include <libheif/heif.h>
#include <memory>

#include "colour_profiles.h"
#include "library_decoders.h"
#include "readers.h"

namespace images {

namespace {

struct FreeContext {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct ReleaseHandle {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ReleaseImage {
    void operator()(heif_image* i) const { heif_image_release(i); }
};

// Whether the file's top-level boxes (a 32-bit size and a type each; size 1:
// a 64-bit size follows, 0: to the end) run past its end.
bool boxesCutShort(std::span<const uint8_t> file)
{
    size_t at = 0;
    while (file.size() - at >= 8) {
        uint64_t size = static_cast<uint64_t>(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
        if (size == 1) {
            if (file.size() - at < 16)
                return true;
            size = 0;
            for (size_t k = 0; k < 8; ++k)
                size = size << 8 | file[at + 8 + k];
        } else if (size == 0) {
            return false;
        }
        if (size < 8)
            return false;   // broken, not cut
        if (size > file.size() - at)
            return true;
        at += size;
    }
    return at < file.size();
}

std::string why(Format format, const heif_error& error, std::span<const uint8_t> file)
{
    const std::string name = nameOf(format);
    if (error.subcode == heif_suberror_End_of_data || boxesCutShort(file))
        return name + " cut short";
    if (error.code == heif_error_Unsupported_filetype || error.code == heif_error_Unsupported_feature
        || error.code == heif_error_Decoder_plugin_error)
        return name + " picture, but this build has no " + name + " decoder for it";
    return "a broken " + name + " file";
}

} // namespace

ReadPicture readHeif(std::span<const uint8_t> file, Format format, Reading& reading)
{
    std::unique_ptr<heif_context, FreeContext> context(heif_context_alloc());
    if (!context)
        return refused(format, "too large to decode in the memory there is");
    // The library's own limit too, so that it refuses a huge picture before
    // decoding it.
    heif_context_set_maximum_image_size_limit(context.get(), LARGEST_PICTURE_SIDE);
    heif_error error = heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr);
    if (error.code != heif_error_Ok)
        return refused(format, why(format, error, file));
    heif_image_handle* primary = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &primary);
    std::unique_ptr<heif_image_handle, ReleaseHandle> handle(primary);
    if (error.code != heif_error_Ok)
        return refused(format, why(format, error, file));
    const int width = heif_image_handle_get_width(handle.get()), height = heif_image_handle_get_height(handle.get());
    if (std::string size = sizeRefusal(width, height); !size.empty())
        return refused(format, size);
    if (reading.headerOnly)
        return reading.sizeRead(format, width, height);
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    heif_image* decodedImage = nullptr;
    error = heif_decode_image(handle.get(), &decodedImage, heif_colorspace_RGB, alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                              nullptr);
    std::unique_ptr<heif_image, ReleaseImage> image(decodedImage);
    if (error.code != heif_error_Ok)
        return refused(format, why(format, error, file));
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved), h = heif_image_get_height(image.get(), heif_channel_interleaved);
    // Coded pixels beyond the size the header declares (which the limits
    // were checked against) make a broken file, not a larger picture.
    if (!pixels || w < 1 || h < 1 || w > width || h > height)
        return refused(format, "a broken " + std::string(nameOf(format)) + " file");
    RgbPicture picture{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * static_cast<size_t>(h) * 3)};
    const size_t channels = alpha ? 4 : 3;
    for (size_t y = 0; y < static_cast<size_t>(h); ++y) {
        const uint8_t* in = pixels + y * static_cast<size_t>(stride);
        uint8_t* out = &picture.rgb[y * static_cast<size_t>(w) * 3];
        for (size_t x = 0; x < static_cast<size_t>(w); ++x)
            for (size_t k = 0; k < 3; ++k)
                out[3 * x + k] = alpha ? overBlack(in[4 * x + k], in[4 * x + 3], 255) : in[channels * x + k];
    }
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle.get());
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        std::vector<uint8_t> icc(heif_image_handle_get_raw_color_profile_size(handle.get()));
        if (!icc.empty() && heif_image_handle_get_raw_color_profile(handle.get(), icc.data()).code == heif_error_Ok)
            profiledToSrgb(picture, icc);
    }
    return decoded(format, std::move(picture), 1, reading.options);
}

} // namespace images
