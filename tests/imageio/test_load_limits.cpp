// The bounds one reading may be given (a preview's): pixels, a scaled-down
// JPEG, a reading given up, and limits that belong to one thread.
#include "LoadOutcome.h"
#include "MetafileFiles.h"
#include "PictureFiles.h"
#include "imageio/MetafileReader.h"
#include "imageio/PictureLoader.h"
#include "imageio/ReaderSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace plat;
using picfiles::Bytes;

namespace {

// Loads with explicit limits and returns the same text forms as LoadOutcome: "ok", or the
// exception kind and its message. Any other std::exception is prefixed "other".
std::string Outcome(const std::string& path, TBitmap32& target, const TLoadLimits& limits) {
    try {
        LoadFromFile(target, path, limits);
        return "ok";
    } catch (const EOutOfMemory& e) {
        return "EOutOfMemory: " + e.Message();
    } catch (const EInvalidGraphic& e) {
        return "EInvalidGraphic: " + e.Message();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
}

// Returns limits with only MaxPixels set; every other bound keeps its default.
TLoadLimits Pixels(int64_t count) {
    TLoadLimits limits;
    limits.MaxPixels = count;
    return limits;
}

// One opaque colour, 200, 100, 50, everywhere, so any scaled or lossy decode should stay near it
// at any point.
picfiles::TRgbaPicture Flat(int width, int height) {
    picfiles::TRgbaPicture p{width, height, Bytes(size_t(width) * size_t(height) * 4)};
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        p.rgba[i] = 200, p.rgba[i + 1] = 100, p.rgba[i + 2] = 50, p.rgba[i + 3] = 255;
    }
    return p;
}

// 100 x 50 pixels at 96 dpi, a red box inside.
Bytes SmallEmf() {
    // The frame is in hundredths of a millimetre. 100 pixels at 96 dpi are 26.46 mm, hence 2645
    // wide and 1322 high.
    mffiles::TEmfWriter emf({0, 0, 99, 49}, {0, 0, 2645, 1322});
    emf.SolidBrush(mffiles::Rgb(255, 0, 0));
    emf.Select(1);
    emf.Box(mffiles::TEmfWriter::Rectangle, 10, 10, 90, 40);
    return emf.Finish();
}

TEST(LoadLimits, APictureOfMorePixelsThanAllowedIsOutOfMemoryAndOneOfAsManyLoads) {
    picfiles::TBmp bmp;
    bmp.width = 2, bmp.height = 2, bmp.bpp = 24;
    // Each row holds two 24-bit pixels, 6 bytes padded to 8, and there are two rows, giving 16
    // bytes.
    bmp.pixels = Bytes(16, 0x40);
    struct TCase {
        const char* name;
        Bytes bytes;
        int64_t pixels;
    };
    // Each count is width times height: 2 x 2, 3 x 2, 16 x 8 = 128, and 100 x 50 = 5000 for the
    // EMF.
    const TCase cases[] = {
        {"a.bmp", picfiles::MakeBmp(bmp), 4},
        {"a.png", picfiles::MakePng(Flat(3, 2), picfiles::PngKind::Rgba), 6},
        {"a.tif", picfiles::MakeTiff(Flat(3, 2), picfiles::TiffKind::Rgb), 6},
        {"a.jpg", picfiles::MakeJpeg(Flat(16, 8), picfiles::JpegKind::Progressive), 128},
        {"a.emf", SmallEmf(), 5000},
    };
    picfiles::TTempDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write(c.name, c.bytes);
        TBitmap32 target(1, 1);
        // One pixel under the count is refused and the 1 x 1 target is kept; exactly the count
        // loads.
        EXPECT_EQ(Outcome(path, target, Pixels(c.pixels - 1)), OutOfMemory);
        EXPECT_EQ(target.Width(), 1);
        ASSERT_EQ(Outcome(path, target, Pixels(c.pixels)), "ok");
        EXPECT_EQ(target.PixelCount(), c.pixels);
        // The bounds end with the reading.
        EXPECT_EQ(LoadOutcome(path, target), "ok");
    }
}

TEST(LoadLimits, OnlyTightenTheReadersOwnLimits) {
    picfiles::TTempDir dir;
    const std::string path =
        dir.Write("a.jpg", picfiles::MakeJpeg(Flat(16, 8), picfiles::JpegKind::Baseline));
    // Reader limits are shared state, so the saved copy goes back before the last check. EXPECT
    // rather than ASSERT lets that restore run even when the first check fails.
    const imageio::TReaderLimits saved = imageio::ReaderLimits();
    imageio::SetReaderLimits({100, saved.MaxLibraryMemory});
    TBitmap32 target;
    // Allowing 1 << 20 pixels in the call does not lift the reader's own limit of 100.
    EXPECT_EQ(Outcome(path, target, Pixels(int64_t(1) << 20)), OutOfMemory);
    imageio::SetReaderLimits(saved);
    EXPECT_EQ(Outcome(path, target, Pixels(int64_t(1) << 20)), "ok");
}

