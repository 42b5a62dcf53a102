// Fuzz target: the picture decoders alone, on arbitrary bytes. The first
// byte chooses the options: whether the orientation tag is applied, and how
// small a picture is still large enough (so that JPEG's DCT scales and the
// reduction by whole pixels are reached).
#include <cstdint>
#include <span>

#include "decoding.h"
#include "fuzz_require.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t choice = data[0];
    const std::span<const uint8_t> file(data + 1, size - 1);
    images::DecodeOptions options;
    options.keepStoredOrientation = (choice & 0x01) != 0;
    const int smallest = (choice >> 1) * 4;
    if (smallest > 0)
        options.largeEnough = [smallest](int width, int height) { return width >= smallest && height >= smallest / 2; };
    int width = 0, height = 0;
    const bool sized = images::declaredSize(file, width, height);
    // A few bytes can declare a picture of 16384 x 16384 pixels that takes
    // seconds to decode (the benchmark measures one): their headers are
    // fuzzed, their pixels not.
    if (sized && static_cast<int64_t>(width) * height > 1024 * 1024)
        return 0;
    images::ReadPicture read = images::decodePicture(file, options);
    if (!read.ok) {
        require(!read.error.empty(), "refused without a reason");
        return 0;
    }
    const images::RgbView picture = read.picture;
    require(picture.width >= 1 && picture.height >= 1 && picture.width <= images::LARGEST_PICTURE_SIDE
                && picture.height <= images::LARGEST_PICTURE_SIDE,
            "size within the limits");
    require(read.picture.bytes().size() == picture.bytes(), "three bytes a pixel");
    require(sized, "a picture decoded whose size the header did not give");
    // Never larger than stored, either way round.
    require(static_cast<int64_t>(picture.width) * picture.height <= static_cast<int64_t>(width) * height, "no larger than stored");
    return 0;
}
