#include "colour.h"

#include <algorithm>
#include <limits>

namespace importer {

namespace {

std::array<float, 256> makeLinearTable()
{
    std::array<float, 256> table{};
    for (int i = 0; i < 256; ++i) {
        double v = i / 255.0;
        table[static_cast<size_t>(i)] = static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return table;
}

} // namespace

const std::array<float, 256> SRGB_TO_LINEAR = makeLinearTable();

uint8_t linearToSrgb(float value)
{
    // The code whose linear value is nearest: a search of the table.
    const std::array<float, 256>& table = SRGB_TO_LINEAR;
    auto above = std::lower_bound(table.begin(), table.end(), value);
    if (above == table.begin())
        return 0;
    if (above == table.end())
        return 255;
    return static_cast<uint8_t>((value - *(above - 1) < *above - value) ? above - 1 - table.begin() : above - table.begin());
}

Linear linearOf(const grf::Rgb& srgb)
{
    return {srgbToLinear(srgb.red), srgbToLinear(srgb.green), srgbToLinear(srgb.blue)};
}

const MachineTables MACHINE_TABLES = [] {
    MachineTables t;
    for (int c = 0; c < MACHINE_COLOURS; ++c) {
        t.linear[static_cast<size_t>(c)] = linearOf(rgbOf(static_cast<MachineColour>(c)));
        t.lab[static_cast<size_t>(c)] = oklabOf(t.linear[static_cast<size_t>(c)]);
    }
    return t;
}();

void oklabAndJacobianAt(const Linear& c, Lab& lab, Jacobian& jacobian)
{
    // OKLab is B cbrt(A c), so J = B diag(1 / (3 cbrt(A c)^2)) A.
    static const float A[3][3] = {{0.4122214708f, 0.5363325363f, 0.0514459929f},
                                  {0.2119034982f, 0.6806995451f, 0.1073969566f},
                                  {0.0883024619f, 0.2817188376f, 0.6299787005f}};
    static const float B[3][3] = {{0.2104542553f, 0.7936177850f, -0.0040720468f},
                                  {1.9779984951f, -2.4285922050f, 0.4505937099f},
                                  {0.0259040371f, 0.7827717662f, -0.8086757660f}};
    const float in[3] = {c.r, c.g, c.b};
    float root[3], slope[3];
    for (int i = 0; i < 3; ++i) {
        float lms = A[i][0] * in[0] + A[i][1] * in[1] + A[i][2] * in[2];
        root[i] = fastCbrt(lms);
        // Near black the cube root's slope has no bound; the floor keeps the
        // darkest colours from outweighing all else.
        float floored = std::max(root[i], 0.126f);   // the cube root of 2e-3
        slope[i] = 1.0f / (3.0f * floored * floored);
    }
    lab = {B[0][0] * root[0] + B[0][1] * root[1] + B[0][2] * root[2], B[1][0] * root[0] + B[1][1] * root[1] + B[1][2] * root[2],
           B[2][0] * root[0] + B[2][1] * root[1] + B[2][2] * root[2]};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            jacobian.m[r][k] = B[r][0] * slope[0] * A[0][k] + B[r][1] * slope[1] * A[1][k] + B[r][2] * slope[2] * A[2][k];
}

Jacobian jacobianAt(const Linear& c)
{
    Lab lab;
    Jacobian jacobian;
    oklabAndJacobianAt(c, lab, jacobian);
    return jacobian;
}

Metric metricAt(const Linear& c)
{
    const Jacobian J = jacobianAt(c);
    auto column = [&](int i, int j) { return J.m[0][i] * J.m[0][j] + J.m[1][i] * J.m[1][j] + J.m[2][i] * J.m[2][j]; };
    return {column(0, 0), column(0, 1), column(0, 2), column(1, 1), column(1, 2), column(2, 2)};
}

MachineColour nearestMachineColour(const Linear& c, float hueWeight)
{
    // The colours in order of lightness. A lightness difference alone is a
    // bound on the whole difference, so only the colours whose lightness
    // lies within the best difference so far of the wanted one can be
    // nearer: a first guess from the colours around the wanted one on the
    // grid of digits makes that band narrow. As exact as trying all 64, at a
    // fraction of the cost.
    struct ByLightness {
        std::array<float, MACHINE_COLOURS> lightness;
        std::array<MachineColour, MACHINE_COLOURS> colour;
    };
    static const ByLightness order = [] {
        ByLightness o{};
        std::array<MachineColour, MACHINE_COLOURS> colours{};
        for (int i = 0; i < MACHINE_COLOURS; ++i)
            colours[static_cast<size_t>(i)] = static_cast<MachineColour>(i);
        std::stable_sort(colours.begin(), colours.end(),
                         [](MachineColour a, MachineColour b) { return MACHINE_TABLES.lab[a].L < MACHINE_TABLES.lab[b].L; });
        for (int i = 0; i < MACHINE_COLOURS; ++i) {
            o.colour[static_cast<size_t>(i)] = colours[static_cast<size_t>(i)];
            o.lightness[static_cast<size_t>(i)] = MACHINE_TABLES.lab[colours[static_cast<size_t>(i)]].L;
        }
        return o;
    }();
    // The lower of the two digits each side of each component's sRGB value
    // (from a table of 4096 steps of linear light).
    static const std::array<uint8_t, 4097> lowDigit = [] {
        std::array<uint8_t, 4097> table{};
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = static_cast<uint8_t>(std::min(2, linearToSrgb(static_cast<float>(i) / 4096.0f) / 85));
        return table;
    }();
    const Lab lab = oklabOf(c);
    MachineColour best = 0;
    float bestSquared = std::numeric_limits<float>::max();
    auto consider = [&](MachineColour candidate) {
        const Lab& m = machine().lab[candidate];
        float d = (lab.L - m.L) * (lab.L - m.L) + hueWeight * ((lab.a - m.a) * (lab.a - m.a) + (lab.b - m.b) * (lab.b - m.b));
        // Equal differences go to the lower colour, as a search of all 64 in order would.
        if (d < bestSquared || (d == bestSquared && candidate < best)) {
            bestSquared = d;
            best = candidate;
        }
    };
    auto low = [&](float v) { return lowDigit[static_cast<size_t>(std::clamp(v, 0.0f, 1.0f) * 4096.0f)]; };
    const int r = low(c.r), g = low(c.g), b = low(c.b);
    for (int i = r; i <= r + 1; ++i)
        for (int j = g; j <= g + 1; ++j)
            for (int k = b; k <= b + 1; ++k)
                consider(static_cast<MachineColour>(i << 4 | j << 2 | k));
    const float reach = std::sqrt(bestSquared);
    const auto first = std::lower_bound(order.lightness.begin(), order.lightness.end(), lab.L - reach) - order.lightness.begin();
    for (auto at = first; at < MACHINE_COLOURS && order.lightness[static_cast<size_t>(at)] <= lab.L + reach; ++at)
        consider(order.colour[static_cast<size_t>(at)]);
    return best;
}

} // namespace importer
