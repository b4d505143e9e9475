#include "Threshold.h"

void Effect_ToBinary(plat::TBitmap32& src, int amount) {
    // Memory order is row by row from the top, left to right within a row.
    plat::TColor32* pixel = src.Bits();
    const int64_t count = src.PixelCount();
    for (int64_t i = 0; i < count; ++i)
        pixel[i] = plat::Intensity(pixel[i]) > amount ? plat::clWhite32 : plat::clBlack32;
    src.Changed();
}
