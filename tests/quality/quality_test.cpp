// The importer's pictures judged from outside, on small fixtures of the
// kinds of picture people convert: bands on the property measures
// (quality/properties.h), never exact figures, so that a change that makes
// pictures worse to the eye fails here even where the engine's own error
// does not move.
#include <cmath>
#include <gtest/gtest.h>
#include <random>

#include "engine.h"
#include "palette.h"
#include "properties.h"

namespace {

using namespace importer;

// The picture as the TurboATM shows it, at the source's size.
images::RgbPicture shownOf(const Conversion& conversion)
{
    grf::IndexedImage image = grf::render(conversion.picture, false);
    return {image.width, image.height, images::toRgb(image)};
}

Conversion converted(const images::RgbPicture& source, Dither dither)
{
    Options options;
    options.dither = dither;
    options.geometry = sizedTo(source.width, source.height);
    Conversion conversion = convertPicture(source, options);
    EXPECT_TRUE(conversion.ok) << conversion.problem;
    return conversion;
}

// A black-and-white photograph in small: a soft ramp, a bright round shape
// and fine grain, R = G = B everywhere.
images::RgbPicture greyPhotograph()
{
    std::mt19937 random(11);
    std::normal_distribution<float> grain(0.0f, 6.0f);
    images::RgbPicture picture{160, 100, {}};
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            float v = 20.0f + 200.0f * static_cast<float>(x) / static_cast<float>(picture.width);
            float dx = static_cast<float>(x - 110), dy = static_cast<float>(y - 45);
            if (dx * dx + dy * dy < 400.0f)
                v = 235.0f;
            auto g = static_cast<uint8_t>(std::clamp(v + grain(random), 0.0f, 255.0f));
            picture.rgb.insert(picture.rgb.end(), {g, g, g});
        }
    return picture;
}

// Bands: about 8 % above what the engine reaches today on these fixtures
// (4 % for diffusion alone, which trying fewer pairs moves by 7 %).
constexpr double PLAIN_NONE = 7.45, BLURRED_ORDERED = 2.85, BLURRED_DIFFUSION = 2.05, BLURRED_DIFFUSION_ALONE = 2.39;

// Flat noise: a few pixels where strokes meet the page; lost colour: 20 %
// above today's, where a banded ramp comes to twice today's.
constexpr double FLAT_NOISE_AUTO = 2.0, LOST_COLOUR_AUTO = 4.0;

const Dither EVERY_DITHER[] = {Dither::Auto, Dither::Diffusion, Dither::Ordered, Dither::None};

TEST(Quality, AGreyPictureStaysGreyInEveryMode)
{
    const images::RgbPicture source = greyPhotograph();
    ASSERT_TRUE(quality::isNeutral(source));
    for (Dither dither : EVERY_DITHER) {
        SCOPED_TRACE(static_cast<int>(dither));
        images::RgbPicture shown = shownOf(converted(source, dither));
        EXPECT_EQ(quality::nonNeutralShare(shown), 0.0);
    }
}

// A photograph in small: smooth colour gradients, a few saturated shapes
// and some grain, so that palette, pairs and dithering all matter.
images::RgbPicture colourPhotograph()
{
    std::mt19937 random(5);
    std::normal_distribution<float> grain(0.0f, 4.0f);
    images::RgbPicture picture{160, 100, {}};
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            float fx = static_cast<float>(x) / static_cast<float>(picture.width), fy = static_cast<float>(y) / static_cast<float>(picture.height);
            float r = 40 + 180 * fx, g = 70 + 120 * fy, b = 200 - 150 * fx * fy;
            float dx = static_cast<float>(x - 40), dy = static_cast<float>(y - 60);
            if (dx * dx + dy * dy < 300.0f) {   // a red ball
                r = 220;
                g = 40;
                b = 30;
            }
            if (x > 100 && x < 140 && y > 15 && y < 35) {   // a yellow sign
                r = 240;
                g = 210;
                b = 40;
            }
            auto c = [&](float v) { return static_cast<uint8_t>(std::clamp(v + grain(random), 0.0f, 255.0f)); };
            picture.rgb.insert(picture.rgb.end(), {c(r), c(g), c(b)});
        }
    return picture;
}

// The engine's own error stays a guard: each mode within a band of what it
// reaches on a photograph (so that a palette, pair choice or refinement
// that works no longer shows), and diffusion's blurred error well below the
// undithered one's.
TEST(Quality, APhotographKeepsItsErrorsInTheirBands)
{
    const images::RgbPicture source = colourPhotograph();
    struct Band {
        Dither dither;
        double plainAtMost, blurredAtMost;
    };
    const Band bands[] = {
        {Dither::None, PLAIN_NONE, 99},
        {Dither::Ordered, 99, BLURRED_ORDERED},
        {Dither::Diffusion, 99, BLURRED_DIFFUSION},
        {Dither::Auto, 99, BLURRED_DIFFUSION},
    };
    for (const Band& band : bands) {
        SCOPED_TRACE(static_cast<int>(band.dither));
        Options options;
        options.dither = band.dither;
        options.blurredError = true;
        options.geometry = sizedTo(source.width, source.height);
        Conversion conversion = convertPicture(source, options);
        ASSERT_TRUE(conversion.ok);
        EXPECT_LE(conversion.error.plain, band.plainAtMost);
        EXPECT_LE(conversion.error.blurred, band.blurredAtMost);
    }
}

