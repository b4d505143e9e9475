/*
 * Checks Effect_ToBinary, which turns each pixel into white or black by comparing its grey level
 * with the given amount. One row of fixed pixels is run at amounts 0, 128 and 255. The tests also
 * check that the bitmap keeps its pixel buffer and size and fires OnChange exactly once, including
 * when it has no pixels.
 */
#include "Threshold.h"

#include <gtest/gtest.h>

using plat::Color32;
using plat::TBitmap32;
using plat::TColor32;

namespace {

constexpr TColor32 W = plat::clWhite32;
constexpr TColor32 B = plat::clBlack32;

// One input pixel and the result expected from it at amounts 0, 128 and 255.
struct Case {
    TColor32 in;
    TColor32 at0, at128, at255;
};

// Grey level (R + G + B) div 3 against the threshold; equality is black, alpha
// plays no part and comes out 255.
const Case cases[] = {
    {Color32(0, 0, 0), B, B, B},          {Color32(2, 0, 0), B, B, B},
    {Color32(1, 1, 0, 0), B, B, B},       {Color32(1, 1, 1), W, B, B},
    {Color32(3, 0, 0, 0), W, B, B},       {Color32(129, 128, 128), W, B, B},
    {Color32(130, 129, 128, 7), W, W, B}, {Color32(128, 128, 128, 0), W, B, B},
    {Color32(254, 255, 255), W, W, B},    {Color32(255, 255, 255), W, W, B},
    {Color32(255, 255, 255, 0), W, W, B}, {Color32(0, 0, 0, 0), B, B, B},
};

// Pixel x holds cases[x].in, so a single call covers every case.
TBitmap32 Row() {
    TBitmap32 b(int(std::size(cases)), 1);
    for (int x = 0; x < b.Width(); ++x)
        b.SetPixel(x, 0, cases[x].in);
    return b;
}

TEST(EffectToBinary, ThresholdsEveryPixelByItsGreyLevel) {
    for (int amount : {0, 128, 255}) {
        TBitmap32 b = Row();
        Effect_ToBinary(b, amount);
        for (int x = 0; x < b.Width(); ++x) {
            const Case& c = cases[x];
            const TColor32 want = amount == 0 ? c.at0 : amount == 128 ? c.at128 : c.at255;
            EXPECT_EQ(b.Pixel(x, 0), want)
                << std::hex << "pixel " << c.in << " amount " << std::dec << amount;
        }
    }
}

TEST(EffectToBinary, WorksInPlaceOverEveryRowAndSignalsOnce) {
    TBitmap32 b(3, 2);
    const TColor32 grey[2][3] = {{Color32(10, 10, 10), Color32(200, 200, 200), Color32(99, 99, 99)},
                                 {Color32(101, 100, 100), Color32(0, 0, 0), Color32(255, 0, 255)}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            b.SetPixel(x, y, grey[y][x]);
    // The buffer address is compared after the call, so the effect must write in place and not
    // reallocate.
    const TColor32* before = b.Bits();
    int changes = 0;
    b.OnChange = [&] { ++changes; };

    // At 100, (101,100,100) sums to 301 and div 3 gives 100, which equals the amount, so it
    // becomes black; (255,0,255) gives 170, so it becomes white.
    Effect_ToBinary(b, 100);

    EXPECT_EQ(b.Bits(), before);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(changes, 1);
    const TColor32 want[2][3] = {{B, W, B}, {B, B, W}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(b.Pixel(x, y), want[y][x]) << x << "," << y;
}

TEST(EffectToBinary, APictureWithoutPixelsStaysAsItIsAndStillSignals) {
    // Only one of the sizes needs to be zero for the picture to have no pixels.
    for (auto [w, h] : {std::pair{0, 0}, std::pair{5, 0}, std::pair{0, 4}}) {
        TBitmap32 b(w, h);
        int changes = 0;
        b.OnChange = [&] { ++changes; };
        Effect_ToBinary(b, 128);
        EXPECT_EQ(b.Width(), w);
        EXPECT_EQ(b.Height(), h);
        EXPECT_EQ(changes, 1);
    }
}

} // namespace
