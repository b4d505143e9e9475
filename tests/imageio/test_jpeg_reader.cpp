#include "LoadOutcome.h"
#include "PictureFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
// jpeglib.h first: jerror.h needs its types.
#include <jerror.h>

using namespace plat;
using picfiles::Bytes;
using picfiles::JpegKind;

namespace {

// Two flat 8 x 8 blocks side by side: JPEG keeps flat blocks almost exactly.
picfiles::TRgbaPicture TwoBlocks() {
    picfiles::TRgbaPicture p{16, 8, {}};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            p.rgba.insert(p.rgba.end(), x < 8 ? std::initializer_list<uint8_t>{200, 40, 90, 255}
                                              : std::initializer_list<uint8_t>{30, 160, 220, 255});
    return p;
}

void ExpectNear(TColor32 got, TColor32 want, const char* what) {
    EXPECT_NEAR(RedComponent(got), RedComponent(want), 3) << what;
    EXPECT_NEAR(GreenComponent(got), GreenComponent(want), 3) << what;
    EXPECT_NEAR(BlueComponent(got), BlueComponent(want), 3) << what;
    EXPECT_EQ(AlphaComponent(got), 255) << what;
}

TEST(JpegReader, StoredFormsDecodeToTheirColours) {
    const std::tuple<JpegKind, const char*, TColor32, TColor32> kinds[] = {
        {JpegKind::Baseline, "baseline", Color32(200, 40, 90), Color32(30, 160, 220)},
        {JpegKind::Progressive, "progressive", Color32(200, 40, 90), Color32(30, 160, 220)},
        {JpegKind::Gray, "grey", Color32(200, 200, 200), Color32(30, 30, 30)},
        {JpegKind::AdobeCmyk, "Adobe CMYK", Color32(200, 40, 90), Color32(30, 160, 220)},
    };
    picfiles::TTempDir dir;
    for (auto [kind, what, left, right] : kinds) {
        TBitmap32 b;
        ASSERT_EQ(LoadOutcome(dir.Write("k.jpg", picfiles::MakeJpeg(TwoBlocks(), kind)), b), "ok")
            << what;
        ASSERT_EQ(b.Width(), 16);
        ASSERT_EQ(b.Height(), 8);
        ExpectNear(b.Pixel(3, 4), left, what);
        ExpectNear(b.Pixel(12, 4), right, what);
    }
}

std::string JpegError(int code) {
    return "EInvalidGraphic: JPEG error #" + std::to_string(code);
}

size_t FindMarker(const Bytes& b, uint8_t marker, size_t from = 2) {
    for (size_t i = from; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == marker) return i;
    return std::string::npos;
}

// The last scan of a progressive file, repeated: each copy is one more scan.
Bytes WithLastScanRepeated(int copies) {
    Bytes b = picfiles::MakeJpeg(TwoBlocks(), JpegKind::Progressive);
    size_t last = 0;
    for (size_t at = FindMarker(b, 0xDA); at != std::string::npos; at = FindMarker(b, 0xDA, at + 2))
        last = at;
    const size_t end = b.size() - 2; // the end-of-picture mark
    const Bytes scan(b.begin() + std::ptrdiff_t(last), b.begin() + std::ptrdiff_t(end));
    Bytes out(b.begin(), b.begin() + std::ptrdiff_t(end));
    for (int i = 0; i < copies; ++i)
        out.insert(out.end(), scan.begin(), scan.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

TEST(JpegReader, DamagedFilesGiveTheLibrarysErrorNumber) {
    const Bytes good = picfiles::MakeJpeg(TwoBlocks(), JpegKind::Baseline);
    const size_t sof = FindMarker(good, 0xC0);
    ASSERT_NE(sof, std::string::npos);
    Bytes cut(good.begin(), good.end() - 30);
    Bytes badPrecision = good;
    badPrecision[sof + 4] = 13;
    Bytes noHeight = good;
    noHeight[sof + 5] = noHeight[sof + 6] = 0;
    Bytes notJpeg(100, 0x42);

    const std::tuple<const char*, Bytes, std::string> cases[] = {
        {"cut short", cut, JpegError(JERR_INPUT_EOF)},
        {"no start mark", notJpeg, JpegError(JERR_NO_SOI)},
        {"precision 13", badPrecision, JpegError(JERR_BAD_PRECISION)},
        {"height 0", noHeight, JpegError(JERR_EMPTY_IMAGE)},
        // A pass over the whole picture per scan: thousands of scans are refused.
        {"too many scans", WithLastScanRepeated(600), JpegError(JERR_BAD_PROGRESSION)},
        {"a few extra scans", WithLastScanRepeated(20), "ok"},
    };
    picfiles::TTempDir dir;
    for (const auto& [what, bytes, outcome] : cases)
        EXPECT_EQ(LoadOutcome(dir.Write("d.jpg", bytes)), outcome) << what;
}

} // namespace
