#include "refine.h"

#include "flat.h"
#include "measure.h"
#include "parallel.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <tuple>
#include <vector>

namespace importer {

namespace {

constexpr int R = BLUR_RADIUS;
constexpr int CELL = grf::CELL_WIDTH;

float dot(const Linear& a, const Linear& b)
{
    return a.r * b.r + a.g * b.g + a.b * b.b;
}

struct Kernel {
    float g[2 * R + 1];
    float self;                     // sum over the window of g^2: the weight of a pixel on itself
    float cross[CELL];              // the weight between two pixels dx apart on one line
};

Kernel makeKernel()
{
    Kernel k{};
    std::copy(blurTaps().begin(), blurTaps().end(), k.g);
    float squares = 0;
    for (float t : k.g)
        squares += t * t;
    k.self = squares * squares;
    for (int dx = 0; dx < CELL; ++dx) {
        float along = 0;
        for (int a = -R; a <= R; ++a)
            if (a + dx <= R)
                along += k.g[a + R] * k.g[a + dx + R];
        k.cross[dx] = along * squares;
    }
    return k;
}

// The shown picture and its difference from the picture, blurred twice
// (the measure's Gaussian twice over: the difference's blur seen through the
// blur again), kept in step as pixels change. The metric is taken as
// constant over a pixel's neighbourhood, so that the error's slope there is
// J^T J at the pixel times the twice-blurred difference.
class Model {
public:
    Model(const LineImage& picture, const Palette& palette, const Cells& cells, const std::vector<uint8_t>* flat)
        : picture_(picture), flat_(flat && !flat->empty() ? flat : nullptr), k_(makeKernel())
    {
        width_ = picture.width;
        lines_ = picture.lines;
        const size_t n = picture.pixels.size();
        for (int e = 0; e < palette.size; ++e)
            colours_[static_cast<size_t>(e)] = machine().linear[palette.colours[static_cast<size_t>(e)]];
        for (int i = -2 * R; i <= 2 * R; ++i) {
            float sum = 0;
            for (int a = -R; a <= R; ++a)
                if (i - a >= -R && i - a <= R)
                    sum += k_.g[a + R] * k_.g[i - a + R];
            twice_[i + 2 * R] = sum;
        }
        shown_.resize(n);
        for (int y = 0; y < lines_; ++y)
            for (int x = 0; x < width_; ++x) {
                const Cell& cell = cells.at(y, x / CELL);
                bool second = cell.bits & (0x80 >> (x % CELL));
                shown_[index(x, y)] = colours_[second ? cell.second : cell.first];
            }
        std::vector<Linear> difference(n);
        for (size_t i = 0; i < n; ++i)
            difference[i] = shown_[i] - picture.pixels[i];
        metric_.resize(n);
        const std::vector<Linear> blurredPicture = blurred(picture.pixels, k_.g, R);
        bothHalves([&] { metricsOf(blurredPicture, 0, n / 2); }, [&] { metricsOf(blurredPicture, n / 2, n); });
        slope_ = blurred(difference, twice_, 2 * R);
    }

    const Linear& colour(int entry) const { return colours_[static_cast<size_t>(entry)]; }
    const Linear& shown(int x, int y) const { return shown_[index(x, y)]; }
    const Linear& pictureAt(int x, int y) const { return picture_.pixels[index(x, y)]; }
    const Metric& metric(int x, int y) const { return metric_[index(x, y)]; }
    const Kernel& kernel() const { return k_; }
    // The entry a pixel of a flat area shows, or NOT_FLAT.
    uint8_t flat(int x, int y) const { return flat_ ? (*flat_)[index(x, y)] : NOT_FLAT; }
    FlatInCell flatIn(int column, int y) const { return flat_ ? flatInCell(&(*flat_)[index(column * CELL, y)]) : FlatInCell{}; }

    Linear gradient(int x, int y) const { return metric_[index(x, y)].apply(slope_[index(x, y)]); }

    // What changing the pixel by delta does to the error.
    float changeCost(int x, int y, const Linear& delta) const
    {
        const Metric& m = metric_[index(x, y)];
        return 2 * dot(delta, m.apply(slope_[index(x, y)])) + k_.self * m.of(delta);
    }

