/*
 * Tests the picture loader end to end through LoadOutcome, which returns "ok" or the text of the
 * error a load raised: how files are opened and recognised, how transparency is flattened onto
 * white, that a failed load leaves its target bitmap untouched, that hostile or short files are
 * refused cheaply, that readers write every pixel, and that damaged files stay silent. The global
 * operator new below is replaced so that tests can watch allocation sizes and fill fresh memory
 * with a chosen byte. The globals it reads are shared by every test; a test turns them on around a
 * single load and back off afterwards.
 */
#include "LoadOutcome.h"
#include "PictureFiles.h"
#include "ResidentMemory.h"
#include "TestNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <iterator>
#include <new>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <jpeglib.h>
// jpeglib.h first: jerror.h needs its types.
#include <jerror.h>

using namespace plat;
using picfiles::Bytes;

// Records the largest allocation made through operator new while enabled, so
// that a test can show a hostile size is refused before its pixels are allocated.
// While poison is 0..255, new memory is filled with that byte, so that a pixel a
// reader leaves unwritten shows.
namespace {
// While true, each operator new call raises largest to its size; tests set it only around the one
// load they measure.
std::atomic<bool> tracking{false};
// The largest single request seen while tracking; tests reset it to 0 before each measured load.
std::atomic<size_t> largest{0};
// A value of -1 turns filling off; any value from 0 to 255 is the byte that every new block is
// filled with.
std::atomic<int> poison{-1};
} // namespace

// Optimised builds inline these into gtest's own new/delete pairs and then
// mistake malloc/free inside them for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// A request of zero bytes still asks malloc for one byte, so each new returns a distinct non-null
// pointer. The poison fill covers exactly the requested size. Failure throws bad_alloc, as the
// standard operator does.
void* operator new(size_t size) {
    if (tracking && size > largest) largest = size;
    if (void* p = std::malloc(size ? size : 1)) {
        if (const int fill = poison; fill >= 0) std::memset(p, fill, size);
        return p;
    }
    throw std::bad_alloc();
}
// Array allocations forward here, so they are tracked and poisoned the same way.
void* operator new[](size_t size) {
    return operator new(size);
}
// All four deletes use free to match the malloc above; the sized forms ignore the size.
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

// Each pixel appends four bytes in r, g, b, a order, so Flat(16, 8, ...) holds 512 bytes.
picfiles::TRgbaPicture Flat(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    picfiles::TRgbaPicture p{w, h, {}};
    for (int i = 0; i < w * h; ++i)
        p.rgba.insert(p.rgba.end(), {r, g, b, a});
    return p;
}

