// The importer's engine: any picture in, the GRF picture that shows it best
// within the file size the TurboATM loads, out. The command line, the web
// page and the benchmarks call it through this header alone; it does no I/O.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "geometry.h"
#include "grf.h"
#include "decoding.h"
#include "image_files.h"
#include "measure.h"
#include "options.h"

namespace importer {

struct Conversion;

struct Options {
    Geometry geometry;
    Dither dither = Dither::Auto;
    // How much the dithering mixes colours (DITHER_STRENGTH): the share of
    // each pixel's error that diffusion passes on, and how far an ordered
    // or flat area's pattern spreads; below full strength the refinement,
    // which would dither again, is left out.
    float ditherStrength = DITHER_STRENGTH.unchanged;
    Adjustments adjustments;
    std::optional<grf::Palette> palette;   // kept as given (a series of pictures sharing one)
    int colours = grf::PALETTE_ENTRIES;    // at most this many entries used
    size_t maxBytes = grf::LOADING_LIMIT;
    // A photo's pixels as stored, not turned upright by its orientation tag.
    bool keepStoredOrientation = false;
    // The blurred error measured as well (for the quality benchmark): it
    // takes about a tenth of a conversion, and the command line does not
    // print it.
    bool blurredError = false;
    // The picture's lines kept in the result (the web page shows them beside
    // what the TurboATM shows, and outlines the cells that differ most).
    bool keepLines = false;
    // When set, called before a dithered picture is made with the picture
    // undithered (as --dither none makes it, adjustments and all): a first
    // look while the file is on its way (the web page). What it is given
    // lasts the call only; the conversion's result is the same without it.
    std::function<void(const Conversion&)> firstLook;
};

// Where a setting that takes a number (options.h: BRIGHTNESS, ...) is kept.
float& settingIn(Options& options, const Setting& setting);

struct Conversion {
    bool ok = false;
    std::string problem;    // why not, when not ok
    grf::Picture picture;
    Error error;            // against the picture's lines (blurred: 0 unless asked)
    bool exact = false;     // the input was a TurboATM picture, shown as it was
    LineImage lines;        // when asked: the picture's lines, as the cells cover them
};

// A file's bytes, taken by what they hold: a screen grab as ombrix2grf takes
// it, a picture the platform's decoders read (decoding.h), or a GRF file
// (tried first when the file is named as one). The picture is decoded no
// larger than its place on the screen needs.
Conversion convertFile(std::span<const uint8_t> file, bool namedGrf, const Options& options);

// The same in two steps, for many conversions of one file (the web page):
// the file decoded once, then converted with any options.
struct DecodedFile {
    enum class Kind { Refused, ScreenGrab, Picture, Grf };
    Kind kind = Kind::Refused;
    std::string problem;            // why it was refused
    images::IndexedBmp grab;
    images::DecodedPicture picture;
    grf::Picture grf;
};
DecodedFile decodeFile(std::span<const uint8_t> file, bool namedGrf, const images::DecodeOptions& decoding = {});
// How a file is decoded for these options: no larger than its place needs.
images::DecodeOptions decodingFor(const Options& options);
Conversion convertDecoded(const DecodedFile& file, const Options& options);

// A decoded picture of any kind.
Conversion convertPicture(const SourcePicture& source, const Options& options);

// An 8-bit, 16-colour BMP such as ombrix2grf takes: a screen grab, whose
// even rows are the screen's lines; shown exactly when its cells hold at
// most two colours, else converted as the picture it is.
Conversion convertScreenGrab(const images::IndexedBmp& grab, const Options& options);

// A GRF picture: repacked without loss into the fewest runs, unless the
// options ask for another size or palette.
Conversion convertGrf(const grf::Picture& grf, const Options& options);

// The palette of a GRF file or of a 16-colour BMP, to be kept as it is.
struct PaletteRead {
    std::optional<grf::Palette> palette;
    std::string problem;   // why not, when there is none
};
PaletteRead paletteOf(std::span<const uint8_t> file);

// What the web page shows beside the result, from a conversion that kept its
// lines: the picture's lines as 8-bit sRGB (three bytes a pixel), the
// blurred error, and each cell's error to outline the worst
// ([line * columns + column], as cellErrors in measure.h).
std::vector<uint8_t> srgbOf(const LineImage& lines);
double blurredErrorOf(const Conversion& conversion);
std::vector<float> cellErrorsOf(const Conversion& conversion);

} // namespace importer
