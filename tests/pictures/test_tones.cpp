// The tone tables and the tone functions applied to a picture.
#include "im_Basic.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using im_Basic::BrightnessTable;
using im_Basic::ContrastTable;
using im_Basic::GammaTable;
using plat::TBitmap32;
using plat::TLUT8;

enum class Tone { Contrast, Brightness, Gamma };

struct TableRow {
    Tone tone;
    int position;
    // Entries 0, 1, 64, 127, 128, 192, 254 and 255.
    std::array<int, 8> entries;
};

constexpr int sampled[8] = {0, 1, 64, 127, 128, 192, 254, 255};

const TableRow rows[] = {
    {Tone::Contrast, -100, {128, 128, 128, 128, 128, 128, 128, 128}},
    {Tone::Contrast, -50, {64, 64, 96, 127, 128, 160, 191, 191}},
    {Tone::Contrast, -20, {26, 26, 77, 127, 128, 179, 229, 229}},
    {Tone::Contrast, 0, {0, 1, 64, 127, 128, 192, 254, 255}},
    {Tone::Contrast, 50, {0, 0, 32, 127, 128, 224, 255, 255}},
    {Tone::Contrast, 100, {0, 0, 1, 127, 129, 255, 255, 255}},
    {Tone::Brightness, -100, {0, 0, 0, 0, 0, 0, 0, 0}},
    {Tone::Brightness, -50, {0, 0, 0, 0, 1, 65, 127, 128}},
    {Tone::Brightness, -20, {0, 0, 13, 76, 77, 141, 203, 204}},
    {Tone::Brightness, 10, {26, 27, 90, 152, 154, 218, 255, 255}},
    {Tone::Brightness, 20, {51, 52, 115, 178, 179, 243, 255, 255}},
    {Tone::Brightness, 100, {255, 255, 255, 255, 255, 255, 255, 255}},
    {Tone::Gamma, 0, {255, 255, 255, 255, 255, 255, 255, 255}},
    {Tone::Gamma, 50, {0, 16, 128, 180, 181, 221, 254, 255}},
    {Tone::Gamma, 100, {0, 1, 64, 127, 128, 192, 254, 255}},
    {Tone::Gamma, 150, {0, 0, 32, 90, 91, 167, 254, 255}},
    {Tone::Gamma, 250, {0, 0, 8, 45, 46, 125, 253, 255}},
    {Tone::Gamma, 500, {0, 0, 0, 8, 8, 62, 250, 255}},
};

// The argument is the slider position / 100, as the window passes it.
TLUT8 Table(Tone tone, int position) {
    const double argument = position / 100.0;
    switch (tone) {
    case Tone::Contrast:
        return ContrastTable(argument);
    case Tone::Brightness:
        return BrightnessTable(argument);
    case Tone::Gamma:
        return GammaTable(argument);
    }
    return {};
}

void Apply(Tone tone, TBitmap32& b, int position) {
    const double argument = position / 100.0;
    switch (tone) {
    case Tone::Contrast:
        im_Basic::contrast(b, argument);
        break;
    case Tone::Brightness:
        im_Basic::brightness(b, argument);
        break;
    case Tone::Gamma:
        im_Basic::gamma(b, argument);
        break;
    }
}

// "ContrastMinus50", "Gamma250".
std::string NameOf(const TableRow& row) {
    const char* tone = row.tone == Tone::Contrast     ? "Contrast"
                       : row.tone == Tone::Brightness ? "Brightness"
                                                      : "Gamma";
    return tone + std::string(row.position < 0 ? "Minus" : "") +
           std::to_string(std::abs(row.position));
}

void PrintTo(const TableRow& row, std::ostream* os) {
    *os << NameOf(row);
}

class ToneTable : public ::testing::TestWithParam<TableRow> {};

TEST_P(ToneTable, EntriesAtTheSampledLevels) {
    const TableRow& row = GetParam();
    const TLUT8 lut = Table(row.tone, row.position);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(lut[size_t(sampled[i])], row.entries[size_t(i)]) << "entry " << sampled[i];
}