Bytes SmallBmp() {
    picfiles::TBmp b;
    b.width = 2, b.height = 2, b.bpp = 24;
    // Each 24-bit row is six bytes of pixels plus two zero bytes of padding, to a multiple of
    // four. Rows run bottom-up in blue, green, red order, so the top-left pixel is the second
    // row's 7, 8, 9, read back as Color32(9, 8, 7).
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
    // A GIF header for a 1 x 1 picture, padded with zeros to 60 bytes so the file passes the
    // 54-byte minimum and is judged by its name.
    const uint8_t header[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    Bytes b(60, 0);
    std::copy(std::begin(header), std::end(header), b.begin());
    return b;
}

std::string Unknown(const std::string& ext) {
    // The extension appears with the case it has in the file name, as the GIF and gif cases in the
    // table show.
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

std::string NotRegular(const std::string& path) {
    return "EFOpenError: Cannot open file \"" + path + "\". Not a regular file";
}

TEST(PictureLoader, OnlyRegularFilesAreOpened) {
    picfiles::TTempDir dir;
    // Opening a named pipe for reading would wait for a writer.
    const std::string fifo = dir.Path("x.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The load runs on another thread, so a blocking open cannot stop the test from noticing it.
    auto pending = std::async(std::launch::async, [&] { return LoadOutcome(fifo); });
    if (pending.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Let the waiting reader go, so that the test fails instead of hanging.
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) close(writer);
        ADD_FAILURE() << "opening a named pipe waited for a writer";
    }
    EXPECT_EQ(pending.get(), NotRegular(fifo));

    std::filesystem::create_directory(dir.Path("folder.png"));
    EXPECT_EQ(LoadOutcome(dir.Path("folder.png")),
              "EFOpenError: Cannot open file \"" + dir.Path("folder.png") + "\". Is a directory");

    // The link is followed: its target is a character device, so the file is refused as not
    // regular rather than read endlessly.
    std::filesystem::create_symlink("/dev/zero", dir.Path("z.bmp"));
    EXPECT_EQ(LoadOutcome(dir.Path("z.bmp")), NotRegular(dir.Path("z.bmp")));

    // A socket cannot be opened at all; it is still named for what it is.
    const std::string socketPath = dir.Path("s.png");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zero-initialised address keeps its last byte 0, so a path shorter than sun_path stays
    // NUL-terminated after the copy.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(LoadOutcome(socketPath), NotRegular(socketPath));
    close(listener);

    // A link to a picture is that picture.
    picfiles::WriteFile(dir.Path("real.bmp"), SmallBmp());
    std::filesystem::create_symlink(dir.Path("real.bmp"), dir.Path("link.png"));
    TBitmap32 b;
    // The link's .png name does not matter: its content is a BMP, and BMP is recognised by
    // content.
    ASSERT_EQ(LoadOutcome(dir.Path("link.png"), b), "ok");
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Pixel(0, 0), Color32(9, 8, 7));
}

TEST(PictureLoader, FilesUnder54BytesAreAStreamReadErrorWhateverTheirName) {
    picfiles::TTempDir dir;
    Bytes bmp = SmallBmp();
    // One byte short of the 54 that are needed; the same size with a .gif name below is refused
    // only by its extension.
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

// BMP content loads under any name, even .jpg, .wmf or none. Everything else goes by extension,
// compared without regard to case, so JPEG bytes named .bmp are an invalid BMP and PNG bytes named
// .jpg are a JPEG error. The last case shows that a point in a directory name gives no extension.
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
    {"bitmap.wmf", SmallBmp, "ok"},
    {"drawing.emf", Gif, "EInvalidGraphic: Metafile is not valid"},
    {"drawing.WMF", Gif, "EInvalidGraphic: Metafile is not valid"},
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
    // The parent directory is created because one case, folder.png/picture, puts the file inside a
    // directory.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    picfiles::WriteFile(path, GetParam().content());
    EXPECT_EQ(LoadOutcome(path), GetParam().outcome) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Loader, Recognition, testing::ValuesIn(recognition),
                         [](const auto& info) { return SpeltName(info.param.name); });

TEST(PictureLoader, ExtensionIsTheTextAfterTheLastPointOfTheName) {
    // The extension comes from the last path component only; no point there, or a point at its
    // end, gives the empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"a.b.c", "c"}, {"/x/y.JPEG", "JPEG"}, {"/x.d/y", ""}, {"/x.d/y.png", "png"},
        {"y.", ""},     {".png", "png"},       {"", ""},       {"imagem ç.Bmp", "Bmp"},
    };
    for (auto [path, ext] : cases)
        EXPECT_EQ(FileExtension(path), ext) << path;
}

TEST(PictureLoader, TransparentPngPartsBecomeWhite) {
    // Pixel 0 is fully transparent red and pixel 1 is black at alpha 128. Flattened onto white,
    // pixel 1 gets 0 * 128 / 255 + 255 * 127 / 255 = 127 in each channel.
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
    // The 32-bit BMP loses the last 20 bytes of its pixels, the JPEG its second half, the PNG its
    // last 20 bytes, and the TIFF all but 60 bytes.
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

    // A 2 x 3 target with a distinct colour; every failed load must leave it SameAs this copy and
    // never fire OnChange.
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

    // Only the successful load replaces the target, and it fires OnChange exactly once. Its 0x7F
    // bytes come back as 0x7F7F7F7F.
    ASSERT_EQ(LoadOutcome(dir.Write("whole.bmp", bmp32), target), "ok");
    EXPECT_EQ(target.Width(), 4);
    EXPECT_EQ(target.Pixel(3, 3), 0x7F7F7F7Fu);
    EXPECT_EQ(changes, 1);
}

