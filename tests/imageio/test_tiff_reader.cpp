#include "LoadOutcome.h"
#include "PictureFiles.h"

#include <gtest/gtest.h>

using namespace plat;
using picfiles::Bytes;
using picfiles::TiffKind;

namespace {

const picfiles::TRgbaPicture picture{3, 2, {255, 0,   0,  255, 0, 255, 0, 0,  0,  0,  255, 128,
                                            200, 100, 50, 255, 0, 0,   0, 64, 10, 20, 30,  255}};

TEST(TiffReader, StoredFormsDecodeOpaqueOnWhite) {
    const std::vector<TColor32> opaque = {Color32(255, 0, 0), Color32(0, 255, 0),
                                          Color32(0, 0, 255), Color32(200, 100, 50),
                                          Color32(0, 0, 0),   Color32(10, 20, 30)};
    // Half-transparent parts blend with white (within the library's rounding).
    const std::vector<TColor32> blended = {Color32(255, 0, 0),     clWhite32,
                                           Color32(127, 127, 255), Color32(200, 100, 50),
                                           Color32(191, 191, 191), Color32(10, 20, 30)};
    const std::vector<TColor32> grey = {Color32(255, 255, 255), Color32(0, 0, 0),
                                        Color32(0, 0, 0),       Color32(200, 200, 200),
                                        Color32(0, 0, 0),       Color32(10, 10, 10)};
    const std::tuple<TiffKind, const char*, std::vector<TColor32>> kinds[] = {
        {TiffKind::Rgb, "RGB", opaque},
        {TiffKind::RgbLzw, "RGB LZW", opaque},
        {TiffKind::Gray, "grey", grey},
        {TiffKind::RgbaUnassociated, "RGBA", blended},
    };
    picfiles::TTempDir dir;
    for (const auto& [kind, what, want] : kinds) {
        TBitmap32 b;
        ASSERT_EQ(LoadOutcome(dir.Write("k.tif", picfiles::MakeTiff(picture, kind)), b), "ok")
            << what;
        ASSERT_EQ(b.Width(), 3);
        ASSERT_EQ(b.Height(), 2);
        for (int i = 0; i < 6; ++i) {
            const TColor32 got = b.Pixel(i % 3, i / 3), w = want[size_t(i)];
            EXPECT_NEAR(RedComponent(got), RedComponent(w), 1) << what << " pixel " << i;
            EXPECT_NEAR(GreenComponent(got), GreenComponent(w), 1) << what << " pixel " << i;
            EXPECT_NEAR(BlueComponent(got), BlueComponent(w), 1) << what << " pixel " << i;
            EXPECT_EQ(AlphaComponent(got), 255) << what << " pixel " << i;
        }
    }
}

TEST(TiffReader, HandWrittenDirectoryReadsRowsTopFirst) {
    picfiles::TTempDir dir;
    TBitmap32 b;
    ASSERT_EQ(LoadOutcome(dir.Write("h.tif", picfiles::MakeTiffHeader(2, 2)), b), "ok");
    EXPECT_EQ(b.Pixel(0, 0), Color32(0, 0, 0));
    EXPECT_EQ(b.Pixel(1, 0), Color32(16, 16, 16));
    EXPECT_EQ(b.Pixel(0, 1), Color32(32, 32, 32));
    EXPECT_EQ(b.Pixel(1, 1), Color32(48, 48, 48));
}

TEST(TiffReader, DamagedFilesGiveTheLibrarysText) {
    const Bytes good = picfiles::MakeTiff(picture, TiffKind::Rgb);
    Bytes badMagic = good;
    badMagic[2] = 0x99;
    Bytes cutStrips = picfiles::MakeTiffHeader(4, 4);
    cutStrips.resize(cutStrips.size() - 10);
    Bytes noDirectory = good;
    noDirectory[4] = 0xF0, noDirectory[5] = 0xFF, noDirectory[6] = 0xFF;
    picfiles::TTempDir dir;
    for (const auto& [what, bytes] : {std::pair{"bad magic number", badMagic},
                                      {"strips cut short", cutStrips},
                                      {"directory past the end", noDirectory}}) {
        const std::string outcome = LoadOutcome(dir.Write("d.tif", bytes));
        EXPECT_EQ(outcome.rfind("EInvalidGraphic: TIFF error: ", 0), 0u) << what << ": " << outcome;
        EXPECT_GT(outcome.size(), std::string("EInvalidGraphic: TIFF error: ").size() + 5) << what;
    }
}

} // namespace
