// Reading the loaded BMP: the few header fields the conversion relies on, the
// 16-entry colour table and the pixel rows. The fields and their offsets are
// those of images/bmp_format.h; this reader looks at no other byte.
//
//   field                     use
//   bfOffBits                 pixelDataOffset, start of the pixel rows
//   biSize                    108 or 124: the colour table follows at 14 + biSize
//   biWidth                   width in pixels: 0 to 640, multiple of 8
//   biHeight                  rows: at most 400 either way, even; negative
//                             for a top-down picture
//   low byte of biBitCount    must be 8
//   low byte of biClrUsed     must be 16
//   biCompression             must be 0
//   colour table at 54        16 x (blue, green, red, reserved), at 14 + biSize
//                             after a V4 or V5 info header
//   pixel rows                width x rows bytes from bfOffBits, bottom row
//                             first (top row first when top-down)
//
// The tests, in order, each rejecting the picture with its message line:
// "hgt>400", "wid>640", "wid<0", "(wid mod 8)<>0", "(hgt mod 2)<>0", then the
// line count (rows div 2), "not 8bit", "not 16 color", "compressed", and
// "file too small" when the colour table or the pixel rows end past the end
// of the file. The pixel rows carry no padding: a width that is a multiple
// of 8 is already a multiple of 4. Signature, sizes and planes are not
// examined. A picture of no rows reads no row; a width of zero reads no
// pixel. An offset before InputBuffer (a negative bfOffBits) reads as 0.
#pragma once

#include <cstdint>

extern int32_t ReadCursor;        // offset of the byte readByte returns next
extern int32_t pixelDataOffset;   // bfOffBits

// The byte at ReadCursor (0 outside InputBuffer); advances ReadCursor.
uint8_t readByte();

// Checks the header, writes the line count and fills Palette and PixelPlane,
// columnCount and lineCount. Returns only for an accepted picture; a rejected
// one ends the process with its message line and exit code 1.
void readBitmap();
