/*
 * Measures how far a converted picture is from the picture it came from. Each pixel's OKLab
 * distance is averaged and multiplied by 100, optionally after a Gaussian blur of both pictures,
 * and also per 8-pixel cell. shownLines turns a GRF picture into a LineImage of its ink and paper
 * colours, so the plain and blurred comparisons can run on it. The second measure instead takes
 * the source's OKLab values precomputed and looks up the 16 palette entries directly. bothHalves
 * runs two tasks, and the results do not depend on whether they run one after the other or
 * together.
 */
#include "measure.h"

#include "parallel.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace importer {

namespace {

// Separable: along the lines, then across them; past an edge, the edge
// pixel stands in.
LineImage blurred(const LineImage& image)
{
    // Two passes through the buffer across. Indices past an edge are clamped to the edge.
    const BlurTaps& taps = blurTaps();
    const int w = image.width;
    const int h = image.lines;
    LineImage across{w, h, std::vector<Linear>(image.pixels.size())};
    LineImage result{w, h, std::vector<Linear>(image.pixels.size())};
    for (int y = 0; y < h; ++y) {
        const Linear* row = &image.pixels[static_cast<size_t>(y) * static_cast<size_t>(w)];
        Linear* out = &across.pixels[static_cast<size_t>(y) * static_cast<size_t>(w)];
        for (int x = 0; x < w; ++x) {
            Linear sum;
            for (int i = -BLUR_RADIUS; i <= BLUR_RADIUS; ++i)
                sum = sum + row[std::clamp(x + i, 0, w - 1)] * taps[static_cast<size_t>(i + BLUR_RADIUS)];
            out[x] = sum;
        }
    }
    for (int y = 0; y < h; ++y) {
        // Row pointers are fetched once per line with clamped row numbers, so the inner loop needs
        // no clamping.
        const Linear* rows[2 * BLUR_RADIUS + 1];
        for (int i = -BLUR_RADIUS; i <= BLUR_RADIUS; ++i)
            rows[i + BLUR_RADIUS] = &across.pixels[static_cast<size_t>(std::clamp(y + i, 0, h - 1)) * static_cast<size_t>(w)];
        Linear* out = &result.pixels[static_cast<size_t>(y) * static_cast<size_t>(w)];
        for (int x = 0; x < w; ++x) {
            Linear sum;
            for (int i = 0; i < 2 * BLUR_RADIUS + 1; ++i)
                sum = sum + rows[i][x] * taps[static_cast<size_t>(i)];
            out[x] = sum;
        }
    }
    return result;
}

// The mean distance, summed in double precision (in two halves, added
// in one order, so that it is the same with one core or two).
double meanDistance(const LineImage& a, const LineImage& b)
{
    // b is indexed with a's size, so b must have at least as many pixels as a.
    const size_t n = a.pixels.size();
    double sums[2] = {};
    auto half = [&](int h) {
        for (size_t i = h == 0 ? 0 : n / 2; i < (h == 0 ? n / 2 : n); ++i)
            sums[h] += distance(oklabOf(a.pixels[i]), oklabOf(b.pixels[i]));
    };
    bothHalves([&] { half(0); }, [&] { half(1); });
    // An empty image gives 0 instead of dividing by zero.
    return n == 0 ? 0.0 : 100.0 * (sums[0] + sums[1]) / static_cast<double>(n);
}

double blurredDistance(const LineImage& a, const LineImage& b)
{
    LineImage blurredA, blurredB;
    // The two blurs run on the two halves, and the distance is then taken between the blurred
    // images.
    bothHalves([&] { blurredA = blurred(a); }, [&] { blurredB = blurred(b); });
    return meanDistance(blurredA, blurredB);
}

} // namespace

const BlurTaps& blurTaps()
{
    // The taps are exp(-i²/2), a Gaussian with sigma 1, scaled to sum to 1. Before scaling, i = 0,
    // 1 and 2 give 1, 0.607 and 0.135.
    static const BlurTaps taps = [] {
        BlurTaps t{};
        float sum = 0;
        for (int i = -BLUR_RADIUS; i <= BLUR_RADIUS; ++i)
            sum += t[static_cast<size_t>(i + BLUR_RADIUS)] = std::exp(-0.5f * static_cast<float>(i * i));
        for (float& tap : t)
            tap /= sum;
        return t;
    }();
    return taps;
}

