#pragma once
// Black and white at a threshold.

#include "bitmap/Bitmap32.h"

// Each pixel whose grey level is above amount becomes opaque white, every
// other opaque black, in place; the bitmap then signals its change.
void Effect_ToBinary(plat::TBitmap32& src, int amount);