Bytes PatchedJpegSize(uint16_t width, uint16_t height) {
    Bytes b = SmallJpeg();
    // SOF0 is FF C0, then a two-byte length and a precision byte, then the height and the width,
    // each big-endian at +5 and +7. The bound i + 9 < size keeps b[i + 8] in range. A file with no
    // SOF0 comes back unchanged and the test fails.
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
    // After the 8-byte signature, IHDR's 4-byte length and 4-byte type put the width at 16 and the
    // height at 20, big-endian.
    for (int k = 0; k < 4; ++k) {
        b[size_t(16 + k)] = uint8_t(width >> (24 - 8 * k));
        b[size_t(20 + k)] = uint8_t(height >> (24 - 8 * k));
    }
    return b;
}

Bytes BmpOfSize(int32_t width, int32_t height, uint32_t compression) {
    picfiles::TBmp b;
    // A compressed bitmap is 8 bits per pixel with a one-colour palette; either kind carries just
    // two bytes of pixel data.
    b.width = width, b.height = height, b.bpp = compression ? 8 : 24;
    b.compression = compression;
    if (compression) b.palette = {0xFFFFFF};
    b.pixels = {0, 1};
    return picfiles::MakeBmp(b);
}

TEST(PictureLoader, HostileSizesAreOutOfMemoryBeforeThePixelsAreAllocated) {
    // 65535 x 4097 is one row past the 65535 x 4096 that the large-picture test loads. INT32_MIN
    // has no positive counterpart in 32 bits. 0x80000000 sets the PNG width's sign bit. 65535 is
    // over libjpeg's limit of 65500 per side.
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
        // The tracking window covers only the load, so the allocations of dir.Write and of the
        // expectations are not counted.
        tracking = true;
        const std::string outcome = LoadOutcome(path);
        tracking = false;
        EXPECT_EQ(outcome, OutOfMemory) << name;
        // Under 1 MiB: no buffer sized by the claimed picture was requested.
        EXPECT_LT(largest, size_t(1) << 20) << name;
    }
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__; clang reports the sanitizer through __has_feature instead.
constexpr bool addressSanitizer = true;
#elif defined(__has_feature)
constexpr bool addressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool addressSanitizer = false;
#endif

// A baseline JPEG claiming the size, cut a few bytes into its pixel data.
Bytes JpegClaimingCutShort(uint16_t width, uint16_t height) {
    Bytes b = PatchedJpegSize(width, height);
    for (size_t i = 2; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xDA) {
            // The two-byte length after the SOS marker counts itself and the scan header, so
            // headerEnd is the first byte of scan data; eight bytes of that are kept.
            const size_t headerEnd = i + 2 + size_t(b[i + 2] << 8 | b[i + 3]);
            b.resize(headerEnd + 8);
            return b;
        }
    ADD_FAILURE() << "no SOS marker";
    return b;
}

