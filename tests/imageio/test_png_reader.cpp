/*
 * Writes one small RGBA picture as PNG files of several colour types through picfiles::MakePng and
 * a TTempDir, loads each with LoadOutcome into a TBitmap32, and checks the size and every pixel
 * against what that colour type keeps. A second test damages a good file in known places and
 * checks the error text the loader passes on.
 */
#include "LoadOutcome.h"
#include "PictureFiles.h"

#include <gtest/gtest.h>

using namespace plat;
using picfiles::Bytes;
using picfiles::PngKind;

namespace {

// Pixels in rows of four, RGBA each: the second is fully transparent, the third at alpha 128 and
// the seventh at alpha 64, so the blend with white is exercised.
const picfiles::TRgbaPicture picture{4, 2, {255, 0,   0,   255, 0,   255, 0,  0,  0,   0,   255,
                                            128, 200, 100, 50,  255, 0,   0,  0,  255, 255, 255,
                                            255, 0,   128, 128, 128, 64,  10, 20, 30,  255}};

constexpr TColor32 Grey(uint8_t v) {
    return Color32(v, v, v);
}
const TColor32 W = clWhite32, K = Grey(0);

TEST(PngReader, EveryColourTypeEndsOpaqueOnWhite) {
    // Half-transparent parts blend with white: 0 at alpha 128 gives 127, 128 at
    // alpha 64 gives 223.
    const std::vector<TColor32> blended = {
        Color32(255, 0, 0), W, Color32(127, 127, 255), Color32(200, 100, 50), K, W, Grey(223),
        Color32(10, 20, 30)};
    const std::vector<TColor32> opaque = {
        Color32(255, 0, 0), Color32(0, 255, 0), Color32(0, 0, 255), Color32(200, 100, 50), K, W,
        Grey(128),          Color32(10, 20, 30)};
    const std::tuple<PngKind, const char*, std::vector<TColor32>> kinds[] = {
        {PngKind::Rgba, "RGBA", blended},
        {PngKind::RgbaInterlaced, "RGBA interlaced", blended},
        {PngKind::Palette, "palette with transparency", blended},
        {PngKind::Rgb, "RGB", opaque},
        {PngKind::Rgb16, "RGB 16 bits", opaque},
        {PngKind::GrayAlpha,
         "grey and alpha",
         {W, W, Grey(127), Grey(200), K, W, Grey(223), Grey(10)}},
        {PngKind::Gray1, "grey 1 bit", {W, K, K, W, K, W, W, K}},
    };
    picfiles::TTempDir dir;
    for (const auto& [kind, what, want] : kinds) {
        TBitmap32 b;
        // ASSERT ends the whole test at the first kind that fails to load, since the checks below
        // need its pixels.
        ASSERT_EQ(LoadOutcome(dir.Write("k.png", picfiles::MakePng(picture, kind)), b), "ok")
            << what;
        ASSERT_EQ(b.Width(), 4);
        ASSERT_EQ(b.Height(), 2);
        // Index i runs row by row: i = 6 is x 2, y 1, the grey pixel at alpha 64.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(b.Pixel(i % 4, i / 4), want[size_t(i)]) << what << " pixel " << i;
    }
}

TEST(PngReader, DamagedFilesGiveTheLibrarysText) {
    const Bytes good = picfiles::MakePng(picture, PngKind::Rgba);
    // Byte 29 is the first of the header chunk's check sum: 8 signature bytes, then 4 of length, 4
    // of type and 13 of header data.
    Bytes badCrc = good;
    badCrc[29] ^= 0xFF; // inside the header chunk's check sum
    Bytes cut(good.begin(), good.end() - 20);
    Bytes badData = good;
    badData[good.size() - 20] ^= 0xFF; // inside the compressed pixels
    Bytes notPng(100, 0x42);
    const std::tuple<const char*, Bytes, std::string> cases[] = {
        {"not a PNG", notPng, "EInvalidGraphic: PNG error: Not a PNG file"},
        {"header check sum", badCrc, "EInvalidGraphic: PNG error: IHDR: CRC error"},
        {"cut short", cut, "EInvalidGraphic: PNG error: Unexpected end of file"},
    };
    picfiles::TTempDir dir;
    for (const auto& [what, bytes, outcome] : cases)
        EXPECT_EQ(LoadOutcome(dir.Write("d.png", bytes)), outcome) << what;
    // Only the prefix is compared, so whatever text the library gives for the damaged compressed
    // stream passes.
    EXPECT_EQ(LoadOutcome(dir.Write("d.png", badData)).rfind("EInvalidGraphic: PNG error: ", 0),
              0u);
}

} // namespace