// A notice: a light page, a flat box of a colour no entry is near, lines
// of text-like strokes one and two pixels wide, and a smooth colour ramp
// along the bottom; what a drawing, a screenshot or a poster holds.
images::RgbPicture notice()
{
    images::RgbPicture picture{160, 100, {}};
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            grf::Rgb c{244, 244, 244};
            if (x >= 10 && x < 60 && y >= 10 && y < 40)
                c = {40, 90, 160};
            if (x >= 70 && x < 150 && y >= 12 && y < 60 && y % 8 < 2 && (x / 3) % 4 != 3)
                c = y % 8 == 0 ? grf::Rgb{50, 50, 50} : grf::Rgb{140, 40, 40};
            if (y >= 76) {
                // In steps 4 pixels wide, as an 8-bit ramp across a wide picture.
                float t = static_cast<float>(x / 4 * 4) / static_cast<float>(picture.width - 1);
                c = {static_cast<uint8_t>(30 + 170 * t), static_cast<uint8_t>(60 + 100 * t), static_cast<uint8_t>(120 - 30 * t)};
            }
            picture.rgb.insert(picture.rgb.end(), {c.red, c.green, c.blue});
        }
    return picture;
}

// The default keeps flat areas flat where diffusion fills them with dots,
// and still dithers the ramp (shown flat, it would band: its blocks' mean
// colours would stray).
TEST(Quality, FlatAreasStayFlatAndGradientsDithered)
{
    const images::RgbPicture source = notice();
    const images::RgbPicture byDefault = shownOf(converted(source, Dither::Auto));
    const images::RgbPicture diffused = shownOf(converted(source, Dither::Diffusion));
    // The flat part: above the ramp.
    auto top = [](const images::RgbPicture& picture) {
        return images::RgbPicture{picture.width, 76, {picture.rgb.begin(), picture.rgb.begin() + picture.width * 76 * 3}};
    };
    EXPECT_GT(quality::flatNoise(top(source), top(diffused)), 50.0);   // the fixture shows the fault
    EXPECT_LE(quality::flatNoise(top(source), top(byDefault)), FLAT_NOISE_AUTO);
    EXPECT_LE(quality::lostColour(source, byDefault), LOST_COLOUR_AUTO);
}

// A drawing's flat fill of a muted colour (a slate blue whose nearest
// machine colour by plain OKLab is a grey) keeps its hue and its chroma.
TEST(Quality, AFlatFillKeepsItsHue)
{
    const grf::Rgb slate{49, 98, 126};
    images::RgbPicture source{160, 100, {}};
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x) {
            grf::Rgb c = x >= 40 && x < 120 && y >= 20 && y < 80 ? slate : grf::Rgb{255, 255, 255};
            source.rgb.insert(source.rgb.end(), {c.red, c.green, c.blue});
        }
    const images::RgbPicture shown = shownOf(converted(source, Dither::Auto));
    Linear sum;
    int count = 0;
    for (int y = 24; y < 76; ++y)
        for (int x = 44; x < 116; ++x, ++count) {
            const uint8_t* p = &shown.rgb[static_cast<size_t>((y * shown.width + x) * 3)];
            sum = sum + linearOf({p[0], p[1], p[2]});
        }
    const Lab want = oklabOf(linearOf(slate)), got = oklabOf(sum * (1.0f / static_cast<float>(count)));
    const float chromaWanted = std::hypot(want.a, want.b), chromaGot = std::hypot(got.a, got.b);
    EXPECT_GE(chromaGot, 0.6f * chromaWanted);
    // Within 45 degrees of hue: the machine's colours of this lightness
    // and chroma are about that far apart.
    EXPECT_GE((want.a * got.a + want.b * got.b) / (chromaWanted * chromaGot), std::cos(0.785f));
}

// The mean colour of a rectangle of a picture, in OKLab.
Lab meanOf(const images::RgbPicture& picture, int left, int top, int right, int bottom)
{
    Linear sum;
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x, ++count) {
            const uint8_t* p = &picture.rgb[static_cast<size_t>((y * picture.width + x) * 3)];
            sum = sum + linearOf({p[0], p[1], p[2]});
        }
    return oklabOf(sum * (1.0f / static_cast<float>(count)));
}

