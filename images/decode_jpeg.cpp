// JPEG by libjpeg-turbo: baseline, progressive and arithmetic-coded, grey,
// YCbCr, CMYK and YCCK; decoded at the smallest DCT scale (1/8 to 8/8) that
// is still large enough; EXIF orientation and an ICC profile applied.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs FILE and size_t first.
#include <jerror.h>
#include <jpeglib.h>

#include "colour_profiles.h"
#include "library_decoders.h"

namespace images {

namespace {

constexpr int EXIF_MARKER = JPEG_APP0 + 1;
constexpr int DCT_SCALES = 8;

struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    int code = 0;            // the fatal error's
    bool endReached = false; // the data ended before the picture did
};

[[noreturn]] void fail(j_common_ptr info)
{
    Errors* errors = reinterpret_cast<Errors*>(info->err);
    errors->code = info->err->msg_code;
    std::longjmp(errors->jump, 1);
}

void note(j_common_ptr info, int level)
{
    Errors* errors = reinterpret_cast<Errors*>(info->err);
    // Warnings (level -1): the data's end before the picture's is what
    // matters (the file's end, or the end-of-image marker put after it);
    // libjpeg carries on past corrupt data as viewers do.
    if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER))
        errors->endReached = true;
}

struct Decompressor {
    jpeg_decompress_struct info{};
    Errors errors{};
    ~Decompressor() { jpeg_destroy_decompress(&info); }
};

int orientationOf(const jpeg_decompress_struct& info)
{
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
        if (m->marker == EXIF_MARKER && m->data_length > 6 && std::equal(m->data, m->data + 6, "Exif\0\0"))
            return exifOrientation({m->data + 6, m->data_length - 6});
    return 1;
}

std::string why(int code)
{
    if (code == JERR_BAD_PRECISION)
        return "a 12-bit JPEG, which is not supported";
    if (code == JERR_OUT_OF_MEMORY)
        return "too large to decode in the memory there is";
    if (code == JERR_INPUT_EMPTY || code == JERR_INPUT_EOF)
        return "JPEG cut short";
    return "a broken JPEG file";
}

} // namespace

ReadPicture readJpeg(std::span<const uint8_t> whole, Reading& reading)
{
    // A JPEG whose end-of-image marker is missing after its last scan is
    // read with one put there: whole when its scans are, and cut short, as
    // libjpeg then reports, when they are not.
    std::vector<uint8_t> ended;
    std::span<const uint8_t> file = whole;
    if (!jpegEnds(whole)) {
        ended.assign(whole.begin(), whole.end());
        ended.insert(ended.end(), {0xFF, 0xD9});
        file = ended;
    }
    // Everything the jump may leave is declared before it.
    Decompressor d;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> icc;
    int orientation = 1;
    d.info.err = jpeg_std_error(&d.errors.manager);
    d.errors.manager.error_exit = fail;
    d.errors.manager.emit_message = note;
    if (setjmp(d.errors.jump)) {
        // A size refused says more than the missing data after it.
        if (std::string size = sizeRefusal(d.info.image_width, d.info.image_height); d.info.image_width > 0 && !size.empty())
            return refused(Format::Jpeg, size);
        return refused(Format::Jpeg, d.errors.endReached ? "JPEG cut short" : why(d.errors.code));
    }
    jpeg_create_decompress(&d.info);
    jpeg_mem_src(&d.info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_save_markers(&d.info, EXIF_MARKER, 0xFFFF);
    jpeg_save_markers(&d.info, JPEG_APP0 + 2, 0xFFFF);   // ICC
    jpeg_read_header(&d.info, TRUE);
    if (std::string size = sizeRefusal(d.info.image_width, d.info.image_height); !size.empty())
        return refused(Format::Jpeg, size);
    if (d.errors.endReached)
        return refused(Format::Jpeg, "JPEG cut short");
    if (reading.headerOnly)
        return reading.sizeRead(Format::Jpeg, d.info.image_width, d.info.image_height);
    orientation = orientationOf(d.info);
    JOCTET* profile = nullptr;
    unsigned int profileLength = 0;
    if (jpeg_read_icc_profile(&d.info, &profile, &profileLength)) {
        icc.assign(profile, profile + profileLength);
        std::free(profile);
    }
    const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
    d.info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // The smallest scale still large enough, upright.
    const DecodeOptions& options = reading.options;
    const bool transposed = !options.keepStoredOrientation && orientation >= 5;
    for (int scale = options.largeEnough ? 1 : DCT_SCALES; scale <= DCT_SCALES; ++scale) {
        d.info.scale_num = static_cast<unsigned int>(scale);
        d.info.scale_denom = DCT_SCALES;
        jpeg_calc_output_dimensions(&d.info);
        const int w = static_cast<int>(d.info.output_width), h = static_cast<int>(d.info.output_height);
        if (scale == DCT_SCALES || (transposed ? options.largeEnough(h, w) : options.largeEnough(w, h)))
            break;
    }
    jpeg_start_decompress(&d.info);
    const size_t width = d.info.output_width, height = d.info.output_height, channels = static_cast<size_t>(d.info.output_components);
    pixels.resize(width * height * channels);
    while (d.info.output_scanline < d.info.output_height) {
        JSAMPROW row = &pixels[d.info.output_scanline * width * channels];
        jpeg_read_scanlines(&d.info, &row, 1);
    }
    // Past the last scan the end-of-image marker may be missing: the
    // picture is whole all the same.
    if (d.errors.endReached)
        return refused(Format::Jpeg, "JPEG cut short");
    jpeg_finish_decompress(&d.info);
    RgbPicture picture;
    if (cmyk) {
        // Adobe's CMYK JPEGs store the inks inverted, and say so with an
        // APP14 marker.
        picture = cmykToSrgb(static_cast<int>(width), static_cast<int>(height), pixels, d.info.saw_Adobe_marker, icc);
    } else {
        picture = {static_cast<int>(width), static_cast<int>(height), std::move(pixels)};
        profiledToSrgb(picture, icc);
    }
    return decoded(Format::Jpeg, std::move(picture), orientation, options);
}

} // namespace images
