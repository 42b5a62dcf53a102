#include "flat.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace importer {

namespace {

constexpr int CELL = grf::CELL_WIDTH;

// OKLab's lightness with Ottosson's toe, which makes it follow CIE L* near
// black: plain OKLab makes the darkest greys look far from black.
float withToe(float L)
{
    constexpr float K1 = 0.206f, K2 = 0.03f, K3 = (1 + K1) / (1 + K2);
    float x = K3 * L - K1;
    return 0.5f * (x + std::sqrt(x * x + 4 * K2 * K3 * L));
}

bool same(const Linear& a, const Linear& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

size_t root(std::vector<uint32_t>& parent, size_t i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

} // namespace

std::vector<uint32_t> flatAreas(const Target& target)
{
    const LineImage& image = *target.image;
    const size_t width = static_cast<size_t>(image.width), n = image.pixels.size();
    // The regions of one exact colour (4-connected).
    std::vector<uint32_t> parent(n);
    std::iota(parent.begin(), parent.end(), 0u);
    auto join = [&](size_t a, size_t b) {
        a = root(parent, a);
        b = root(parent, b);
        if (a != b)
            parent[std::max(a, b)] = static_cast<uint32_t>(std::min(a, b));
    };
    for (size_t i = 0; i < n; ++i) {
        if (i % width + 1 < width && same(image.pixels[i], image.pixels[i + 1]))
            join(i, i + 1);
        if (i + width < n && same(image.pixels[i], image.pixels[i + width]))
            join(i, i + width);
    }
    // Each region's border: the steps to its neighbours, and how many of
    // them are slight; and whether it holds a whole square.
    std::vector<uint32_t> steps(n), slight(n);
    std::vector<uint8_t> square(n);
    const size_t lines = n / width;
    for (size_t i = 0; i < n; ++i) {
        const size_t region = root(parent, i);
        parent[i] = static_cast<uint32_t>(region);
        const size_t x = i % width, line = i / width;
        if (x > 0 && x + 1 < width && line > 0 && line + 1 < lines) {
            bool whole = true;
            for (size_t j : {i - width - 1, i - width, i - width + 1, i - 1, i + 1, i + width - 1, i + width, i + width + 1})
                whole = whole && same(image.pixels[i], image.pixels[j]);
            square[region] = square[region] || whole;
        }
        for (size_t j : {x > 0 ? i - 1 : n, x + 1 < width ? i + 1 : n, i >= width ? i - width : n, i + width < n ? i + width : n})
            if (j < n && !same(image.pixels[i], image.pixels[j])) {
                ++steps[region];
                slight[region] += distance(target.lab[i], target.lab[j]) < TUNING.slightStep ? 1 : 0;
            }
    }
    for (size_t i = 0; i < n; ++i) {
        const size_t r = parent[i];
        if (!square[r] || (steps[r] > 0 && 2 * slight[r] >= steps[r]))
            parent[i] = NO_AREA;
    }
    return parent;
}

namespace {

// How much of the second of two colours a flat area shows, from where its
// colour lies between them in linear light: near either end, that one alone
// (a sparse pattern reads as scattered dots, not as a mix).
float shareOf(const Linear& wanted, const Linear& first, const Linear& second)
{
    Linear span = second - first, offset = wanted - first;
    float length = span.r * span.r + span.g * span.g + span.b * span.b;
    if (length <= 0)
        return 0;
    float share = std::clamp((offset.r * span.r + offset.g * span.g + offset.b * span.b) / length, 0.0f, 1.0f);
    return share < TUNING.solidShare ? 0.0f : share > 1 - TUNING.solidShare ? 1.0f : share;
}

struct Shown {
    uint8_t first = 0, second = 0;
    float share = 0;
    bool near = false;   // within TUNING.farthestShown
};

// The entry, or the pattern of two, that shows a colour best: its mean
// nearest the colour, its texture as faint as can be.
Shown shownFor(const Linear& colour, const Lab& lab, float hueWeight, const Palette& palette)
{
    Shown best;
    float nearest = std::numeric_limits<float>::max();
    Lab bestShown;
    for (int p = 0; p < palette.size; ++p)
        for (int q = p; q < palette.size; ++q) {
            const Linear& first = machine().linear[palette.colours[static_cast<size_t>(p)]];
            const Linear& second = machine().linear[palette.colours[static_cast<size_t>(q)]];
            float share = shareOf(colour, first, second);
            Lab shown = share == 0   ? machine().lab[palette.colours[static_cast<size_t>(p)]]
                        : share == 1 ? machine().lab[palette.colours[static_cast<size_t>(q)]]
                                     : oklabOf(first * (1 - share) + second * share);
            const float d = patternDistance(matchDistance(lab, hueWeight, shown), textureSpread(share),
                                            matchDistance(machine().lab[palette.colours[static_cast<size_t>(p)]], hueWeight,
                                                          machine().lab[palette.colours[static_cast<size_t>(q)]]));
            if (d < nearest) {
                nearest = d;
                best = {static_cast<uint8_t>(p), static_cast<uint8_t>(q), share, false};
                bestShown = shown;
            }
        }
    const float dL = withToe(lab.L) - withToe(bestShown.L), da = lab.a - bestShown.a, db = lab.b - bestShown.b;
    best.near = std::sqrt(dL * dL + hueWeight * (da * da + db * db)) <= TUNING.farthestShown;
    return best;
}

// The entries from flat areas a cell keeps: two when it lies wholly in
// them; one when it holds other pixels as well, so that an edge or a
// letter there keeps an entry of its own. The most used are kept (the lower
// on a tie); pixels wanting another are dithered.
void keptInCell(uint8_t* entries)
{
    int uses[MAX_ENTRIES] = {};
    bool others = false;
    for (int i = 0; i < CELL; ++i) {
        if (entries[i] != NOT_FLAT)
            ++uses[entries[i]];
        else
            others = true;
    }
    int kept[2] = {-1, -1};
    const int room = others ? 1 : 2;
    for (int k = 0; k < room; ++k)
        for (int e = 0; e < MAX_ENTRIES; ++e)
            if (uses[e] > 0 && e != kept[0] && (kept[k] < 0 || uses[e] > uses[kept[k]]))
                kept[k] = e;
    for (int i = 0; i < CELL; ++i)
        if (entries[i] != NOT_FLAT && entries[i] != kept[0] && entries[i] != kept[1])
            entries[i] = NOT_FLAT;
}

} // namespace

std::vector<uint8_t> flatEntries(const Target& target, const Palette& palette)
{
    const LineImage& image = *target.image;
    std::vector<uint8_t> entries(image.pixels.size(), NOT_FLAT);
    std::vector<Shown> shown(image.pixels.size());
    for (size_t i = 0; i < entries.size() && !target.areas.empty(); ++i) {
        const uint32_t area = target.areas[i];
        if (area == NO_AREA)
            continue;
        if (area == i)   // its first pixel
            shown[area] = shownFor(image.pixels[i], target.lab[i], fieldHueWeight(target.neutralness[i]), palette);
        if (!shown[area].near)
            continue;
        const int x = static_cast<int>(i % static_cast<size_t>(image.width)), line = static_cast<int>(i / static_cast<size_t>(image.width));
        entries[i] = showsSecond(shown[area].share, x, line, target.strength) ? shown[area].second : shown[area].first;
    }
    for (size_t cell = 0; cell < entries.size(); cell += CELL)
        keptInCell(&entries[cell]);
    return entries;
}

FlatInCell flatInCell(const uint8_t* entries)
{
    FlatInCell in;
    for (int i = 0; i < CELL; ++i) {
        const uint8_t e = entries[i];
        if (e != NOT_FLAT && in.count < 2 && !(in.count > 0 && in.entries[0] == e) && !(in.count > 1 && in.entries[1] == e))
            in.entries[in.count++] = e;
    }
    return in;
}

int patternThreshold(int x, int line)
{
    static const uint8_t BAYER[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
    return BAYER[line % 8][x % 8];
}

} // namespace importer
