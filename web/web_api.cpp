// The web page's door to the importer: C functions over one session (the
// file given last, a locked palette, the last conversion), called from
// page.js. The conversion is the command line's: the same engine call with
// the same options gives the same GRF bytes as img2grf.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "decoding.h"
#include "engine.h"
#include "grf.h"
#include "image_files.h"

namespace {

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

struct Session {
    std::vector<uint8_t> file;
    importer::DecodedFile decoded;   // the file, decoded once for every conversion
    std::vector<uint8_t> paletteFile;
    std::optional<grf::Palette> palette;
    importer::Options chosen;        // what web_setting was given: adjustments, dither strength, crop, focus
    importer::Conversion conversion;
    std::vector<uint8_t> grf;        // the file to download
    std::vector<uint8_t> download;   // the PNG or BMP asked for last
    Canvas source;                   // the picture's lines as the cells cover them, on the screen
    importer::LineImage sourceLines; // what source shows
    int sourceColumn = -1, sourceLine = -1;
    Canvas preview;                  // what the TurboATM shows
    std::vector<float> cellErrors;   // made when first asked for
    std::optional<double> blurred;   // likewise
    std::string message;
};

Session session;

// The screen as the PC shows it: every line two rows, black around.
Canvas screenOf(const grf::IndexedImage& image)
{
    Canvas canvas{image.width, image.height, std::vector<uint8_t>(4 * static_cast<size_t>(image.width) * static_cast<size_t>(image.height))};
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const grf::Rgb& c = image.colours[image.pixels[i]];
        canvas.rgba[4 * i] = c.red;
        canvas.rgba[4 * i + 1] = c.green;
        canvas.rgba[4 * i + 2] = c.blue;
        canvas.rgba[4 * i + 3] = 255;
    }
    return canvas;
}

// The picture's lines on the screen, each line two rows. Most changes of the
// controls leave the placed picture as it was: then the canvas is too.
void showSource(const importer::LineImage& lines, const grf::Picture& picture)
{
    const bool same = session.sourceLines.width == lines.width && session.sourceLines.lines == lines.lines
                      && session.sourceColumn == picture.columnOffset && session.sourceLine == picture.lineOffset
                      && std::memcmp(session.sourceLines.pixels.data(), lines.pixels.data(), lines.pixels.size() * sizeof(importer::Linear)) == 0;
    if (same && !session.source.rgba.empty())
        return;
    session.sourceLines = lines;
    session.sourceColumn = picture.columnOffset;
    session.sourceLine = picture.lineOffset;
    const std::vector<uint8_t> srgb = importer::srgbOf(lines);
    Canvas canvas{grf::SCREEN_WIDTH, 2 * grf::SCREEN_LINES, std::vector<uint8_t>(4 * static_cast<size_t>(grf::SCREEN_WIDTH) * 2 * grf::SCREEN_LINES)};
    for (size_t i = 3; i < canvas.rgba.size(); i += 4)
        canvas.rgba[i] = 255;
    const int left = grf::CELL_WIDTH * picture.columnOffset;
    for (int line = 0; line < lines.lines; ++line)
        for (int x = 0; x < lines.width; ++x) {
            const size_t from = 3 * (static_cast<size_t>(line) * static_cast<size_t>(lines.width) + static_cast<size_t>(x));
            for (int row = 0; row < 2; ++row) {
                size_t at = 4 * (static_cast<size_t>(2 * (picture.lineOffset + line) + row) * grf::SCREEN_WIDTH + static_cast<size_t>(left + x));
                std::copy(&srgb[from], &srgb[from] + 3, &canvas.rgba[at]);
            }
        }
    session.source = std::move(canvas);
}

const Canvas& canvas(int which)
{
    return which == 0 ? session.source : session.preview;
}

// A conversion made the session's: its file, and what the page shows.
void show(importer::Conversion conversion)
{
    session.conversion = std::move(conversion);
    session.cellErrors.clear();
    session.blurred.reset();
    const grf::Picture& picture = session.conversion.picture;
    session.grf = grf::encode(picture);
    session.preview = screenOf(grf::render(picture, true));
    showSource(session.conversion.lines, picture);
    session.message.clear();
}

} // namespace

