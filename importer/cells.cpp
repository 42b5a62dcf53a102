#include "cells.h"

#include "flat.h"
#include "parallel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace importer {

namespace {

constexpr int CELL = grf::CELL_WIDTH;
constexpr float UNUSED = 1e6f;   // the distance to an entry the palette does not use

size_t pixelOf(int cellIndex, int columns, int i)
{
    size_t line = static_cast<size_t>(cellIndex / columns);
    size_t column = static_cast<size_t>(cellIndex % columns);
    return line * static_cast<size_t>(columns) * CELL + column * CELL + static_cast<size_t>(i);
}

// From the distances of 8 pixels to the 16 entries, the cost of each pair
// (p, q) for one p: the sum over the pixels of the nearer of the two.
void pairCostsWith(int p, const float* distances, float* sums)
{
    std::fill(sums, sums + MAX_ENTRIES, 0.0f);
    for (int i = 0; i < CELL; ++i) {
        const float* d = distances + i * MAX_ENTRIES;
        for (int q = 0; q < MAX_ENTRIES; ++q)
            sums[q] += std::min(d[p], d[q]);
    }
}

void pairCostsOfCell(const float* distances, float* costs)
{
    for (int p = 0; p < MAX_ENTRIES; ++p)
        pairCostsWith(p, distances, costs + p * MAX_ENTRIES);
}

// The palette's OKLab colours a component at a time, so that a pixel's
// distances to all 16 are taken four at once (each as matchDistance takes it).
struct LabColumns {
    std::array<float, MAX_ENTRIES> L{}, a{}, b{};
};

LabColumns columnsOf(const std::array<Lab, MAX_ENTRIES>& labs)
{
    LabColumns columns;
    for (size_t k = 0; k < MAX_ENTRIES; ++k) {
        columns.L[k] = labs[k].L;
        columns.a[k] = labs[k].a;
        columns.b[k] = labs[k].b;
    }
    return columns;
}

void entryDistances(const Lab& pixel, float hueWeight, const LabColumns& entries, int used, float* out)
{
    for (size_t k = 0; k < MAX_ENTRIES; ++k) {
        const float dL = pixel.L - entries.L[k], da = pixel.a - entries.a[k], db = pixel.b - entries.b[k];
        const float distance = std::sqrt(dL * dL + hueWeight * (da * da + db * db));
        out[k] = static_cast<int>(k) < used ? distance : UNUSED;
    }
}

std::array<Lab, MAX_ENTRIES> labsOf(const Palette& palette)
{
    std::array<Lab, MAX_ENTRIES> labs{};
    for (int k = 0; k < palette.size; ++k)
        labs[static_cast<size_t>(k)] = machine().lab[palette.colours[static_cast<size_t>(k)]];
    return labs;
}

// The cheapest pair of a cell from its pixels' distances, over the pairs of
// the entries in use (a pair with an unused entry costs what its used entry
// alone does, so it never comes first); ties go to the lower pair, so the
// choice is the same on every machine.
Pair cheapestUsedPair(const float* distances, int used)
{
    Pair best;
    float bestCost = std::numeric_limits<float>::max();
    for (int p = 0; p < used; ++p) {
        float sums[MAX_ENTRIES] = {};
        for (int i = 0; i < CELL; ++i) {
            const float* d = distances + i * MAX_ENTRIES;
            for (int q = p; q < used; ++q)
                sums[q] += std::min(d[p], d[q]);
        }
        for (int q = p; q < used; ++q)
            if (sums[q] < bestCost) {
                bestCost = sums[q];
                best = Pair::of(p, q);
            }
    }
    return best;
}

// Each pixel in the nearer of the pair's entries (the first on a tie).
Cell cellIn(Pair pair, const float* distances)
{
    Cell cell{static_cast<uint8_t>(pair.first()), static_cast<uint8_t>(pair.second()), 0};
    if (cell.first == cell.second)
        return cell;
    for (int i = 0; i < CELL; ++i)
        if (distances[i * MAX_ENTRIES + cell.second] < distances[i * MAX_ENTRIES + cell.first])
            cell.bits = static_cast<uint8_t>(cell.bits | (0x80 >> i));
    return cell;
}

// The pairs whose nearer colour is nearest the cell's pixels (the sum over
// the 8 pixels), the best first; equal sums in the order of the pairs.
int candidatePairs(const Lab* colours, const float* hueWeights, const LabColumns& entries, int used, Pair* pairs,
                   int wanted)
{
    if (wanted <= 0)
        return 0;
    float distances[CELL * MAX_ENTRIES];
    for (int i = 0; i < CELL; ++i)
        entryDistances(colours[i], hueWeights[i], entries, used, &distances[i * MAX_ENTRIES]);
    // The best so far, kept in order as the pairs come: most pairs are no
    // better than the last kept and cost one comparison.
    std::pair<float, Pair> best[PAIRS];
    int kept = 0;
    for (int p = 0; p < used; ++p) {
        const int q0 = p + (used > 1 ? 1 : 0);
        float sums[MAX_ENTRIES] = {};
        for (int i = 0; i < CELL; ++i) {
            const float* d = distances + i * MAX_ENTRIES;
            for (int q = q0; q < used; ++q)
                sums[q] += std::min(d[p], d[q]);
        }
        for (int q = q0; q < used; ++q) {
            const std::pair<float, Pair> pair{sums[q], Pair::of(p, q)};
            if (kept == wanted && !(pair < best[kept - 1]))
                continue;
            int at = kept < wanted ? kept++ : kept - 1;
            for (; at > 0 && pair < best[at - 1]; --at)
                best[at] = best[at - 1];
            best[at] = pair;
        }
    }
    for (int k = 0; k < kept; ++k)
        pairs[k] = best[k].second;
    return kept;
}

// What a cell's pixels want: their colours in linear light and in OKLab,
// and how OKLab follows a small change there.
struct Wanted {
    Linear linear[CELL];
    Lab lab[CELL];
    Jacobian slope[CELL];
    float hueWeight[CELL];
    float neutralness[CELL];
    uint8_t flat[CELL];   // the entry of a flat area's pixel (which takes no error and gives none), or NOT_FLAT
    // The shares of each pixel's error to the right, below left, below and
    // below right: Floyd-Steinberg's among the pixels that take error.
    float shares[CELL][4];
};

// Floyd-Steinberg's shares of a pixel's error, among the neighbours that
// take error: the error that would fall on a flat area goes to the others,
// so that a thin line beside one keeps its colour (past the picture's edges
// it is lost, as always).
void sharesOf(const Target& target, int x, int line, float* shares)
{
    const int width = target.image->width;
    auto takes = [&](int xx, int yy) {
        return target.flat.empty() || xx < 0 || xx >= width || yy >= target.lines
               || target.flat[static_cast<size_t>(yy) * static_cast<size_t>(width) + static_cast<size_t>(xx)] == NOT_FLAT;
    };
    shares[0] = takes(x + 1, line) ? TO_RIGHT : 0;
    shares[1] = takes(x - 1, line + 1) ? TO_BELOW_LEFT : 0;
    shares[2] = takes(x, line + 1) ? TO_BELOW : 0;
    shares[3] = takes(x + 1, line + 1) ? TO_BELOW_RIGHT : 0;
    const float total = shares[0] + shares[1] + shares[2] + shares[3];
    for (int k = 0; k < 4; ++k)
        shares[k] = total > 0 ? shares[k] / total : 0;
}

// A cell's 8 pixels diffused within the cell in a pair: the sum of the
// OKLab distances from what each pixel wanted, the error carried to it
// included, to what it shows. The carried error is small: OKLab follows it
// through the Jacobian at what the pixel wanted.
// The sum only grows: once it reaches bound (the best pair's so far), the
// rest of the cell cannot make this pair the better one, and it stops there.
float simulatedCost(const Wanted& wanted, int p, int q, const std::array<Lab, MAX_ENTRIES>& entries,
                    const std::array<Linear, MAX_ENTRIES>& linears, float bound)
{
    Linear carry;
    float cost = 0;
    for (int i = 0; i < CELL && cost < bound; ++i) {
        if (wanted.flat[i] != NOT_FLAT) {
            // The same in every pair the cell may take.
            carry = Linear{};
            continue;
        }
        Lab moved = wanted.slope[i].apply(carry);
        Lab lab{wanted.lab[i].L + moved.L, wanted.lab[i].a + moved.a, wanted.lab[i].b + moved.b};
        float toFirst = matchDistance(lab, wanted.hueWeight[i], entries[static_cast<size_t>(p)]);
        float toSecond = matchDistance(lab, wanted.hueWeight[i], entries[static_cast<size_t>(q)]);
        bool second = toSecond < toFirst;
        cost += second ? toSecond : toFirst;
        if (i + 1 < CELL)
            carry = neutralised((wanted.linear[i] + carry - linears[static_cast<size_t>(second ? q : p)]) * wanted.shares[i][0],
                                wanted.neutralness[i + 1]);
    }
    return cost;
}

// The palette's entries as the diffusion uses them.
struct Entries {
    int size = 0;
    std::array<Lab, MAX_ENTRIES> lab{};
    LabColumns columns;
    std::array<Linear, MAX_ENTRIES> linear{};
};

Entries entriesOf(const Palette& palette)
{
    Entries entries{palette.size, labsOf(palette), {}, {}};
    entries.columns = columnsOf(entries.lab);
    for (int k = 0; k < palette.size; ++k)
        entries.linear[static_cast<size_t>(k)] = machine().linear[palette.colours[static_cast<size_t>(k)]];
    return entries;
}

// What a cell's pixels want, with the error carried into them (here: the
// line's carried error, one pixel of margin on the left).
Wanted wantedAt(const Target& target, int column, int line, const Linear* here)
{
    const size_t first = static_cast<size_t>(line) * static_cast<size_t>(target.image->width) + static_cast<size_t>(column) * CELL;
    Wanted wanted;
    for (int i = 0; i < CELL; ++i) {
        const size_t at = first + static_cast<size_t>(i);
        wanted.neutralness[i] = target.neutralness[at];
        wanted.hueWeight[i] = hueWeightOf(wanted.neutralness[i]);
        wanted.flat[i] = target.flat.empty() ? NOT_FLAT : target.flat[at];
        if (wanted.flat[i] != NOT_FLAT)
            continue;
        sharesOf(target, column * CELL + i, line, wanted.shares[i]);
        for (float& share : wanted.shares[i])
            share *= target.strength;
        Linear v = target.image->pixels[at] + neutralised(here[column * CELL + i + 1], wanted.neutralness[i]);
        wanted.linear[i] = withinReach(v);
        oklabAndJacobianAt(wanted.linear[i], wanted.lab[i], wanted.slope[i]);
    }
    return wanted;
}

// The pairs a cell tries: those that fit its pixels best, those of the
// cells above and to the left, and for a cell with flat areas in it only
// pairs that hold their entries.
int diffusionCandidates(const Wanted& wanted, const Cells& cells, int line, int column, const Entries& entries, Pair* candidates)
{
    int count = 0;
    const FlatInCell inCell = flatInCell(wanted.flat);
    auto add = [&candidates, &count, &inCell](int p, int q) {
        const Pair pair = Pair::unordered(p, q);
        if (inCell.allows(pair) && std::find(candidates, candidates + count, pair) == candidates + count)
            candidates[count++] = pair;
    };
    if (inCell.count == 0)
        count = candidatePairs(wanted.lab, wanted.hueWeight, entries.columns, entries.size, candidates, TUNING.simulatedPairs);
    if (line > 0)
        add(cells.at(line - 1, column).first, cells.at(line - 1, column).second);
    if (column > 0)
        add(cells.at(line, column - 1).first, cells.at(line, column - 1).second);
    if (inCell.count == 2)
        add(inCell.entries[0], inCell.entries[1]);
    if (inCell.count == 1)
        add(inCell.entries[0], inCell.entries[0]);
    for (int e = 0; inCell.count == 1 && e < entries.size; ++e)
        add(inCell.entries[0], e);
    return count;
}

// Of the candidates, the pair whose pixels, diffused within the cell, come
// nearest what they want (the first on a tie).
Pair bestSimulated(const Wanted& wanted, const Pair* candidates, int count, const Entries& entries)
{
    Pair pair = count > 0 ? candidates[0] : Pair{};
    float best = std::numeric_limits<float>::max();
    for (int c = 0; c < count; ++c) {
        float cost = simulatedCost(wanted, candidates[c].first(), candidates[c].second(), entries.lab, entries.linear, best);
        if (cost < best) {
            best = cost;
            pair = candidates[c];
        }
    }
    return pair;
}

// The cell in its pair, each pixel in the nearer entry with the error
// carried along the cell; the error passed on to the line below and to the
// next cell. A flat area's pixel shows its entry and breaks the carry.
Cell diffusedCell(const Wanted& wanted, Pair pair, const Entries& entries, int column, Linear* here, Linear* below)
{
    Cell cell{static_cast<uint8_t>(pair.first()), static_cast<uint8_t>(pair.second()), 0};
    Linear carry;
    for (int i = 0; i < CELL; ++i) {
        if (wanted.flat[i] != NOT_FLAT) {
            if (wanted.flat[i] != cell.first)
                cell.bits = static_cast<uint8_t>(cell.bits | (0x80 >> i));
            carry = Linear{};
            continue;
        }
        Linear v = wanted.linear[i] + neutralised(carry, wanted.neutralness[i]);
        bool second = false;
        if (cell.first != cell.second) {
            Lab lab = oklabOf(v);
            second = matchDistance(lab, wanted.hueWeight[i], entries.lab[cell.second])
                     < matchDistance(lab, wanted.hueWeight[i], entries.lab[cell.first]);
        }
        if (second)
            cell.bits = static_cast<uint8_t>(cell.bits | (0x80 >> i));
        Linear error = v - entries.linear[second ? cell.second : cell.first];
        const int x = column * CELL + i + 1;
        const float* shares = wanted.shares[i];
        carry = error * shares[0];
        below[x - 1] = below[x - 1] + error * shares[1];
        below[x] = below[x] + error * shares[2];
        below[x + 1] = below[x + 1] + error * shares[3];
    }
    here[column * CELL + CELL + 1] = here[column * CELL + CELL + 1] + carry;
    return cell;
}

} // namespace

