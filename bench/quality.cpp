// Picture quality, measured with the importer's own error measure.
//
//   quality table [--dither KIND] [--max-bytes N] [--repeat N] PICTURE...
//       converts each picture in this process and prints its error, blurred
//       error, file size and time, beside the two references computed on the
//       same picture's lines: every pixel its nearest of the 64 colours (no
//       palette or cell limit, no dithering: the floor of --dither none), and
//       Floyd-Steinberg in linear light to the 64 colours without the cell
//       limit (the dithered reference); and the plain prototypes: a k-means
//       palette with each cell's best pair (its error), and with
//       Floyd-Steinberg choosing each cell's pair (its blurred error)
//   quality measure PICTURE FILE.grf
//       the error, blurred error and size of a GRF file made from PICTURE
//   quality screengrab PICTURE OUTPUT.bmp
//       a picture of at most 16 colours as the 8-bit, 16-colour BMP that
//       ombrix2grf takes (for the path from a 16-colour reduction)
//   quality limit
//       the largest file the TurboATM loads, in bytes
//   quality compare SOURCE.png SHOWN.png
//       a shown picture (640 x 400, as grfview draws a GRF file) against its
//       source: the error and blurred error, the non-neutral share when the
//       source is neutral ("-" otherwise), flat noise ("-" without flat
//       areas) and lost colour (quality/properties.h)
//   quality worst SOURCE.png SHOWN.png
//       the eight blocks of the lost-colour measure that lost most: where,
//       the source's mean colour, the shown one's, their distance
//   quality reference SOURCE.png OUTPUT.png
//       Floyd-Steinberg to all 64 colours on the source's lines, without the
//       cell limit, each line drawn as two rows
//   quality reference --greys SOURCE.png OUTPUT.png
//       the same to the four greys only, for a neutral source: the best a
//       neutral result can do without the cell limit
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine.h"
#include "grf.h"
#include "decoding.h"
#include "image_files.h"
#include "properties.h"

