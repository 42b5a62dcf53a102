/*
 * Judges a conversion by measures the engine does not minimise, working on two 8-bit sRGB pictures
 * of one size. Flat noise goes from the pictures to their lines (row pairs averaged in linear
 * light) and compares exact 3 x 3 uniformity before and after. Lost colour goes from the pictures
 * to the linear means of 8 x 8 blocks at half size, converts each mean to OKLab and ranks the
 * blocks by distance. Neither measure keeps state between calls, and the two pictures must have
 * the same width and height, since both are indexed with the source's.
 */
#include "properties.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "colour.h"

namespace quality {

namespace {

using importer::Linear;

const uint8_t* pixel(const images::RgbView& picture, int x, int y)
{
    // Rows are packed with no padding, three bytes a pixel, so the offset is (y * width + x) * 3.
    return picture.rgb + (static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)) * 3;
}

Linear linearAt(const images::RgbView& picture, int x, int y)
{
    const uint8_t* p = pixel(picture, x, y);
    return {importer::srgbToLinear(p[0]), importer::srgbToLinear(p[1]), importer::srgbToLinear(p[2])};
}

// A picture's lines as 8-bit sRGB, three bytes a pixel: the two rows of a
// line averaged in linear light.
std::vector<uint8_t> linesOf(const images::RgbView& picture)
{
    // An odd last row has no partner and is dropped.
    const int lines = picture.height / 2;
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(picture.width) * static_cast<size_t>(lines) * 3);
    for (int line = 0; line < lines; ++line)
        for (int x = 0; x < picture.width; ++x) {
            Linear mean = (linearAt(picture, x, 2 * line) + linearAt(picture, x, 2 * line + 1)) * 0.5f;
            // Each mean goes back to 8-bit sRGB, so uniformity is later judged on exact bytes, as
            // it would be on a shown picture.
            out.insert(out.end(), {importer::linearToSrgb(mean.r), importer::linearToSrgb(mean.g), importer::linearToSrgb(mean.b)});
        }
    return out;
}

// Exact equality of all nine pixels with the centre; it reads one pixel on each side, so callers
// keep x and y at least one away from every edge.
bool uniformAround(const std::vector<uint8_t>& lines, int width, int x, int y)
{
    const uint8_t* centre = &lines[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const uint8_t* p = &lines[(static_cast<size_t>(y + dy) * static_cast<size_t>(width) + static_cast<size_t>(x + dx)) * 3];
            if (!std::equal(p, p + 3, centre))
                return false;
        }
    return true;
}

constexpr int BLOCK = 8;

// The mean colour in linear light of each 8 x 8 block of the picture at half size.
std::vector<Linear> blockMeans(const images::RgbView& picture)
{
    const int halfWidth = picture.width / 2, halfHeight = picture.height / 2;
    // Integer division drops any partial block at the right or bottom; a 640 x 400 picture gives
    // 320 x 200 at half size, so 40 x 25 blocks.
    const int columns = halfWidth / BLOCK, rows = halfHeight / BLOCK;
    std::vector<Linear> means(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    for (int by = 0; by < rows; ++by)
        for (int bx = 0; bx < columns; ++bx) {
            // This relies on a default Linear being zero.
            Linear sum;
            for (int y = 0; y < BLOCK; ++y)
                for (int x = 0; x < BLOCK; ++x) {
                    const int hx = bx * BLOCK + x, hy = by * BLOCK + y;
                    // The half-size pixel: 2 x 2 averaged, in linear light.
                    Linear half = (linearAt(picture, 2 * hx, 2 * hy) + linearAt(picture, 2 * hx + 1, 2 * hy)
                                   + linearAt(picture, 2 * hx, 2 * hy + 1) + linearAt(picture, 2 * hx + 1, 2 * hy + 1))
                                  * 0.25f;
                    sum = sum + half;
                }
            // Dividing by 64 turns the sum of half-size pixels into their mean.
            means[static_cast<size_t>(by) * static_cast<size_t>(columns) + static_cast<size_t>(bx)] = sum * (1.0f / (BLOCK * BLOCK));
        }
    return means;
}

} // namespace