// A small area of a colour unlike the rest keeps its hue: a picture of many
// warm and violet shades (each used more than the small area's colour, so
// that counting uses alone leaves it out) with a green patch of 1 % of it,
// as a cartoon's green character on a pink ground.
TEST(Quality, ASmallDistinctAreaKeepsItsColour)
{
    std::mt19937 random(3);
    std::normal_distribution<float> grain(0.0f, 3.0f);
    images::RgbPicture source{160, 100, {}};
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x) {
            const float fx = static_cast<float>(x) / static_cast<float>(source.width), fy = static_cast<float>(y) / static_cast<float>(source.height);
            float r = 150 + 100 * fx, g = 60 + 120 * fy, b = 200 - 150 * fx;
            if (x >= 70 && x < 86 && y >= 40 && y < 50) {
                r = 40;
                g = 140;
                b = 50;
            }
            auto c = [&](float v) { return static_cast<uint8_t>(std::clamp(v + grain(random), 0.0f, 255.0f)); };
            source.rgb.insert(source.rgb.end(), {c(r), c(g), c(b)});
        }
    for (Dither dither : {Dither::Auto, Dither::Ordered}) {
        SCOPED_TRACE(static_cast<int>(dither));
        const images::RgbPicture shown = shownOf(converted(source, dither));
        const Lab want = meanOf(source, 72, 42, 84, 48), got = meanOf(shown, 72, 42, 84, 48);
        const float chromaWanted = std::hypot(want.a, want.b), chromaGot = std::hypot(got.a, got.b);
        EXPECT_GE(chromaGot, 0.6f * chromaWanted);
        EXPECT_GE((want.a * got.a + want.b * got.b) / (chromaWanted * chromaGot), std::cos(0.785f));
        EXPECT_LE(distance(want, got), 0.08f);
    }
}

// A picture without flat areas (every pixel grainy) converts exactly as
// with diffusion: the default costs a photograph nothing.
TEST(Quality, WithoutFlatAreasTheDefaultIsDiffusion)
{
    const images::RgbPicture source = colourPhotograph();
    EXPECT_EQ(grf::encode(converted(source, Dither::Auto).picture), grf::encode(converted(source, Dither::Diffusion).picture));
}

// Diffusion on its own, before the refinement that follows it: each cell's
// pair chosen with the error diffused into it, by trying the pairs that fit.
TEST(Quality, DiffusionAloneComesNearThePhotograph)
{
    const images::RgbPicture source = colourPhotograph();
    const LineImage lines = resample(source, layoutFor(source.width, source.height, sizedTo(source.width, source.height)));
    const Target target = targetOf(lines);
    const Palette palette = ditherPalette(target, grf::PALETTE_ENTRIES);
    const Cells cells = diffuse(target, palette);
    LineImage shown{lines.width, lines.lines, {}};
    for (int line = 0; line < lines.lines; ++line)
        for (int x = 0; x < lines.width; ++x) {
            const Cell& cell = cells.at(line, x / grf::CELL_WIDTH);
            bool second = cell.bits & (0x80 >> (x % grf::CELL_WIDTH));
            shown.pixels.push_back(machine().linear[palette.colours[second ? cell.second : cell.first]]);
        }
    EXPECT_LE(measure(lines, shown).blurred, BLURRED_DIFFUSION_ALONE);
}

// The blurred error as defined: a Gaussian of sigma 1 pixel, 7 taps, the
// edge pixel standing in past an edge, over both pictures in linear light,
// then the mean OKLab distance x 100; worked out here directly, pixel by
// pixel, on a small picture and a noisy copy of it.
TEST(Quality, TheBlurredErrorIsTheOneDefined)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    LineImage picture{16, 6, {}}, shown{16, 6, {}};
    for (int i = 0; i < 16 * 6; ++i) {
        picture.pixels.push_back({value(random), value(random), value(random)});
        shown.pixels.push_back({value(random), value(random), value(random)});
    }
    auto blurredAt = [](const LineImage& image, int x, int y) {
        double weights = 0, r = 0, g = 0, b = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                double w = std::exp(-0.5 * (dx * dx + dy * dy));
                const Linear& p = image.at(std::clamp(x + dx, 0, image.width - 1), std::clamp(y + dy, 0, image.lines - 1));
                r += w * p.r;
                g += w * p.g;
                b += w * p.b;
                weights += w;
            }
        return Linear{static_cast<float>(r / weights), static_cast<float>(g / weights), static_cast<float>(b / weights)};
    };
    double sum = 0;
    for (int y = 0; y < picture.lines; ++y)
        for (int x = 0; x < picture.width; ++x)
            sum += distance(oklabOf(blurredAt(picture, x, y)), oklabOf(blurredAt(shown, x, y)));
    EXPECT_NEAR(measure(picture, shown).blurred, 100.0 * sum / (16 * 6), 1e-3);
}

} // namespace