Error measure(const LineImage& picture, const LineImage& shown, bool blurredToo)
{
    return {meanDistance(picture, shown), blurredToo ? blurredDistance(picture, shown) : 0.0};
}

Error measure(const LineImage& picture, const std::vector<Lab>& pictureLab, const grf::Picture& shown, bool blurredToo)
{
    // A shown pixel is one of 16 colours: their OKLab once.
    std::array<Lab, grf::PALETTE_ENTRIES> entries{};
    for (size_t k = 0; k < entries.size(); ++k)
        entries[k] = oklabOf(linearOf(grf::shownColour(shown.palette[k])));
    double sum = 0;
    for (int line = 0; line < shown.lines; ++line)
        for (int column = 0; column < shown.columns; ++column) {
            size_t cell = shown.cell(line, column);
            const Lab& paper = entries[grf::paperOf(shown.attributes[cell])];
            const Lab& ink = entries[grf::inkOf(shown.attributes[cell])];
            for (int bit = 0; bit < grf::CELL_WIDTH; ++bit) {
                // Bit 0 is the top bit (0x80), the leftmost pixel of the cell. pictureLab must
                // follow picture's layout, with width equal to 8 × columns.
                size_t at = static_cast<size_t>(line) * static_cast<size_t>(picture.width) + static_cast<size_t>(grf::CELL_WIDTH * column + bit);
                sum += distance(pictureLab[at], (shown.pixelBytes[cell] & (0x80 >> bit)) ? ink : paper);
            }
        }
    // The sum is divided by the number of source pixels, so pictureLab must cover exactly the
    // shown cells.
    double plain = pictureLab.empty() ? 0.0 : 100.0 * sum / static_cast<double>(pictureLab.size());
    return {plain, blurredToo ? blurredDistance(picture, shownLines(shown)) : 0.0};
}

std::vector<float> cellErrors(const LineImage& picture, const LineImage& shown)
{
    const int columns = picture.width / grf::CELL_WIDTH;
    std::vector<float> errors(static_cast<size_t>(columns) * static_cast<size_t>(picture.lines));
    for (size_t cell = 0; cell < errors.size(); ++cell) {
        float sum = 0;
        for (size_t i = 0; i < grf::CELL_WIDTH; ++i) {
            size_t at = cell * grf::CELL_WIDTH + i;   // cells tile the lines in order
            sum += distance(oklabOf(picture.pixels[at]), oklabOf(shown.pixels[at]));
        }
        // The mean distance over the cell's 8 pixels, times 100, on the same scale as measure.
        errors[cell] = 100.0f * sum / grf::CELL_WIDTH;
    }
    return errors;
}

LineImage shownLines(const grf::Picture& picture)
{
    LineImage shown;
    shown.width = grf::CELL_WIDTH * picture.columns;
    shown.lines = picture.lines;
    shown.pixels.resize(static_cast<size_t>(shown.width) * static_cast<size_t>(shown.lines));
    for (int line = 0; line < picture.lines; ++line)
        for (int column = 0; column < picture.columns; ++column) {
            size_t cell = picture.cell(line, column);
            // Each cell has just two colours, looked up once per cell. A set bit in pixelBytes
            // selects ink, and a clear bit selects paper.
            Linear paper = linearOf(grf::shownColour(picture.palette[grf::paperOf(picture.attributes[cell])]));
            Linear ink = linearOf(grf::shownColour(picture.palette[grf::inkOf(picture.attributes[cell])]));
            for (int bit = 0; bit < grf::CELL_WIDTH; ++bit)
                shown.pixels[static_cast<size_t>(line) * static_cast<size_t>(shown.width)
                             + static_cast<size_t>(grf::CELL_WIDTH * column + bit)] =
                    (picture.pixelBytes[cell] & (0x80 >> bit)) ? ink : paper;
        }
    return shown;
}

} // namespace importer