namespace {

using namespace importer;

std::vector<uint8_t> readBytes(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

images::DecodedPicture readPicture(const std::string& name)
{
    images::ReadPicture read = images::decodePicture(readBytes(name));
    if (!read.ok) {
        std::fprintf(stderr, "quality: %s: %s\n", name.c_str(), read.error.c_str());
        std::exit(1);
    }
    return std::move(read.picture);
}

// The picture's lines, as the importer sees a picture placed to fit.
LineImage linesOf(const SourcePicture& picture)
{
    return resample(picture, layoutFor(picture.width, picture.height, Geometry{}));
}

// The machine colour nearest in OKLab, by trying all 64: the references
// take nothing from the importer's own search.
int nearestOf64(const Lab& lab)
{
    int best = 0;
    for (int c = 1; c < MACHINE_COLOURS; ++c)
        if (distance(lab, machine().lab[static_cast<size_t>(c)]) < distance(lab, machine().lab[static_cast<size_t>(best)]))
            best = c;
    return best;
}

LineImage nearestOf64(const LineImage& picture)
{
    LineImage shown = picture;
    for (Linear& pixel : shown.pixels)
        pixel = machine().linear[static_cast<size_t>(nearestOf64(oklabOf(pixel)))];
    return shown;
}

// Diffused error is kept from pushing a colour far out of the gamut.
Linear clamped(const Linear& v)
{
    return {std::clamp(v.r, -0.25f, 1.25f), std::clamp(v.g, -0.25f, 1.25f), std::clamp(v.b, -0.25f, 1.25f)};
}

// Floyd-Steinberg: the error e of pixel (x, y) to its neighbours right and below.
void spreadError(std::vector<Linear>& error, int w, int lines, int x, int y, const Linear& e)
{
    auto spread = [&](int dx, int dy, float weight) {
        if (x + dx >= 0 && x + dx < w && y + dy < lines) {
            Linear& to = error[static_cast<size_t>(y + dy) * static_cast<size_t>(w) + static_cast<size_t>(x + dx)];
            to = to + e * weight;
        }
    };
    spread(1, 0, 7.0f / 16);
    spread(-1, 1, 3.0f / 16);
    spread(0, 1, 5.0f / 16);
    spread(1, 1, 1.0f / 16);
}

// Floyd-Steinberg in linear light to all 64 colours, or, for a neutral
// picture, to the machine's four greys only (0, 85, 170, 255 on every
// component): the best a result that stays neutral can do without the cell
// limit.
LineImage floydSteinbergTo64(const LineImage& picture, bool greysOnly = false)
{
    static const std::array<int, 4> GREYS = [] {
        std::array<int, 4> greys{};
        int k = 0;
        for (int i = 0; i < MACHINE_COLOURS; ++i)
            if (const Linear& c = machine().linear[static_cast<size_t>(i)]; c.r == c.g && c.g == c.b)
                greys[static_cast<size_t>(k++)] = i;
        return greys;
    }();
    auto nearest = [&](const Linear& v) {
        if (!greysOnly)
            return nearestOf64(oklabOf(v));
        int best = GREYS[0];
        for (int grey : GREYS)
            if (distance(oklabOf(v), oklabOf(machine().linear[static_cast<size_t>(grey)]))
                < distance(oklabOf(v), oklabOf(machine().linear[static_cast<size_t>(best)])))
                best = grey;
        return best;
    };
    LineImage shown = picture;
    std::vector<Linear> error(picture.pixels.size());
    const int w = picture.width;
    for (int y = 0; y < picture.lines; ++y)
        for (int x = 0; x < w; ++x) {
            size_t at = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
            Linear v = clamped(picture.pixels[at] + error[at]);
            shown.pixels[at] = machine().linear[static_cast<size_t>(nearest(v))];
            spreadError(error, w, picture.lines, x, y, v - shown.pixels[at]);
        }
    return shown;
}

// The plain prototypes the importer is held against, with no file-size
// limit (which can only favour them): a palette by k-means in OKLab snapped
// to the 64 colours, then each cell its best pair (no dithering), or
// Floyd-Steinberg in linear light choosing each cell's pair by simulating
// the cell's 8 pixels with the error diffused into it.
std::vector<int> kmeansPalette(const LineImage& picture)
{
    std::vector<Lab> points;
    for (const Linear& pixel : picture.pixels)
        points.push_back(oklabOf(pixel));
    std::vector<Lab> sorted = points;
    std::sort(sorted.begin(), sorted.end(), [](const Lab& x, const Lab& y) { return x.L < y.L; });
    constexpr int K = grf::PALETTE_ENTRIES;
    std::vector<Lab> centres;
    for (int k = 0; k < K; ++k)   // started at the quantiles of lightness
        centres.push_back(sorted[(2 * static_cast<size_t>(k) + 1) * sorted.size() / (2 * K)]);
    for (int iteration = 0; iteration < 20; ++iteration) {
        std::vector<double> sums(4 * K, 0.0);
        for (const Lab& p : points) {
            int best = 0;
            for (int k = 1; k < K; ++k)
                if (distance(p, centres[static_cast<size_t>(k)]) < distance(p, centres[static_cast<size_t>(best)]))
                    best = k;
            sums[4 * static_cast<size_t>(best)] += p.L;
            sums[4 * static_cast<size_t>(best) + 1] += p.a;
            sums[4 * static_cast<size_t>(best) + 2] += p.b;
            sums[4 * static_cast<size_t>(best) + 3] += 1;
        }
        for (size_t k = 0; k < K; ++k)
            if (double n = sums[4 * k + 3]; n > 0)
                centres[k] = {static_cast<float>(sums[4 * k] / n), static_cast<float>(sums[4 * k + 1] / n), static_cast<float>(sums[4 * k + 2] / n)};
    }
    std::vector<int> palette;
    for (const Lab& centre : centres)
        if (int best = nearestOf64(centre); std::find(palette.begin(), palette.end(), best) == palette.end())
            palette.push_back(best);
    return palette;
}

LineImage prototypeOf(const LineImage& picture, bool dithered)
{
    const std::vector<int> palette = kmeansPalette(picture);
    const int entries = static_cast<int>(palette.size());
    const int w = picture.width;
    LineImage shown = picture;
    std::vector<Linear> error(picture.pixels.size());
    auto colour = [&](int entry) { return machine().linear[static_cast<size_t>(palette[static_cast<size_t>(entry)])]; };
    auto lab = [&](int entry) { return machine().lab[static_cast<size_t>(palette[static_cast<size_t>(entry)])]; };
    for (int y = 0; y < picture.lines; ++y)
        for (int x0 = 0; x0 < w; x0 += grf::CELL_WIDTH) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x0);
            // The cost of a pair: its 8 pixels, the error carried along the cell.
            auto simulate = [&](int first, int second, Linear* chosen) {
                float cost = 0;
                Linear carry;
                for (int i = 0; i < grf::CELL_WIDTH; ++i) {
                    Linear v = picture.pixels[at + static_cast<size_t>(i)];
                    if (dithered)
                        v = clamped(v + error[at + static_cast<size_t>(i)] + carry);
                    Lab l = oklabOf(v);
                    float d1 = distance(l, lab(first)), d2 = distance(l, lab(second));
                    int entry = d2 < d1 ? second : first;
                    cost += std::min(d1, d2);
                    if (chosen)
                        chosen[i] = colour(entry);
                    carry = (v - colour(entry)) * (7.0f / 16);
                }
                return cost;
            };
            int bestFirst = 0, bestSecond = 0;
            float best = simulate(0, 0, nullptr);
            for (int first = 0; first < entries; ++first)
                for (int second = first; second < entries; ++second)
                    if (float cost = simulate(first, second, nullptr); cost < best) {
                        best = cost;
                        bestFirst = first;
                        bestSecond = second;
                    }
            Linear chosen[grf::CELL_WIDTH];
            simulate(bestFirst, bestSecond, chosen);
            for (int i = 0; i < grf::CELL_WIDTH; ++i) {
                const size_t p = at + static_cast<size_t>(i);
                shown.pixels[p] = chosen[i];
                if (!dithered)
                    continue;
                spreadError(error, w, picture.lines, x0 + i, y, clamped(picture.pixels[p] + error[p]) - chosen[i]);
            }
        }
    return shown;
}