// Short files whose headers claim 65535 x 4096 pixels, just under the limit.
// Each fails early and must not have filled a picture of a gigabyte first.
TEST(PictureLoader, AShortFileClaimingALargePictureCostsLittleMemory) {
    Bytes rle;
    {
        picfiles::TBmp b;
        b.width = 65535, b.height = 4096, b.bpp = 8, b.compression = 1;
        b.palette = {0xFFFFFF};
        b.pixels = {2, 0}; // two pixels, then the data ends
        rle = picfiles::MakeBmp(b);
    }
    picfiles::TIcoEntry entry;
    // The entry's 0 x 0 size stands for 256 x 256 in ICO; the PNG inside it claims far more.
    entry.width = 0, entry.height = 0;
    entry.image = picfiles::MakePngClaiming(65535, 4096);
    const struct {
        const char* name;
        Bytes bytes;
        std::string outcome; // how it begins
    } files[] = {
        {"claims.png", picfiles::MakePngClaiming(65535, 4096),
         "EInvalidGraphic: PNG error: Not enough image data"},
        {"claims.tif", picfiles::MakeTiffHeader(65535, 4096),
         "EInvalidGraphic: TIFF error: Read error"},
        {"claims-lzw.tif", picfiles::MakeLzwTiffClaiming(16384, 16384),
         "EInvalidGraphic: TIFF error: Not enough data"},
        {"claims.jpg", JpegClaimingCutShort(65500, 4096),
         "EInvalidGraphic: JPEG error #" + std::to_string(JERR_INPUT_EOF)},
        // Whole, end marker and all, but with the data of a 16 x 8 picture.
        {"claims-16384.jpg", PatchedJpegSize(16384, 16384),
         "EInvalidGraphic: JPEG error #" + std::to_string(JERR_INPUT_EOF)},
        {"claims.bmp", rle, ReadError},
        {"claims.ico", picfiles::MakeIco({entry}), "EInvalidGraphic: Icon image is not valid"},
    };
    // The picture itself is a gigabyte; what it may cost is far below that.
    long allowedKB = 64 * 1024;
    // The address sanitizer writes the shadow of every allocation, an eighth of it.
    if (addressSanitizer) allowedKB += 65535L * 4096 * 4 / 8 / 1024;
    picfiles::TTempDir dir;
    for (const auto& file : files) {
        // Each load runs in a child process so its resident memory growth can be measured alone; a
        // negative figure means none could be read.
        const TMeasuredLoad load = LoadInChild(dir.Write(file.name, file.bytes));
        // Only the start of each outcome is compared, since the rest of a library's message may
        // vary.
        EXPECT_EQ(load.outcome.substr(0, file.outcome.size()), file.outcome)
            << file.name << ": " << load.outcome;
        ASSERT_GE(load.peakGrowthKB, 0) << "no resident memory figures";
        EXPECT_LT(load.peakGrowthKB, allowedKB)
            << file.name << " (" << file.bytes.size() << " bytes) took " << load.peakGrowthKB / 1024
            << " MB";
    }
}

TEST(PictureLoader, APictureAsLargeAsAllowedStillOpens) {
    constexpr int width = 65535, height = 4096;
    // The largest allowed size, so this load must pass every size check that the hostile files
    // fail.
    static_assert(int64_t(width) * height <= TBitmap32::MaxPixels);
    // Four bands, top to bottom: opaque, transparent, half transparent, opaque.
    constexpr uint8_t bands[4][4] = {
        {200, 100, 50, 255}, {0, 0, 255, 0}, {0, 0, 0, 128}, {10, 20, 30, 255}};
    // The transparent band becomes white, and the black band at alpha 128 becomes 127 grey, as in
    // the small PNG test.
    const TColor32 expected[4] = {Color32(200, 100, 50), clWhite32, Color32(127, 127, 127),
                                  Color32(10, 20, 30)};
    // Rows 0 to 1023 are band 0, 1024 to 2047 band 1, and so on; size_t keeps y * 4 from
    // overflowing int.
    auto band = [](int y) { return size_t(y) * 4 / height; };
    const Bytes png = picfiles::MakePngByRows(width, height, [&](int y, uint8_t* rgba) {
        for (int x = 0; x < width; ++x)
            std::copy(bands[band(y)], bands[band(y)] + 4, rgba + 4 * x);
    });
    picfiles::TTempDir dir;
    TBitmap32 b;
    ASSERT_EQ(LoadOutcome(dir.Write("large.png", png), b), "ok");
    ASSERT_EQ(b.Width(), width);
    ASSERT_EQ(b.Height(), height);
    for (int y = 0; y < height; ++y) {
        const TColor32* row = b.ScanLine(y);
        // The first wrong pixel of a row, if any, is reported with its position and value; one
        // failing row ends the test.
        const TColor32* wrong =
            std::find_if(row, row + width, [&](TColor32 c) { return c != expected[band(y)]; });
        ASSERT_EQ(wrong, row + width) << std::hex << "pixel " << std::dec << (wrong - row) << ", "
                                      << y << " is " << std::hex << *wrong;
    }
}

picfiles::TRgbaPicture Gradient(int w, int h) {
    picfiles::TRgbaPicture p{w, h, {}};
    // The uint8_t casts wrap every channel modulo 256, and the x * y * 5 alpha gives each pixel
    // its own transparency.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.rgba.insert(p.rgba.end(), {uint8_t(x * 7), uint8_t(y * 11), uint8_t((x + y) * 3),
                                         uint8_t(x * y * 5)});
    return p;
}