    void change(int x, int y, const Linear& delta)
    {
        shown_[index(x, y)] = shown_[index(x, y)] + delta;
        const int y0 = std::max(0, y - 2 * R), y1 = std::min(lines_ - 1, y + 2 * R);
        const int x0 = std::max(0, x - 2 * R), x1 = std::min(width_ - 1, x + 2 * R);
        for (int yy = y0; yy <= y1; ++yy) {
            Linear row = delta * twice_[yy - y + 2 * R];
            Linear* out = &slope_[index(0, yy)];
            for (int xx = x0; xx <= x1; ++xx)
                out[xx] = out[xx] + row * twice_[xx - x + 2 * R];
        }
    }

private:
    size_t index(int x, int y) const { return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x); }

    void metricsOf(const std::vector<Linear>& blurredPicture, size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i)
            metric_[i] = metricAt(blurredPicture[i]);
    }

    // A separable blur with nothing past the edges (unlike the measure,
    // which lets the edge pixel stand in: here a pixel's change must reach
    // its neighbours through one fixed kernel, which that rule would bend
    // near the edges; the two differ only in the outer 3 pixels). Tap by
    // tap over whole rows, which the compiler can do several pixels at a
    // time; each pixel still sums its taps in their order. Each pass takes
    // the two halves of the lines at once.
    std::vector<Linear> blurred(const std::vector<Linear>& image, const float* taps, int radius) const
    {
        std::vector<Linear> across(image.size()), result(image.size());
        bothHalves([&] { blurAcross(image, taps, radius, across, 0, lines_ / 2); },
                   [&] { blurAcross(image, taps, radius, across, lines_ / 2, lines_); });
        bothHalves([&] { blurDown(across, taps, radius, result, 0, lines_ / 2); },
                   [&] { blurDown(across, taps, radius, result, lines_ / 2, lines_); });
        return result;
    }

    void blurAcross(const std::vector<Linear>& image, const float* taps, int radius, std::vector<Linear>& across, int from, int to) const
    {
        for (int y = from; y < to; ++y) {
            const Linear* in = &image[index(0, y)];
            Linear* out = &across[index(0, y)];
            for (int d = -radius; d <= radius; ++d) {
                const float tap = taps[d + radius];
                const int first = std::max(0, -d), last = std::min(width_, width_ - d);
                for (int x = first; x < last; ++x)
                    out[x] = out[x] + in[x + d] * tap;
            }
        }
    }

    void blurDown(const std::vector<Linear>& across, const float* taps, int radius, std::vector<Linear>& result, int from, int to) const
    {
        for (int y = from; y < to; ++y) {
            Linear* out = &result[index(0, y)];
            for (int d = std::max(-radius, -y); d <= std::min(radius, lines_ - 1 - y); ++d) {
                const float tap = taps[d + radius];
                const Linear* in = &across[index(0, y + d)];
                for (int x = 0; x < width_; ++x)
                    out[x] = out[x] + in[x] * tap;
            }
        }
    }

    const LineImage& picture_;
    const std::vector<uint8_t>* flat_;   // flat areas keep their entries (flat.h)
    Kernel k_;
    float twice_[4 * R + 1] = {};   // the Gaussian convolved with itself
    int width_ = 0;
    int lines_ = 0;
    std::array<Linear, MAX_ENTRIES> colours_{};
    std::vector<Linear> shown_;
    std::vector<Linear> slope_;      // the difference blurred twice
    std::vector<Metric> metric_;
};

// How a cell's move to another pair changes the runs down its column.
long runChange(const Cells& cells, int y, int column, Pair from, Pair to)
{
    auto differs = [&](Pair state, int line) {
        return line >= 0 && line < cells.lines && Pair::unordered(cells.at(line, column)) != state ? 1 : 0;
    };
    return differs(to, y - 1) + differs(to, y + 1) - differs(from, y - 1) - differs(from, y + 1);
}

void moveCell(Model& model, Cells& cells, int y, int column, Pair state, uint8_t bits)
{
    Cell moved{static_cast<uint8_t>(state.first()), static_cast<uint8_t>(state.second()), bits};
    for (int i = 0; i < CELL; ++i) {
        const int x = column * CELL + i;
        Linear delta = model.colour((bits & (0x80 >> i)) ? moved.second : moved.first) - model.shown(x, y);
        if (delta.r != 0 || delta.g != 0 || delta.b != 0)
            model.change(x, y, delta);
    }
    cells.at(y, column) = moved;
}

