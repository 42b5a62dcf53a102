// Flat areas: which pixels a picture's flat areas hold, and what they show.
#include <functional>
#include <gtest/gtest.h>
#include <set>

#include "flat.h"

namespace {

using namespace importer;

constexpr int WIDTH = 64, LINES = 16;

using Painter = std::function<grf::Rgb(int x, int line)>;

struct Flat {
    LineImage image;
    Target target;
    std::vector<uint8_t> entries;
    uint8_t at(int x, int line) const { return entries[static_cast<size_t>(line * WIDTH + x)]; }
};

Palette paletteOf(std::initializer_list<grf::Rgb> colours)
{
    Palette palette;
    for (const grf::Rgb& c : colours)
        palette.colours[static_cast<size_t>(palette.size++)] = machineColourOf(c);
    return palette;
}

// The greys of the machine: black, 85, 170, white.
const Palette GREYS = paletteOf({{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}});

Flat flatOf(const Painter& paint, const Palette& palette)
{
    Flat flat;
    flat.image = {WIDTH, LINES, {}};
    for (int line = 0; line < LINES; ++line)
        for (int x = 0; x < WIDTH; ++x)
            flat.image.pixels.push_back(linearOf(paint(x, line)));
    flat.target = targetOf(flat.image);
    flat.target.areas = flatAreas(flat.target);
    flat.entries = flatEntries(flat.target, palette);
    return flat;
}

grf::Rgb grey(int v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)}; }

TEST(FlatAreas, AFieldNearAnEntryShowsThatEntryAlone)
{
    Flat flat = flatOf([](int, int) { return grey(246); }, GREYS);
    for (uint8_t entry : flat.entries)
        ASSERT_EQ(entry, 3);   // white, not a sprinkle of 170 for the last few levels
}

TEST(FlatAreas, AFieldBetweenTwoEntriesShowsARegularPatternOfThem)
{
    // Half way between 85 and 170 in linear light.
    Flat flat = flatOf([](int, int) { return grey(134); }, GREYS);
    int second = 0;
    for (int line = 0; line < LINES; ++line)
        for (int x = 0; x < WIDTH; ++x) {
            ASSERT_TRUE(flat.at(x, line) == 1 || flat.at(x, line) == 2) << x << ", " << line;
            second += flat.at(x, line) == 2 ? 1 : 0;
            // The pattern repeats every 8 pixels and 8 lines: no wandering texture.
            if (x >= 8) {
                ASSERT_EQ(flat.at(x, line), flat.at(x - 8, line));
            }
            if (line >= 8) {
                ASSERT_EQ(flat.at(x, line), flat.at(x, line - 8));
            }
        }
    EXPECT_NEAR(second, WIDTH * LINES / 2, WIDTH * LINES / 8);
}

TEST(FlatAreas, WhatIsNotAnAreaIsLeftToDithering)
{
    struct Case {
        const char* name;
        Painter paint;
        Palette palette;
    };
    const Case cases[] = {
        // Plateaus 4 pixels wide, one level apart: a gradient, which would band.
        {"a gradient's plateaus", [](int x, int) { return grey(100 + x / 4); }, GREYS},
        // Nothing of two greys comes near a saturated red.
        {"a colour the palette cannot show", [](int, int) { return grf::Rgb{230, 20, 20}; }, paletteOf({{0, 0, 0}, {255, 255, 255}})},
        // Every pixel its own colour.
        {"grain", [](int x, int line) { return grey((x * 37 + line * 91) % 200 + 20); }, GREYS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flat flat = flatOf(c.paint, c.palette);
        for (uint8_t entry : flat.entries)
            ASSERT_EQ(entry, NOT_FLAT);
    }
}

TEST(FlatAreas, ALineIsNotAnAreaButTheFieldAroundItIs)
{
    // A vertical line one pixel wide, of a grey near none of the entries, on
    // a white field.
    Flat flat = flatOf([](int x, int) { return x == 21 ? grey(60) : grey(255); }, GREYS);
    for (int line = 0; line < LINES; ++line) {
        EXPECT_EQ(flat.at(21, line), NOT_FLAT);
        EXPECT_EQ(flat.at(5, line), 3);
        EXPECT_EQ(flat.at(40, line), 3);
    }
}

TEST(FlatAreas, ACellWithOtherPixelsKeepsOneEntryForThem)
{
    // A patterned field (two entries) with a dark line through the cells
    // of x 16 to 23: those cells keep one of the field's entries, so that
    // the line keeps a colour of its own.
    Flat flat = flatOf([](int x, int) { return x == 19 ? grey(10) : grey(134); }, GREYS);
    for (int line = 0; line < LINES; ++line) {
        std::set<uint8_t> kept;
        for (int x = 16; x < 24; ++x)
            if (flat.at(x, line) != NOT_FLAT)
                kept.insert(flat.at(x, line));
        EXPECT_EQ(kept.size(), 1u) << "line " << line;
        EXPECT_EQ(flat.at(19, line), NOT_FLAT);
    }
}

} // namespace
