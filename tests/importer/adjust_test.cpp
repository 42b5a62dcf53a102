// What a user asks of the picture before it is converted: the settings'
// words and ranges, the adjustments, the dither strength, and the part of
// the picture taken (crop, focus).
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "adjust.h"
#include "engine.h"

namespace {

using namespace importer;

// Each case gives a setting, its text and the value settingValue must return, or none when the
// text is refused: an exponent, a lone dot, a second dot, a leading space, "nan" and values past
// either end are refused, while a sign or a missing leading or trailing digit is taken.
TEST(Settings, NumbersAreTakenWithinTheirRangesOnly)
{
    const struct {
        const Setting& setting;
        const char* text;
        std::optional<float> value;
    } cases[] = {
        {BRIGHTNESS, "0.25", 0.25f}, {BRIGHTNESS, "-1", -1.0f},   {BRIGHTNESS, "+.5", 0.5f},  {BRIGHTNESS, "-0", 0.0f},
        {BRIGHTNESS, "1.01", {}},    {BRIGHTNESS, "", {}},        {BRIGHTNESS, ".", {}},      {BRIGHTNESS, "1e-2", {}},
        {BRIGHTNESS, "0.5.5", {}},   {BRIGHTNESS, "nan", {}},     {BRIGHTNESS, " 0.1", {}},   {CONTRAST, "1", 1.0f},
        {SATURATION, "-1", -1.0f},   {GAMMA, "0.25", 0.25f},      {GAMMA, "4", 4.0f},         {GAMMA, "0.2", {}},
        {GAMMA, "4.5", {}},          {DITHER_STRENGTH, "0", 0.0f}, {DITHER_STRENGTH, "1.", 1.0f}, {DITHER_STRENGTH, "-0.1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting.name << " " << c.text);
        std::optional<float> value = settingValue(c.setting, c.text);
        // ASSERT ends the test at the first case whose presence differs, so the expected value is
        // never read from an empty optional.
        ASSERT_EQ(value.has_value(), c.value.has_value());
        if (value) {
            // Exact equality holds because every expected value is exact in binary; "-0" passes
            // since -0.0f == 0.0f.
            EXPECT_EQ(*value, *c.value);
        }
    }
    // The range text gives the lowest and highest value and the one that leaves the picture as it
    // is.
    EXPECT_EQ(rangeOf(GAMMA), "from 0.25 to 4 (1 changes nothing)");
    EXPECT_EQ(rangeOf(BRIGHTNESS), "from -1 to 1 (0 changes nothing)");
}

// A crop is x, y, width and height: zero width, three or five numbers, a negative number, letters
// and empty text are all refused.
TEST(Settings, CropsAreFourWholeNumbers)
{
    const struct {
        const char* text;
        std::optional<Crop> crop;
    } cases[] = {
        {"10,20,300,200", Crop{10, 20, 300, 200}}, {"0,0,1,1", Crop{0, 0, 1, 1}}, {"0,0,0,5", {}}, {"1,2,3", {}},
        {"1,2,3,4,5", {}},                         {"-1,0,5,5", {}},              {"a,b,c,d", {}}, {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<Crop> crop = cropOf(c.text);
        ASSERT_EQ(crop.has_value(), c.crop.has_value());
        if (crop) {
            // The four fields are compared together as tuples, so one failure shows all of them.
            EXPECT_EQ(std::tie(crop->x, crop->y, crop->width, crop->height), std::tie(c.crop->x, c.crop->y, c.crop->width, c.crop->height));
        }
    }
}

// A name gives a fraction of the picture (top is 0.5 across, 0 down) with inPixels false; two
// whole numbers give a point in pixels with inPixels true; unknown names, one or three numbers, a
// negative and a lone comma are refused.
TEST(Settings, FocusByPointOrByName)
{
    const struct {
        const char* text;
        std::optional<Focus> focus;
    } cases[] = {
        {"top", Focus{0.5, 0, false}},         {"bottom-right", Focus{1, 1, false}}, {"center", Focus{0.5, 0.5, false}},
        {"120,35", Focus{120, 35, true}},      {"0,0", Focus{0, 0, true}},           {"middle", {}},
        {"12", {}},                            {"1,2,3", {}},                         {"-1,5", {}},
        {",", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<Focus> focus = focusNamed(c.text);
        ASSERT_EQ(focus.has_value(), c.focus.has_value());
        if (focus) {
            EXPECT_EQ(focus->x, c.focus->x);
            EXPECT_EQ(focus->y, c.focus->y);
            EXPECT_EQ(focus->inPixels, c.focus->inPixels);
        }
    }
}

// A colourful picture with every lightness: hue across, lightness down.
LineImage colourful()
{
    // Lightness runs from 0.15 on row 0 to 0.85 on row 31 (0.15 + 0.7 * 31 / 31); hue turns a full
    // circle across the 64 columns at chroma 0.08, and each component is clamped because the
    // conversion can leave the unit range.
    LineImage image{64, 32, {}};
    for (int y = 0; y < image.lines; ++y)
        for (int x = 0; x < image.width; ++x) {
            const float hue = static_cast<float>(x) / static_cast<float>(image.width) * 6.2832f;
            const Lab lab{0.15f + 0.7f * static_cast<float>(y) / static_cast<float>(image.lines - 1), 0.08f * std::cos(hue), 0.08f * std::sin(hue)};
            const Linear c = linearOfOklab(lab);
            image.pixels.push_back({std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f)});
        }
    return image;
}

// Mean OKLab lightness, mean distance of lightness from that mean, mean chroma, and the largest
// chroma of any pixel.
struct Summary {
    double lightness = 0, spread = 0, chroma = 0, largestChroma = 0;
};

// All pixels are converted first because spread needs the finished mean lightness, so it takes a
// second pass; each term is divided by the count as it is added, and an empty image gives all
// zeros.
Summary summaryOf(const LineImage& image)
{
    Summary s;
    std::vector<Lab> labs;
    for (const Linear& c : image.pixels)
        labs.push_back(oklabOf(c));
    for (const Lab& lab : labs) {
        s.lightness += lab.L / static_cast<double>(labs.size());
        const double chroma = std::hypot(lab.a, lab.b);
        s.chroma += chroma / static_cast<double>(labs.size());
        s.largestChroma = std::max(s.largestChroma, chroma);
    }
    for (const Lab& lab : labs)
        s.spread += std::fabs(lab.L - s.lightness) / static_cast<double>(labs.size());
    return s;
}

TEST(Adjustments, EachMovesThePictureItsWayAndTheDefaultsNotAtAll)
{
    const LineImage original = colourful();
    const Summary before = summaryOf(original);
    LineImage unchanged = original;
    adjust(unchanged, Adjustments{});
    // memcmp compares bit patterns, so default adjustments must leave every float exactly as it
    // was, not merely close.
    EXPECT_EQ(std::memcmp(unchanged.pixels.data(), original.pixels.data(), original.pixels.size() * sizeof(Linear)), 0);

    enum What { Lighter, Darker, MoreSpread, LessSpread, MoreChroma, Grey };
    const struct {
        const char* name;
        Adjustments adjustments;
        What what;
    } cases[] = {
        {"brightness 0.2", {0.2f, 0, 0, 1}, Lighter},    {"brightness -0.2", {-0.2f, 0, 0, 1}, Darker},
        {"contrast 0.5", {0, 0.5f, 0, 1}, MoreSpread},   {"contrast -0.5", {0, -0.5f, 0, 1}, LessSpread},
        {"saturation 0.5", {0, 0, 0.5f, 1}, MoreChroma}, {"saturation -1", {0, 0, -1, 1}, Grey},
        {"gamma 2", {0, 0, 0, 2}, Lighter},              {"gamma 0.5", {0, 0, 0, 0.5f}, Darker},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LineImage image = original;
        adjust(image, c.adjustments);
        const Summary after = summaryOf(image);
        switch (c.what) {
        // Lightness must move by more than 0.05, spread and mean chroma by 30 percent either way,
        // and "Grey" leaves no pixel with chroma of 1e-3 or more.
        case Lighter: EXPECT_GT(after.lightness, before.lightness + 0.05); break;
        case Darker: EXPECT_LT(after.lightness, before.lightness - 0.05); break;
        case MoreSpread: EXPECT_GT(after.spread, before.spread * 1.3); break;
        case LessSpread: EXPECT_LT(after.spread, before.spread * 0.7); break;
        case MoreChroma: EXPECT_GT(after.chroma, before.chroma * 1.3); break;
        case Grey: EXPECT_LT(after.largestChroma, 1e-3); break;
        }
        // Whatever the adjustment, every component must stay within 0 to 1.
        for (const Linear& c : image.pixels)
            ASSERT_TRUE(c.r >= 0 && c.r <= 1 && c.g >= 0 && c.g <= 1 && c.b >= 0 && c.b <= 1);
    }
}

// What the conversion shows, colour by colour.
std::vector<grf::Rgb> shownColours(const Conversion& converted)
{
    // Renders the conversion to indexed pixels and looks each index up in the rendered colour
    // table, giving one colour per pixel.
    grf::IndexedImage image = grf::render(converted.picture, false);
    std::vector<grf::Rgb> colours;
    for (uint8_t index : image.pixels)
        colours.push_back(image.colours[index]);
    return colours;
}

// A picture the TurboATM shows exactly stays exact only as it is: adjusted
// or cropped, it is converted like any other.
TEST(Adjustments, AnExactPictureChangedIsConvertedAnew)
{
    // Columns 0-3 and 8-11 are red 85, columns 4-7 and 12-15 red 255, so each 8-pixel cell holds
    // just two colours.
    images::RgbPicture picture{16, 4, {}};
    for (int i = 0; i < 16 * 4; ++i)
        picture.rgb.insert(picture.rgb.end(), {static_cast<uint8_t>(i % 8 < 4 ? 85 : 255), 0, 0});
    EXPECT_TRUE(convertPicture(picture, {}).exact);
    Options brighter;
    brighter.adjustments.brightness = 0.3f;
    Conversion converted = convertPicture(picture, brighter);
    ASSERT_TRUE(converted.ok);
    EXPECT_FALSE(converted.exact);
    Options cropped;
    cropped.geometry.crop = Crop{0, 0, 8, 2};
    EXPECT_FALSE(convertPicture(picture, cropped).exact);
}

// How often neighbours on a line differ: the texture of dithering.
size_t textureOf(const Conversion& converted)
{
    const std::vector<grf::Rgb> colours = shownColours(converted);
    // A line's width in pixels is its cell columns times the cell width.
    const size_t width = static_cast<size_t>(converted.picture.columns) * grf::CELL_WIDTH;
    size_t changes = 0;
    for (size_t i = 0; i + 1 < colours.size(); ++i)
        if ((i + 1) % width != 0 && !(colours[i] == colours[i + 1]))
            ++changes;
    return changes;
}

TEST(DitherStrength, LessStrengthLessTexture)
{
    // A slow colour gradient, which only dithering shows without bands.
    images::RgbPicture gradient{320, 200, {}};
    // Red goes from 40 to 199 across and green from 60 to 126 down, with blue fixed at 110.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            gradient.rgb.insert(gradient.rgb.end(), {static_cast<uint8_t>(40 + x / 2), static_cast<uint8_t>(60 + y / 3), 110});
    for (Dither dither : {Dither::Auto, Dither::Diffusion, Dither::Ordered}) {
        SCOPED_TRACE(nameOf(dither));
        // last starts at 0, so even strength 0 must show some change between neighbours, and each
        // higher strength strictly more than the one before.
        size_t last = 0;
        for (float strength : {0.0f, 0.5f, 1.0f}) {
            Options options;
            options.dither = dither;
            options.ditherStrength = strength;
            Conversion converted = convertPicture(gradient, options);
            ASSERT_TRUE(converted.ok);
            const size_t texture = textureOf(converted);
            EXPECT_GT(texture, last) << "at strength " << strength;
            last = texture;
        }
    }
}

TEST(Geometry, CropAndFocusChooseThePartShown)
{
    // Three bands of a tall picture: red, green, blue from the top.
    images::RgbPicture bands{100, 399, {}};
    // Rows 0-132 are red, 133-265 green, 266-398 blue.
    for (int y = 0; y < 399; ++y)
        for (int x = 0; x < 100; ++x)
            bands.rgb.insert(bands.rgb.end(), {static_cast<uint8_t>(y < 133 ? 255 : 0), static_cast<uint8_t>(y >= 133 && y < 266 ? 255 : 0),
                                               static_cast<uint8_t>(y >= 266 ? 255 : 0)});
    const grf::Rgb RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255};
    // Each helper builds a Geometry with just its placement and focus or crop set, the rest left
    // as default.
    auto fill = [](Focus focus) {
        Geometry g;
        g.placement = Placement::Fill;
        g.focus = focus;
        return g;
    };
    auto cropped = [](Placement placement, Crop crop) {
        Geometry g;
        g.placement = placement;
        g.crop = crop;
        return g;
    };
    // A pixel point at row 350 lies in the blue band; the fraction 5 lies past the bottom; the
    // crops take rows 150-249 (green), 0-119 (red) and 280-398 (blue, ending on the last row since
    // 280 + 119 = 399).
    const struct {
        const char* name;
        Geometry geometry;
        grf::Rgb shown;
    } cases[] = {
        {"fill, the middle", fill({}), GREEN},
        {"fill, the top", fill(*focusNamed("top")), RED},
        {"fill, the bottom", fill(*focusNamed("bottom")), BLUE},
        {"fill, a point low down", fill(Focus{50, 350, true}), BLUE},
        {"fill, a point past the end goes as far as it can", fill(Focus{0.5, 5, false}), BLUE},
        {"a crop of the middle, fitted", cropped(Placement::Fit, Crop{0, 150, 100, 100}), GREEN},
        {"a crop of the top, stretched", cropped(Placement::Stretch, Crop{10, 0, 50, 120}), RED},
        {"a crop of the bottom, filled", cropped(Placement::Fill, Crop{0, 280, 100, 119}), BLUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Options options;
        options.geometry = c.geometry;
        Conversion converted = convertPicture(bands, options);
        ASSERT_TRUE(converted.ok) << converted.problem;
        // A set drops order and repeats, so equality with a one-element set means every shown
        // pixel is that one colour.
        std::set<std::tuple<int, int, int>> seen;
        for (const grf::Rgb& rgb : shownColours(converted))
            seen.insert({rgb.red, rgb.green, rgb.blue});
        EXPECT_EQ(seen, (std::set<std::tuple<int, int, int>>{{c.shown.red, c.shown.green, c.shown.blue}}));
    }
    Options outside;
    // 50 + 51 = 101 reaches one column past the 100-pixel width, so this crop is refused with the
    // exact message below.
    outside.geometry.crop = Crop{50, 300, 51, 10};
    EXPECT_EQ(convertPicture(bands, outside).problem, "the crop 50,300,51,10 lies outside the picture (100 x 399)");
}

} // namespace
