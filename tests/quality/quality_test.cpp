// The importer's pictures judged from outside, on small fixtures of the
// kinds of picture people convert: bands on the property measures
// (quality/properties.h), never exact figures, so that a change that makes
// pictures worse to the eye fails here even where the engine's own error
// does not move.
#include <gtest/gtest.h>
#include <random>

#include "engine.h"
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
    options.geometry = {Placement::Size, source.width, source.height};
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

const Dither EVERY_DITHER[] = {Dither::Diffusion, Dither::Ordered, Dither::None};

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

} // namespace