void togglePass(Model& model, Cells& cells, int from, int to)
{
    for (int y = from; y < to; ++y)
        for (int x = 0; x < cells.columns * CELL; ++x) {
            Cell& cell = cells.at(y, x / CELL);
            if (cell.first == cell.second || model.flat(x, y) != NOT_FLAT)
                continue;
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % CELL));
            Linear delta = model.colour((cell.bits & bit) ? cell.first : cell.second) - model.shown(x, y);
            if (model.changeCost(x, y, delta) < 0) {
                cell.bits = static_cast<uint8_t>(cell.bits ^ bit);
                model.change(x, y, delta);
            }
        }
}

// The gradient of the error at a cell's pixels.
void cellGradients(const Model& model, int column, int y, Linear* gradients)
{
    for (int i = 0; i < CELL; ++i)
        gradients[i] = model.gradient(column * CELL + i, y);
}

// The best bits of a cell in a pair, pixel by pixel from the left, each
// pixel's choice known to the pixels after it; the change in error.
float bestBitsIn(const Model& model, int column, int y, int first, int second, const Linear* gradients, uint8_t& bits)
{
    const Kernel& k = model.kernel();
    const Metric& local = model.metric(column * CELL + CELL / 2, y);
    Linear gradient[CELL];
    std::copy(gradients, gradients + CELL, gradient);
    float total = 0;
    bits = 0;
    for (int i = 0; i < CELL; ++i) {
        const int x = column * CELL + i;
        Linear toFirst = model.colour(first) - model.shown(x, y);
        Linear toSecond = model.colour(second) - model.shown(x, y);
        const Metric& m = model.metric(x, y);
        float costFirst = 2 * dot(toFirst, gradient[i]) + k.self * m.of(toFirst);
        float costSecond = 2 * dot(toSecond, gradient[i]) + k.self * m.of(toSecond);
        // A flat area's pixel keeps its entry where the pair holds it (only
        // a file at its size limit moves a cell to a pair that does not).
        const uint8_t kept = model.flat(x, y);
        bool takesSecond = kept == first ? false : kept == second ? true : costSecond < costFirst;
        const Linear& delta = takesSecond ? toSecond : toFirst;
        total += takesSecond ? costSecond : costFirst;
        if (takesSecond)
            bits = static_cast<uint8_t>(bits | (0x80 >> i));
        Linear pushed = local.apply(delta);
        for (int j = i + 1; j < CELL; ++j)
            gradient[j] = gradient[j] + pushed * k.cross[j - i];
    }
    return total;
}

// The entries nearest a cell's colour in the picture, nearest first (ties
// to the lower entry: the order must not depend on the standard library's
// sort); how many.
int nearestEntries(const Model& model, const Palette& palette, int column, int y, int* order)
{
    Linear mean;
    for (int i = 0; i < CELL; ++i)
        mean = mean + model.pictureAt(column * CELL + i, y) * (1.0f / CELL);
    const Lab meanLab = oklabOf(mean);
    float away[MAX_ENTRIES];
    for (int e = 0; e < palette.size; ++e) {
        order[e] = e;
        away[e] = distance(meanLab, machine().lab[palette.colours[static_cast<size_t>(e)]]);
    }
    const int nearest = std::min(TUNING.nearestEntries, palette.size);
    std::partial_sort(order, order + nearest, order + palette.size,
                      [&away](int a, int b) { return away[a] < away[b] || (away[a] == away[b] && a < b); });
    return nearest;
}

// The pairs a cell may move to: those of its neighbours and those among the
// entries nearest its colour, holding its flat areas' entries; how many.
int pairCandidates(const Model& model, const Cells& cells, const Palette& palette, int column, int y, Pair* candidates)
{
    const Pair current = Pair::unordered(cells.at(y, column));
    const FlatInCell inCell = model.flatIn(column, y);
    int count = 0;
    auto add = [&](Pair pair) {
        if (pair != current && inCell.allows(pair) && std::find(candidates, candidates + count, pair) == candidates + count)
            candidates[count++] = pair;
    };
    if (y > 0)
        add(Pair::unordered(cells.at(y - 1, column)));
    if (y + 1 < cells.lines)
        add(Pair::unordered(cells.at(y + 1, column)));
    if (column > 0)
        add(Pair::unordered(cells.at(y, column - 1)));
    if (column + 1 < cells.columns)
        add(Pair::unordered(cells.at(y, column + 1)));
    int order[MAX_ENTRIES];
    const int nearest = nearestEntries(model, palette, column, y, order);
    for (int a = 0; a < nearest; ++a)
        for (int b = a + 1; b < nearest; ++b)
            add(Pair::unordered(order[a], order[b]));
    return count;
}

