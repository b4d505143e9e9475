// The relief at the largest fitted size, 1000 x 1000 pixels: the mesh build
// against a build that inserts one point and one cell at a time, the triangle
// filter, the STL write, and the memory a generation takes.
#include "ReliefMesh.h"
#include "StlExport.h"

#include "ReliefReference.h"
#include "ResidentMemory.h"
#include "TempFolder.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkSTLWriter.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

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

void BM_TriangleFilter(benchmark::State& state) {
    auto mesh = BuildRelief(Picture(), Params(), false);
    for (auto _ : state) {
        auto triangles = Triangulate(mesh);
        benchmark::DoNotOptimize(triangles.Get());
        state.PauseTiming();
        triangles = nullptr;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TriangleFilter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StlWrite(benchmark::State& state) {
    const TempFolder folder;
    const std::filesystem::path path = folder.Path() / "placa.stl";
    auto triangles = Triangulate(BuildRelief(Picture(), Params(), false));
    for (auto _ : state)
        WriteStl(triangles, path);
    state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_StlWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// VTK's writer alone, straight at the target: what the safe save adds is the
// difference (the flush to the disk and the rename).
void BM_StlWriterAlone(benchmark::State& state) {
    const TempFolder folder;
    const std::string path = (folder.Path() / "placa.stl").string();
    auto triangles = Triangulate(BuildRelief(Picture(), Params(), false));
    for (auto _ : state) {
        auto writer = vtkSmartPointer<vtkSTLWriter>::New();
        writer->SetFileName(path.c_str());
        writer->SetInputData(triangles);
        writer->Write();
    }
}
BENCHMARK(BM_StlWriterAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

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
