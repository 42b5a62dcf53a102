// The runs of attribute bytes down each column: the packing that changes no
// pixel, and the choice of pairs that trades error for runs.
#include <gtest/gtest.h>
#include <random>

#include "cells.h"
#include "grf.h"
#include "runs.h"

namespace {

using namespace importer;

// Every attribute byte that shows the cell's pixels as they are (with some
// pixel byte).
std::vector<uint8_t> encodingsOf(const Cell& cell, int paletteSize)
{
    // Tries every paper, ink and pixel byte and keeps each distinct attribute byte for which all
    // eight pixels show the cell's colours. A cell of bits 0x00 and first colour 2 is shown both
    // by paper 2 with pixel byte 0x00, whatever the ink, and by ink 2 with pixel byte 0xFF,
    // whatever the paper.
    std::vector<uint8_t> ways;
    for (int paper = 0; paper < paletteSize; ++paper)
        for (int ink = 0; ink < paletteSize; ++ink)
            for (int bits = 0; bits < 256; ++bits) {
                bool same = true;
                for (int i = 0; i < 8 && same; ++i) {
                    // Pixel i is bit 0x80 >> i, leftmost pixel in the top bit: a set bit shows ink
                    // on screen and the cell's second colour in the cell.
                    int shown = (bits & (0x80 >> i)) ? ink : paper;
                    int wanted = (cell.bits & (0x80 >> i)) ? cell.second : cell.first;
                    same = shown == wanted;
                }
                uint8_t attribute = grf::attributeByte(static_cast<uint8_t>(paper), static_cast<uint8_t>(ink));
                if (same && std::find(ways.begin(), ways.end(), attribute) == ways.end())
                    ways.push_back(attribute);
            }
    return ways;
}

// The fewest runs of one column, trying every encoding of every cell.
size_t bruteForceRuns(const std::vector<Cell>& column, int paletteSize)
{
    // Walks every combination of encodings like an odometer, so its cost is the product of the
    // encoding counts; only columns of a few lines over a small palette finish.
    std::vector<std::vector<uint8_t>> ways;
    for (const Cell& cell : column)
        ways.push_back(encodingsOf(cell, paletteSize));
    std::vector<size_t> choice(column.size(), 0);
    size_t fewest = SIZE_MAX;
    for (;;) {
        // One run for the first line and one more at each line whose attribute differs from the
        // line above: A, A, B, A gives 3.
        size_t runs = 1;
        for (size_t line = 1; line < column.size(); ++line)
            runs += ways[line][choice[line]] != ways[line - 1][choice[line - 1]] ? 1 : 0;
        fewest = std::min(fewest, runs);
        size_t line = 0;
        // Steps the first line's choice; a choice that wraps back to 0 carries into the next line,
        // and a carry past the last line means every combination has been counted.
        while (line < column.size() && ++choice[line] == ways[line].size())
            choice[line++] = 0;
        if (line == column.size())
            return fewest;
    }
}

// One cell in four is forced to one shown colour (bits 0x00 or 0xFF, evenly), and one in four
// stores the same colour twice; these cells have many encodings, which is where packing has a
// choice.
Cell randomCell(std::mt19937& random, int paletteSize)
{
    std::uniform_int_distribution<int> entry(0, paletteSize - 1), bits(0, 255), kind(0, 3);
    Cell cell{static_cast<uint8_t>(entry(random)), static_cast<uint8_t>(entry(random)), static_cast<uint8_t>(bits(random))};
    if (kind(random) == 0)
        cell.bits = kind(random) < 2 ? 0x00 : 0xFF;   // one colour shown, either way round
    if (kind(random) == 0)
        cell.second = cell.first;                      // one colour stored
    return cell;
}

TEST(Packing, FewestRunsAgreesWithBruteForceOnSmallColumns)
{
    std::mt19937 random(20261213);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const int paletteSize = std::uniform_int_distribution<int>(1, 4)(random);
        const int lines = std::uniform_int_distribution<int>(1, 6)(random);
        // One column of the given number of lines, so every run is down that column.
        Cells cells{1, lines, {}};
        for (int line = 0; line < lines; ++line)
            cells.cells.push_back(randomCell(random, paletteSize));
        Packed packed = pack(cells, paletteSize);
        // pack must reach the fewest runs exactly, not merely a few.
        ASSERT_EQ(packed.attributePairs, bruteForceRuns(cells.cells, paletteSize));
        // Packed as it is counted, and showing every pixel as it was.
        grf::Picture picture;
        picture.columns = 1;
        picture.lines = lines;
        picture.pixelBytes = packed.pixelBytes;
        picture.attributes = packed.attributes;
        // The grf library's own count of pairs in the packed picture must agree with the count
        // pack reports.
        EXPECT_EQ(grf::attributePairsOf(picture), packed.attributePairs);
        for (int line = 0; line < lines; ++line)
            for (int i = 0; i < 8; ++i) {
                const Cell& c = cells.cells[static_cast<size_t>(line)];
                int wanted = (c.bits & (0x80 >> i)) ? c.second : c.first;
                uint8_t a = packed.attributes[static_cast<size_t>(line)];
                int shown = (packed.pixelBytes[static_cast<size_t>(line)] & (0x80 >> i)) ? grf::inkOf(a) : grf::paperOf(a);
                ASSERT_EQ(shown, wanted) << "line " << line << " pixel " << i;
            }
    }
}

