#include "options.h"

#include <array>
#include <utility>

namespace importer {

namespace {

constexpr std::array<std::pair<std::string_view, Dither>, DITHER_KINDS> DITHERS = {
    {{"auto", Dither::Auto}, {"diffusion", Dither::Diffusion}, {"ordered", Dither::Ordered}, {"none", Dither::None}}};

constexpr std::array<std::pair<std::string_view, Placement>, 4> PLACEMENTS = {
    {{"fit", Placement::Fit}, {"fill", Placement::Fill}, {"stretch", Placement::Stretch}, {"native", Placement::Native}}};

} // namespace

std::optional<Dither> ditherNamed(std::string_view word)
{
    for (const auto& [name, dither] : DITHERS)
        if (name == word)
            return dither;
    return std::nullopt;
}

std::string_view nameOf(Dither dither)
{
    for (const auto& [name, kind] : DITHERS)
        if (kind == dither)
            return name;
    return {};
}

std::string ditherChoices()
{
    std::string words;
    for (size_t k = 0; k < DITHERS.size(); ++k)
        words.append(k == 0 ? "" : k + 1 == DITHERS.size() ? " or " : ", ").append(DITHERS[k].first);
    return words;
}

Dither ditherNumbered(int k) { return DITHERS[static_cast<size_t>(k) % DITHERS.size()].second; }

std::optional<Placement> placementNamed(std::string_view word)
{
    for (const auto& [name, placement] : PLACEMENTS)
        if (name == word)
            return placement;
    return std::nullopt;
}

} // namespace importer
