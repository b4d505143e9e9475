#include "LoadOutcome.h"
#include "PictureFiles.h"
#include "TestNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <new>

#include <cstdio>
#include <jpeglib.h>
// jpeglib.h first: jerror.h needs its types.
#include <jerror.h>

using namespace plat;
using picfiles::Bytes;

// Records the largest allocation made through operator new while enabled, so
// that a test can show a hostile size is refused before its pixels are allocated.
namespace {
std::atomic<bool> tracking{false};
std::atomic<size_t> largest{0};
} // namespace

// Optimised builds inline these into gtest's own new/delete pairs and then
// mistake malloc/free inside them for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(size_t size) {
    if (tracking && size > largest) largest = size;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

namespace {

picfiles::TRgbaPicture Flat(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    picfiles::TRgbaPicture p{w, h, {}};
    for (int i = 0; i < w * h; ++i)
        p.rgba.insert(p.rgba.end(), {r, g, b, a});
    return p;
}

Bytes SmallBmp() {
    picfiles::TBmp b;
    b.width = 2, b.height = 2, b.bpp = 24;
    b.pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    return picfiles::MakeBmp(b);
}
Bytes SmallJpeg() {
    return picfiles::MakeJpeg(Flat(16, 8, 200, 100, 50), picfiles::JpegKind::Baseline);
}
Bytes SmallPng() {
    return picfiles::MakePng(Flat(3, 2, 10, 20, 30), picfiles::PngKind::Rgba);
}
Bytes SmallTiff() {
    return picfiles::MakeTiff(Flat(3, 2, 10, 20, 30), picfiles::TiffKind::Rgb);
}
Bytes Gif() {
    const uint8_t header[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    Bytes b(60, 0);
    std::copy(std::begin(header), std::end(header), b.begin());
    return b;
}

std::string Unknown(const std::string& ext) {
    return "EInvalidGraphic: Unknown picture file extension (." + ext + ")";
}

TEST(PictureLoader, FileThatCannotBeOpenedNamesItAndTheReason) {
    picfiles::TTempDir dir;
    const std::string missing = dir.Path("nada.bmp");
    EXPECT_EQ(LoadOutcome(missing),
              "EFOpenError: Cannot open file \"" + missing + "\". No such file or directory");
    std::filesystem::create_directory(dir.Path("pasta.bmp"));
    EXPECT_EQ(LoadOutcome(dir.Path("pasta.bmp")),
              "EFOpenError: Cannot open file \"" + dir.Path("pasta.bmp") + "\". Is a directory");
}

TEST(PictureLoader, FilesUnder54BytesAreAStreamReadErrorWhateverTheirName) {
    picfiles::TTempDir dir;
    Bytes bmp = SmallBmp();
    bmp.resize(53);
    EXPECT_EQ(LoadOutcome(dir.Write("a.bmp", bmp)), ReadError);
    EXPECT_EQ(LoadOutcome(dir.Write("a.gif", Bytes(53, 'x'))), ReadError);
    EXPECT_EQ(LoadOutcome(dir.Write("a.png", {})), ReadError);
    // 54 bytes are enough to be judged by the name.
    EXPECT_EQ(LoadOutcome(dir.Write("a.gif", Bytes(54, 'x'))), Unknown("gif"));
}

struct RecognitionCase {
    const char* name;
    Bytes (*content)();
    std::string outcome;
};

const RecognitionCase recognition[] = {
    {"bitmap.jpg", SmallBmp, "ok"},
    {"bitmap.gif", SmallBmp, "ok"},
    {"bitmap", SmallBmp, "ok"},
    {"photo.bmp", SmallJpeg, BmpInvalid},
    {"PHOTO.JPG", SmallJpeg, "ok"},
    {"photo.Jpeg", SmallJpeg, "ok"},
    {"drawing.PNG", SmallPng, "ok"},
    {"scan.TIF", SmallTiff, "ok"},
    {"scan.tiff", SmallTiff, "ok"},
    {"drawing.jpg", SmallPng, "EInvalidGraphic: JPEG error #" + std::to_string(JERR_NO_SOI)},
    {"anim.GIF", Gif, Unknown("GIF")},
    {"anim.gif", Gif, Unknown("gif")},
    {"icon.ico", Gif, "EInvalidGraphic: Icon image is not valid"},
    {"drawing.emf", Gif, Unknown("emf")},
    {"drawing.WMF", Gif, Unknown("WMF")},
    {"noextension", Gif, Unknown("")},
    {"trailing.", Gif, Unknown("")},
    {"archive.tar.Gz", Gif, Unknown("Gz")},
    {"folder.png/picture", SmallPng, Unknown("")},
};

void PrintTo(const RecognitionCase& c, std::ostream* os) {
    *os << c.name;
}

class Recognition : public testing::TestWithParam<RecognitionCase> {};

TEST_P(Recognition, BmpByContentOthersByExtension) {
    picfiles::TTempDir dir;
    const std::string path = dir.Path(GetParam().name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    picfiles::WriteFile(path, GetParam().content());
    EXPECT_EQ(LoadOutcome(path), GetParam().outcome) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Loader, Recognition, testing::ValuesIn(recognition),
                         [](const auto& info) { return SpeltName(info.param.name); });

TEST(PictureLoader, ExtensionIsTheTextAfterTheLastPointOfTheName) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.b.c", "c"}, {"/x/y.JPEG", "JPEG"}, {"/x.d/y", ""}, {"/x.d/y.png", "png"},
        {"y.", ""},     {".png", "png"},       {"", ""},       {"imagem ç.Bmp", "Bmp"},
    };
    for (auto [path, ext] : cases)
        EXPECT_EQ(FileExtension(path), ext) << path;
}

TEST(PictureLoader, TransparentPngPartsBecomeWhite) {
    picfiles::TRgbaPicture p{3, 1, {255, 0, 0, 0, /**/ 0, 0, 0, 128, /**/ 0, 0, 255, 255}};
    picfiles::TTempDir dir;
    TBitmap32 b;
    ASSERT_EQ(LoadOutcome(dir.Write("t.png", picfiles::MakePng(p, picfiles::PngKind::Rgba)), b),
              "ok");
    EXPECT_EQ(b.Pixel(0, 0), clWhite32);
    EXPECT_EQ(b.Pixel(1, 0), Color32(127, 127, 127));
    EXPECT_EQ(b.Pixel(2, 0), Color32(0, 0, 255));
}

TEST(PictureLoader, FailedLoadLeavesTheTargetAsItWas) {
    picfiles::TTempDir dir;
    Bytes bmp32;
    {
        picfiles::TBmp b;
        b.width = 4, b.height = 4, b.bpp = 32;
        b.pixels.assign(64, 0x7F);
        bmp32 = picfiles::MakeBmp(b);
    }
    Bytes cutBmp32(bmp32.begin(), bmp32.end() - 20);
    Bytes cutJpeg = SmallJpeg();
    cutJpeg.resize(cutJpeg.size() / 2);
    Bytes cutPng = SmallPng();
    cutPng.resize(cutPng.size() - 20);
    Bytes cutTiff = SmallTiff();
    cutTiff.resize(60);
    const std::pair<std::string, Bytes> files[] = {
        {"cut32.bmp", cutBmp32}, {"cut.jpg", cutJpeg}, {"cut.png", cutPng},
        {"cut.tif", cutTiff},    {"x.gif", Gif()},     {"short.bmp", Bytes(10, 'B')},
    };

    TBitmap32 target(2, 3);
    target.Clear(0x80112233u);
    const TBitmap32 before(target);
    int changes = 0;
    target.OnChange = [&] { ++changes; };
    for (const auto& [name, bytes] : files) {
        EXPECT_NE(LoadOutcome(dir.Write(name, bytes), target), "ok") << name;
        EXPECT_TRUE(target.SameAs(before)) << name;
    }
    EXPECT_NE(LoadOutcome(dir.Path("missing.png"), target), "ok");
    EXPECT_TRUE(target.SameAs(before));
    EXPECT_EQ(changes, 0);

    ASSERT_EQ(LoadOutcome(dir.Write("whole.bmp", bmp32), target), "ok");
    EXPECT_EQ(target.Width(), 4);
    EXPECT_EQ(target.Pixel(3, 3), 0x7F7F7F7Fu);
    EXPECT_EQ(changes, 1);
}

Bytes PatchedJpegSize(uint16_t width, uint16_t height) {
    Bytes b = SmallJpeg();
    for (size_t i = 2; i + 9 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            b[i + 5] = uint8_t(height >> 8), b[i + 6] = uint8_t(height);
            b[i + 7] = uint8_t(width >> 8), b[i + 8] = uint8_t(width);
            return b;
        }
    ADD_FAILURE() << "no SOF0 marker";
    return b;
}

Bytes PatchedPngSize(uint32_t width, uint32_t height) {
    Bytes b = SmallPng();
    for (int k = 0; k < 4; ++k) {
        b[size_t(16 + k)] = uint8_t(width >> (24 - 8 * k));
        b[size_t(20 + k)] = uint8_t(height >> (24 - 8 * k));
    }
    return b;
}

Bytes BmpOfSize(int32_t width, int32_t height, uint32_t compression) {
    picfiles::TBmp b;
    b.width = width, b.height = height, b.bpp = compression ? 8 : 24;
    b.compression = compression;
    if (compression) b.palette = {0xFFFFFF};
    b.pixels = {0, 1};
    return picfiles::MakeBmp(b);
}

TEST(PictureLoader, HostileSizesAreOutOfMemoryBeforeThePixelsAreAllocated) {
    const std::pair<std::string, Bytes> files[] = {
        {"wide.bmp", BmpOfSize(65536, 1, 0)},
        {"intmin.bmp", BmpOfSize(1, INT32_MIN, 0)},
        {"huge.bmp", BmpOfSize(20000, -20000, 0)},
        {"huge-rle.bmp", BmpOfSize(65535, 4097, 1)},
        {"wide.png", PatchedPngSize(70000, 1)},
        {"huge.png", PatchedPngSize(20000, 20000)},
        {"sign.png", PatchedPngSize(0x80000000u, 1)},
        {"huge.jpg", PatchedJpegSize(60000, 60000)},
        {"past-jpeg-limit.jpg", PatchedJpegSize(65535, 16)},
        {"huge.tif", picfiles::MakeTiffHeader(100000, 100000)},
        {"wide.tif", picfiles::MakeTiffHeader(70000, 1)},
    };
    picfiles::TTempDir dir;
    for (const auto& [name, bytes] : files) {
        const std::string path = dir.Write(name, bytes);
        largest = 0;
        tracking = true;
        const std::string outcome = LoadOutcome(path);
        tracking = false;
        EXPECT_EQ(outcome, OutOfMemory) << name;
        EXPECT_LT(largest, size_t(1) << 20) << name;
    }
}

TEST(PictureLoader, DamagedFilesPrintNothing) {
    picfiles::TTempDir dir;
    Bytes jpeg = SmallJpeg(), png = SmallPng(), tiff = SmallTiff();
    jpeg[jpeg.size() / 2] ^= 0xFF;
    jpeg.resize(jpeg.size() - 10);
    png[40] ^= 0xFF;
    tiff[4] = 0xFF; // directory offset past the end
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const std::string outcomes = LoadOutcome(dir.Write("d.jpg", jpeg)) +
                                 LoadOutcome(dir.Write("d.png", png)) +
                                 LoadOutcome(dir.Write("d.tif", tiff));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out + err, "") << outcomes;
    EXPECT_EQ(outcomes.find("ok"), std::string::npos) << outcomes;
}

} // namespace

namespace {

// The fuzzing seeds are only worth having while they are good pictures.
TEST(PictureLoader, EverySeedOfTheFuzzingCorpusLoads) {
    int seeds = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(SEED_CORPUS_DIR)) {
        if (!entry.is_regular_file()) continue;
        ++seeds;
        EXPECT_EQ(LoadOutcome(entry.path().string()), "ok") << entry.path();
    }
    EXPECT_GE(seeds, 20);
}

} // namespace

namespace {

TEST(PictureLoader, FuzzRegressionsAreAnsweredWithoutCrashing) {
    for (const auto& entry : std::filesystem::directory_iterator(FUZZ_REGRESSIONS_DIR)) {
        if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
        EXPECT_EQ(LoadOutcome(entry.path().string()).rfind("unexpected", 0), std::string::npos)
            << entry.path();
    }
}

} // namespace
