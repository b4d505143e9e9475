// Reading JPEG and TIFF files: short files that claim a huge picture (each
// should fail at once, touching little memory) and large real-sized ones (the
// check of large TIFF strips in parts against reading them at once).
#include "LoadOutcome.h"
#include "PictureFiles.h"
#include "ResidentMemory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

namespace {

const picfiles::TTempDir& Dir() {
    static const picfiles::TTempDir dir;
    return dir;
}

// A 16 x 8 JPEG whose frame header claims 16384 x 16384, end marker and all.
const std::string& ClaimingJpeg() {
    static const std::string path = [] {
        picfiles::TRgbaPicture p{16, 8, {}};
        for (int i = 0; i < 16 * 8; ++i)
            p.rgba.insert(p.rgba.end(), {200, 100, 50, 255});
        picfiles::Bytes b = picfiles::MakeJpeg(p, picfiles::JpegKind::Baseline);
        for (size_t i = 2; i + 9 < b.size(); ++i)
            if (b[i] == 0xFF && b[i + 1] == 0xC0) {
                b[i + 5] = b[i + 7] = 0x40;
                b[i + 6] = b[i + 8] = 0;
                break;
            }
        return Dir().Write("claims.jpg", b);
    }();
    return path;
}

const std::string& ClaimingTiff() {
    static const std::string path =
        Dir().Write("claims.tif", picfiles::MakeLzwTiffClaiming(16384, 16384));
    return path;
}

// 4000 x 3000, flat rows crossed by stripes: LZW holds it in a few hundred
// kilobytes, so one strip of it is checked in parts before it is read.
const picfiles::TRgbaPicture& Large() {
    static const picfiles::TRgbaPicture picture = [] {
        picfiles::TRgbaPicture p{4000, 3000, {}};
        p.rgba.reserve(size_t(4000) * 3000 * 4);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                p.rgba.insert(p.rgba.end(), {uint8_t(x % 97 ? y : x), uint8_t(y / 5), 200, 255});
        return p;
    }();
    return picture;
}

const std::string& LargeTiff(uint32_t rowsPerStrip) {
    static std::string paths[2];
    std::string& path = paths[rowsPerStrip == 3000 ? 0 : 1];
    if (path.empty())
        path = Dir().Write("large" + std::to_string(rowsPerStrip) + ".tif",
                           picfiles::MakeTiffOfParts(Large(), rowsPerStrip, 0, COMPRESSION_LZW));
    return path;
}

void Load(benchmark::State& state, const std::string& path, bool opens) {
    for (auto _ : state) {
        plat::TBitmap32 b;
        const bool ok = LoadOutcome(path, b) == "ok";
        if (ok != opens) state.SkipWithError("unexpected outcome");
        benchmark::DoNotOptimize(b.Bits());
    }
    state.counters["peak_MB"] = double(LoadInChild(path).peakGrowthKB) / 1024;
}

void BM_JpegClaiming16384(benchmark::State& state) {
    Load(state, ClaimingJpeg(), false);
}
BENCHMARK(BM_JpegClaiming16384)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TiffLzw126BytesClaiming16384(benchmark::State& state) {
    Load(state, ClaimingTiff(), false);
}
BENCHMARK(BM_TiffLzw126BytesClaiming16384)->Unit(benchmark::kMillisecond)->UseRealTime();

// The argument: rows per strip; 3000 is one strip, checked in parts first.
void BM_TiffLzw4000x3000(benchmark::State& state) {
    Load(state, LargeTiff(uint32_t(state.range(0))), true);
}
BENCHMARK(BM_TiffLzw4000x3000)->Arg(3000)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
