#include "engine.h"

#include <algorithm>

#include "adjust.h"
#include "cells.h"
#include "flat.h"
#include "palette.h"
#include "parallel.h"
#include "refine.h"
#include "runs.h"

namespace importer {

namespace {

// A picture the TurboATM can show as it is: at most 16 machine colours, at
// most two in each cell, on lines of a width that is a multiple of 8.
struct ExactPicture {
    int width = 0;
    int lines = 0;
    std::vector<MachineColour> pixels;   // [line * width + x]
};

// Whether the picture is taken whole and unadjusted: then a picture the
// TurboATM can show may stay exact.
bool takenAsItIs(const Options& options)
{
    return !options.geometry.crop && options.adjustments.changesNothing();
}

// Whether it is also shown at its own size.
bool placesAsItIs(const Options& options, int width, int height)
{
    const Geometry& g = options.geometry;
    return takenAsItIs(options) && (g.placement == Placement::Fit || (g.placement == Placement::Size && g.width == width && g.height == height));
}

// Its colours, in the order they first appear, if it is one.
std::optional<Palette> exactPalette(const ExactPicture& picture, const Options& options)
{
    Palette palette;
    for (MachineColour c : picture.pixels) {
        if (std::find(palette.colours.begin(), palette.colours.begin() + palette.size, c) != palette.colours.begin() + palette.size)
            continue;
        if (palette.size == options.colours)
            return std::nullopt;
        palette.colours[static_cast<size_t>(palette.size++)] = c;
    }
    if (palette.size == 0)
        palette.colours[static_cast<size_t>(palette.size++)] = 0;
    if (options.palette) {
        // A given palette is kept: the picture's colours must be in it.
        Palette given;
        for (const grf::Rgb& rgb : *options.palette)
            given.colours[static_cast<size_t>(given.size++)] = machineColourOf(rgb);
        for (int k = 0; k < palette.size; ++k)
            if (std::find(given.colours.begin(), given.colours.end(), palette.colours[static_cast<size_t>(k)]) == given.colours.end())
                return std::nullopt;
        return given;
    }
    return palette;
}

std::optional<Cells> exactCells(const ExactPicture& picture, const Palette& palette)
{
    Cells cells{picture.width / grf::CELL_WIDTH, picture.lines, {}};
    cells.cells.resize(static_cast<size_t>(cells.columns) * static_cast<size_t>(cells.lines));
    for (int line = 0; line < cells.lines; ++line)
        for (int column = 0; column < cells.columns; ++column) {
            Cell cell;
            bool seenSecond = false;
            for (int i = 0; i < grf::CELL_WIDTH; ++i) {
                MachineColour c = picture.pixels[static_cast<size_t>(line) * static_cast<size_t>(picture.width)
                                                 + static_cast<size_t>(column * grf::CELL_WIDTH + i)];
                auto entry = static_cast<uint8_t>(std::find(palette.colours.begin(), palette.colours.begin() + palette.size, c)
                                                  - palette.colours.begin());
                if (i == 0) {
                    cell = {entry, entry, 0};
                } else if (entry != cell.first) {
                    if (seenSecond && entry != cell.second)
                        return std::nullopt;   // a third colour
                    seenSecond = true;
                    cell.second = entry;
                    cell.bits = static_cast<uint8_t>(cell.bits | (0x80 >> i));
                }
            }
            cells.at(line, column) = cell;
        }
    return cells;
}

grf::Palette grfPaletteOf(const Palette& palette)
{
    grf::Palette entries{};
    for (int k = 0; k < palette.size; ++k)
        entries[static_cast<size_t>(k)] = rgbOf(palette.colours[static_cast<size_t>(k)]);
    return entries;   // unused entries black
}

grf::Picture pictureOf(const Cells& cells, const Palette& palette, const Packed& packed)
{
    grf::Picture picture;
    picture.palette = grfPaletteOf(palette);
    picture.columns = cells.columns;
    picture.lines = cells.lines;
    picture.columnOffset = grf::centredColumnOffset(cells.columns);
    picture.lineOffset = grf::centredLineOffset(cells.lines);
    picture.pixelBytes = packed.pixelBytes;
    picture.attributes = packed.attributes;
    return picture;
}

LineImage linesOf(const ExactPicture& picture)
{
    LineImage image{picture.width, picture.lines, std::vector<Linear>(picture.pixels.size())};
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        image.pixels[i] = machine().linear[picture.pixels[i]];
    return image;
}

Conversion finished(grf::Picture picture, const LineImage& lines, bool exact, const Options& options,
                    const std::vector<Lab>* labs = nullptr)
{
    Conversion result;
    result.ok = true;
    result.exact = exact;
    result.error = labs ? measure(lines, *labs, picture, options.blurredError) : measure(lines, shownLines(picture), options.blurredError);
    if (options.keepLines)
        result.lines = lines;
    result.picture = std::move(picture);
    return result;
}

// The picture as it is, if it can be: at most 16 colours (those of a given
// palette), two a cell, and in the fewest runs within the file's limit.
std::optional<Conversion> convertExact(const ExactPicture& picture, const Options& options)
{
    std::optional<Palette> palette = exactPalette(picture, options);
    if (!palette)
        return std::nullopt;
    std::optional<Cells> cells = exactCells(picture, *palette);
    if (!cells)
        return std::nullopt;
    Packed packed = pack(*cells, palette->size);
    if (grf::fileSize(cells->columns, cells->lines, packed.attributePairs) > options.maxBytes)
        return std::nullopt;
    return finished(pictureOf(*cells, *palette, packed), linesOf(picture), true, options);
}

// The picture's rows, two a line, when every pair of rows is equal and every
// pixel a machine colour.
std::optional<ExactPicture> exactOf(const SourcePicture& source, bool rowsAreLines)
{
    const int rowsPerLine = rowsAreLines ? 1 : 2;
    const int maxLines = grf::SCREEN_LINES;
    if (source.width % grf::CELL_WIDTH != 0 || source.width > grf::SCREEN_WIDTH || source.height % rowsPerLine != 0
        || source.height / rowsPerLine > maxLines)
        return std::nullopt;
    ExactPicture picture{source.width, source.height / rowsPerLine, {}};
    picture.pixels.reserve(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.lines));
    const size_t rowBytes = static_cast<size_t>(source.width) * 3;
    for (int line = 0; line < picture.lines; ++line) {
        const uint8_t* row = &source.rgb[static_cast<size_t>(rowsPerLine * line) * rowBytes];
        if (!rowsAreLines && !std::equal(row, row + rowBytes, row + rowBytes))
            return std::nullopt;
        for (int x = 0; x < source.width; ++x) {
            grf::Rgb c{row[3 * x], row[3 * x + 1], row[3 * x + 2]};
            if (!(grf::shownColour(c) == c))
                return std::nullopt;
            picture.pixels.push_back(machineColourOf(c));
        }
    }
    return picture;
}

Conversion refusal(std::string problem)
{
    Conversion refused;
    refused.problem = std::move(problem);
    return refused;
}

// Cells that do not fit the file's limit: pairs chosen down each column for
// error plus bytes, then the pixels shown in them as the dithering would.
Cells withinLimit(const Target& target, const Palette& palette, size_t maxBytes, bool ordered)
{
    PairCosts costs(target, palette);
    PairChoice choice = pairsWithin(costs, palette.size, maxBytes);
    return ordered ? orderedDither(target, palette, &choice.pairs) : cellsInPairs(costs, choice.pairs);
}

Conversion fitted(const Cells& cells, const Palette& palette, const Packed& packed, const LineImage& image, const Target& target,
                  const Options& options)
{
    if (grf::fileSize(cells.columns, cells.lines, packed.attributePairs) > options.maxBytes)
        return refusal("a picture of " + std::to_string(cells.columns) + " x " + std::to_string(cells.lines) + " cells needs at least "
                       + std::to_string(grf::smallestFileSize(cells.columns, cells.lines)) + " bytes");
    return finished(pictureOf(cells, palette, packed), image, false, options, &target.lab);
}

// The palette given, or one chosen for the picture dithered or not.
Palette paletteFor(const Target& target, int entries, const Options& options, bool dithered)
{
    return options.palette ? givenPalette(*options.palette, target, entries)
           : dithered      ? ditherPalette(target, entries)
                           : choosePalette(target, entries);
}

// The picture undithered: each cell in the pair that shows its pixels best.
Conversion undithered(const LineImage& image, const Target& target, const Palette& palette, const Options& options)
{
    Cells cells = chooseCells(target, palette);
    Packed packed = pack(cells, palette.size);
    if (grf::fileSize(cells.columns, cells.lines, packed.attributePairs) > options.maxBytes) {
        cells = withinLimit(target, palette, options.maxBytes, false);
        packed = pack(cells, palette.size);
    }
    return fitted(cells, palette, packed, image, target, options);
}

Conversion convertLines(LineImage image, const Options& options)
{
    adjust(image, options.adjustments);
    Target target = targetOf(image);
    target.strength = options.ditherStrength;
    const int entries = std::clamp(options.colours, 1, MAX_ENTRIES);
    if (options.dither == Dither::None)
        return undithered(image, target, paletteFor(target, entries, options, false), options);
    std::vector<uint32_t> areas;
    auto findAreas = [&] {
        if (options.dither == Dither::Auto)
            areas = flatAreas(target);
    };
    if (options.firstLook) {
        // From the same target: only the palette and the cells are made
        // twice, the palette on one core while the other finds the flat
        // areas.
        Palette palette;
        bothHalves([&] { palette = paletteFor(target, entries, options, false); }, findAreas);
        const Conversion look = undithered(image, target, palette, options);
        if (look.ok)
            options.firstLook(look);
    } else {
        findAreas();
    }
    target.areas = std::move(areas);
    const bool diffused = options.dither == Dither::Auto || options.dither == Dither::Diffusion;
    Palette palette = paletteFor(target, entries, options, true);
    if (options.dither == Dither::Auto)
        target.flat = flatEntries(target, palette);
    Cells cells = options.dither == Dither::Ordered ? orderedDither(target, palette, nullptr) : diffuse(target, palette);
    Packed packed = pack(cells, palette.size);
    const bool refined = diffused && options.ditherStrength >= DITHER_STRENGTH.high;
    if (refined && options.maxBytes >= grf::smallestFileSize(cells.columns, cells.lines)) {
        // Refined from the packed cells, whose pairs' runs are the file's;
        // the refinement merges runs until the file fits.
        Refinement refinement;
        refinement.maxAttributePairs = (options.maxBytes - grf::fileSize(cells.columns, cells.lines, 0)) / 2;
        refinement.flat = &target.flat;
        cells = cellsOf(packed, cells.columns, cells.lines);
        refine(image, palette, cells, refinement);
        packed = pack(cells, palette.size);
    } else if (grf::fileSize(cells.columns, cells.lines, packed.attributePairs) > options.maxBytes) {
        cells = withinLimit(target, palette, options.maxBytes, options.dither == Dither::Ordered);
        packed = pack(cells, palette.size);
    }
    return fitted(cells, palette, packed, image, target, options);
}

} // namespace