TEST(Packing, ColumnsArePackedEachOnTheirOwn)
{
    // Two columns of the same cells pack into twice one column's runs.
    std::mt19937 random(7);
    Cells one{1, 40, {}}, two{2, 40, {}};
    for (int line = 0; line < 40; ++line) {
        Cell cell = randomCell(random, 5);
        one.cells.push_back(cell);
        two.cells.push_back(cell);
        // Pushed twice per line, so both columns hold the same cells on every line.
        two.cells.push_back(cell);
    }
    // A run never continues from the foot of one column to the top of the next, so the count is
    // exactly double.
    EXPECT_EQ(pack(two, 5).attributePairs, 2 * pack(one, 5).attributePairs);
}

// Pair costs of a noisy picture: every cell different from the one above.
struct NoisyCosts {
    LineImage image;
    Target target;
    Palette palette;
    std::unique_ptr<PairCosts> costs;

    explicit NoisyCosts(uint32_t seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(0, 1);
        image = {grf::SCREEN_WIDTH, grf::SCREEN_LINES, {}};
        for (int i = 0; i < grf::SCREEN_WIDTH * grf::SCREEN_LINES; ++i)
            image.pixels.push_back({value(random), value(random), value(random)});
        target = targetOf(image);
        palette.size = 16;
        for (int k = 0; k < 16; ++k)
            palette.colours[static_cast<size_t>(k)] = static_cast<MachineColour>(4 * k + 1);
        // Built last, as it is made from the target and the palette filled above.
        costs = std::make_unique<PairCosts>(target, palette);
    }
};

TEST(PairChoice, FitsEveryLimitAndErrsLessWithMoreBytes)
{
    NoisyCosts noisy(99);
    // Starts far above any cost, so the first limit always passes the comparison.
    double previousCost = 1e30;
    for (size_t limit : {16292u, 18000u, 24000u, 30000u, 36864u, 48132u}) {
        SCOPED_TRACE(limit);
        PairChoice choice = pairsWithin(*noisy.costs, 16, limit);
        // The header, the fixed pixel section and two bytes for each attribute pair (a count and
        // an attribute byte).
        size_t bytes = grf::HEADER_SIZE + 16000 + 2 * choice.attributePairs;
        EXPECT_LE(bytes, limit);
        double cost = 0;
        for (size_t c = 0; c < choice.pairs.size(); ++c)
            cost += noisy.costs->costsOf(static_cast<int>(c))[choice.pairs[c].index];
        // The limits rise, so each choice may use more pairs and its total cost must not go up.
        EXPECT_LE(cost, previousCost);
        previousCost = cost;
    }
}

TEST(PairChoice, WithoutALimitEachCellHasItsCheapestPair)
{
    NoisyCosts noisy(5);
    PairChoice choice = choosePairs(*noisy.costs, 16, 0.0);
    // Every 97th cell is checked against all 120 unordered pairs of the 16 entries.
    for (size_t c = 0; c < choice.pairs.size(); c += 97) {
        const float* costs = noisy.costs->costsOf(static_cast<int>(c));
        for (int p = 0; p < 16; ++p)
            for (int q = p + 1; q < 16; ++q)
                ASSERT_LE(costs[choice.pairs[c].index], costs[Pair::of(p, q).index]);
    }
}

} // namespace