Target targetOf(const LineImage& image)
{
    Target target;
    target.image = &image;
    target.columns = image.width / CELL;
    target.lines = image.lines;
    const size_t n = image.pixels.size();
    target.lab.resize(n);
    target.neutralness.resize(n);
    auto some = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            target.lab[i] = oklabOf(image.pixels[i]);
            target.neutralness[i] = neutralness(target.lab[i]);
        }
    };
    bothHalves([&] { some(0, n / 2); }, [&] { some(n / 2, n); });
    // Grey to within the rounding of a picture's R = G = B.
    constexpr float GREY_CHROMA = 1e-3f;
    target.neutral = std::all_of(target.lab.begin(), target.lab.end(),
                                 [&](const Lab& c) { return c.a * c.a + c.b * c.b < GREY_CHROMA * GREY_CHROMA; });
    return target;
}

PairCosts::PairCosts(const Target& target, const Palette& palette)
    : columns_(target.columns), lines_(target.lines), distances_(target.lab.size() * MAX_ENTRIES),
      costs_(new float[static_cast<size_t>(target.columns) * static_cast<size_t>(target.lines) * PAIRS])
{
    const LabColumns entries = columnsOf(labsOf(palette));
    for (size_t i = 0; i < target.lab.size(); ++i)
        entryDistances(target.lab[i], hueWeightOf(target.neutralness[i]), entries, palette.size, &distances_[i * MAX_ENTRIES]);
    const int cells = columns_ * lines_;
    for (int c = 0; c < cells; ++c)
        pairCostsOfCell(&distances_[pixelOf(c, columns_, 0) * MAX_ENTRIES], &costs_[static_cast<size_t>(c) * PAIRS]);
}