bool isNeutral(const images::RgbView& picture)
{
    // Stops at the first pixel whose channels differ; an empty picture counts as neutral.
    for (size_t i = 0; i < picture.bytes(); i += 3)
        if (picture.rgb[i] != picture.rgb[i + 1] || picture.rgb[i] != picture.rgb[i + 2])
            return false;
    return true;
}

double nonNeutralShare(const images::RgbView& shown)
{
    size_t coloured = 0, pixels = shown.bytes() / 3;
    for (size_t i = 0; i < shown.bytes(); i += 3)
        coloured += shown.rgb[i] != shown.rgb[i + 1] || shown.rgb[i] != shown.rgb[i + 2];
    // An empty picture gives 0 rather than dividing by zero.
    return pixels ? 100.0 * static_cast<double>(coloured) / static_cast<double>(pixels) : 0.0;
}

double flatNoise(const images::RgbView& source, const images::RgbView& shown)
{
    const std::vector<uint8_t> before = linesOf(source), after = linesOf(shown);
    const int width = source.width, lines = source.height / 2;
    size_t flat = 0, broken = 0;
    // Both loops stop one short of each edge so that uniformAround stays inside the lines.
    for (int y = 1; y + 1 < lines; ++y)
        for (int x = 1; x + 1 < width; ++x)
            if (uniformAround(before, width, x, y)) {
                ++flat;
                broken += !uniformAround(after, width, x, y);
            }
    // The -1 tells a source with no flat pixel apart from one whose flat pixels all stayed flat,
    // which gives 0.
    return flat ? 100.0 * static_cast<double>(broken) / static_cast<double>(flat) : -1.0;
}

std::vector<Block> blocksByLoss(const images::RgbView& source, const images::RgbView& shown)
{
    const std::vector<Linear> before = blockMeans(source), after = blockMeans(shown);
    const int columns = source.width / 2 / BLOCK;
    std::vector<Block> blocks(before.size());
    auto srgb = [](const Linear& c, uint8_t* out) {
        out[0] = importer::linearToSrgb(c.r);
        out[1] = importer::linearToSrgb(c.g);
        out[2] = importer::linearToSrgb(c.b);
    };
    for (size_t i = 0; i < before.size(); ++i) {
        Block& block = blocks[i];
        // Block coordinates are scaled back by 2 * BLOCK, so they are in the full pictures'
        // pixels, not the half size.
        block.x = static_cast<int>(i % static_cast<size_t>(columns)) * 2 * BLOCK;
        block.y = static_cast<int>(i / static_cast<size_t>(columns)) * 2 * BLOCK;
        srgb(before[i], block.before);
        srgb(after[i], block.after);
        block.distance = 100.0f * importer::distance(importer::oklabOf(before[i]), importer::oklabOf(after[i]));
    }
    // The stable sort keeps blocks of equal distance in row order, so the list is the same on
    // every run.
    std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.distance > b.distance; });
    return blocks;
}

double lostColour(const images::RgbView& source, const images::RgbView& shown)
{
    const std::vector<Block> blocks = blocksByLoss(source, shown);
    if (blocks.empty())
        return 0.0;
    // The nearest rank: the smallest distance that at least 99.5 % of the
    // blocks do not exceed, counted here from the worst end.
    const size_t rank = static_cast<size_t>(std::ceil(0.995 * static_cast<double>(blocks.size())));
    // With 1000 blocks the rank is 995 and the index 1000 - 995 = 5, the sixth worst; with one
    // block the rank is 1 and the index 0, and the clamp keeps the index within the vector.
    return blocks[blocks.size() - std::clamp<size_t>(rank, 1, blocks.size())].distance;
}

} // namespace quality
