// The Lanczos resize and the fitted size of a picture.
#include "bitmap/Resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

namespace {

using plat::TBitmap32;
using plat::TColor32;

// The resize as defined, in floating point: the kernel widened by 1 / k,
// weights normalised to 1 along each axis, edge taps clamped.
double Lanczos(double t) {
    // The kernel has three lobes, so any |t| of 3 or more weighs nothing. t == 0 is handled on its
    // own because sin(x) / x is 0 / 0 there.
    if (std::fabs(t) >= 3) return 0;
    if (t == 0) return 1;
    const double x = std::numbers::pi * t;
    // The product of sinc(t) and sinc(t / 3), both in their normalised form.
    return std::sin(x) / x * std::sin(x / 3) / (x / 3);
}

// Returns, for each of the d targets, the (source index, weight) pairs in ascending source order.
// With s = 5 and d = 2, k = 0.4 and target 0 sits at c = 0.5 / 0.4 - 0.5 = 0.75. Its taps run from
// floor(0.75 - 7.5) = -7 to ceil(0.75 + 7.5) = 9, and both end taps fall outside the kernel and
// weigh 0.
std::vector<std::vector<std::pair<int, double>>> ReferenceWeights(int s, int d) {
    std::vector<std::vector<std::pair<int, double>>> all(static_cast<size_t>(d));
    // k below 1 is a shrink, and the kernel is stretched by 1 / k, so each target reaches 3 / k
    // source pixels on either side of its centre.
    const double k = double(d) / s;
    for (int i = 0; i < d; ++i) {
        // An axis that keeps its size gets one tap of full weight, which matches the resampler's
        // own identity table.
        if (s == d) {
            all[size_t(i)] = {{i, 1.0}};
            continue;
        }
        const double c = (i + 0.5) / k - 0.5;
        double sum = 0;
        for (int j = int(std::floor(c - 3 / k)); j <= int(std::ceil(c + 3 / k)); ++j) {
            const double w = k * Lanczos(k * (c - j));
            // Taps past either edge clamp to the first or last pixel, so one source index can
            // appear many times, as 0 and 4 do in the hand-worked table.
            all[size_t(i)].push_back({std::clamp(j, 0, s - 1), w});
            sum += w;
        }
        // After normalising, each target's weights add up to exactly 1, so any flat channel comes
        // out unchanged.
        for (auto& tap : all[size_t(i)])
            tap.second /= sum;
    }
    return all;
}

// Each channel of the reference result before it becomes a level.
double ReferenceChannel(const TBitmap32& src, int shift, const std::pair<int, double>* xs,
                        size_t nx, const std::vector<std::pair<int, double>>& ys) {
    // The filter is applied separably: each vertical tap weights a row sum taken over the
    // horizontal taps. shift picks one 8-bit channel of the packed pixel. The clamp matches the
    // resampler, but the rounding is left to the caller.
    double v = 0;
    for (const auto& [sy, wy] : ys) {
        double row = 0;
        for (size_t t = 0; t < nx; ++t)
            row += xs[t].second * ((src.Pixel(xs[t].first, sy) >> shift) & 0xFF);
        v += wy * row;
    }
    return std::clamp(v, 0.0, 255.0);
}

// The target's size is fixed by constructing dst before the call, and the resampler fills it from
// src.
TBitmap32 Draw(const TBitmap32& src, int w, int h) {
    TBitmap32 dst(w, h);
    plat::TKernelResampler().Draw(dst, src);
    return dst;
}

// Builds a single-row, opaque grey bitmap with one pixel for each level given.
TBitmap32 Row(std::initializer_list<uint8_t> levels) {
    TBitmap32 b(int(levels.size()), 1);
    int x = 0;
    for (uint8_t v : levels)
        b.SetPixel(x++, 0, plat::Color32(v, v, v, 255));
    return b;
}

// Worked by hand: five pixels shrink to two, k = 0.4. Rounded to 256ths the
// weights of each target add up to 254; the two missing go to the first of
// the two middle taps of the fourteen kept.
TEST(KernelResampler, MappingTableRoundsWeightsAndCorrectsTheMiddleTap) {
    const plat::TMappingTable table = plat::TKernelResampler().BuildMappingTable(5, 2);
    ASSERT_EQ(table.size(), 2u);
    // The two targets mirror each other tap for tap except at position 6 of each list. Those hold
    // 88 and 103, where their mirrors read 86 and 101. They are the corrected middle taps, and
    // each list now sums to 256.
    const std::vector<std::pair<int, int>> expected[2] = {{{0, 1},
                                                           {0, 3},
                                                           {0, -2},
                                                           {0, -14},
                                                           {0, -7},
                                                           {0, 34},
                                                           {0, 88},
                                                           {1, 101},
                                                           {2, 62},
                                                           {3, 10},
                                                           {4, -15},
                                                           {4, -9},
                                                           {4, 2},
                                                           {4, 2}},
                                                          {{0, 2},
                                                           {0, 2},
                                                           {0, -9},
                                                           {0, -15},
                                                           {1, 10},
                                                           {2, 62},
                                                           {3, 103},
                                                           {4, 86},
                                                           {4, 34},
                                                           {4, -7},
                                                           {4, -14},
                                                           {4, -2},
                                                           {4, 3},
                                                           {4, 1}}};
    // Index and weight are compared together as pairs, so both the order of the taps and any
    // repeated index count.
    for (int d = 0; d < 2; ++d) {
        std::vector<std::pair<int, int>> got;
        for (const auto& t : table[size_t(d)])
            got.push_back({t.Index, t.Weight});
        EXPECT_EQ(got, expected[d]) << "target " << d;
    }
}

TEST(KernelResampler, WeightsThatRoundToZeroAreDropped) {
    // Eight pixels to five: the outermost taps weigh less than half a 256th.
    const plat::TMappingTable table = plat::TKernelResampler().BuildMappingTable(8, 5);
    // Dropping a weight that rounds to zero changes no sum, so each target must still add up to
    // exactly 256.
    for (const auto& taps : table) {
        int sum = 0;
        for (const auto& t : taps) {
            EXPECT_NE(t.Weight, 0);
            sum += t.Weight;
        }
        EXPECT_EQ(sum, 256);
    }
}

TEST(KernelResampler, AnAxisThatKeepsItsSizeTakesEachPixelAtItsPlace) {
    const plat::TMappingTable table = plat::TKernelResampler().BuildMappingTable(7, 7);
    for (int d = 0; d < 7; ++d) {
        ASSERT_EQ(table[size_t(d)].size(), 1u);
        EXPECT_EQ(table[size_t(d)][0].Index, d);
        EXPECT_EQ(table[size_t(d)][0].Weight, 256);
    }
}

// The same five pixels, summed in 256ths and divided with the remainder
// dropped: 17900 / 256 = 69.9 gives 69, where rounding would give 70.
TEST(KernelResampler, PixelsWorkedByHand) {
    struct Case {
        std::initializer_list<uint8_t> levels;
        uint8_t left, right;
    };
    // Each level follows from the first test's table. In the second case, target 0 takes 103 + 101
    // = 204 256ths of 255, and 52020 / 256 = 203.2 gives 203. In the third, target 0 takes 62 + 10
    // - 20 = 52 256ths of 255, which gives 51.
    const Case cases[] = {
        {{0, 100, 200, 50, 255}, 69, 173},
        {{255, 255, 0, 0, 0}, 203, 0},    // (-20 + 10) * 255 < 0: clamped to 0
        {{0, 0, 255, 255, 255}, 51, 255}, // 266 * 255 / 256 > 255: clamped to 255
    };
    for (const Case& c : cases) {
        const TBitmap32 dst = Draw(Row(c.levels), 2, 1);
        EXPECT_EQ(dst.Pixel(0, 0), plat::Color32(c.left, c.left, c.left, 255));
        EXPECT_EQ(dst.Pixel(1, 0), plat::Color32(c.right, c.right, c.right, 255));
    }
}

// Alpha goes through the same sums as the colours.
TEST(KernelResampler, AlphaIsResampledLikeTheColours) {
    TBitmap32 src(5, 1);
    const uint8_t a[] = {0, 100, 200, 50, 255};
    for (int x = 0; x < 5; ++x)
        src.SetPixel(x, 0, plat::Color32(10, 20, 30, a[x]));
    const TBitmap32 dst = Draw(src, 2, 1);
    // The alphas are the levels of the first grey case, so they come out as the same 69 and 173.
    EXPECT_EQ(plat::AlphaComponent(dst.Pixel(0, 0)), 69);
    EXPECT_EQ(plat::AlphaComponent(dst.Pixel(1, 0)), 173);
    // A flat channel stays flat: the weights add up to exactly 256.
    EXPECT_EQ(plat::RedComponent(dst.Pixel(0, 0)), 10);
    EXPECT_EQ(plat::BlueComponent(dst.Pixel(1, 0)), 30);
}

// Source width and height, followed by target width and height.
struct Shrink {
    int sw, sh, dw, dh;
};

// "501x375To500x374".
std::string SizesOf(const Shrink& s) {
    return std::to_string(s.sw) + "x" + std::to_string(s.sh) + "To" + std::to_string(s.dw) + "x" +
           std::to_string(s.dh);
}

// Lets GoogleTest print a failing parameter by its sizes instead of its raw bytes.
void PrintTo(const Shrink& s, std::ostream* os) {
    *os << SizesOf(s);
}

class AgainstTheDefinition : public ::testing::TestWithParam<Shrink> {};

// Smooth content, as in a photograph, shrunk to a quarter at most: there the
// 256ths of the weights and the dropped remainder cost at most one level.
// Hard edges, noise or stronger shrinks may differ by more, since each weight
// is off by up to half a 256th.
TBitmap32 Picture(int w, int h, double phase) {
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The cast truncates toward zero before the clamp, so 254.9 becomes 254.
            auto level = [](double v) { return uint8_t(std::clamp(int(v), 0, 255)); };
            const double r = 127 + 120 * std::sin(x * 0.05 + phase) * std::cos(y * 0.07);
            const double g = 127 + 127 * std::cos((x + y) * 0.031 + phase);
            // Blue ramps from 0 at the left edge to 255 at the right. max(1, ...) keeps a
            // one-pixel-wide picture from dividing by zero.
            const double bl = 255.0 * x / std::max(1, w - 1);
            // Alpha varies down the rows, so the alpha byte is checked against the reference too.
            const double al = 127 + 100 * std::sin(y * 0.09 - phase);
            b.SetPixel(x, y, plat::Color32(level(r), level(g), level(bl), level(al)));
        }
    return b;
}

