// TIFF by libtiff: its first picture, of any photometric kind libtiff's RGBA
// interface reads (grey, palette, RGB, CMYK, YCbCr, ...), transparency
// laid over black, the Orientation tag and an ICC profile.
#include <cstdarg>
#include <cstring>
#include <memory>
#include <tiffio.h>

#include "colour_profiles.h"
#include "library_decoders.h"

namespace images {

namespace {

tsize_t readFromFile(thandle_t handle, tdata_t out, tsize_t length)
{
    return static_cast<tsize_t>(static_cast<FileSource*>(handle)->read(out, static_cast<size_t>(length)));
}
tsize_t writeNothing(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t seekTo(thandle_t handle, toff_t offset, int whence)
{
    auto* source = static_cast<FileSource*>(handle);
    const toff_t base = whence == SEEK_CUR ? source->at : whence == SEEK_END ? source->file.size() : 0;
    source->at = base + offset;
    return source->at;
}
int closeNothing(thandle_t) { return 0; }
toff_t sizeOf(thandle_t handle) { return static_cast<FileSource*>(handle)->file.size(); }
int mapNothing(thandle_t, tdata_t*, toff_t*) { return 0; }
void unmapNothing(thandle_t, tdata_t, toff_t) {}

// libtiff reports to stderr unless told otherwise: its words are not for
// the user, whose message says what the file is and why it was refused.
void silence()
{
    static const bool once = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)once;
}

struct Closer {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

} // namespace

ReadPicture readTiff(std::span<const uint8_t> file, Reading& reading)
{
    silence();
    FileSource source{file};
    std::unique_ptr<TIFF, Closer> tiff(
        TIFFClientOpen("picture", "rm", &source, readFromFile, writeNothing, seekTo, closeNothing, sizeOf, mapNothing, unmapNothing));
    auto failed = [&] { return refused(Format::Tiff, source.cutShort ? "TIFF cut short" : "a broken TIFF file"); };
    if (!tiff)
        return failed();
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
        return failed();
    if (std::string size = sizeRefusal(width, height); !size.empty())
        return refused(Format::Tiff, size);
    if (reading.headerOnly)
        return reading.sizeRead(Format::Tiff, width, height);
    char problem[1024] = "";
    if (!TIFFRGBAImageOK(tiff.get(), problem))
        return refused(Format::Tiff, "a kind of TIFF picture that is not supported");
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
    // Read as stored; the orientation is applied as for every format.
    TIFFSetField(tiff.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    std::vector<uint32_t> raster(static_cast<size_t>(width) * height);
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 1))
        return failed();
    // The RGBA interface gives alpha premultiplied: over black, the colour as it is.
    RgbPicture picture{static_cast<int>(width), static_cast<int>(height), std::vector<uint8_t>(raster.size() * 3)};
    for (size_t i = 0; i < raster.size(); ++i) {
        picture.rgb[3 * i] = static_cast<uint8_t>(TIFFGetR(raster[i]));
        picture.rgb[3 * i + 1] = static_cast<uint8_t>(TIFFGetG(raster[i]));
        picture.rgb[3 * i + 2] = static_cast<uint8_t>(TIFFGetB(raster[i]));
    }
    std::vector<uint32_t>().swap(raster);
    uint16_t photometric = 0;
    TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    uint32_t profileLength = 0;
    void* profile = nullptr;
    if (photometric != PHOTOMETRIC_SEPARATED && TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &profileLength, &profile) && profile)
        profiledToSrgb(picture, {static_cast<const uint8_t*>(profile), profileLength});
    return decoded(Format::Tiff, std::move(picture), orientation, reading.options);
}

} // namespace images
