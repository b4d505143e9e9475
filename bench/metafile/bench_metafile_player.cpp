// Loading a metafile through the player, as the program does: the cost per
// pixel of a frame filled by one shape, at sizes up to the largest played.
// The player's processor time is counted apart, against its limit.
#include "MetafileFiles.h"
#include "imageio/MetafileReader.h"
#include "imageio/PictureLoader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using namespace mffiles;

namespace {

// Counts only child processes that have ended and been waited for, so its difference across one
// load is the processor time of the player runs that load waited for.
double ChildCpuSeconds() {
    rusage use{};
    getrusage(RUSAGE_CHILDREN, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

Bytes FilledEmf(int side) {
    // The frame is in hundredths of a millimetre at 96 pixels per inch: side 1024 gives 1024 *
    // 2540 / 96 = 27093, with the product taken in 64 bits.
    const int32_t frame = int32_t(int64_t(side) * 2540 / 96);
    TEmfWriter e({0, 0, side - 1, side - 1}, {0, 0, frame, frame});
    e.SolidBrush(Rgb(200, 30, 40));
    e.Select(1);
    e.Box(TEmfWriter::Rectangle, 0, 0, side, side);
    return e.Finish();
}

Bytes FilledWmf(int side) {
    TWmfWriter w;
    w.Placeable(0, 0, int16_t(side), int16_t(side), 96);
    w.SolidBrush(Rgb(200, 30, 40));
    w.Select(0);
    w.Box(TWmfWriter::Rectangle, 0, 0, side, side);
    return w.Finish();
}

void Load(benchmark::State& state, const char* extension, Bytes (*make)(int)) {
    plat::imageio::TMetafilePlayer player;
    player.Path = METAFILE_PLAYER_FILE;
    plat::imageio::SetMetafilePlayer(player);
    const int side = int(state.range(0));
    // The process id keeps concurrent runs from writing the same file.
    const std::string path =
        std::string("/tmp/bench-player-") + std::to_string(getpid()) + "." + extension;
    const Bytes file = make(side);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // Aborts when the file cannot be written in full, rather than timing a load of a broken file.
    if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size()) std::abort();
    std::fclose(f);
    double cpu = 0;
    for (auto _ : state) {
        plat::TBitmap32 picture;
        const double before = ChildCpuSeconds();
        plat::LoadFromFile(picture, path);
        cpu += ChildCpuSeconds() - before;
        // A width other than the side means the load did not give the full picture, so the figures
        // would be meaningless.
        if (picture.Width() != side) std::abort();
    }
    std::remove(path.c_str());
    // Pixels over all rounds: side 2048 over 10 rounds is 41,943,040.
    const double pixels = double(side) * side * double(state.iterations());
    state.counters["player_cpu_ns_per_pixel"] = cpu * 1e9 / pixels;
    state.counters["player_cpu_s"] = cpu / double(state.iterations());
}

void BM_EmfThroughThePlayer(benchmark::State& state) {
    Load(state, "emf", FilledEmf);
}
void BM_WmfThroughThePlayer(benchmark::State& state) {
    Load(state, "wmf", FilledWmf);
}

} // namespace

// The argument is the side in pixels of the square that is filled.
BENCHMARK(BM_EmfThroughThePlayer)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WmfThroughThePlayer)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
