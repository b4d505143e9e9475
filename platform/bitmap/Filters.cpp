/*
 * Builds channel masks and runs whole-picture filters on working bitmaps. ApplyLUT and
 * ApplyBitmask give Dst the size of Src unless both are the same object. They then read and write
 * pixel by pixel at the same index. Since each output pixel depends only on its own input, working
 * in place needs no copy. Each filter signals Changed on Dst once at the end.
 */
#include "bitmap/Filters.h"

namespace plat {

// For example, {ccRed, ccAlpha} gives 0xFFFF0000, and an empty set gives 0.
TColor32 CreateBitmask(TColor32Components components) {
    TColor32 mask = 0;
    if (components.Contains(TColor32Component::ccBlue)) mask |= 0x000000FFu;
    if (components.Contains(TColor32Component::ccGreen)) mask |= 0x0000FF00u;
    if (components.Contains(TColor32Component::ccRed)) mask |= 0x00FF0000u;
    if (components.Contains(TColor32Component::ccAlpha)) mask |= 0xFF000000u;
    return mask;
}

void ApplyLUT(TBitmap32& Dst, const TBitmap32& Src, const TLUT8& LUT, bool PreserveAlpha) {
    // SetSize may raise EOutOfMemory before anything is written; when the size already matches,
    // the old pixels stay but every one is overwritten below.
    if (&Dst != &Src) Dst.SetSize(Src.Width(), Src.Height());
    const int64_t n = Src.PixelCount();
    const TColor32* s = Src.Bits();
    TColor32* d = Dst.Bits();
    for (int64_t i = 0; i < n; ++i) {
        const TColor32 c = s[i];
        // Alpha never goes through the table: it is either copied or forced opaque.
        const TColor32 a = PreserveAlpha ? (c & 0xFF000000u) : 0xFF000000u;
        d[i] = a | (TColor32(LUT[RedComponent(c)]) << 16) |
               (TColor32(LUT[GreenComponent(c)]) << 8) | TColor32(LUT[BlueComponent(c)]);
    }
    Dst.Changed();
}

void ApplyBitmask(TBitmap32& Dst, const TBitmap32& Src, TColor32 Mask, TLogicalOperator op) {
    if (&Dst != &Src) Dst.SetSize(Src.Width(), Src.Height());
    const int64_t n = Src.PixelCount();
    const TColor32* s = Src.Bits();
    TColor32* d = Dst.Bits();
    for (int64_t i = 0; i < n; ++i) {
        switch (op) {
        case TLogicalOperator::loXOR:
            // For example, a mask of 0x00FFFFFF inverts red, green and blue while keeping alpha.
            d[i] = s[i] ^ Mask;
            break;
        case TLogicalOperator::loAND:
            d[i] = s[i] & Mask;
            break;
        case TLogicalOperator::loOR:
            d[i] = s[i] | Mask;
            break;
        }
    }
    Dst.Changed();
}

} // namespace plat
