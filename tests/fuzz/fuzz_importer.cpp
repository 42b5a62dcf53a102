// Fuzz target: a file of any kind through the importer: decoding (every
// format stb_image reads, screen grabs, GRF files) and the whole conversion,
// with the options taken from the first byte. Every picture that comes out
// must fit its limit and decode as the GRF file it claims to be, and its
// preview and screen grab must be written soundly.
#include <cstdint>
#include <span>

#include "engine.h"
#include "parallel.h"
#include "fuzz_require.h"
#include "grf.h"
#include "decoding.h"
#include "image_files.h"
#include "picture_outputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte chooses the options; a small picture size keeps each
    // run short (a whole screen of cells takes a tenth of a second).
    const uint8_t choice = data[0];
    importer::Options options;
    options.dither = importer::ditherNumbered(choice % importer::DITHER_KINDS);
    options.maxBytes = (choice & 0x08) ? grf::LOADING_LIMIT : grf::HEADER_SIZE + 200 + (choice >> 4) * 64;
    options.colours = 1 + (choice >> 4);
    options.blurredError = (choice & 0x02) != 0;
    // Small sizes only (a native picture fills the 640 x 200 frame, which
    // under the sanitizers takes a second: the engine's tests place those).
    options.geometry = importer::sizedTo(8 * (1 + (choice >> 5)), 2 * (1 + (choice >> 3 & 7)));
    // The last byte (which stays part of the file) chooses what is asked of
    // the picture: adjustments, dither strength, a crop that may lie outside it.
    const uint8_t more = data[size - 1];
    if (more & 0x01) {
        options.adjustments = {0.4f * static_cast<float>((more >> 1 & 3)) - 0.6f, (more & 0x08) ? 0.5f : -0.5f, (more & 0x10) ? -1.0f : 0.5f,
                               (more & 0x20) ? 0.25f : 2.5f};
        options.ditherStrength = static_cast<float>(more >> 6) / 3.0f;
    } else if (more & 0x02) {
        options.geometry.crop = importer::Crop{more >> 2 & 7, more >> 5, 1 + (more >> 3 & 15), 1 + (more >> 4)};
        options.geometry.placement = (more & 0x04) ? importer::Placement::Fill : options.geometry.placement;
    }
    std::span<const uint8_t> file(data + 1, size - 1);
    // Pictures of up to 16384 x 16384 pixels are taken, but a few bytes that
    // declare one would take the fuzzer a second each to decode: the decoders
    // have a target of their own (fuzz_decoding.cpp); here small pictures.
    int width = 0, height = 0;
    if (images::declaredSize(file, width, height) && static_cast<int64_t>(width) * height > 64 * 64)
        return 0;
    // One core: threads started for every small picture would cost more than
    // the conversion.
    static const bool oneCore = [] {
        importer::setThreads(1);
        return true;
    }();
    (void)oneCore;

    importer::Conversion conversion = importer::convertFile(file, (choice & 0x04) != 0, options);
    if (!conversion.ok) {
        require(!conversion.problem.empty(), "refused without a message");
        return 0;
    }
    const grf::Picture& p = conversion.picture;
    require(p.columnOffset >= 0 && p.lineOffset >= 0 && p.columnOffset + p.columns <= grf::SCREEN_COLUMNS
                && p.lineOffset + p.lines <= grf::SCREEN_LINES,
            "placement");
    std::vector<uint8_t> bytes = grf::encode(p);
    require(bytes.size() <= options.maxBytes, "file over its limit");
    grf::Decoded back = grf::decode(bytes);
    require(back.ok, "written file does not decode");
    require(back.picture.pixelBytes == p.pixelBytes && back.picture.attributes == p.attributes, "written file differs");
    require(!conversion.exact || conversion.error.plain == 0, "an exact picture with an error");
    require(conversion.error.plain >= 0 && conversion.error.blurred >= 0, "negative error");
    requireSoundPictureOutputs(p);
    return 0;
}
