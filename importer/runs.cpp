#include "runs.h"

#include "parallel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace importer {

namespace {

// The states of a column's cells: the unordered pairs of entries, lower
// first; a palette of one entry has the one state (0, 0).
std::vector<Pair> statesOf(int paletteSize)
{
    std::vector<Pair> states;
    for (int p = 0; p < paletteSize; ++p)
        for (int q = p + 1; q < paletteSize; ++q)
            states.push_back(Pair::of(p, q));
    if (states.empty())
        states.push_back(Pair::of(0, 0));
    return states;
}

// A cell as the colours it shows: a cell whose pixels all show one entry
// is a cell of that one colour.
Cell shownCell(Cell cell)
{
    if (cell.bits == 0x00)
        cell.second = cell.first;
    else if (cell.bits == 0xFF)
        cell = {cell.second, cell.second, 0};
    if (cell.first == cell.second)
        cell.bits = 0;
    return cell;
}

// Down one column, the state of each line that minimises the sum of the
// line costs plus runCost for every run; cost(line, state index) gives the
// cost of a line in a state. Ties go to continuing a run, then to the lower
// state, so the result is the same everywhere.
template <typename Cost, typename Value>
std::vector<int> bestPath(int lines, int stateCount, Value runCost, Cost cost)
{
    std::vector<Value> previous(static_cast<size_t>(stateCount)), current(static_cast<size_t>(stateCount));
    std::vector<int> from(static_cast<size_t>(lines) * static_cast<size_t>(stateCount));
    for (int s = 0; s < stateCount; ++s)
        previous[static_cast<size_t>(s)] = cost(0, s) + runCost;
    for (int line = 1; line < lines; ++line) {
        int cheapest = static_cast<int>(std::min_element(previous.begin(), previous.end()) - previous.begin());
        Value restart = previous[static_cast<size_t>(cheapest)] + runCost;
        for (int s = 0; s < stateCount; ++s) {
            bool continues = previous[static_cast<size_t>(s)] <= restart;
            current[static_cast<size_t>(s)] = cost(line, s) + (continues ? previous[static_cast<size_t>(s)] : restart);
            from[static_cast<size_t>(line) * static_cast<size_t>(stateCount) + static_cast<size_t>(s)] = continues ? s : cheapest;
        }
        std::swap(previous, current);
    }
    std::vector<int> path(static_cast<size_t>(lines));
    path[static_cast<size_t>(lines - 1)] = static_cast<int>(std::min_element(previous.begin(), previous.end()) - previous.begin());
    for (int line = lines - 1; line > 0; --line)
        path[static_cast<size_t>(line - 1)] = from[static_cast<size_t>(line) * static_cast<size_t>(stateCount) + static_cast<size_t>(path[static_cast<size_t>(line)])];
    return path;
}

size_t runsOf(const std::vector<int>& path)
{
    size_t runs = path.empty() ? 0 : 1;
    for (size_t i = 1; i < path.size(); ++i)
        runs += path[i] != path[i - 1] ? 1 : 0;
    return runs;
}

// The states a cell fits, in the order of the states.
int statesFitting(const Cell& shown, int paletteSize, Pair* fitting)
{
    if (shown.first != shown.second) {
        fitting[0] = Pair::unordered(shown);
        return 1;
    }
    if (paletteSize <= 1) {
        fitting[0] = Pair::of(0, 0);
        return 1;
    }
    int count = 0;
    for (int other = 0; other < paletteSize; ++other)
        if (other != shown.first)
            fitting[count++] = Pair::unordered(shown.first, other);
    return count;
}

// Down one column, the state of each line with the fewest runs, as
// bestPath finds it with a cost of 0 for a state the cell fits, but looking
// only at those: ties go to continuing a run, then to the lower state.
std::vector<Pair> fewestRuns(const Cells& cells, int column, int paletteSize, size_t& runs)
{
    struct Step {
        Pair state;
        int runs;
        int from;   // the index of the step it follows on the line above
    };
    // The lines' steps one after another (line's from first[line] on): one
    // allocation, not one a line, since both cores pack at once.
    std::vector<Step> steps;
    steps.reserve(static_cast<size_t>(cells.lines) * MAX_ENTRIES);
    std::vector<size_t> first(static_cast<size_t>(cells.lines) + 1);
    Pair fitting[MAX_ENTRIES];
    std::array<int, PAIRS> onLineAbove{};   // index + 1 of a state's step on the line above, 0 for none
    for (int line = 0; line < cells.lines; ++line) {
        int count = statesFitting(shownCell(cells.at(line, column)), paletteSize, fitting);
        first[static_cast<size_t>(line)] = steps.size();
        if (line == 0) {
            for (int k = 0; k < count; ++k)
                steps.push_back({fitting[k], 1, -1});
        } else {
            const Step* above = &steps[first[static_cast<size_t>(line - 1)]];
            const int aboveCount = static_cast<int>(first[static_cast<size_t>(line)] - first[static_cast<size_t>(line - 1)]);
            int cheapest = 0;
            for (int k = 1; k < aboveCount; ++k)
                if (above[k].runs < above[cheapest].runs || (above[k].runs == above[cheapest].runs && above[k].state < above[cheapest].state))
                    cheapest = k;
            const int restart = above[cheapest].runs + 1;
            // Copied out first: the steps added below may move the vector.
            Step fromAbove[MAX_ENTRIES];
            std::copy(above, above + aboveCount, fromAbove);
            for (int k = 0; k < count; ++k) {
                int same = onLineAbove[fitting[k].index] - 1;
                if (same >= 0 && fromAbove[same].runs <= restart)
                    steps.push_back({fitting[k], fromAbove[same].runs, same});
                else
                    steps.push_back({fitting[k], restart, cheapest});
            }
            for (int k = 0; k < aboveCount; ++k)
                onLineAbove[fromAbove[k].state.index] = 0;
        }
        for (int k = 0; k < count; ++k)
            onLineAbove[steps[first[static_cast<size_t>(line)] + static_cast<size_t>(k)].state.index] = k + 1;
    }
    first[static_cast<size_t>(cells.lines)] = steps.size();
    std::vector<Pair> path(static_cast<size_t>(cells.lines));
    const size_t lastLine = static_cast<size_t>(cells.lines - 1);
    const Step* last = &steps[first[lastLine]];
    const int lastCount = static_cast<int>(first[lastLine + 1] - first[lastLine]);
    int at = 0;
    for (int k = 1; k < lastCount; ++k)
        if (last[k].runs < last[at].runs || (last[k].runs == last[at].runs && last[k].state < last[at].state))
            at = k;
    runs = static_cast<size_t>(last[at].runs);
    for (int line = cells.lines - 1; line >= 0; --line) {
        const Step& step = steps[first[static_cast<size_t>(line)] + static_cast<size_t>(at)];
        path[static_cast<size_t>(line)] = step.state;
        at = step.from;
    }
    return path;
}

} // namespace

