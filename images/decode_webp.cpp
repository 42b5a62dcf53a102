// WebP by libwebp: lossy and lossless, still or animated (the first frame),
// transparency laid over black, EXIF orientation and an ICC profile.
#include <algorithm>
#include <memory>
#include <webp/decode.h>
#include <webp/demux.h>

#include "colour_profiles.h"
#include "library_decoders.h"
#include "readers.h"

namespace images {

namespace {

// Deleters that let unique_ptr free the demuxer and the animation decoder on every return from
// readWebP, the early refusals included.
struct DeleteDemux {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct DeleteAnimation {
    void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

// Finds the first chunk with the given four-letter name through the demuxer. A null demuxer or a
// missing chunk gives an empty span. The iterator is released at once, and only the span is kept.
std::span<const uint8_t> chunk(WebPDemuxer* demux, const char* name)
{
    WebPChunkIterator it;
    if (!demux || !WebPDemuxGetChunk(demux, name, 1, &it))
        return {};
    std::span<const uint8_t> found(it.chunk.bytes, it.chunk.size);
    WebPDemuxReleaseChunkIterator(&it);
    return found;   // points into the file, which outlives it
}

// Flattens tightly packed RGBA to RGB, laying each channel over black with its alpha. The call is
// qualified as images::overBlack because this overload of the same name would otherwise be found.
RgbPicture overBlack(const uint8_t* rgba, int width, int height)
{
    RgbPicture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height) * 3)};
    for (size_t i = 0; i < picture.rgb.size() / 3; ++i)
        for (size_t k = 0; k < 3; ++k)
            picture.rgb[3 * i + k] = images::overBlack(rgba[4 * i + k], rgba[4 * i + 3], 255);
    return picture;
}

} // namespace

// The header is read first, so a cut, broken or oversized file is refused before any pixel buffer
// is allocated. The single demuxer then supplies the ICC and EXIF chunks. For animations it also
// tells a broken file from a cut one.
ReadPicture readWebP(std::span<const uint8_t> file, Reading& reading)
{
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(file.data(), file.size(), &features);
    if (status == VP8_STATUS_NOT_ENOUGH_DATA)
        return refused(Format::WebP, "WebP cut short");
    if (status != VP8_STATUS_OK)
        return refused(Format::WebP, "a broken WebP file");
    if (std::string size = sizeRefusal(features.width, features.height); !size.empty())
        return refused(Format::WebP, size);
    if (reading.headerOnly)
        return reading.sizeRead(Format::WebP, features.width, features.height);
    WebPData data{file.data(), file.size()};
    std::unique_ptr<WebPDemuxer, DeleteDemux> demux(WebPDemux(&data));
    RgbPicture picture;
    // The animation decoder composites the first frame onto a canvas of the file's full size,
    // which is why the header's width and height are used to flatten it.
    if (features.has_animation) {
        WebPAnimDecoderOptions options;
        WebPAnimDecoderOptionsInit(&options);
        options.color_mode = MODE_RGBA;
        options.use_threads = 0;
        std::unique_ptr<WebPAnimDecoder, DeleteAnimation> animation(WebPAnimDecoderNew(&data, &options));
        uint8_t* frame = nullptr;
        int timestamp = 0;
        // If a demuxer could parse the file, its structure is whole, so the failure is called
        // broken; without a demuxer the data is taken to be cut short.
        if (!animation || !WebPAnimDecoderGetNext(animation.get(), &frame, &timestamp))
            return refused(Format::WebP, demux ? "a broken WebP file" : "WebP cut short");
        picture = overBlack(frame, features.width, features.height);
    } else {
        // Stills decode straight into this buffer, with rows of width times 4 bytes.
        std::vector<uint8_t> rgba(static_cast<size_t>(features.width) * static_cast<size_t>(features.height) * 4);
        WebPDecoderConfig config;
        WebPInitDecoderConfig(&config);
        config.output.colorspace = MODE_RGBA;
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = rgba.data();
        config.output.u.RGBA.stride = features.width * 4;
        config.output.u.RGBA.size = rgba.size();
        const VP8StatusCode result = WebPDecode(file.data(), file.size(), &config);
        WebPFreeDecBuffer(&config.output);
        if (result == VP8_STATUS_NOT_ENOUGH_DATA)
            return refused(Format::WebP, "WebP cut short");
        if (result != VP8_STATUS_OK)
            return refused(Format::WebP, "a broken WebP file");
        picture = overBlack(rgba.data(), features.width, features.height);
    }
    profiledToSrgb(picture, chunk(demux.get(), "ICCP"));
    const std::span<const uint8_t> exif = chunk(demux.get(), "EXIF");
    // Some writers keep the JPEG's "Exif\0\0" before the TIFF header.
    const bool prefixed = exif.size() > 6 && std::equal(exif.begin(), exif.begin() + 6, "Exif\0\0");
    // An absent chunk gives an empty span, which exifOrientation reads as 1, upright.
    const int orientation = exifOrientation(prefixed ? exif.subspan(6) : exif);
    return decoded(Format::WebP, std::move(picture), orientation, reading.options);
}

} // namespace images
