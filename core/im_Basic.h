#pragma once
// Tone functions: each builds a 256-entry table and applies it to red, green
// and blue in place, setting alpha to 255.

#include "bitmap/Bitmap32.h"
#include "bitmap/Filters.h"

// Their own namespace: the C library declares a global gamma(double) of its own.
namespace im_Basic {

// The tables themselves. Each step of a formula stores its result in single
// precision; those stores decide the entries that fall on a half.
plat::TLUT8 ContrastTable(double contrast);
plat::TLUT8 BrightnessTable(double brightness);
plat::TLUT8 GammaTable(double gamma);

// Slope contrast + 1 about middle grey (-1 to 1).
void contrast(plat::TBitmap32& src, double contrast);
// Offset added to every level, in units of 255 levels (-1 to 1).
void brightness(plat::TBitmap32& src, double brightness);
// Power applied to every level, limited to 0..5.
void gamma(plat::TBitmap32& src, double gamma);

} // namespace im_Basic