float& settingIn(Options& options, const Setting& setting)
{
    Adjustments& a = options.adjustments;
    return &setting == &BRIGHTNESS ? a.brightness
           : &setting == &CONTRAST ? a.contrast
           : &setting == &SATURATION ? a.saturation
           : &setting == &GAMMA ? a.gamma
                                : options.ditherStrength;
}

DecodedFile decodeFile(std::span<const uint8_t> file, bool namedGrf, const images::DecodeOptions& decoding)
{
    DecodedFile decoded;
    std::string notAPicture;   // why the decoders did not take it
    if (!namedGrf) {
        images::ReadBmp grab = images::decodeBmp(file);
        if (grab.ok) {
            decoded.kind = DecodedFile::Kind::ScreenGrab;
            decoded.grab = std::move(grab.image);
            return decoded;
        }
        images::ReadPicture picture = images::decodePicture(file, decoding);
        if (picture.ok) {
            decoded.kind = DecodedFile::Kind::Picture;
            decoded.picture = std::move(picture.picture);
            return decoded;
        }
        if (picture.recognised) {
            decoded.problem = picture.error;
            return decoded;
        }
        notAPicture = picture.error;
    }
    grf::Decoded grf = grf::decode(file);
    if (grf.ok) {
        decoded.kind = DecodedFile::Kind::Grf;
        decoded.grf = std::move(grf.picture);
        return decoded;
    }
    decoded.problem = namedGrf ? grf.error : notAPicture;
    return decoded;
}

