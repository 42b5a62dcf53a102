// Encoding the picture into cells: for every 8 pixels of a kept row, a pixel
// byte (bit 7 the leftmost pixel, 1 for ink) and an attribute byte naming the
// cell's two colours (grf/grf.h shows its bits; only the low four bits of
// each colour reach it). Only the even rows of PixelPlane are read.
//
// Colours are chosen left to right and compared as whole bytes: paper is the
// smaller of the first two distinct values, ink the larger; a third value
// shows in ink. A one-colour cell keeps NO_COLOUR as its ink. A cell whose
// pixels are all NO_COLOUR borrows from the cell encoded before it, in the
// visiting order: column by column, each column top to bottom.
#pragma once

#include <cstdint>

constexpr uint8_t NO_COLOUR = 255;

// Fills BitmapPlane and AttributePlane for columnCount x lineCount cells,
// carrying lastPaper and lastInk from cell to cell.
void encodeCells();