int table(int argc, char** argv)
{
    Options options;
    options.blurredError = true;
    int repeat = 1;   // the time is the median of this many conversions
    std::vector<std::string> pictures;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dither") == 0 && i + 1 < argc) {
            std::optional<Dither> kind = ditherNamed(argv[++i]);
            if (!kind) {
                std::fprintf(stderr, "quality: --dither takes %s\n", ditherChoices().c_str());
                return 2;
            }
            options.dither = *kind;
        } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::stoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--max-bytes") == 0 && i + 1 < argc) {
            options.maxBytes = std::stoul(argv[++i]);
        } else {
            pictures.push_back(argv[i]);
        }
    }
    std::printf("%-20s %7s %7s %6s %6s | %6s %6s %7s | %6s %8s\n", "picture", "error", "blurred", "bytes", "ms", "floor",
                "fs64", "fs64 bl", "plain", "plain-d bl");
    constexpr int COLUMNS = 9;
    double sums[COLUMNS] = {};
    for (const std::string& name : pictures) {
        images::DecodedPicture picture = readPicture(name);
        Conversion conversion;
        std::vector<double> times;
        for (int r = 0; r < repeat; ++r) {
            auto start = std::chrono::steady_clock::now();
            conversion = convertPicture(picture, options);
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(times.begin(), times.end());
        double ms = times[times.size() / 2];
        LineImage lines = linesOf(picture);
        Error floor = measure(lines, nearestOf64(lines));
        Error dithered = measure(lines, floydSteinbergTo64(lines));
        Error plain = measure(lines, prototypeOf(lines, false));
        Error plainDithered = measure(lines, prototypeOf(lines, true));
        size_t bytes = grf::fileSizeOf(conversion.picture);
        double row[COLUMNS] = {conversion.error.plain, conversion.error.blurred, static_cast<double>(bytes), ms,
                               floor.plain, dithered.plain, dithered.blurred, plain.plain, plainDithered.blurred};
        std::string shortName = name.substr(name.find_last_of('/') + 1);
        std::printf("%-20s %7.3f %7.3f %6zu %6.1f | %6.3f %6.3f %7.3f | %6.3f %8.3f\n", shortName.c_str(), row[0], row[1], bytes,
                    ms, row[4], row[5], row[6], row[7], row[8]);
        for (int k = 0; k < COLUMNS; ++k)
            sums[k] += row[k];
    }
    double n = static_cast<double>(pictures.size());
    std::printf("%-20s %7.3f %7.3f %6.0f %6.1f | %6.3f %6.3f %7.3f | %6.3f %8.3f\n", "mean", sums[0] / n, sums[1] / n,
                sums[2] / n, sums[3] / n, sums[4] / n, sums[5] / n, sums[6] / n, sums[7] / n, sums[8] / n);
    return 0;
}