// A first look at the candidates, each pixel on its own (what it costs a
// pixel to show each entry): the few most promising, best first, as
// (cost, candidate); how many.
int screenedPairs(const Model& model, int column, int y, const Linear* gradients, const Pair* candidates, int count,
                  std::pair<float, int>* screened)
{
    float alone[CELL][MAX_ENTRIES];
    bool known[MAX_ENTRIES] = {};
    for (int c = 0; c < count; ++c) {
        for (int entry : {candidates[c].first(), candidates[c].second()}) {
            if (known[entry])
                continue;
            known[entry] = true;
            for (int i = 0; i < CELL; ++i) {
                const int x = column * CELL + i;
                Linear delta = model.colour(entry) - model.shown(x, y);
                alone[i][entry] = 2 * dot(delta, gradients[i]) + model.kernel().self * model.metric(x, y).of(delta);
            }
        }
        float sum = 0;
        for (int i = 0; i < CELL; ++i)
            sum += std::min(alone[i][candidates[c].first()], alone[i][candidates[c].second()]);
        screened[c] = {sum, c};
    }
    const int kept = std::min(count, TUNING.screenedPairs);
    std::partial_sort(screened, screened + kept, screened + count);
    return kept;
}

// Each cell (of those marked in revisit, when given) moves to the candidate
// pair that lowers the error most, if any does, within the file's size (the
// pair's runs down the column).
void pairPass(Model& model, Cells& cells, const Palette& palette, size_t maxRuns, size_t& runs, int from, int to,
              const std::vector<uint8_t>* revisit)
{
    for (int y = from; y < to; ++y)
        for (int column = 0; column < cells.columns; ++column) {
            if (revisit && !(*revisit)[static_cast<size_t>(y) * static_cast<size_t>(cells.columns) + static_cast<size_t>(column)])
                continue;
            Pair candidates[4 + PAIRS];
            const int count = pairCandidates(model, cells, palette, column, y, candidates);
            Linear gradients[CELL];
            cellGradients(model, column, y, gradients);
            std::pair<float, int> screened[4 + PAIRS];
            const int kept = screenedPairs(model, column, y, gradients, candidates, count, screened);
            const Pair current = Pair::unordered(cells.at(y, column));
            float bestCost = -1e-9f;
            int best = -1;
            uint8_t bestBits = 0;
            for (int k = 0; k < kept; ++k) {
                const int c = screened[k].second;
                uint8_t bits;
                float cost = bestBitsIn(model, column, y, candidates[c].first(), candidates[c].second(), gradients, bits);
                if (cost < bestCost && runs + runChange(cells, y, column, current, candidates[c]) <= std::max(runs, maxRuns)) {
                    bestCost = cost;
                    best = c;
                    bestBits = bits;
                }
            }
            if (best < 0)
                continue;
            runs = static_cast<size_t>(static_cast<long>(runs) + runChange(cells, y, column, current, candidates[best]));
            moveCell(model, cells, y, column, candidates[best], bestBits);
        }
}

// A run of one pair down a column taking the pair of the run above or
// below it.
struct Merge {
    float price;   // error added per run saved
    int column, top, bottom;
    Pair from, to;
    // The cheapest first; equal prices in a fixed order, so that no
    // standard library's heap decides.
    bool operator<(const Merge& other) const
    {
        if (price != other.price)
            return price > other.price;
        return std::tie(column, top, bottom, from, to) > std::tie(other.column, other.top, other.bottom, other.from, other.to);
    }
};

