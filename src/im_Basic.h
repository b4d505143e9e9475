#pragma once
// Tone functions: each builds a 256-entry table and applies it to red, green
// and blue in place, setting alpha to 255.

#include "bitmap/Bitmap32.h"

void contrast(plat::TBitmap32& src, double contrast);
void brightness(plat::TBitmap32& src, double brightness);
void gamma(plat::TBitmap32& src, double gamma);