int measureFile(const std::string& pictureName, const std::string& grfName)
{
    images::DecodedPicture picture = readPicture(pictureName);
    LineImage lines = linesOf(picture);
    std::vector<uint8_t> bytes = readBytes(grfName);
    grf::Decoded decoded = grf::decode(bytes);
    if (!decoded.ok) {
        std::fprintf(stderr, "quality: %s: %s\n", grfName.c_str(), decoded.error.c_str());
        return 1;
    }
    LineImage shown = shownLines(decoded.picture);
    if (shown.width != lines.width || shown.lines != lines.lines) {
        std::fprintf(stderr, "quality: %s: %d x %d lines, the picture %d x %d\n", grfName.c_str(), shown.width, shown.lines,
                     lines.width, lines.lines);
        return 1;
    }
    Error error = measure(lines, shown);
    std::printf("%.4f %.4f %zu\n", error.plain, error.blurred, bytes.size());
    return 0;
}

int screengrab(const std::string& pictureName, const std::string& bmpName)
{
    images::DecodedPicture picture = readPicture(pictureName);
    std::span<const uint8_t> rgb = picture.bytes();
    grf::IndexedImage image;
    image.width = picture.view().width;
    image.height = picture.view().height;
    int used = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        grf::Rgb c{rgb[i], rgb[i + 1], rgb[i + 2]};
        int index = static_cast<int>(std::find(image.colours.begin(), image.colours.begin() + used, c) - image.colours.begin());
        if (index == used) {
            if (used == grf::PALETTE_ENTRIES) {
                std::fprintf(stderr, "quality: %s: more than 16 colours\n", pictureName.c_str());
                return 1;
            }
            image.colours[static_cast<size_t>(used++)] = c;
        }
        image.pixels.push_back(static_cast<uint8_t>(index));
    }
    std::vector<uint8_t> bmp = images::encodeBmp(image);
    std::ofstream out(bmpName, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    return out ? 0 : 1;
}

} // namespace

// A picture's rows taken as lines, one row each (a shown picture's two rows are equal).
LineImage evenRows(const images::RgbView& picture)
{
    LineImage lines{picture.width, picture.height / 2, {}};
    for (int line = 0; line < lines.lines; ++line)
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.rgb + (static_cast<size_t>(2 * line) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)) * 3;
            lines.pixels.push_back(linearOf({p[0], p[1], p[2]}));
        }
    return lines;
}