Cells chooseCells(const Target& target, const Palette& palette)
{
    const LabColumns entries = columnsOf(labsOf(palette));
    Cells cells{target.columns, target.lines, std::vector<Cell>(static_cast<size_t>(target.columns) * static_cast<size_t>(target.lines))};
    auto lines = [&](int from, int to) {
            float distances[CELL * MAX_ENTRIES];
            for (int c = from * target.columns; c < to * target.columns; ++c) {
                const size_t first = pixelOf(c, target.columns, 0);
                for (int i = 0; i < CELL; ++i)
                    entryDistances(target.lab[first + static_cast<size_t>(i)], hueWeightOf(target.neutralness[first + static_cast<size_t>(i)]), entries,
                                   palette.size, &distances[i * MAX_ENTRIES]);
                cells.cells[static_cast<size_t>(c)] = cellIn(cheapestUsedPair(distances, palette.size), distances);
            }
    };
    bothHalves([&] { lines(0, target.lines / 2); }, [&] { lines(target.lines / 2, target.lines); });
    return cells;
}

Cells cellsInPairs(const PairCosts& costs, const std::vector<Pair>& pairs)
{
    Cells cells{costs.columns(), costs.lines(), std::vector<Cell>(pairs.size())};
    for (size_t c = 0; c < pairs.size(); ++c)
        cells.cells[c] = cellIn(pairs[c], costs.distancesOf(pixelOf(static_cast<int>(c), costs.columns(), 0)));
    return cells;
}