// The function puts every level of red, green and blue through its table
// and makes every pixel opaque.
TEST_P(ToneTable, FunctionAppliesItsTableToEachColourAndSetsAlpha) {
    const TableRow& row = GetParam();
    const TLUT8 lut = Table(row.tone, row.position);
    TBitmap32 b(256, 3);
    for (int i = 0; i < 256; ++i) {
        b.SetPixel(i, 0, plat::Color32(uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), uint8_t(i)));
        b.SetPixel(i, 1, plat::Color32(uint8_t(i), uint8_t(i), uint8_t(i), 0));
        b.SetPixel(i, 2, plat::Color32(0, uint8_t(i), 255, 128));
    }
    const TBitmap32 before = b;
    Apply(row.tone, b, row.position);
    ASSERT_EQ(b.Width(), 256);
    ASSERT_EQ(b.Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 256; ++x) {
            const plat::TColor32 p = before.Pixel(x, y);
            EXPECT_EQ(b.Pixel(x, y),
                      plat::Color32(lut[plat::RedComponent(p)], lut[plat::GreenComponent(p)],
                                    lut[plat::BlueComponent(p)], 255));
        }
}

INSTANTIATE_TEST_SUITE_P(AtSliderPositions, ToneTable, ::testing::ValuesIn(rows),
                         [](const auto& info) { return NameOf(info.param); });

// Entries that fall on a half in real arithmetic go the way the stored
// single-precision value says.
TEST(ToneTables, HalvesDecidedBySinglePrecision) {
    EXPECT_EQ(ContrastTable(-1.0)[0], 128); // exactly 127.5: to the even 128
    EXPECT_EQ(ContrastTable(1.0)[64], 1);
    EXPECT_EQ(ContrastTable(1.0)[128], 129);
    EXPECT_EQ(BrightnessTable(-0.5)[255], 128);
    EXPECT_EQ(BrightnessTable(-0.5)[128], 1);
    EXPECT_EQ(BrightnessTable(0.1)[1], 27);
    EXPECT_EQ(BrightnessTable(0.1)[128], 154);
}

TEST(ToneTables, RestValuesGiveTheIdentity) {
    for (const TLUT8& lut : {ContrastTable(0), BrightnessTable(0), GammaTable(1)})
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ(lut[size_t(i)], i);
}

TEST(ToneTables, GammaIsLimitedToZeroToFive) {
    EXPECT_EQ(GammaTable(-2), GammaTable(0));
    EXPECT_EQ(GammaTable(9), GammaTable(5));
    EXPECT_EQ(GammaTable(0)[0], 255); // 0 to the power 0 is 1
}

TEST(ToneFunctions, AnEmptyPictureStaysEmpty) {
    TBitmap32 b(0, 7);
    im_Basic::contrast(b, 0.5);
    im_Basic::gamma(b, 2);
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 7);
}

// Whether a call that names a tone function outside its namespace, with a picture,
// compiles. The C library's gamma (from <cmath>, included above) is always there;
// beside a global tone function it would be an overload set of two meanings.
template <typename Picture>
concept GlobalGamma = requires(Picture& p) {
    ::gamma(p, 1.0);
};
template <typename Picture>
concept GlobalContrast = requires(Picture& p) {
    contrast(p, 1.0);
};
template <typename Picture>
concept GlobalBrightness = requires(Picture& p) {
    brightness(p, 1.0);
};

TEST(ToneFunctions, LeaveTheGlobalNamesToTheCLibrary) {
    EXPECT_FALSE(GlobalGamma<TBitmap32>);
    EXPECT_FALSE(GlobalContrast<TBitmap32>);
    EXPECT_FALSE(GlobalBrightness<TBitmap32>);
    // The C library's gamma is the logarithm of the gamma function: log(2!) at 3.
    double (*const cGamma)(double) = &::gamma;
    EXPECT_DOUBLE_EQ(cGamma(3.0), std::log(2.0));
}

} // namespace