Conversion convertDecoded(const DecodedFile& file, const Options& options)
{
    switch (file.kind) {
    case DecodedFile::Kind::ScreenGrab: return convertScreenGrab(file.grab, options);
    case DecodedFile::Kind::Picture: {
        // A picture decoded at full size (the web page's) is reduced as a
        // decoder reduces it for these options (decodingFor).
        const images::RgbView picture = file.picture;
        const int factor = images::reductionFactor(picture.width, picture.height, 1, decodingFor(options));
        return factor == 1 ? convertPicture(picture, options) : convertPicture(images::reduced(picture, factor), options);
    }
    case DecodedFile::Kind::Grf: return convertGrf(file.grf, options);
    case DecodedFile::Kind::Refused: break;
    }
    return refusal(file.problem);
}

Conversion convertFile(std::span<const uint8_t> file, bool namedGrf, const Options& options)
{
    return convertDecoded(decodeFile(file, namedGrf, decodingFor(options)), options);
}

images::DecodeOptions decodingFor(const Options& options)
{
    // Decoded no larger than its place needs: never fewer source pixels
    // than the screen pixels they become.
    images::DecodeOptions decoding;
    decoding.keepStoredOrientation = options.keepStoredOrientation;
    // A crop or a focus is given in the whole picture's pixels: decoded whole.
    if (options.geometry.crop || options.geometry.focus.inPixels)
        return decoding;
    decoding.largeEnough = [geometry = options.geometry](int width, int height) {
        const Layout layout = layoutFor(width, height, geometry);
        return layout.right - layout.left >= layout.width && layout.bottom - layout.top >= layout.height;
    };
    return decoding;
}

