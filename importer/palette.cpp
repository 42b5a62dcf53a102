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

// What the dithering palette's mixes show a sample: a pair of entries
// mixed at a quarter, a half, three quarters (and each alone), seen as
// their mean and, less, their texture. The cost of a sample is the
// square of the distance to the nearest, so that a colour the palette
// cannot reach at all (a small red scarf on a blue picture) weighs more
// than many slight misses.
constexpr int MIX_STEPS = 4;

struct CoverageSample {
    Lab lab;
    float hueWeight;
    bool flat;   // in a flat area, which has counted its own colour
};

struct Mix {
    Lab lab;
    float share;
    float contrastL2, contrastAb2;   // the pair's difference, lightness and colour, squared
};

// A regular sample of the picture's areas: the means of 4 x 2 pixels whose
// pixels are all near their mean (an edge's blend of two colours is no
// colour the picture shows as an area, nor is a fine texture's).
std::vector<CoverageSample> areaSamples(const Target& target)
{
    const LineImage& image = *target.image;
    auto inFlatArea = [&target, &image](int x, int y) {
        return !target.areas.empty() && target.areas[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)] != NO_AREA;
    };
    const size_t across = static_cast<size_t>(image.width / 4), down = static_cast<size_t>(image.lines / 2);
    std::vector<CoverageSample> samples;
    if (across == 0 || down == 0)
        return samples;
    const size_t step = std::max<size_t>(1, across * down / static_cast<size_t>(TUNING.coverageSamples));
    for (size_t b = step / 2; b < across * down; b += step) {
        const int x = 4 * static_cast<int>(b % across), y = 2 * static_cast<int>(b / across);
        Linear mean;
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 4; ++dx)
                mean = mean + image.at(x + dx, y + dy) * 0.125f;
        const Lab lab = oklabOf(mean);
        bool even = true;
        for (int dy = 0; dy < 2 && even; ++dy)
            for (int dx = 0; dx < 4 && even; ++dx)
                even = distance(oklabOf(image.at(x + dx, y + dy)), lab) <= TUNING.evenArea;
        if (even)
            samples.push_back({lab, hueWeightOf(neutralness(lab)), inFlatArea(x, y)});
    }
    return samples;
}

std::array<Mix, MIX_STEPS + 1> mixesOf(MachineColour p, MachineColour q)
{
    const Lab &a = machine().lab[p], &b = machine().lab[q];
    const float dL = a.L - b.L, da = a.a - b.a, db = a.b - b.b;
    std::array<Mix, MIX_STEPS + 1> mixes{};
    for (int k = 0; k <= MIX_STEPS; ++k) {
        const float share = static_cast<float>(k) / MIX_STEPS;
        mixes[static_cast<size_t>(k)] = {oklabOf(machine().linear[p] * (1 - share) + machine().linear[q] * share), share, dL * dL,
                                         da * da + db * db};
    }
    return mixes;
}

float mixCost(const CoverageSample& s, const std::array<Mix, MIX_STEPS + 1>& mixes)
{
    float best = std::numeric_limits<float>::max();
    for (const Mix& m : mixes) {
        const float d = patternDistance(matchDistance(s.lab, s.hueWeight, m.lab), textureSpread(m.share),
                                        std::sqrt(m.contrastL2 + s.hueWeight * m.contrastAb2));
        best = std::min(best, d * d);
    }
    return best;
}

// Each sample's cost with each pair of entries (p < q), into
// costs[sample * PAIRS + Pair::of(p, q).index]: with `entry`, only the
// pairs that hold it (the one entry that changed; the others' costs stand).
void updatePairCosts(const std::vector<CoverageSample>& samples, const Palette& palette, std::vector<float>& costs, int entry = -1)
{
    auto some = [&samples, &palette, &costs, entry](size_t from, size_t to) {
        for (int p = 0; p < palette.size; ++p)
            for (int q = p + 1; q < palette.size; ++q) {
                if (entry >= 0 && p != entry && q != entry)
                    continue;
                const auto mixes = mixesOf(palette.colours[static_cast<size_t>(p)], palette.colours[static_cast<size_t>(q)]);
                for (size_t s = from; s < to; ++s)
                    costs[s * PAIRS + Pair::of(p, q).index] = mixCost(samples[s], mixes);
            }
    };
    const size_t half = samples.size() / 2;
    bothHalves([&] { some(0, half); }, [&] { some(half, samples.size()); });
}

// The sum of the samples' costs, each with its best pair among the
// entries other than `without` (-1: all), and, when given, with
// `added[s * MAX_ENTRIES + p]`, its cost with a new colour and entry p.
double coverageCost(const std::vector<float>& costs, size_t samples, int size, int without, const std::vector<float>* added)
{
    double total = 0;
    for (size_t s = 0; s < samples; ++s) {
        float best = std::numeric_limits<float>::max();
        for (int p = 0; p < size; ++p) {
            if (p == without)
                continue;
            for (int q = p + 1; q < size; ++q)
                if (q != without)
                    best = std::min(best, costs[s * PAIRS + Pair::of(p, q).index]);
            if (added)
                best = std::min(best, (*added)[s * MAX_ENTRIES + static_cast<size_t>(p)]);
        }
        total += best;
    }
    return total;
}