extern "C" {

// Room for a file of this many bytes, which the page then copies in: 0 the
// picture, 1 a file whose palette is to be kept.
EMSCRIPTEN_KEEPALIVE uint8_t* web_file_buffer(int which, int size)
{
    std::vector<uint8_t>& file = which == 0 ? session.file : session.paletteFile;
    file.assign(static_cast<size_t>(std::max(size, 0)), 0);
    return file.data();
}

// Decodes the picture given (named .grf: namedGrf), once for all its
// conversions; 0 when it is refused, and the message says why.
EMSCRIPTEN_KEEPALIVE int web_open(int namedGrf)
{
    try {
        session.decoded = importer::decodeFile(session.file, namedGrf != 0);
        std::vector<uint8_t>().swap(session.file);   // decoded: the bytes are not needed again
        session.message = session.decoded.problem;
        return session.decoded.kind == importer::DecodedFile::Kind::Refused ? 0 : 1;
    } catch (const std::bad_alloc&) {
        session.decoded = {};
        session.message = "out of memory";
        return 0;
    }
}

// Room for a picture the browser decoded, RGBA (straight alpha), width x
// height, which the page then copies in.
EMSCRIPTEN_KEEPALIVE uint8_t* web_pixels_buffer(int width, int height)
{
    session.file.assign(4 * static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)), 0);
    return session.file.data();
}

// Takes the picture the browser decoded (already upright and in sRGB), laid
// over black as img2grf lays a transparent picture; 0 when it is refused.
EMSCRIPTEN_KEEPALIVE int web_open_pixels(int width, int height)
{
    try {
        session.decoded = {};
        if (std::string refusal = images::sizeRefusal(width, height); !refusal.empty()) {
            session.message = refusal;
            return 0;
        }
        images::RgbPicture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height) * 3)};
        for (size_t i = 0; i < picture.rgb.size() / 3; ++i)
            for (size_t k = 0; k < 3; ++k)
                picture.rgb[3 * i + k] = images::overBlack(session.file[4 * i + k], session.file[4 * i + 3], 255);
        std::vector<uint8_t>().swap(session.file);
        session.decoded.kind = importer::DecodedFile::Kind::Picture;
        session.decoded.picture = images::DecodedPicture(std::move(picture));
        session.message.clear();
        return 1;
    } catch (const std::bad_alloc&) {
        session.decoded = {};
        session.message = "out of memory";
        return 0;
    }
}

// The picture as decoded, as a PNG (for the page's test: img2grf given the
// same pixels); its size, the bytes at web_download().
EMSCRIPTEN_KEEPALIVE int web_source_png()
{
    if (session.decoded.kind != importer::DecodedFile::Kind::Picture)
        return 0;
    const images::RgbView picture = session.decoded.picture;
    session.download = images::encodePng(picture.width, picture.height, session.decoded.picture.bytes());
    return static_cast<int>(session.download.size());
}

// The size of the picture opened, in its own pixels (upright): 0 its
// width, 1 its height; 0 when none is open. A crop is given in these.
EMSCRIPTEN_KEEPALIVE int web_source_size(int which)
{
    const importer::DecodedFile& d = session.decoded;
    int width = 0, height = 0;
    switch (d.kind) {
    case importer::DecodedFile::Kind::Picture: width = d.picture.view().width, height = d.picture.view().height; break;
    case importer::DecodedFile::Kind::ScreenGrab: width = d.grab.width, height = d.grab.height; break;
    case importer::DecodedFile::Kind::Grf:
        width = d.grf.columns * grf::CELL_WIDTH, height = 2 * d.grf.lines;
        break;
    case importer::DecodedFile::Kind::Refused: break;
    }
    return which == 0 ? width : height;
}

