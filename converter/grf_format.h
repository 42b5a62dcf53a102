// The GRF picture file, assembled in OutputBuffer. The file's byte layout is
// documented at the top of grf/grf.h, with its constants.
//
// The palette digits come from Palette; the placement centres the picture
// and the four placement bytes hold the low 8 bits of signed values. The
// attribute runs start from the final lastPaper: the run value carries over
// from column to column, but the count restarts, so every column opens its
// own first pair, and a column without lines still gets one pair (0, run
// value).
#pragma once

#include <cstdint>

// Stores one byte at OutputBuffer[OutputLength] and counts it. No bound
// check: the header limits keep every file within grf::LARGEST_FILE.
void appendByte(uint8_t value);

// Assembles the whole file from Palette, BitmapPlane, AttributePlane,
// columnCount, lineCount and the final lastPaper, from OutputLength 0.
void buildGrfFile();