Conversion convertPicture(const SourcePicture& source, const Options& options)
{
    const bool native = options.geometry.placement == Placement::Native;
    if (placesAsItIs(options, source.width, source.height) || (native && takenAsItIs(options)))
        if (std::optional<ExactPicture> exact = exactOf(source, native))
            if (std::optional<Conversion> converted = convertExact(*exact, options))
                return *converted;
    // A GRF file of 0 columns or lines, asked for another size or fewer bytes.
    if (source.width <= 0 || source.height <= 0)
        return refusal("a picture without pixels (" + std::to_string(source.width) + " x " + std::to_string(source.height)
                       + ") cannot be placed or resized");
    if (std::string problem = placingProblem(source.width, source.height, options.geometry); !problem.empty())
        return refusal(problem);
    return convertLines(resample(source, layoutFor(source.width, source.height, options.geometry)), options);
}

Conversion convertScreenGrab(const images::IndexedBmp& grab, const Options& options)
{
    // The lines the converter takes: the even rows, each colour as shown.
    if (placesAsItIs(options, grab.width, grab.height) && grab.width % grf::CELL_WIDTH == 0 && grab.height % 2 == 0) {
        ExactPicture picture{grab.width, grab.height / 2, {}};
        bool inTable = true;
        for (int line = 0; line < picture.lines && inTable; ++line)
            for (int x = 0; x < grab.width && inTable; ++x) {
                uint8_t index = grab.pixels[static_cast<size_t>(2 * line) * static_cast<size_t>(grab.width) + static_cast<size_t>(x)];
                inTable = index < grab.colours.size();
                if (inTable)
                    picture.pixels.push_back(machineColourOf(grab.colours[index]));
            }
        if (inTable)
            if (std::optional<Conversion> converted = convertExact(picture, options))
                return *converted;
    }
    images::RgbPicture source{grab.width, grab.height, {}};
    for (uint8_t index : grab.pixels) {
        grf::Rgb c = index < grab.colours.size() ? grab.colours[index] : grf::Rgb{};
        source.rgb.insert(source.rgb.end(), {c.red, c.green, c.blue});
    }
    if (std::string problem = placingProblem(source.width, source.height, options.geometry); !problem.empty())
        return refusal(problem);
    return convertLines(resample(source, layoutFor(source.width, source.height, options.geometry)), options);
}

