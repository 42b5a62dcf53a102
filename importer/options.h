// The engine's choices by name: the words the command line takes, which the
// web page, the benchmarks and the fuzz target use as well.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "geometry.h"

namespace importer {

// Auto: error diffusion, with the picture's flat areas shown flat (flat.h).
enum class Dither { Auto, Diffusion, Ordered, None };

// "auto", "diffusion", "ordered", "none".
std::optional<Dither> ditherNamed(std::string_view word);
std::string_view nameOf(Dither dither);
// Every kind, the default first: "auto, diffusion, ordered or none".
std::string ditherChoices();
constexpr int DITHER_KINDS = 4;
Dither ditherNumbered(int k);   // 0 to DITHER_KINDS - 1, in the order above

// The numbers' ranges: palette entries, and the file-size limit in bytes
// (a picture needs more than the smallest: grf::smallestFileSize says how
// much).
constexpr int FEWEST_COLOURS = 1;
constexpr int MOST_COLOURS = grf::PALETTE_ENTRIES;
constexpr int SMALLEST_MAX_BYTES = static_cast<int>(grf::HEADER_SIZE);
constexpr int LARGEST_MAX_BYTES = static_cast<int>(grf::LARGEST_FILE);

// "fit", "fill", "stretch", "native" (the command line's --fit, ...).
std::optional<Placement> placementNamed(std::string_view word);

} // namespace importer
