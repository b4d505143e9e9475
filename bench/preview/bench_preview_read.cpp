// Reading pictures that declare 16384 x 16384 pixels in a few bytes: as an
// opening reads them, and within the limits of the open dialog's preview.
// Each also reports how far the resident memory grew while it was read.
#include "MetafileFiles.h"
#include "PictureFiles.h"
#include "ResidentMemory.h"
#include "imageio/MetafileReader.h"
#include "imageio/PictureLoader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

namespace {

picfiles::Bytes HugeJpeg() {
    const picfiles::TRgbaPicture small{8, 8, picfiles::Bytes(8 * 8 * 4, 0x80)};
    picfiles::Bytes jpeg = picfiles::MakeJpeg(small, picfiles::JpegKind::Baseline);
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = 0x40, jpeg[i + 6] = 0, jpeg[i + 7] = 0x40, jpeg[i + 8] = 0;
            break;
        }
    return jpeg;
}

picfiles::Bytes HugeRleBmp() {
    return picfiles::MakeEmptyRleBmp(16384);
}

picfiles::Bytes HugePng() {
    return picfiles::MakePngByRows(
        16384, 16384, [](int, uint8_t* row) { std::fill(row, row + 16384 * 4, uint8_t(0xC0)); });
}

picfiles::Bytes HugeEmf() {
    mffiles::TEmfWriter emf({0, 0, 16383, 16383}, {0, 0, 433487, 433487});
    emf.SolidBrush(mffiles::Rgb(255, 0, 0));
    emf.Select(1);
    emf.Box(mffiles::TEmfWriter::Rectangle, 10, 10, 1000, 1000);
    return emf.Finish();
}

// The preview's limits, as the open dialog gives them.
plat::TLoadLimits PreviewLimits() {
    plat::TLoadLimits limits;
    limits.MaxPixels = int64_t(1) << 24;
    limits.MaxLibraryMemory = int64_t(64) << 20;
    limits.ShrinkTo = 200;
    return limits;
}

void Read(benchmark::State& state, picfiles::Bytes (*make)(), const char* name, bool preview) {
    plat::imageio::TMetafilePlayer player;
    player.Path = METAFILE_PLAYER_FILE;
    plat::imageio::SetMetafilePlayer(player);
    const picfiles::TTempDir dir;
    const std::string path = dir.Write(name, make());
    long grown = 0;
    for (auto _ : state) {
        // Sampled beside the reading: the peak of the process may predate it.
        std::atomic<bool> reading{true};
        long most = ResidentBytes();
        const long before = most;
        std::thread sampler([&] {
            while (reading) {
                most = std::max(most, ResidentBytes());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        plat::TBitmap32 picture;
        try {
            plat::LoadFromFile(picture, path, preview ? PreviewLimits() : plat::TLoadLimits{});
        } catch (const std::exception&) {
            // Refused: what it cost to find out is what is measured.
        }
        reading = false;
        sampler.join();
        grown = std::max(grown, most - before);
    }
    state.counters["grown_MiB"] = double(grown) / (1 << 20);
}

#define READS(name, make, file)                                                                    \
    BENCHMARK_CAPTURE(Read, name##_opening, make, file, false)                                     \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->Iterations(1);                                                                           \
    BENCHMARK_CAPTURE(Read, name##_preview, make, file, true)->Unit(benchmark::kMillisecond)

READS(jpeg, HugeJpeg, "huge.jpg");
READS(rle_bmp, HugeRleBmp, "huge-rle.bmp");
READS(png, HugePng, "huge.png");
READS(emf, HugeEmf, "huge.emf");

} // namespace