// Keeps the palette of the file given (1), or reports why not (0).
EMSCRIPTEN_KEEPALIVE int web_lock_palette()
{
    importer::PaletteRead read = importer::paletteOf(session.paletteFile);
    session.palette = read.palette;
    session.message = read.problem;
    return read.palette ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void web_unlock_palette()
{
    session.palette.reset();
}

// Sets an option of img2grf that takes a value, by its name and words:
// "brightness", "contrast", "saturation", "gamma", "dither-strength" (a
// number), "crop" ("X,Y,W,H", or "" for the whole picture), "focus" ("X,Y"
// or a side's name). 1 when taken, else 0 and the message says why.
EMSCRIPTEN_KEEPALIVE int web_setting(const char* name, const char* value)
{
    const std::string_view option = name, text = value;
    importer::Options& chosen = session.chosen;
    if (const importer::Setting* setting = importer::settingNamed(option)) {
        std::optional<float> n = importer::settingValue(*setting, text);
        if (!n) {
            session.message = std::string(option) + " takes a number " + importer::rangeOf(*setting);
            return 0;
        }
        importer::settingIn(chosen, *setting) = *n;
        return 1;
    }
    if (option == "crop") {
        std::optional<importer::Crop> crop = importer::cropOf(text);
        if (!crop && !text.empty()) {
            session.message = "crop takes X,Y,W,H: the part of the picture taken, in its pixels";
            return 0;
        }
        chosen.geometry.crop = crop;
        return 1;
    }
    if (option == "focus") {
        std::optional<importer::Focus> focus = importer::focusNamed(text);
        if (!focus) {
            session.message = "focus takes X,Y (the picture's pixels) or " + importer::focusChoices();
            return 0;
        }
        chosen.geometry.focus = *focus;
        return 1;
    }
    session.message = "unknown setting " + std::string(option);
    return 0;
}

// A numeric setting's range, for the page's controls: 0 the lowest value, 1
// the highest, 2 the one that changes nothing.
EMSCRIPTEN_KEEPALIVE double web_setting_range(const char* name, int which)
{
    const importer::Setting* setting = importer::settingNamed(name);
    if (!setting)
        return 0;
    return which == 0 ? setting->low : which == 1 ? setting->high : setting->unchanged;
}

// Converts the picture given with the options of img2grf, by its words
// (dither "auto", ...; placement "fit", "fill" or "stretch"). 1 when it
// worked, else 0 and the message says why. With firstLook, a dithered
// picture is shown undithered first: the session holds it while the
// worker's Module.firstLookShown() runs, before the file is made.
EMSCRIPTEN_KEEPALIVE int web_convert(const char* dither, const char* placement, int colours, int maxBytes, int firstLook)
{
    try {
        importer::Options options = session.chosen;
        std::optional<importer::Dither> kind = importer::ditherNamed(dither);
        std::optional<importer::Placement> place = importer::placementNamed(placement);
        if (!kind || !place || *place == importer::Placement::Native) {
            session.message = "unknown dithering or placement";
            return 0;
        }
        options.dither = *kind;
        options.geometry.placement = *place;
        options.colours = std::clamp(colours, importer::FEWEST_COLOURS, importer::MOST_COLOURS);
        options.maxBytes = static_cast<size_t>(std::clamp(maxBytes, importer::SMALLEST_MAX_BYTES, importer::LARGEST_MAX_BYTES));
        options.palette = session.palette;
        options.keepLines = true;
        if (firstLook)
            options.firstLook = [](const importer::Conversion& look) {
                show(look);
                EM_ASM(Module.firstLookShown());
            };
        importer::Conversion conversion = importer::convertDecoded(session.decoded, options);
        if (!conversion.ok) {
            session.message = conversion.problem;
            session.conversion = std::move(conversion);
            session.cellErrors.clear();
            session.blurred.reset();
            session.grf.clear();
            return 0;
        }
        show(std::move(conversion));
        return 1;
    } catch (const std::bad_alloc&) {
        session.message = "out of memory";
    } catch (const std::exception& e) {
        session.message = e.what();
    }
    session.grf.clear();
    return 0;
}

EMSCRIPTEN_KEEPALIVE const char* web_message()
{
    return session.message.c_str();
}

EMSCRIPTEN_KEEPALIVE const uint8_t* web_grf() { return session.grf.data(); }
EMSCRIPTEN_KEEPALIVE int web_grf_size() { return static_cast<int>(session.grf.size()); }

// The picture as img2grf's --preview (0, PNG) or --bmp (1) writes it; its
// size, the bytes at web_download().
EMSCRIPTEN_KEEPALIVE int web_encode(int kind)
{
    if (session.grf.empty())
        return 0;
    grf::IndexedImage shown = grf::render(session.conversion.picture, false);
    session.download = kind == 0 ? images::encodePng(shown.width, shown.height, images::toRgb(shown)) : images::encodeBmp(shown);
    return static_cast<int>(session.download.size());
}
EMSCRIPTEN_KEEPALIVE const uint8_t* web_download() { return session.download.data(); }

// The two pictures for the page, RGBA, 640 x 400: 0 the source as the
// conversion saw it, 1 what the TurboATM shows.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_canvas(int which) { return canvas(which).rgba.data(); }
EMSCRIPTEN_KEEPALIVE int web_canvas_width(int which) { return canvas(which).width; }
EMSCRIPTEN_KEEPALIVE int web_canvas_height(int which) { return canvas(which).height; }

// The error; the blurred one is measured when first asked for, so that the
// preview need not wait for it.
EMSCRIPTEN_KEEPALIVE double web_error(int blurred)
{
    if (!blurred)
        return session.conversion.error.plain;
    if (!session.blurred)
        session.blurred = importer::blurredErrorOf(session.conversion);
    return *session.blurred;
}

EMSCRIPTEN_KEEPALIVE int web_exact() { return session.conversion.exact ? 1 : 0; }

// The placement and size in cells: 0 column offset, 1 line offset, 2
// columns, 3 lines.
EMSCRIPTEN_KEEPALIVE int web_cells(int field)
{
    const grf::Picture& p = session.conversion.picture;
    const int fields[] = {p.columnOffset, p.lineOffset, p.columns, p.lines};
    return field >= 0 && field < 4 ? fields[field] : 0;
}

// A palette entry as its three digits, 16 x red + 4 x green + blue.
EMSCRIPTEN_KEEPALIVE int web_palette_entry(int entry)
{
    const grf::Rgb& c = session.conversion.picture.palette[static_cast<size_t>(entry) % grf::PALETTE_ENTRIES];
    return 16 * grf::digitOf(c.red) + 4 * grf::digitOf(c.green) + grf::digitOf(c.blue);
}

// The colour the TurboATM shows for a palette entry, 0xRRGGBB.
EMSCRIPTEN_KEEPALIVE int web_palette_colour(int entry)
{
    const grf::Rgb c = grf::shownColour(session.conversion.picture.palette[static_cast<size_t>(entry) % grf::PALETTE_ENTRIES]);
    return c.red << 16 | c.green << 8 | c.blue;
}

// The file sizes the page's byte limit is about: 0 the largest file the
// TurboATM loads, 1 the largest GRF file, 2 the smallest (a header).
EMSCRIPTEN_KEEPALIVE int web_file_size_limit(int which)
{
    const int sizes[3] = {static_cast<int>(grf::LOADING_LIMIT), importer::LARGEST_MAX_BYTES, importer::SMALLEST_MAX_BYTES};
    return which >= 0 && which < 3 ? sizes[which] : 0;
}

// Each cell's error (mean OKLab distance x 100 over its pixels), line by
// line; measured when first asked for.
EMSCRIPTEN_KEEPALIVE const float* web_cell_errors()
{
    if (session.cellErrors.empty() && !session.grf.empty())
        session.cellErrors = importer::cellErrorsOf(session.conversion);
    return session.cellErrors.data();
}

} // extern "C"