// Readers take their pictures unfilled and must write every pixel themselves:
// whatever the new memory held, the picture comes out the same.
TEST(PictureLoader, EveryPixelIsWrittenByTheReader) {
    using namespace picfiles;
    const TRgbaPicture picture = Gradient(13, 11); // under 256 colours, for the palette
    std::vector<std::pair<std::string, Bytes>> files;
    for (PngKind kind : {PngKind::Rgba, PngKind::Rgb, PngKind::Palette, PngKind::Gray1,
                         PngKind::GrayAlpha, PngKind::Rgb16, PngKind::RgbaInterlaced})
        files.emplace_back("p" + std::to_string(int(kind)) + ".png", MakePng(picture, kind));
    for (JpegKind kind :
         {JpegKind::Baseline, JpegKind::Progressive, JpegKind::Gray, JpegKind::AdobeCmyk})
        files.emplace_back("j" + std::to_string(int(kind)) + ".jpg", MakeJpeg(picture, kind));
    for (TiffKind kind :
         {TiffKind::Rgb, TiffKind::RgbaUnassociated, TiffKind::RgbLzw, TiffKind::Gray})
        files.emplace_back("t" + std::to_string(int(kind)) + ".tif", MakeTiff(picture, kind));
    files.emplace_back("small.bmp", SmallBmp());
    {
        TBmp b;
        b.width = 5, b.height = 4, b.bpp = 8, b.compression = 1;
        b.palette = {0x102030, 0x405060, 0x708090};
        // A run, a delta over a row, an absolute run, then the end before the top row.
        b.pixels = {2, 1, 0, 2, 0, 2, 0, 3, 2, 1, 2, 0, 0, 1};
        files.emplace_back("rle.bmp", MakeBmp(b));
    }
    {
        TBmp b;
        b.width = 3, b.height = 2, b.bpp = 32;
        b.pixels.assign(24, 0x7F);
        files.emplace_back("alpha.bmp", MakeBmp(b));
        // The icon wraps the same 32-bit bitmap as a DIB with an all-zero AND mask.
        files.emplace_back("dib.ico", MakeIco({{3, 2, 32, MakeIconDib(b, Bytes(8, 0))}}));
    }
    files.emplace_back("png.ico", MakeIco({{13, 11, 32, MakePng(picture, PngKind::Rgba)}}));

    TTempDir dir;
    for (const auto& [name, bytes] : files) {
        const std::string path = dir.Write(name, bytes);
        TBitmap32 first, second;
        // Two loads with different poison bytes: a pixel left unwritten would hold 0xA5 in one and
        // 0x5A in the other, and SameAs fails.
        poison = 0xA5;
        const std::string outcome = LoadOutcome(path, first);
        poison = 0x5A;
        LoadOutcome(path, second);
        // Poison is turned off before the assertions, so a failure does not leave every later
        // allocation filled.
        poison = -1;
        ASSERT_EQ(outcome, "ok") << name;
        EXPECT_FALSE(first.Empty()) << name;
        EXPECT_TRUE(first.SameAs(second)) << name;
    }
}

TEST(PictureLoader, DamagedFilesPrintNothing) {
    picfiles::TTempDir dir;
    Bytes jpeg = SmallJpeg(), png = SmallPng(), tiff = SmallTiff();
    // The JPEG gets a flipped byte mid-stream and loses its last ten bytes; the PNG gets a byte
    // flipped inside its first chunks.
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
    // The libraries' own warnings and errors must not reach stdout or stderr; the outcomes go into
    // the failure text.
    EXPECT_EQ(out + err, "") << outcomes;
    EXPECT_EQ(outcomes.find("ok"), std::string::npos) << outcomes;
}

} // namespace

namespace {

// The fuzzing seeds are only worth having while they are good pictures.
TEST(PictureLoader, EverySeedOfTheFuzzingCorpusLoads) {
    // Counting the seeds keeps an empty or misplaced corpus directory from passing silently.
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
        // rfind at position 0 tests whether the outcome begins with "unexpected"; every other
        // error or "ok" counts as answered.
        EXPECT_EQ(LoadOutcome(entry.path().string()).rfind("unexpected", 0), std::string::npos)
            << entry.path();
    }
}

} // namespace