// The error a merge adds, cell by cell from the top, per run it saves;
// false when the run is no longer there or the merge would save nothing.
bool priced(const Model& model, const Cells& cells, bool keepFlat, Merge& merge)
{
    auto pairAt = [&cells, &merge](int line) { return Pair::unordered(cells.at(line, merge.column)); };
    const bool hasAbove = merge.top > 0, hasBelow = merge.bottom + 1 < cells.lines;
    if ((hasAbove && pairAt(merge.top - 1) == merge.from) || (hasBelow && pairAt(merge.bottom + 1) == merge.from))
        return false;
    for (int y = merge.top; y <= merge.bottom; ++y)
        if (pairAt(y) != merge.from || (keepFlat && !model.flatIn(merge.column, y).allows(merge.to)))
            return false;
    const long saved = (hasAbove && pairAt(merge.top - 1) == merge.to ? 1 : 0) + (hasBelow && pairAt(merge.bottom + 1) == merge.to ? 1 : 0);
    if (saved <= 0)
        return false;
    float added = 0;
    for (int y = merge.top; y <= merge.bottom; ++y) {
        Linear gradients[CELL];
        cellGradients(model, merge.column, y, gradients);
        uint8_t bits;
        added += bestBitsIn(model, merge.column, y, merge.to.first(), merge.to.second(), gradients, bits);
    }
    merge.price = added / static_cast<float>(saved);
    return true;
}

// The run holding a line, if at most longest cells, and its merges into its
// neighbours, priced.
void offerMerges(const Model& model, const Cells& cells, int line, int column, int longest, bool keepFlat, std::vector<Merge>& merges)
{
    if (line < 0 || line >= cells.lines)
        return;
    auto pairAt = [&cells, column](int y) { return Pair::unordered(cells.at(y, column)); };
    const Pair from = pairAt(line);
    int top = line, bottom = line;
    while (top > 0 && pairAt(top - 1) == from)
        --top;
    while (bottom + 1 < cells.lines && pairAt(bottom + 1) == from)
        ++bottom;
    if (bottom - top + 1 > longest)
        return;
    for (int neighbour : {top - 1, bottom + 1}) {
        if (neighbour < 0 || neighbour >= cells.lines)
            continue;
        Merge merge{0, column, top, bottom, from, pairAt(neighbour)};
        if (priced(model, cells, keepFlat, merge))
            merges.push_back(merge);
    }
}

void applyMerge(Model& model, Cells& cells, const Merge& merge, size_t& runs)
{
    for (int y = merge.top; y <= merge.bottom; ++y) {
        Linear gradients[CELL];
        cellGradients(model, merge.column, y, gradients);
        uint8_t bits;
        bestBitsIn(model, merge.column, y, merge.to.first(), merge.to.second(), gradients, bits);
        runs = static_cast<size_t>(static_cast<long>(runs) + runChange(cells, y, merge.column, merge.from, merge.to));
        moveCell(model, cells, y, merge.column, merge.to, bits);
    }
}

// Merges that save runs, cheapest error per run saved first, until the runs
// fit: a whole run of one pair down a column, of at most longest cells,
// takes the pair of the run above or below it. A merge is priced cell by
// cell, each on its own, which holds for one cell and is low for many (the
// cells' changes add up in the blur): longer runs are merged only when
// single cells no longer save enough. With keepFlat, a cell moves only to a
// pair that holds its flat areas' entries.
void mergeRuns(Model& model, Cells& cells, size_t& runs, size_t maxRuns, int longest, bool keepFlat)
{
    if (runs <= maxRuns)
        return;
    // Every run priced first, the columns shared out between the two cores;
    // the queue's order is the merges' own, whichever core found them.
    std::vector<Merge> left, right;
    auto offerColumns = [&](int from, int to, std::vector<Merge>& offered) {
        for (int column = from; column < to; ++column)
            for (int y = 0; y < cells.lines; ++y)
                if (y == 0 || Pair::unordered(cells.at(y, column)) != Pair::unordered(cells.at(y - 1, column)))
                    offerMerges(model, cells, y, column, longest, keepFlat, offered);
    };
    bothHalves([&] { offerColumns(0, cells.columns / 2, left); }, [&] { offerColumns(cells.columns / 2, cells.columns, right); });
    left.insert(left.end(), right.begin(), right.end());
    std::priority_queue<Merge> merges(std::less<Merge>(), std::move(left));
    std::vector<Merge> offered;
    while (runs > maxRuns && !merges.empty()) {
        Merge merge = merges.top();
        merges.pop();
        // The picture has changed since the merge was priced: price it
        // again, and take it only if it is still the cheapest.
        if (!priced(model, cells, keepFlat, merge))
            continue;
        if (!merges.empty() && merge.price > merges.top().price) {
            merges.push(merge);
            continue;
        }
        applyMerge(model, cells, merge, runs);
        offered.clear();
        for (int line : {merge.top - 1, merge.top, merge.bottom + 1})
            offerMerges(model, cells, line, merge.column, longest, keepFlat, offered);
        for (const Merge& m : offered)
            merges.push(m);
    }
}