TEST_P(AgainstTheDefinition, EachChannelWithinOneLevel) {
    const Shrink s = GetParam();
    // The phase depends on the source width, so each size sees different content.
    const TBitmap32 src = Picture(s.sw, s.sh, s.sw * 0.01);
    const TBitmap32 dst = Draw(src, s.dw, s.dh);
    const auto xs = ReferenceWeights(s.sw, s.dw);
    const auto ys = ReferenceWeights(s.sh, s.dh);
    int worst = 0;
    for (int y = 0; y < s.dh; ++y)
        for (int x = 0; x < s.dw; ++x)
            for (int shift : {0, 8, 16, 24}) {
                const auto& row = xs[size_t(x)];
                const double ref =
                    ReferenceChannel(src, shift, row.data(), row.size(), ys[size_t(y)]);
                const int got = int((dst.Pixel(x, y) >> shift) & 0xFF);
                // The reference is rounded to the nearest level, while the resampler drops the
                // remainder. The one level of slack covers that as well as the weight rounding.
                const int diff = std::abs(got - int(std::lround(ref)));
                worst = std::max(worst, diff);
                // Stops at the first channel that is off by more than one. Otherwise the worst
                // difference is recorded below.
                ASSERT_LE(diff, 1)
                    << "pixel " << x << "," << y << " shift " << shift << " ref " << ref;
            }
    // Adds the largest difference seen to the test's XML report.
    RecordProperty("worst", worst);
}