Packed pack(const Cells& cells, int paletteSize)
{
    // Each column's runs found on one core or the other; the bytes written
    // after, row by row (the two cores writing neighbouring bytes of one
    // row would keep taking its cache line from each other).
    std::vector<std::vector<Pair>> paths(static_cast<size_t>(cells.columns));
    std::vector<size_t> runs(static_cast<size_t>(cells.columns));
    auto columns = [&](int from, int to) {
        for (int column = from; column < to; ++column)
            paths[static_cast<size_t>(column)] = fewestRuns(cells, column, paletteSize, runs[static_cast<size_t>(column)]);
    };
    if (cells.lines > 0)
        bothHalves([&] { columns(0, cells.columns / 2); }, [&] { columns(cells.columns / 2, cells.columns); });
    Packed packed;
    packed.pixelBytes.resize(cells.cells.size());
    packed.attributes.resize(cells.cells.size());
    for (int line = 0; line < cells.lines; ++line)
        for (int column = 0; column < cells.columns; ++column) {
            const Pair run = paths[static_cast<size_t>(column)][static_cast<size_t>(line)];
            const int p = run.first();
            const int q = run.second();
            Cell cell = shownCell(cells.at(line, column));
            // Paper is the run's first entry: a pixel in the second shows ink.
            uint8_t bits = cell.first == cell.second ? (cell.first == p ? 0x00 : 0xFF)
                           : cell.first == p          ? cell.bits
                                                      : static_cast<uint8_t>(~cell.bits);
            size_t at = static_cast<size_t>(line) * static_cast<size_t>(cells.columns) + static_cast<size_t>(column);
            packed.pixelBytes[at] = bits;
            packed.attributes[at] = grf::attributeByte(static_cast<uint8_t>(p), static_cast<uint8_t>(q));
        }
    for (size_t r : runs)
        packed.attributePairs += r;
    return packed;
}

