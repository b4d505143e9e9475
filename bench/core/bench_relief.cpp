// The relief at the largest fitted size, 1000 x 1000 pixels: the mesh build
// against a build that inserts one point and one cell at a time, the STL save
// against a plain copy and VTK's writer, and the memory a generation takes.
#include "ReliefMesh.h"
#include "StlExport.h"

#include "ReliefReference.h"
#include "ResidentMemory.h"
#include "StlReference.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

const plat::TBitmap32& Picture() {
    static const plat::TBitmap32 picture = [] {
        plat::TBitmap32 b(1000, 1000);
        std::mt19937 random(42);
        for (int r = 0; r < b.Height(); ++r)
            for (int c = 0; c < b.Width(); ++c) {
                const auto g = uint8_t(random());
                b.SetPixel(c, r, plat::Color32(g, g, g));
            }
        return b;
    }();
    return picture;
}

TReliefParams Params() {
    TReliefParams p;
    p.tamanho = 100;
    p.zDim = 2;
    p.tk = 0.25;
    p.borda = [] { return 3.0; };
    return p;
}

double ResidentMB() {
    return double(ResidentBytes()) / 1e6;
}

double PeakMB() {
    return double(PeakResidentBytes()) / 1e6;
}

// Each mesh is released outside the timing, as the next generation would.
void BM_ReliefBuild(benchmark::State& state) {
    const plat::TBitmap32& picture = Picture();
    for (auto _ : state) {
        auto mesh = BuildRelief(picture, Params(), false);
        benchmark::DoNotOptimize(mesh.Get());
        state.PauseTiming();
        mesh = nullptr;
        state.ResumeTiming();
    }
    state.counters["points"] = double(ReliefCounts(1000, 1000).Points());
}
BENCHMARK(BM_ReliefBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReliefBuildOneByOne(benchmark::State& state) {
    const plat::TBitmap32& picture = Picture();
    for (auto _ : state) {
        auto mesh = BuildReliefOneByOne(picture, Params(), false);
        benchmark::DoNotOptimize(mesh.Get());
        state.PauseTiming();
        mesh = nullptr;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReliefBuildOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime();

// A folder on a real disk for the files the save benchmark writes: the one
// named by SORAVEL_BENCH_DIR, else the working folder (run it from the build
// folder, not from a tmpfs).
std::string BenchFolder() {
    const char* named = std::getenv("SORAVEL_BENCH_DIR");
    return named && *named ? named : ".";
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Starts the process's peak resident size afresh; false when the system cannot.
bool ResetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return bool(out);
}

void Flush(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        (void)fsync(fd);
        close(fd);
    }
}

// The save of the largest plate through the program's own path, and in the
// same run the two figures it is read against: a copy of the saved file with
// a flush to the disk (cp, then fsync), and VTK's triangle filter and STL
// writer on the same mesh. The reported time is the save's.
void BM_StlSaveAgainstCopy(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(BenchFolder()) / "soravel-bench-stl";
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (!fs::create_directories(folder, ec)) {
        state.SkipWithError("cannot make the benchmark's folder");
        return;
    }
    struct statfs disk {};
    if (statfs(folder.c_str(), &disk) == 0 && disk.f_type == TMPFS_MAGIC)
        state.SetLabel("warning: tmpfs, not a disk");

    const auto mesh = BuildRelief(Picture(), Params(), false);
    const std::string saved = (folder / "placa.stl").string();
    const std::string copied = (folder / "copia.stl").string();
    const std::string vtk = (folder / "vtk.stl").string();
    double save = 0, copy = 0, writer = 0, peak = 0, size = 0;
    for (auto _ : state) {
        // Like the copy, the save makes a new file.
        fs::remove(saved, ec);
        const double before = ResidentMB();
        const bool reset = ResetPeak();
        auto start = std::chrono::steady_clock::now();
        SaveStl(mesh, saved);
        const double once = Seconds(start);
        save += once;
        state.SetIterationTime(once);
        if (reset) peak = std::max(peak, PeakMB() - before);
        size = double(fs::file_size(saved));

        start = std::chrono::steady_clock::now();
        const std::string command = "cp '" + saved + "' '" + copied + "'";
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("cp failed");
            break;
        }
        Flush(copied);
        copy += Seconds(start);

        start = std::chrono::steady_clock::now();
        if (!WriteStlWithVtk(mesh, vtk)) {
            state.SkipWithError("VTK's writer failed");
            break;
        }
        writer += Seconds(start);
        // Its data go to the disk before the next round, outside the timing.
        Flush(vtk);
        fs::remove(copied, ec);
        fs::remove(vtk, ec);
    }
    const double rounds = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["save_s"] = save / rounds;
    state.counters["cp_fsync_s"] = copy / rounds;
    state.counters["vtk_writer_s"] = writer / rounds;
    state.counters["save_per_copy"] = copy > 0 ? save / copy : 0;
    state.counters["save_peak_extra_MB"] = peak;
    state.counters["file_MB"] = size / 1e6;
    fs::remove_all(folder, ec);
}
BENCHMARK(BM_StlSaveAgainstCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Ten generations in a row, each replacing the mesh before, as the window does:
// resident memory after the first and after the last, and the process's peak.
void BM_ReliefTenGenerations(benchmark::State& state) {
    const plat::TBitmap32& picture = Picture();
    double first = 0, low = 1e12, high = 0;
    for (auto _ : state) {
        vtkSmartPointer<vtkPolyData> polydata;
        for (int k = 0; k < 10; ++k) {
            polydata = BuildRelief(picture, Params(), false);
            const double now = ResidentMB();
            if (k == 0) first = now;
            low = std::min(low, now);
            high = std::max(high, now);
        }
    }
    state.counters["rss_after_first_MB"] = first;
    state.counters["rss_min_MB"] = low;
    state.counters["rss_max_MB"] = high;
    state.counters["peak_rss_MB"] = PeakMB();
}
BENCHMARK(BM_ReliefTenGenerations)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The memory one generation adds to the process's peak; meaningful when run
// alone: --benchmark_filter=BM_ReliefPeakOfOneGeneration
void BM_ReliefPeakOfOneGeneration(benchmark::State& state) {
    const plat::TBitmap32& picture = Picture();
    const double before = PeakMB();
    for (auto _ : state) {
        auto mesh = BuildRelief(picture, Params(), false);
        benchmark::DoNotOptimize(mesh.Get());
    }
    state.counters["peak_delta_MB"] = PeakMB() - before;
}
BENCHMARK(BM_ReliefPeakOfOneGeneration)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
