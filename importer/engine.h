// The importer's engine: any picture in, the GRF picture that shows it best
// within the file size the TurboATM loads, out. The command line and the
// web page both call it; it does no I/O.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "geometry.h"
#include "grf.h"
#include "image_files.h"
#include "measure.h"

namespace importer {

enum class Dither { Diffusion, Ordered, None };

struct Options {
    Geometry geometry;
    Dither dither = Dither::Diffusion;
    std::optional<grf::Palette> palette;   // kept as given (a series of pictures sharing one)
    int colours = grf::PALETTE_ENTRIES;    // at most this many entries used
    size_t maxBytes = grf::LOADING_LIMIT;
    // The blurred error measured as well (for the quality benchmark): it
    // takes about a tenth of a conversion, and the command line does not
    // print it.
    bool blurredError = false;
};

struct Conversion {
    bool ok = false;
    std::string problem;    // why not, when not ok
    grf::Picture picture;
    Error error;            // against the picture's lines (blurred: 0 unless asked)
    bool exact = false;     // the input was a TurboATM picture, shown as it was
};

// A file's bytes, taken by what they hold: a screen grab as ombrix2grf takes
// it, a picture stb_image reads, or a GRF file (tried first when the file is
// named as one).
Conversion convertFile(std::span<const uint8_t> file, bool namedGrf, const Options& options);

// A decoded picture of any kind.
Conversion convertPicture(const SourcePicture& source, const Options& options);

// An 8-bit, 16-colour BMP such as ombrix2grf takes: a screen grab, whose
// even rows are the screen's lines; shown exactly when its cells hold at
// most two colours, else converted as the picture it is.
Conversion convertScreenGrab(const images::IndexedBmp& grab, const Options& options);

// A GRF picture: repacked without loss into the fewest runs, unless the
// options ask for another size or palette.
Conversion convertGrf(const grf::Picture& grf, const Options& options);

} // namespace importer
