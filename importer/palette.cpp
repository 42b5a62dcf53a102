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

// Greedy: each entry the machine colour (of those allowed) that lowers the
// samples' distance to their nearest entry most; then swaps of one entry
// for another colour while they lower it. Distances are kept colour by
// colour, so that the sums over the samples run through memory in order.
Palette coveringPalette(const std::vector<Sample>& samples, int entries, const std::array<bool, MACHINE_COLOURS>& allowed)
{
    const size_t n = samples.size();
    std::vector<float> d(n * MACHINE_COLOURS);   // [colour * n + sample]
    auto row = [&](int c) { return &d[static_cast<size_t>(c) * n]; };
    for (int c = 0; c < MACHINE_COLOURS; ++c)
        for (size_t s = 0; s < n; ++s)
            row(c)[s] = matchDistance(samples[s].lab, samples[s].hueWeight, machine().lab[static_cast<size_t>(c)]);
    entries = std::min(entries, static_cast<int>(std::count(allowed.begin(), allowed.end(), true)));

    // The change in the samples' total when colour c may stand in for what
    // they have now (kept): a sum over the samples, for every colour.
    std::array<double, MACHINE_COLOURS> change{};
    auto changes = [&](const std::vector<float>& kept) {
        auto some = [&](int from, int to) {
            for (int c = from; c < to; ++c) {
                const float* distances = row(c);
                float sum = 0;
                for (size_t s = 0; s < n; ++s)
                    sum += std::min(0.0f, distances[s] - kept[s]);
                change[static_cast<size_t>(c)] = sum;
            }
        };
        some(0, MACHINE_COLOURS);
    };
    auto cheapestNew = [&](const Palette& palette, double below) {
        int best = -1;
        for (int c = 0; c < MACHINE_COLOURS; ++c)
            if (allowed[static_cast<size_t>(c)] && !holds(palette, static_cast<MachineColour>(c)) && change[static_cast<size_t>(c)] < below) {
                below = change[static_cast<size_t>(c)];
                best = c;
            }
        return best;
    };

    Palette palette;
    std::vector<float> nearest(n, 1e6f);
    while (palette.size < entries) {
        changes(nearest);
        int best = cheapestNew(palette, std::numeric_limits<double>::max());
        palette.colours[static_cast<size_t>(palette.size++)] = static_cast<MachineColour>(best);
        for (size_t s = 0; s < n; ++s)
            nearest[s] = std::min(nearest[s], row(best)[s]);
    }

    // Swaps. The nearest and second nearest entry of every sample make each
    // trial one pass over the samples.
    std::vector<float> first(n), second(n), kept(n);
    std::vector<int> nearestEntry(n);
    auto rank = [&] {
        for (size_t s = 0; s < n; ++s) {
            first[s] = second[s] = std::numeric_limits<float>::max();
            for (int k = 0; k < palette.size; ++k) {
                float v = row(palette.colours[static_cast<size_t>(k)])[s];
                if (v < first[s]) {
                    second[s] = first[s];
                    first[s] = v;
                    nearestEntry[s] = k;
                } else if (v < second[s]) {
                    second[s] = v;
                }
            }
        }
    };
    rank();
    for (int sweep = 0, improved = 1; improved && sweep < TUNING.swapSweeps; ++sweep) {
        improved = 0;
        for (int k = 0; k < palette.size; ++k) {
            double without = 0;   // the change from losing entry k
            for (size_t s = 0; s < n; ++s) {
                kept[s] = nearestEntry[s] == k ? second[s] : first[s];
                without += kept[s] - first[s];
            }
            changes(kept);
            int best = cheapestNew(palette, -without - 1e-9);
            if (best >= 0) {
                palette.colours[static_cast<size_t>(k)] = static_cast<MachineColour>(best);
                rank();
                improved = 1;
            }
        }
    }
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
