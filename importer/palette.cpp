#include "palette.h"

#include "flat.h"
#include "parallel.h"

#include <algorithm>
#include <limits>

namespace importer {

namespace {

bool holds(const Palette& palette, MachineColour c)
{
    return std::find(palette.colours.begin(), palette.colours.begin() + palette.size, c) != palette.colours.begin() + palette.size;
}

struct Sample {
    Lab lab;
    float hueWeight;
};

// A regular sample of the picture's pixels.
std::vector<Sample> sampleOf(const Target& target)
{
    size_t step = std::max<size_t>(1, target.lab.size() / static_cast<size_t>(TUNING.paletteSamples));
    std::vector<Sample> samples;
    for (size_t i = step / 2; i < target.lab.size(); i += step)
        samples.push_back({target.lab[i], hueWeightOf(target.neutralness[i])});
    return samples;
}

using Allowed = std::array<bool, MACHINE_COLOURS>;
using Changes = std::array<double, MACHINE_COLOURS>;

// The samples' distances to every machine colour, colour by colour, so that
// the sums over the samples run through memory in order.
struct Distances {
    size_t samples = 0;
    std::vector<float> d;   // [colour * samples + sample]

    const float* of(int colour) const { return &d[static_cast<size_t>(colour) * samples]; }
};

Distances distancesOf(const std::vector<Sample>& samples)
{
    Distances distances{samples.size(), std::vector<float>(samples.size() * MACHINE_COLOURS)};
    for (int c = 0; c < MACHINE_COLOURS; ++c)
        for (size_t s = 0; s < samples.size(); ++s)
            distances.d[static_cast<size_t>(c) * samples.size() + s] =
                matchDistance(samples[s].lab, samples[s].hueWeight, machine().lab[static_cast<size_t>(c)]);
    return distances;
}

// The change in the samples' total when each colour may stand in for what
// they have now (kept).
Changes changesFrom(const Distances& distances, const std::vector<float>& kept)
{
    Changes change{};
    for (int c = 0; c < MACHINE_COLOURS; ++c) {
        const float* d = distances.of(c);
        float sum = 0;
        for (size_t s = 0; s < distances.samples; ++s)
            sum += std::min(0.0f, d[s] - kept[s]);
        change[static_cast<size_t>(c)] = sum;
    }
    return change;
}

// The allowed colour, not in the palette, whose change is lowest and below
// `below`; -1 for none.
int cheapestNew(const Changes& change, const Palette& palette, const Allowed& allowed, double below)
{
    int best = -1;
    for (int c = 0; c < MACHINE_COLOURS; ++c)
        if (allowed[static_cast<size_t>(c)] && !holds(palette, static_cast<MachineColour>(c)) && change[static_cast<size_t>(c)] < below) {
            below = change[static_cast<size_t>(c)];
            best = c;
        }
    return best;
}

// Greedy: each entry the colour that lowers the samples' distance to their
// nearest entry most.
Palette greedyPalette(const Distances& distances, int entries, const Allowed& allowed)
{
    Palette palette;
    std::vector<float> nearest(distances.samples, 1e6f);
    while (palette.size < entries) {
        const int best = cheapestNew(changesFrom(distances, nearest), palette, allowed, std::numeric_limits<double>::max());
        palette.colours[static_cast<size_t>(palette.size++)] = static_cast<MachineColour>(best);
        for (size_t s = 0; s < distances.samples; ++s)
            nearest[s] = std::min(nearest[s], distances.of(best)[s]);
    }
    return palette;
}

// Each sample's nearest and second nearest entry: with them, each trial
// swap is one pass over the samples.
struct Ranks {
    std::vector<float> first, second;
    std::vector<int> nearestEntry;
};

Ranks ranksOf(const Distances& distances, const Palette& palette)
{
    const size_t n = distances.samples;
    Ranks ranks{std::vector<float>(n, std::numeric_limits<float>::max()), std::vector<float>(n, std::numeric_limits<float>::max()),
                std::vector<int>(n)};
    for (size_t s = 0; s < n; ++s)
        for (int k = 0; k < palette.size; ++k) {
            const float v = distances.of(palette.colours[static_cast<size_t>(k)])[s];
            if (v < ranks.first[s]) {
                ranks.second[s] = ranks.first[s];
                ranks.first[s] = v;
                ranks.nearestEntry[s] = k;
            } else if (v < ranks.second[s]) {
                ranks.second[s] = v;
            }
        }
    return ranks;
}

// Swaps of one entry for another colour, while they lower the total.
void swapEntries(const Distances& distances, Palette& palette, const Allowed& allowed)
{
    std::vector<float> kept(distances.samples);
    Ranks ranks = ranksOf(distances, palette);
    for (int sweep = 0, improved = 1; improved && sweep < TUNING.swapSweeps; ++sweep) {
        improved = 0;
        for (int k = 0; k < palette.size; ++k) {
            double without = 0;   // the change from losing entry k
            for (size_t s = 0; s < distances.samples; ++s) {
                kept[s] = ranks.nearestEntry[s] == k ? ranks.second[s] : ranks.first[s];
                without += kept[s] - ranks.first[s];
            }
            const int best = cheapestNew(changesFrom(distances, kept), palette, allowed, -without - 1e-9);
            if (best >= 0) {
                palette.colours[static_cast<size_t>(k)] = static_cast<MachineColour>(best);
                ranks = ranksOf(distances, palette);
                improved = 1;
            }
        }
    }
}

// The palette of up to `entries` allowed colours that covers the samples
// best: greedy, then swaps.
Palette coveringPalette(const std::vector<Sample>& samples, int entries, const Allowed& allowed)
{
    const Distances distances = distancesOf(samples);
    entries = std::min(entries, static_cast<int>(std::count(allowed.begin(), allowed.end(), true)));
    Palette palette = greedyPalette(distances, entries, allowed);
    swapEntries(distances, palette, allowed);
    return palette;
}

} // namespace

double constrainedCost(const PairCosts& costs)
{
    double total = 0;
    for (int c = 0; c < costs.columns() * costs.lines(); ++c) {
        const float* pair = costs.costsOf(c);
        total += *std::min_element(pair, pair + PAIRS);
    }
    return total;
}

Palette choosePalette(const Target& target, int entries)
{
    std::array<bool, MACHINE_COLOURS> allowed{};
    if (target.neutral) {
        // A grey picture is shown in the machine's greys, and in nothing else.
        for (int digit = 0; digit < NEUTRAL_COLOURS; ++digit)
            allowed[neutralColour(digit)] = true;
    } else {
        allowed.fill(true);
    }
    return coveringPalette(sampleOf(target), entries, allowed);
}

Palette ditherPalette(const Target& target, int entries)
{
    if (target.neutral)
        return choosePalette(target, entries);
    const LineImage& image = *target.image;
    const int width = image.width;
    // The upper and lower half at once, the lower starting afresh: only the
    // counts are kept, and the seam hardly moves them.
    auto count = [&](int from, int to, std::array<size_t, MACHINE_COLOURS>& uses) {
        std::vector<Linear> here(static_cast<size_t>(width) + 2), below(static_cast<size_t>(width) + 2);
        for (int y = from; y < to; ++y) {
            std::fill(below.begin(), below.end(), Linear{});
            for (int x = 0; x < width; ++x) {
                const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
                if (!target.areas.empty() && target.areas[at] != NO_AREA) {
                    // A flat area is shown in its own colour where it can
                    // be: it asks for the nearest, with no error in or out.
                    ++uses[nearestMachineColour(image.at(x, y), fieldHueWeight(target.neutralness[at]))];
                    continue;
                }
                Linear v = image.at(x, y) + neutralised(here[static_cast<size_t>(x + 1)], target.neutralness[at]);
                v = withinReach(v);
                MachineColour c = nearestMachineColour(v, hueWeightOf(target.neutralness[at]));
                ++uses[c];
                Linear error = v - machine().linear[c];
                here[static_cast<size_t>(x + 2)] = here[static_cast<size_t>(x + 2)] + error * (TO_RIGHT / SHARES);
                below[static_cast<size_t>(x)] = below[static_cast<size_t>(x)] + error * (TO_BELOW_LEFT / SHARES);
                below[static_cast<size_t>(x + 1)] = below[static_cast<size_t>(x + 1)] + error * (TO_BELOW / SHARES);
                below[static_cast<size_t>(x + 2)] = below[static_cast<size_t>(x + 2)] + error * (TO_BELOW_RIGHT / SHARES);
            }
            std::swap(here, below);
        }
    };
    std::array<size_t, MACHINE_COLOURS> uses{}, lowerUses{};
    bothHalves([&] { count(0, image.lines / 2, uses); }, [&] { count(image.lines / 2, image.lines, lowerUses); });
    for (size_t c = 0; c < uses.size(); ++c)
        uses[c] += lowerUses[c];
    std::array<MachineColour, MACHINE_COLOURS> order{};
    for (int c = 0; c < MACHINE_COLOURS; ++c)
        order[static_cast<size_t>(c)] = static_cast<MachineColour>(c);
    std::stable_sort(order.begin(), order.end(), [&](MachineColour a, MachineColour b) { return uses[a] > uses[b]; });
    // Colours the diffusion never used would only be chances to go astray.
    Palette palette;
    for (int k = 0; k < entries && (k == 0 || uses[order[static_cast<size_t>(k)]] > 0); ++k)
        palette.colours[static_cast<size_t>(palette.size++)] = order[static_cast<size_t>(k)];
    return palette;
}

Palette givenPalette(const grf::Palette& given, const Target& target, int entries)
{
    Palette distinct;
    for (const grf::Rgb& rgb : given)
        if (!holds(distinct, machineColourOf(rgb)))
            distinct.colours[static_cast<size_t>(distinct.size++)] = machineColourOf(rgb);
    // Too many: the entry whose loss costs least goes, one at a time.
    while (distinct.size > entries) {
        int cheapest = 0;
        double cheapestCost = std::numeric_limits<double>::max();
        for (int k = 0; k < distinct.size; ++k) {
            Palette trial = distinct;
            std::copy(trial.colours.begin() + k + 1, trial.colours.begin() + trial.size, trial.colours.begin() + k);
            --trial.size;
            double cost = constrainedCost(PairCosts(target, trial));
            if (cost < cheapestCost) {
                cheapestCost = cost;
                cheapest = k;
            }
        }
        std::copy(distinct.colours.begin() + cheapest + 1, distinct.colours.begin() + distinct.size, distinct.colours.begin() + cheapest);
        --distinct.size;
    }
    return distinct;
}

} // namespace importer