Cells cellsOf(const Packed& packed, int columns, int lines)
{
    Cells cells{columns, lines, std::vector<Cell>(packed.attributes.size())};
    for (size_t c = 0; c < cells.cells.size(); ++c)
        cells.cells[c] = {grf::paperOf(packed.attributes[c]), grf::inkOf(packed.attributes[c]), packed.pixelBytes[c]};
    return cells;
}

PairChoice choosePairs(const PairCosts& costs, int paletteSize, double bytesCost)
{
    const std::vector<Pair> states = statesOf(paletteSize);
    const int stateCount = static_cast<int>(states.size());
    const int columns = costs.columns();
    PairChoice choice;
    choice.pairs.resize(static_cast<size_t>(columns) * static_cast<size_t>(costs.lines()));
    for (int column = 0; column < columns; ++column) {
        auto cost = [&](int line, int s) {
            return static_cast<double>(costs.costsOf(line * columns + column)[states[static_cast<size_t>(s)].index]);
        };
        std::vector<int> path = bestPath(costs.lines(), stateCount, 2 * bytesCost, cost);
        choice.attributePairs += runsOf(path);
        for (int line = 0; line < costs.lines(); ++line)
            choice.pairs[static_cast<size_t>(line) * static_cast<size_t>(columns) + static_cast<size_t>(column)] =
                states[static_cast<size_t>(path[static_cast<size_t>(line)])];
    }
    return choice;
}

PairChoice pairsWithin(const PairCosts& costs, int paletteSize, size_t maxBytes)
{
    auto fitsIn = [&](const PairChoice& c) { return grf::fileSize(costs.columns(), costs.lines(), c.attributePairs) <= maxBytes; };
    PairChoice free = choosePairs(costs, paletteSize, 0.0);
    if (fitsIn(free) || maxBytes < grf::smallestFileSize(costs.columns(), costs.lines()))
        return free;
    // The cost of a byte is searched on a fixed grid of values, 2% apart,
    // for the smallest that fits. More bytes cost less error for a smaller
    // cost, so a larger limit never gets a larger cost, nor more error. The
    // last value (far above any cell's cost) leaves one run a column.
    constexpr int STEPS = 1024;
    auto bytesCost = [](int step) { return 1e-4 * std::pow(1.02, step); };
    int low = -1, high = STEPS - 1;   // low does not fit, high does
    PairChoice fitting = choosePairs(costs, paletteSize, bytesCost(high));
    while (high - low > 1) {
        int middle = (low + high) / 2;
        PairChoice trial = choosePairs(costs, paletteSize, bytesCost(middle));
        if (fitsIn(trial)) {
            high = middle;
            fitting = std::move(trial);
        } else {
            low = middle;
        }
    }
    return fitting;
}

} // namespace importer