// The colour, not in the palette, that mixed with its entries lowers the
// cost of the worst covered samples most; -1 when none lowers it. Flat
// areas do not ask for colours here (their pixels have counted their own,
// and they are shown by their own rule), though their cost keeps the
// entries they use.
int bestAddition(const std::vector<CoverageSample>& samples, const std::vector<float>& current, const Palette& palette)
{
    std::vector<size_t> order;
    for (size_t s = 0; s < samples.size(); ++s)
        if (!samples[s].flat)
            order.push_back(s);
    const size_t worst = std::min(order.size(), static_cast<size_t>(TUNING.worstSamples));
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(worst), order.end(),
                      [&current](size_t a, size_t b) { return current[a] > current[b] || (current[a] == current[b] && a < b); });
    if (worst == 0 || current[order[0]] <= TUNING.reached)
        return -1;
    int best = -1;
    double bestGain = 0;
    for (int c = 0; c < MACHINE_COLOURS; ++c) {
        if (holds(palette, static_cast<MachineColour>(c)))
            continue;
        std::vector<std::array<Mix, MIX_STEPS + 1>> mixes;
        for (int p = 0; p < palette.size; ++p)
            mixes.push_back(mixesOf(static_cast<MachineColour>(c), palette.colours[static_cast<size_t>(p)]));
        double gain = 0;
        for (size_t k = 0; k < worst; ++k) {
            const size_t s = order[k];
            float with = current[s];
            for (const auto& m : mixes)
                with = std::min(with, mixCost(samples[s], m));
            gain += current[s] - with;
        }
        if (gain > bestGain) {
            bestGain = gain;
            best = c;
        }
    }
    return best;
}

// The dithering palette made to reach every part of the picture: while a
// colour that its mixes reach badly exists, the machine colour that serves
// the worst covered samples best takes the place of the entry whose loss
// costs least, if the samples' total cost falls (or takes a free place).
Palette reachingEverything(const Target& target, Palette palette, int entries)
{
    if (palette.size < 2 || target.image->pixels.empty())
        return palette;
    const std::vector<CoverageSample> samples = areaSamples(target);
    const size_t n = samples.size();
    std::vector<float> costs(n * PAIRS, std::numeric_limits<float>::max());
    updatePairCosts(samples, palette, costs);
    for (int swap = 0; swap < TUNING.coverageSwaps; ++swap) {
        std::vector<float> current(n, std::numeric_limits<float>::max());
        for (size_t s = 0; s < n; ++s)
            for (int p = 0; p < palette.size; ++p)
                for (int q = p + 1; q < palette.size; ++q)
                    current[s] = std::min(current[s], costs[s * PAIRS + Pair::of(p, q).index]);
        const int colour = bestAddition(samples, current, palette);
        if (colour < 0)
            return palette;
        if (palette.size < entries) {
            palette.colours[static_cast<size_t>(palette.size++)] = static_cast<MachineColour>(colour);
            updatePairCosts(samples, palette, costs, palette.size - 1);
            continue;
        }
        std::vector<float> added(n * MAX_ENTRIES);
        for (int p = 0; p < palette.size; ++p) {
            const auto mixes = mixesOf(static_cast<MachineColour>(colour), palette.colours[static_cast<size_t>(p)]);
            for (size_t s = 0; s < n; ++s)
                added[s * MAX_ENTRIES + static_cast<size_t>(p)] = mixCost(samples[s], mixes);
        }
        // The cost with each entry given up for the colour, the entries
        // shared out between the two cores.
        std::array<double, MAX_ENTRIES> without{};
        auto some = [&](int from, int to) {
            for (int e = from; e < to; ++e)
                without[static_cast<size_t>(e)] = coverageCost(costs, n, palette.size, e, &added);
        };
        bothHalves([&] { some(0, palette.size / 2); }, [&] { some(palette.size / 2, palette.size); });
        int out = -1;
        double lowest = coverageCost(costs, n, palette.size, -1, nullptr);
        for (int e = 0; e < palette.size; ++e)
            if (without[static_cast<size_t>(e)] < lowest) {
                lowest = without[static_cast<size_t>(e)];
                out = e;
            }
        if (out < 0)
            return palette;
        palette.colours[static_cast<size_t>(out)] = static_cast<MachineColour>(colour);
        updatePairCosts(samples, palette, costs, out);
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
                Linear error = (v - machine().linear[c]) * target.strength;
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
    return reachingEverything(target, palette, entries);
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
