// Fuzz target: the GRF decoder on arbitrary bytes, then the writer, the
// rendering and the PNG and BMP grfview writes, the BMP read back.
#include <cstdint>
#include <span>

#include "fuzz_require.h"
#include "grf.h"
#include "image_files.h"
#include "picture_outputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    grf::Decoded decoded = grf::decode(std::span<const uint8_t>(data, size));
    if (!decoded.ok) {
        require(!decoded.error.empty(), "rejected without a message");
        return 0;
    }
    const grf::Picture& p = decoded.picture;
    require(p.columnOffset + p.columns <= grf::SCREEN_COLUMNS && p.lineOffset + p.lines <= grf::SCREEN_LINES, "placement");
    require(size == grf::HEADER_SIZE + p.pixelBytes.size() + 2 * decoded.attributePairs, "every byte accounted for");
    // The writer packs the same picture into maximal runs: never longer, and
    // it decodes to the same picture.
    std::vector<uint8_t> repacked = grf::encode(p);
    require(repacked.size() <= size && repacked.size() == grf::fileSizeOf(p), "repacked size");
    grf::Decoded again = grf::decode(repacked);
    require(again.ok && again.picture.pixelBytes == p.pixelBytes && again.picture.attributes == p.attributes
                && again.picture.palette == p.palette,
            "repacked picture differs");

    requireSoundPictureOutputs(p);
    return 0;
}