Cells orderedDither(const Target& target, const Palette& palette, const std::vector<Pair>* pairs)
{
    std::array<Linear, MAX_ENTRIES> linears{};
    for (int k = 0; k < palette.size; ++k)
        linears[static_cast<size_t>(k)] = machine().linear[palette.colours[static_cast<size_t>(k)]];

    // The mixes each pair can show in a cell: m of 8 pixels in the second.
    std::vector<Lab> mixes(static_cast<size_t>(PAIRS) * (CELL + 1));
    for (int p = 0; p < palette.size; ++p)
        for (int q = 0; q < palette.size; ++q)
            for (int m = 0; m <= CELL; ++m)
                mixes[static_cast<size_t>(Pair::of(p, q).index) * (CELL + 1) + static_cast<size_t>(m)] =
                    oklabOf(linears[static_cast<size_t>(p)] * (static_cast<float>(CELL - m) / CELL)
                            + linears[static_cast<size_t>(q)] * (static_cast<float>(m) / CELL));

    // Each pair's contrast for a colour far from neutral (weight 1), and
    // the spread of each mix: most pixels need nothing more.
    std::vector<float> contrasts(PAIRS);
    for (int p = 0; p < palette.size; ++p)
        for (int q = 0; q < palette.size; ++q)
            contrasts[Pair::of(p, q).index] = TUNING.orderedTexture
                                              * matchDistance(mixes[static_cast<size_t>(Pair::of(p, q).index) * (CELL + 1)], 1.0f,
                                                              mixes[static_cast<size_t>(Pair::of(p, q).index) * (CELL + 1) + CELL]);
    std::array<float, CELL + 1> spreads{};
    for (int m = 0; m <= CELL; ++m)
        spreads[static_cast<size_t>(m)] = textureSpread(static_cast<float>(m) / CELL);

    const LineImage& image = *target.image;
    Cells cells{target.columns, target.lines, std::vector<Cell>(static_cast<size_t>(target.columns) * static_cast<size_t>(target.lines))};
    auto lines = [&](int from, int to) {
    for (int line = from; line < to; ++line)
        for (int column = 0; column < target.columns; ++column) {
            size_t first = static_cast<size_t>(line) * static_cast<size_t>(image.width) + static_cast<size_t>(column) * CELL;
            float hueWeights[CELL];
            for (int i = 0; i < CELL; ++i)
                hueWeights[i] = hueWeightOf(target.neutralness[first + static_cast<size_t>(i)]);
            // A pair's cost, each pixel's position between its two colours
            // in positions; it only grows, so once past bound it is given
            // up as infinite.
            float positions[CELL];
            auto pairCost = [&](int p, int q, float bound) {
                // Where each pixel lies between the two, and the mix nearest
                // to it, seen as its mean and, less, its texture.
                const Linear& a = linears[static_cast<size_t>(p)];
                const Linear span = linears[static_cast<size_t>(q)] - a;
                const size_t pair = Pair::of(p, q).index;
                const float length = span.r * span.r + span.g * span.g + span.b * span.b;
                float cost = 0;
                for (int i = 0; i < CELL; ++i) {
                    if (cost > bound)
                        return std::numeric_limits<float>::infinity();
                    const Linear offset = image.pixels[first + static_cast<size_t>(i)] - a;
                    const float t = length > 0 ? (offset.r * span.r + offset.g * span.g + offset.b * span.b) / length : 0.0f;
                    positions[i] = std::clamp(t, 0.0f, 1.0f);
                    const int m = static_cast<int>(positions[i] * CELL + 0.5f);
                    const float hueWeight = hueWeights[i];
                    const float meanDistance = matchDistance(target.lab[first + static_cast<size_t>(i)], hueWeight,
                                                             mixes[pair * (CELL + 1) + static_cast<size_t>(m)]);
                    const float spread = spreads[static_cast<size_t>(m)];
                    const float contrast = spread == 0         ? 0.0f
                                           : hueWeight == 1.0f ? contrasts[pair]
                                                               : TUNING.orderedTexture * matchDistance(mixes[pair * (CELL + 1)], hueWeight,
                                                                                                       mixes[pair * (CELL + 1) + CELL]);
                    cost += patternDistance(meanDistance, spread, contrast);
                }
                return cost;
            };
            const size_t cellIndex = static_cast<size_t>(line) * static_cast<size_t>(target.columns) + static_cast<size_t>(column);
            // The pair of the cell on the left, tried first, bounds the
            // others: a pair past it cannot be the best (nor, being
            // costlier, take its place on a tie).
            float bound = std::numeric_limits<float>::max();
            if (!pairs && column > 0) {
                const Cell& left = cells.at(line, column - 1);
                bound = pairCost(std::min(left.first, left.second), std::max(left.first, left.second), bound);
            }
            float bestCost = std::numeric_limits<float>::max();
            Cell best;
            for (int p = 0; p < palette.size; ++p)
                for (int q = p; q < palette.size; ++q) {
                    if (pairs && (*pairs)[cellIndex] != Pair::of(p, q))
                        continue;
                    const float cost = pairCost(p, q, std::min(bound, bestCost));
                    if (cost < bestCost) {
                        bestCost = cost;
                        best = {static_cast<uint8_t>(p), static_cast<uint8_t>(q), 0};
                        for (int i = 0; i < CELL && p != q; ++i)
                            if (showsSecond(positions[i], column * CELL + i, line, target.strength))
                                best.bits = static_cast<uint8_t>(best.bits | (0x80 >> i));
                    }
                }
            cells.at(line, column) = best;
        }
    };
    // Every cell on its own: two halves at once.
    bothHalves([&] { lines(0, target.lines / 2); }, [&] { lines(target.lines / 2, target.lines); });
    return cells;
}