TEST(LoadLimits, AJpegIsDecodedAtTheSmallestEighthThatKeepsItsLongerSide) {
    picfiles::TTempDir dir;
    const std::string path =
        dir.Write("a.jpg", picfiles::MakeJpeg(Flat(800, 600), picfiles::JpegKind::Baseline));
    struct TCase {
        int shrinkTo;
        int width, height;
    };
    // For 800 x 600, 0 and anything above 400 keep full size, while 400 and 201 give 4/8 (400 x
    // 300). 200 gives 2/8, and 100 and 1 both give 1/8 (100 x 75), the smallest scale.
    const TCase cases[] = {
        {0, 800, 600},   {1000, 800, 600}, {401, 800, 600}, {400, 400, 300},
        {201, 400, 300}, {200, 200, 150},  {100, 100, 75},  {1, 100, 75},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.shrinkTo);
        TLoadLimits limits;
        limits.ShrinkTo = c.shrinkTo;
        // The pixel limit holds for the pixels decoded, not those declared.
        limits.MaxPixels = int64_t(c.width) * c.height;
        TBitmap32 target;
        ASSERT_EQ(Outcome(path, target, limits), "ok");
        EXPECT_EQ(target.Width(), c.width);
        EXPECT_EQ(target.Height(), c.height);
        const TColor32 p = target.Pixel(c.width / 2, c.height / 2);
        EXPECT_NEAR(int(RedComponent(p)), 200, 3);
        EXPECT_NEAR(int(GreenComponent(p)), 100, 3);
        EXPECT_NEAR(int(BlueComponent(p)), 50, 3);
    }
}

TEST(LoadLimits, AReadingNoLongerWantedGivesUp) {
    picfiles::TTempDir dir;
    // The flag starts true, so the first JPEG read is given up. It is reset to false before the
    // metafile part, so that reading starts out wanted.
    std::atomic<bool> abandoned{true};
    TLoadLimits limits;
    limits.Abandoned = &abandoned;
    TBitmap32 target;
    const std::string jpeg =
        dir.Write("a.jpg", picfiles::MakeJpeg(Flat(64, 64), picfiles::JpegKind::Baseline));
    EXPECT_NE(Outcome(jpeg, target, limits), "ok");
    abandoned = false;
    EXPECT_EQ(Outcome(jpeg, target, limits), "ok");

    // A player that never answers is left at once, long before its time runs out.
    const imageio::TMetafilePlayer saved = imageio::MetafilePlayer();
    // The 20 s timeout is far beyond the 5 s bound checked below, so only the flag can end the
    // reading in time.
    imageio::TMetafilePlayer standIn;
    standIn.Path = STAND_IN_PLAYER_FILE;
    standIn.TimeoutMs = 20000;
    imageio::SetMetafilePlayer(standIn);
    std::string order = "hang\n";
    order.resize(64, '.');
    const std::string hang = dir.Write("hang.emf", Bytes(order.begin(), order.end()));
    // Raises the flag after 200 ms, while the player is already running.
    std::thread giveUp([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        abandoned = true;
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Outcome(hang, target, limits), "EInvalidGraphic: Metafile is not valid");
    const auto took = std::chrono::steady_clock::now() - started;
    // The thread is joined and the player restored before the timing check, so neither outlives
    // the test.
    giveUp.join();
    imageio::SetMetafilePlayer(saved);
    EXPECT_LT(took, std::chrono::seconds(5));
    // The failed metafile read leaves the 64 x 64 bitmap from the earlier JPEG untouched.
    EXPECT_EQ(target.Width(), 64);
}

TEST(LoadLimits, BelongToTheReadingsOfOneThread) {
    picfiles::TTempDir dir;
    const std::string path =
        dir.Write("a.jpg", picfiles::MakeJpeg(Flat(16, 8), picfiles::JpegKind::Baseline));
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    // Keeps loading with a 1-pixel limit, counting each refusal, while the main thread loads the
    // same file with no limit.
    std::thread tight([&] {
        TBitmap32 target;
        while (!stop)
            if (Outcome(path, target, Pixels(1)) == OutOfMemory) ++refused;
    });
    int loaded = 0;
    for (int i = 0; i < 200; ++i) {
        TBitmap32 target;
        if (LoadOutcome(path, target) == "ok") ++loaded;
    }
    // Waits for at least one refusal, so the limited thread surely ran with its limit in force.
    while (refused == 0)
        std::this_thread::yield();
    stop = true;
    tight.join();
    // Every unlimited load succeeded, so the other thread's limit never reached these readings.
    EXPECT_EQ(loaded, 200);
}

} // namespace
