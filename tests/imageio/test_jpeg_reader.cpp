#include "LoadOutcome.h"
#include "PictureFiles.h"

#include <gtest/gtest.h>

#include <cmath>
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

// The mean difference of red, green and blue from the source picture over the
// rows top..bottom-1.
double MeanDifference(const TBitmap32& got, const picfiles::TRgbaPicture& want, int top,
                      int bottom) {
    double sum = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < want.width; ++x) {
            const uint8_t* w = &want.rgba[size_t(y * want.width + x) * 4];
            const TColor32 g = got.Pixel(x, y);
            sum += std::abs(RedComponent(g) - w[0]) + std::abs(GreenComponent(g) - w[1]) +
                   std::abs(BlueComponent(g) - w[2]);
        }
    return sum / (3.0 * want.width * (bottom - top));
}

// Made from one photograph by cjpeg, jpegtran and ImageMagick (samples/make-samples.sh).
TEST(JpegReader, FilesOfOtherWritersShowTheirWholePhotograph) {
    const picfiles::TRgbaPicture rose = picfiles::ReadPpm(picfiles::SamplePath("rose.ppm"));
    const std::pair<const char*, double> files[] = {
        {"baseline.jpg", 8},
        {"progressive.jpg", 8},
        {"restart.jpg", 8},
        {"transcoded.jpg", 8},
        {"component-scans.jpg", 8},
        {"extraneous.jpg", 8},
        // Ink in and out again, each way by its own rule.
        {"cmyk.jpg", 12},
    };
    for (const auto& [name, tolerance] : files) {
        TBitmap32 b;
        ASSERT_EQ(LoadOutcome(picfiles::SamplePath(name), b), "ok") << name;
        ASSERT_EQ(b.Width(), rose.width) << name;
        ASSERT_EQ(b.Height(), rose.height) << name;
        // Each half on its own: grey filler in one would hide in the whole's mean.
        EXPECT_LT(MeanDifference(b, rose, 0, rose.height / 2), tolerance) << name;
        EXPECT_LT(MeanDifference(b, rose, rose.height / 2, rose.height), tolerance) << name;
        EXPECT_EQ(AlphaComponent(b.Pixel(0, 0)), 255) << name;
    }
}

Bytes Cut(const Bytes& b, size_t length, bool endMarker) {
    Bytes out(b.begin(), b.begin() + std::ptrdiff_t(length));
    if (endMarker) out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// The position of the n-th (from 0) start of scan.
size_t ScanStart(const Bytes& b, int n) {
    size_t at = FindMarker(b, 0xDA);
    while (n-- > 0 && at != std::string::npos)
        at = FindMarker(b, 0xDA, at + 2);
    return at;
}

// A few stuffed 0xFF bytes: sixteen one bits in a row are no Huffman code.
Bytes WithBadCode(Bytes b) {
    const size_t at = ScanStart(b, 0) + 200;
    for (size_t i = 0; i < 8; i += 2)
        b[at + i] = 0xFF, b[at + i + 1] = 0x00;
    return b;
}

// libjpeg fills what it cannot read with grey and only warns; such a picture
// is as damaged as one whose file ends before its end marker.
TEST(JpegReader, DataThatStopsEarlyIsDamagedEvenWithAnEndMarker) {
    const Bytes baseline = picfiles::ReadFile(picfiles::SamplePath("baseline.jpg"));
    const Bytes progressive = picfiles::ReadFile(picfiles::SamplePath("progressive.jpg"));
    const Bytes restart = picfiles::ReadFile(picfiles::SamplePath("restart.jpg"));
    const Bytes scans = picfiles::ReadFile(picfiles::SamplePath("component-scans.jpg"));
    // A small picture whose frame claims 16384 x 16384: its data ends in the first row.
    Bytes claims = picfiles::MakeJpeg(TwoBlocks(), JpegKind::Baseline);
    const size_t sof = FindMarker(claims, 0xC0);
    claims[sof + 5] = claims[sof + 7] = 0x40;
    claims[sof + 6] = claims[sof + 8] = 0;

    const std::tuple<const char*, Bytes, std::string> cases[] = {
        {"half, no end marker", Cut(baseline, baseline.size() / 2, false),
         JpegError(JERR_INPUT_EOF)},
        {"half, end marker", Cut(baseline, baseline.size() / 2, true), JpegError(JERR_INPUT_EOF)},
        {"progressive half, end marker", Cut(progressive, progressive.size() / 2, true),
         JpegError(JERR_INPUT_EOF)},
        {"restart markers, half, end marker", Cut(restart, restart.size() / 2, true),
         JpegError(JERR_INPUT_EOF)},
        {"last component's scan missing", Cut(scans, ScanStart(scans, 2), true),
         JpegError(JERR_INPUT_EOF)},
        {"16384 x 16384 claimed", claims, JpegError(JERR_INPUT_EOF)},
        {"bad Huffman code", WithBadCode(baseline), JpegError(JWRN_HUFF_BAD_CODE)},
        {"whole", baseline, "ok"},
    };
    picfiles::TTempDir dir;
    for (const auto& [what, bytes, outcome] : cases)
        EXPECT_EQ(LoadOutcome(dir.Write("s.jpg", bytes)), outcome) << what;
}

} // namespace