Cells diffuse(const Target& target, const Palette& palette)
{
    const Entries entries = entriesOf(palette);
    Cells cells{target.columns, target.lines, std::vector<Cell>(static_cast<size_t>(target.columns) * static_cast<size_t>(target.lines))};
    // The error carried into a line, one pixel of margin each side: a ring
    // of four lines, since the two cores work on neighbouring lines and a
    // line's row is reused only once both before it have finished.
    constexpr int RING = 4;
    const size_t rowLength = static_cast<size_t>(target.image->width) + 2;
    std::vector<Linear> carried(RING * rowLength);
    rowsInTurn(target.lines, [&target, &entries, &cells, &carried, rowLength](int line, RowProgress& progress) {
        Linear* here = &carried[static_cast<size_t>(line % RING) * rowLength];
        Linear* below = &carried[static_cast<size_t>((line + 1) % RING) * rowLength];
        std::fill(below, below + rowLength, Linear{});
        for (int column = 0; column < target.columns; ++column) {
            // The line above spreads its error up to the first pixel of the
            // next cell, and chose its pair of this cell.
            progress.awaitAbove(line, std::min(column + 2, target.columns));
            const Wanted wanted = wantedAt(target, column, line, here);
            Pair candidates[2 + PAIRS];
            const int count = diffusionCandidates(wanted, cells, line, column, entries, candidates);
            const Pair pair = bestSimulated(wanted, candidates, count, entries);
            cells.at(line, column) = diffusedCell(wanted, pair, entries, column, here, below);
            progress.finished(line, column + 1);
        }
    });
    return cells;
}

} // namespace importer
