// Reading the loaded BMP: the few header fields the conversion relies on, the
// 16-entry colour table and the pixel rows. The fields and their offsets are
// those of images/bmp_format.h; this reader looks at no other byte.
//
//   field                     use
//   bfOffBits                 pixelDataOffset, start of the pixel rows
//   biWidth                   width in pixels: <= 640, multiple of 8
//   biHeight                  height in rows: <= 400, even
//   low byte of biBitCount    must be 8
//   low byte of biClrUsed     must be 16
//   colour table at 54        16 x (blue, green, red, reserved)
//   pixel rows                width x height bytes from bfOffBits, bottom row first
//
// The pixel rows carry no padding: a width that is a multiple of 8 is already
// a multiple of 4. Signature, sizes, planes and compression are not examined.
// A height of zero or less reads no row; a width of zero or less reads no
// pixel. Any offset outside InputBuffer reads as 0, like the bytes past the
// end of the loaded file.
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