// Covers shrinks of one pixel, shrinks to a third and to a quarter, an axis that keeps its size
// (61 to 61), and very short sides such as 3 to 2.
INSTANTIATE_TEST_SUITE_P(Shrinks, AgainstTheDefinition,
                         ::testing::Values(Shrink{501, 375, 500, 374}, Shrink{120, 90, 40, 30},
                                           Shrink{97, 61, 23, 61}, Shrink{64, 64, 20, 16},
                                           Shrink{400, 20, 100, 5}, Shrink{1000, 3, 500, 2},
                                           Shrink{400, 300, 100, 75}, Shrink{2000, 100, 500, 25}),
                         [](const auto& info) { return SizesOf(info.param); });

// Every weight list sums to 256, so a flat colour comes out exact even when the whole image
// collapses to a single tap row.
TEST(KernelResampler, ShrinkingToOnePixelAveragesTheWholeRow) {
    TBitmap32 src(9, 9);
    src.Clear(plat::Color32(40, 80, 120, 200));
    const TBitmap32 dst = Draw(src, 1, 1);
    EXPECT_EQ(dst.Pixel(0, 0), plat::Color32(40, 80, 120, 200));
}

TEST(KernelResampler, AnEmptyTargetIsLeftAlone) {
    TBitmap32 src = Picture(10, 10, 1.0);
    // A target with zero height has nothing to fill, so its size stays 5 by 0.
    TBitmap32 dst(5, 0);
    plat::TKernelResampler().Draw(dst, src);
    EXPECT_EQ(dst.Width(), 5);
    EXPECT_EQ(dst.Height(), 0);
}

