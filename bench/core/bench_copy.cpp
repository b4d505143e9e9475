// Benchmarks of the window-free units.
#include "bitmap/Bitmap32.h"

#include <benchmark/benchmark.h>

namespace {

// The reference other figures are read against: one plain copy of a picture.
void BM_CopyPicture1000(benchmark::State& state) {
    plat::TBitmap32 a(1000, 1000), b;
    for (auto _ : state) {
        b.Assign(a);
        benchmark::DoNotOptimize(b.Bits());
    }
}
BENCHMARK(BM_CopyPicture1000)->Unit(benchmark::kMillisecond);

} // namespace
