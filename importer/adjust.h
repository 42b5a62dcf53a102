// The picture's adjustments (options.h), made on its lines in linear light
// before anything else looks at it.
#pragma once

#include "geometry.h"
#include "options.h"

namespace importer {

void adjust(LineImage& image, const Adjustments& adjustments);

} // namespace importer
