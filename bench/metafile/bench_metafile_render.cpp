// Playing metafiles in-process, as the player does: a page of 1000 x 1000
// pixels with 600 shapes, and the small seeds of the renderer's fuzzing.
#include "MetafileFiles.h"
#include "imageio/metafile/MetafileRender.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace mffiles;
using namespace plat::imageio::metafile;

namespace {

uint32_t Colour(int i) {
    return Rgb(uint8_t(i * 37), uint8_t(i * 91), uint8_t(i * 53));
}

// 600 filled shapes with outlines on 10 x 10 inches at 100 units per inch.
Bytes BusyWmf() {
    TWmfWriter w;
    w.Placeable(0, 0, 1000, 1000, 96);
    w.Pen(0, 2, Rgb(0, 0, 0));
    w.Select(0);
    for (int i = 0; i < 600; ++i) {
        w.SolidBrush(Colour(i));
        w.Select(1);
        const int x = (i * 53) % 900, y = (i * 97) % 900;
        w.Box(i % 2 ? TWmfWriter::Ellipse : TWmfWriter::Rectangle, x, y, x + 100, y + 80);
        w.Record(TWmfWriter::DeleteObject, {1});
    }
    return w.Finish();
}

Bytes BusyEmf() {
    // 1000 x 1000 pixels of a 96 dpi reference device.
    TEmfWriter e({0, 0, 999, 999}, {0, 0, 26458, 26458}, 1000, 1000, 264, 264);
    for (int i = 0; i < 600; ++i) {
        e.SolidBrush(Colour(i));
        e.Select(uint32_t(i + 1));
        const int x = (i * 53) % 900, y = (i * 97) % 900;
        e.Box(i % 2 ? TEmfWriter::Ellipse : TEmfWriter::Rectangle, x, y, x + 100, y + 80);
    }
    return e.Finish();
}

void Play(benchmark::State& state, TKind kind, const Bytes& file) {
    for (auto _ : state) {
        TRaster raster;
        if (Render(kind, file.data(), file.size(), {}, raster) != TRenderResult::Ok) std::abort();
        benchmark::DoNotOptimize(raster.pixels.data());
    }
}

void BM_BusyWmf(benchmark::State& state) {
    Play(state, TKind::Wmf, BusyWmf());
}
void BM_BusyEmf(benchmark::State& state) {
    Play(state, TKind::Emf, BusyEmf());
}

} // namespace

BENCHMARK(BM_BusyWmf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyEmf)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
