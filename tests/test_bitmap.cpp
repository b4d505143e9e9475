/*
 * Checks TBitmap32 sizing, filling, copying and change signal, and the channel-mask, bitwise and
 * lookup-table filters, through the pixels and sizes they leave.
 */
#include "bitmap/Bitmap32.h"
#include "bitmap/Filters.h"
#include "numbers/Exceptions.h"

#include <gtest/gtest.h>

using namespace plat;

TEST(Bitmap32, SizeWithAZeroSideKeepsTheOtherSide) {
    TBitmap32 b;
    // A zero height keeps the width of 500 but leaves no pixels.
    b.SetSize(500, 0);
    EXPECT_EQ(b.Width(), 500);
    EXPECT_EQ(b.Height(), 0);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.PixelCount(), 0);
}

TEST(Bitmap32, NewPixelsAreOpaqueBlackAndClearKeepsTheSize) {
    TBitmap32 b(3, 2);
    EXPECT_EQ(b.Pixel(2, 1), clBlack32);
    b.SetPixel(1, 1, 0x12345678u);
    b.Clear();
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Pixel(1, 1), clBlack32);
}

TEST(Bitmap32, AssignIsADeepCopyAndSignalsTheChange) {
    TBitmap32 a(2, 2), b;
    a.SetPixel(0, 1, 0x80102030u);
    int changes = 0;
    b.OnChange = [&] { ++changes; };
    b.Assign(a);
    EXPECT_TRUE(b.SameAs(a));
    EXPECT_EQ(changes, 1);
    // Changing the source after Assign leaves b's pixel as it was, so the pixels were copied, not
    // shared.
    a.SetPixel(0, 1, 0);
    EXPECT_EQ(b.Pixel(0, 1), 0x80102030u);
    // Copies never take the change signal along.
    TBitmap32 c(b);
    EXPECT_FALSE(c.OnChange);
}

TEST(Bitmap32, HostileSizesRaiseOutOfMemoryAndKeepThePicture) {
    TBitmap32 b(2, 2);
    // A side of 65536, 400 million pixels or a negative side must each fail, leaving the 2 x 2
    // size.
    for (auto [w, h] : {std::pair{65536, 1}, {1, 65536}, {20000, 20000}, {-1, 5}}) {
        EXPECT_THROW(b.SetSize(w, h), EOutOfMemory) << w << " x " << h;
        EXPECT_EQ(b.Width(), 2);
        EXPECT_EQ(b.Height(), 2);
    }
}

TEST(Bitmap32, UnfilledSizeKeepsTheSameLimits) {
    TBitmap32 b(2, 2);
    for (auto [w, h] : {std::pair{65536, 1}, {1, 65536}, {20000, 20000}, {-1, 5}}) {
        EXPECT_THROW(b.SetSizeUnfilled(w, h), EOutOfMemory) << w << " x " << h;
        EXPECT_EQ(b.Width(), 2);
        EXPECT_EQ(b.Height(), 2);
    }
    // A side of 65535 is accepted when the other side is 0.
    b.SetSizeUnfilled(65535, 0);
    EXPECT_EQ(b.Width(), 65535);
    EXPECT_TRUE(b.Empty());
    b.SetSizeUnfilled(3, 1);
    EXPECT_EQ(b.PixelCount(), 3);
    // SetSize fills, so a pixel left unfilled before reads as opaque black.
    b.SetSize(4, 2);
    EXPECT_EQ(b.Pixel(3, 1), clBlack32);
}

TEST(Filters, BitmaskOfChannelSets) {
    using C = TColor32Component;
    EXPECT_EQ(CreateBitmask({}), 0u);
    EXPECT_EQ(CreateBitmask({C::ccBlue}), 0x000000FFu);
    EXPECT_EQ(CreateBitmask({C::ccGreen, C::ccRed}), 0x00FFFF00u);
    EXPECT_EQ(CreateBitmask(TColor32Components::All()), 0xFFFFFFFFu);
}

TEST(Filters, XorInPlaceFlipsEveryBit) {
    TBitmap32 b(2, 1);
    b.SetPixel(0, 0, 0xFF102030u);
    b.SetPixel(1, 0, 0x00000000u);
    ApplyBitmask(b, b, 0xFFFFFFFFu, TLogicalOperator::loXOR);
    // Worked: 0xFF102030 XOR all ones is 0x00EFDFCF, each byte 255 minus itself, alpha included.
    EXPECT_EQ(b.Pixel(0, 0), 0x00EFDFCFu);
    EXPECT_EQ(b.Pixel(1, 0), 0xFFFFFFFFu);
}

TEST(Filters, LookupTableSetsAlphaUnlessPreserved) {
    TLUT8 lut;
    for (int i = 0; i < 256; ++i)
        lut[size_t(i)] = uint8_t(255 - i);
    TBitmap32 s(1, 1), d;
    s.SetPixel(0, 0, 0x40102030u);
    ApplyLUT(d, s, lut, false);
    // The table maps 0x10, 0x20, 0x30 to 0xEF, 0xDF, 0xCF; alpha becomes 0xFF here and stays 0x40
    // when preserved.
    EXPECT_EQ(d.Pixel(0, 0), 0xFFEFDFCFu);
    ApplyLUT(d, s, lut, true);
    EXPECT_EQ(d.Pixel(0, 0), 0x40EFDFCFu);
}
