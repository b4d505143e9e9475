#pragma once
// Whole-picture filters on working bitmaps: lookup tables and bit masks.

#include "bitmap/Bitmap32.h"

#include <array>
#include <cstdint>
#include <initializer_list>

namespace plat {

using TLUT8 = std::array<uint8_t, 256>;

enum class TColor32Component : uint8_t { ccBlue, ccGreen, ccRed, ccAlpha };

// A set of channels.
class TColor32Components {
public:
    constexpr TColor32Components() = default;
    constexpr TColor32Components(std::initializer_list<TColor32Component> members) {
        for (auto m : members)
            bits_ |= uint8_t(1u << unsigned(m));
    }
    constexpr bool Contains(TColor32Component c) const { return bits_ & (1u << unsigned(c)); }
    constexpr bool Empty() const { return bits_ == 0; }
    static constexpr TColor32Components All() {
        return {TColor32Component::ccBlue, TColor32Component::ccGreen, TColor32Component::ccRed,
                TColor32Component::ccAlpha};
    }

private:
    uint8_t bits_ = 0;
};

// The bitwise OR of the members' masks.
TColor32 CreateBitmask(TColor32Components components);

// Dst takes Src's size; each pixel becomes the table's entries for red, green
// and blue, with alpha 255 unless PreserveAlpha. Dst may be Src. Signals Changed.
void ApplyLUT(TBitmap32& Dst, const TBitmap32& Src, const TLUT8& LUT, bool PreserveAlpha);

enum class TLogicalOperator { loXOR, loAND, loOR };

// Every pixel of Dst := the pixel of Src at the same place combined with Mask.
// Dst takes Src's size and may be Src. Signals Changed.
void ApplyBitmask(TBitmap32& Dst, const TBitmap32& Src, TColor32 Mask, TLogicalOperator op);

} // namespace plat