// A pass over the lines: each cell's bits, then (with pairs) its pair. The
// upper and lower part at once, then the band between them. A change
// reaches 2R lines up and down in the model and one line in the runs, so
// parts 4R + 2 lines apart never meet.
void refinementPass(Model& model, Cells& cells, const Palette& palette, size_t& runs, size_t maxRuns, bool pairs,
                    const std::vector<uint8_t>* revisit)
{
    auto part = [&](int from, int to, size_t& partRuns, size_t partMax) {
        togglePass(model, cells, from, to);
        if (pairs && palette.size > 1)
            pairPass(model, cells, palette, partMax, partRuns, from, to, revisit);
    };
    const int band = 4 * R + 2;
    if (cells.lines < 4 * band) {
        part(0, cells.lines, runs, maxRuns);
        return;
    }
    // The room for more runs is shared out between the parts.
    const int split = cells.lines / 2;
    const size_t room = maxRuns > runs ? maxRuns - runs : 0;
    size_t upper = runs, lower = runs;
    bothHalves([&] { part(0, split - band / 2, upper, runs + room / 2); },
               [&] { part(split + band / 2, cells.lines, lower, runs + (room - room / 2)); });
    runs = runs + (upper - runs) + (lower - runs);
    part(split - band / 2, split + band / 2, runs, std::max(runs, maxRuns));
}

std::vector<Pair> pairsOf(const Cells& cells)
{
    std::vector<Pair> pairs(cells.cells.size());
    for (size_t c = 0; c < cells.cells.size(); ++c)
        pairs[c] = Pair::unordered(cells.cells[c]);
    return pairs;
}

// The cells whose pair moved since before, and those above and below them.
std::vector<uint8_t> aroundMoved(const Cells& cells, const std::vector<Pair>& before)
{
    const size_t columns = static_cast<size_t>(cells.columns);
    std::vector<uint8_t> revisit(cells.cells.size());
    for (size_t c = 0; c < cells.cells.size(); ++c)
        if (Pair::unordered(cells.cells[c]) != before[c]) {
            revisit[c] = 1;
            if (c >= columns)
                revisit[c - columns] = 1;
            if (c + columns < revisit.size())
                revisit[c + columns] = 1;
        }
    return revisit;
}

} // namespace

size_t pairRuns(const Cells& cells)
{
    size_t runs = 0;
    for (int column = 0; column < cells.columns; ++column)
        for (int y = 0; y < cells.lines; ++y)
            runs += y == 0 || Pair::unordered(cells.at(y, column)) != Pair::unordered(cells.at(y - 1, column)) ? 1 : 0;
    return runs;
}

void refine(const LineImage& picture, const Palette& palette, Cells& cells, const Refinement& refinement)
{
    if (cells.cells.empty())
        return;
    Model model(picture, palette, cells, refinement.flat);
    size_t runs = pairRuns(cells);
    const size_t maxRuns = refinement.maxAttributePairs;
    std::vector<Pair> before = pairsOf(cells);
    refinementPass(model, cells, palette, runs, maxRuns, true, nullptr);
    mergeRuns(model, cells, runs, maxRuns, 1, true);
    mergeRuns(model, cells, runs, maxRuns, cells.lines, true);
    // Flat areas too many for the file's size: they give way.
    mergeRuns(model, cells, runs, maxRuns, cells.lines, false);
    // After the first pass, a cell's pair is looked at again only where
    // pairs have moved since: the cell's own or the one above or below it
    // (most of what a pass gains comes from there, for a fraction of the
    // time).
    for (int i = 1; i < refinement.passes; ++i) {
        const std::vector<uint8_t> revisit = aroundMoved(cells, before);
        before = pairsOf(cells);
        refinementPass(model, cells, palette, runs, maxRuns, true, &revisit);
    }
    refinementPass(model, cells, palette, runs, maxRuns, false, nullptr);
}

} // namespace importer