Conversion convertGrf(const grf::Picture& grf, const Options& options)
{
    grf::IndexedImage shown = grf::render(grf, false);
    images::RgbPicture source{shown.width, shown.height, images::toRgb(shown)};
    bool keepsItsPalette = !options.palette && options.colours >= grf::PALETTE_ENTRIES;
    if (placesAsItIs(options, shown.width, shown.height) && keepsItsPalette && grf.columns > 0 && grf.lines > 0) {
        // Every entry that shows one colour becomes the first entry showing
        // it, so that cells of one shown colour pack as such.
        Palette palette{grf::PALETTE_ENTRIES, {}};
        std::array<uint8_t, MAX_ENTRIES> canonical{};
        for (int k = 0; k < MAX_ENTRIES; ++k) {
            palette.colours[static_cast<size_t>(k)] = machineColourOf(grf.palette[static_cast<size_t>(k)]);
            canonical[static_cast<size_t>(k)] = static_cast<uint8_t>(
                std::find(palette.colours.begin(), palette.colours.begin() + k + 1, palette.colours[static_cast<size_t>(k)])
                - palette.colours.begin());
        }
        Cells cells{grf.columns, grf.lines, std::vector<Cell>(grf.pixelBytes.size())};
        for (size_t c = 0; c < cells.cells.size(); ++c)
            cells.cells[c] = {canonical[grf::paperOf(grf.attributes[c])], canonical[grf::inkOf(grf.attributes[c])], grf.pixelBytes[c]};
        Packed packed = pack(cells, palette.size);
        if (grf::fileSize(cells.columns, cells.lines, packed.attributePairs) > options.maxBytes)
            return convertPicture(source, options);   // too long to load as it is
        grf::Picture repacked = pictureOf(cells, palette, packed);
        repacked.palette = grf.palette;
        repacked.columnOffset = grf.columnOffset;
        repacked.lineOffset = grf.lineOffset;
        ExactPicture lines = *exactOf(source, false);
        return finished(std::move(repacked), linesOf(lines), true, options);
    }
    return convertPicture(source, options);
}

PaletteRead paletteOf(std::span<const uint8_t> file)
{
    images::ReadBmp bmp = images::decodeBmp(file);
    if (bmp.ok) {
        grf::Palette palette{};
        std::copy(bmp.image.colours.begin(), bmp.image.colours.end(), palette.begin());
        return {palette, ""};
    }
    grf::Decoded grf = grf::decode(file);
    if (grf.ok)
        return {grf.picture.palette, ""};
    return {std::nullopt, "not a GRF file (" + grf.error + ") or a 16-colour BMP (" + bmp.error + ")"};
}

std::vector<uint8_t> srgbOf(const LineImage& lines)
{
    std::vector<uint8_t> srgb(3 * lines.pixels.size());
    for (size_t i = 0; i < lines.pixels.size(); ++i) {
        srgb[3 * i] = linearToSrgb(lines.pixels[i].r);
        srgb[3 * i + 1] = linearToSrgb(lines.pixels[i].g);
        srgb[3 * i + 2] = linearToSrgb(lines.pixels[i].b);
    }
    return srgb;
}

double blurredErrorOf(const Conversion& conversion)
{
    return measure(conversion.lines, shownLines(conversion.picture)).blurred;
}

std::vector<float> cellErrorsOf(const Conversion& conversion)
{
    return cellErrors(conversion.lines, shownLines(conversion.picture));
}

} // namespace importer