// A source and the picture shown for it, read, or nothing when they differ
// in size (said on standard error).
struct Pictures {
    images::DecodedPicture source, shown;
};
std::optional<Pictures> readPictures(const std::string& sourceName, const std::string& shownName)
{
    Pictures pair{readPicture(sourceName), readPicture(shownName)};
    if (pair.source.view().width != pair.shown.view().width || pair.source.view().height != pair.shown.view().height) {
        std::fprintf(stderr, "quality: %s and %s differ in size\n", sourceName.c_str(), shownName.c_str());
        return std::nullopt;
    }
    return pair;
}

int compare(const std::string& sourceName, const std::string& shownName)
{
    std::optional<Pictures> pair = readPictures(sourceName, shownName);
    if (!pair)
        return 1;
    const images::DecodedPicture& source = pair->source;
    const images::DecodedPicture& shown = pair->shown;
    Error error = measure(linesOf(source), evenRows(shown));
    char neutral[32] = "-", flat[32] = "-";
    if (quality::isNeutral(source))
        std::snprintf(neutral, sizeof neutral, "%.2f", quality::nonNeutralShare(shown));
    if (double noise = quality::flatNoise(source, shown); noise >= 0)
        std::snprintf(flat, sizeof flat, "%.2f", noise);
    std::printf("%.3f %.3f %s %s %.3f\n", error.plain, error.blurred, neutral, flat, quality::lostColour(source, shown));
    return 0;
}

// Where colour was lost: the worst blocks of the lost-colour measure.
int worst(const std::string& sourceName, const std::string& shownName)
{
    std::optional<Pictures> pair = readPictures(sourceName, shownName);
    if (!pair)
        return 1;
    const images::DecodedPicture& source = pair->source;
    const images::DecodedPicture& shown = pair->shown;
    const std::vector<quality::Block> blocks = quality::blocksByLoss(source, shown);
    for (size_t i = 0; i < std::min<size_t>(blocks.size(), 8); ++i) {
        const quality::Block& b = blocks[i];
        std::printf("%3d,%3d  %3d %3d %3d -> %3d %3d %3d  %6.2f\n", b.x, b.y, b.before[0], b.before[1], b.before[2], b.after[0], b.after[1],
                    b.after[2], b.distance);
    }
    return 0;
}

int reference(const std::string& sourceName, const std::string& outputName, bool greysOnly)
{
    images::DecodedPicture source = readPicture(sourceName);
    LineImage shown = floydSteinbergTo64(linesOf(source), greysOnly);
    std::vector<uint8_t> rgb;
    for (int row = 0; row < 2 * shown.lines; ++row)
        for (int x = 0; x < shown.width; ++x) {
            const Linear& c = shown.at(x, row / 2);
            rgb.insert(rgb.end(), {linearToSrgb(c.r), linearToSrgb(c.g), linearToSrgb(c.b)});
        }
    std::vector<uint8_t> png = images::encodePng(shown.width, 2 * shown.lines, rgb);
    std::ofstream out(outputName, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return out ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "compare") == 0)
        return compare(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "worst") == 0)
        return worst(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "reference") == 0)
        return reference(argv[2], argv[3], false);
    if (argc == 5 && std::strcmp(argv[1], "reference") == 0 && std::strcmp(argv[2], "--greys") == 0)
        return reference(argv[3], argv[4], true);
    if (argc >= 2 && std::strcmp(argv[1], "table") == 0)
        return table(argc - 2, argv + 2);
    if (argc == 4 && std::strcmp(argv[1], "measure") == 0)
        return measureFile(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "screengrab") == 0)
        return screengrab(argv[2], argv[3]);
    if (argc == 2 && std::strcmp(argv[1], "limit") == 0) {
        std::printf("%zu\n", grf::LOADING_LIMIT);
        return 0;
    }
    std::fprintf(stderr, "usage: quality table [--dither KIND] [--max-bytes N] [--repeat N] PICTURE...\n"
                         "       quality measure PICTURE FILE.grf\n"
                         "       quality screengrab PICTURE OUTPUT.bmp\n"
                         "       quality limit\n");
    return 2;
}
