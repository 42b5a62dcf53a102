// How the importer matches colours: the search for the nearest machine
// colour against trying all 64, and the matching difference's regard for
// neutral colours.
#include <gtest/gtest.h>
#include <random>

#include "colour.h"

namespace {

using namespace importer;

float squaredMatch(const Lab& wanted, float weight, const Lab& candidate)
{
    float d = matchDistance(wanted, weight, candidate);
    return d * d;
}

TEST(Colour, NearestMachineColourIsTheNearestOfAll64)
{
    std::mt19937 random(7);
    // In the gamut and out of it (diffused error leaves it), and weights
    // from plain OKLab to a neutral colour's.
    std::uniform_real_distribution<float> component(-0.25f, 1.25f), weight(1.0f, 1.0f + TUNING.neutralHueWeight);
    int checked = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        Linear c{component(random), component(random), component(random)};
        float w = trial % 2 ? 1.0f : weight(random);
        Lab lab = oklabOf(c);
        float best = std::numeric_limits<float>::max();
        for (int m = 0; m < MACHINE_COLOURS; ++m)
            best = std::min(best, squaredMatch(lab, w, machine().lab[static_cast<size_t>(m)]));
        MachineColour found = nearestMachineColour(c, w);
        ASSERT_LE(squaredMatch(lab, w, machine().lab[found]), best * (1 + 1e-5f) + 1e-12f) << "trial " << trial;
        ++checked;
    }
    EXPECT_EQ(checked, 20000);
}

// A grey is matched by a grey: the machine's greys are 0, 85, 170 and 255
// on every component, and no hue of about the same lightness comes first.
TEST(Colour, GreysAreMatchedByGreys)
{
    for (int v = 0; v < 256; ++v) {
        grf::Rgb grey{static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)};
        Linear c = linearOf(grey);
        MachineColour found = nearestMachineColour(c, hueWeightOf(neutralness(oklabOf(c))));
        grf::Rgb shown = rgbOf(found);
        EXPECT_TRUE(shown.red == shown.green && shown.green == shown.blue) << "grey " << v;
    }
}

} // namespace