TEST(KernelResampler, SameSizeCopiesEveryBit) {
    const TBitmap32 src = Picture(33, 17, 0.5);
    // Both axes take the identity table, so each pixel should be copied bit for bit.
    EXPECT_TRUE(Draw(src, 33, 17).SameAs(src));
}

// The side through the single-precision factor, halves to even.
TEST(FittedSize, SidesThroughTheSinglePrecisionFactor) {
    struct Case {
        int w, h, m;
        plat::TPictureSize fitted;
    };
    const Case cases[] = {
        {501, 375, 500, {500, 374}},     {600, 600, 500, {500, 500}}, {375, 1000, 500, {188, 500}},
        {1000, 5, 500, {500, 2}},        {1000, 3, 500, {500, 2}},    {720, 342, 500, {500, 237}},
        {808, 101, 500, {500, 63}},      {1000, 1, 500, {500, 0}},    {1, 1000, 500, {0, 500}},
        {4000, 3000, 1000, {1000, 750}}, {65535, 3, 500, {500, 0}},
    };
    for (const Case& c : cases) {
        // The factor comes from the longer side and is narrowed to float. For 375 x 1000, 0.5 *
        // 375 = 187.5, which halves to even as 188. In real numbers 720 x 342 gives 237.5 and 808
        // x 101 gives 62.5, yet the expected 237 and 63 show where the single-precision factor
        // actually lands.
        const double relacao = c.w > c.h ? double(c.m) / c.w : double(c.m) / c.h;
        EXPECT_EQ(plat::FittedSize(c.w, c.h, float(relacao)), c.fitted) << c.w << " x " << c.h;
    }
}

} // namespace
