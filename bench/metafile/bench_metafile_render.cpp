// Playing metafiles in-process, as the player does: a page of 1000 x 1000
// pixels with 600 shapes, and files that save drawing states by the thousand.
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

// After a drawing, state.range(0) times `saves` saves and one restore by the
// count `restore`; libwmf takes back one state per restore.
Bytes SavesWmf(int64_t cycles, int saves, int restore) {
    TWmfWriter w;
    w.Placeable(0, 0, 1000, 500, 1000);
    w.Box(TWmfWriter::Rectangle, 0, 0, 10, 10);
    for (int64_t c = 0; c < cycles; ++c) {
        for (int i = 0; i < saves; ++i)
            w.Record(TWmfWriter::SaveDc, {});
        w.Record(TWmfWriter::RestoreDc, {restore});
    }
    w.Box(TWmfWriter::Rectangle, 100, 100, 500, 300);
    return w.Finish();
}

void Answer(benchmark::State& state, const Bytes& file, TRenderResult expected) {
    for (auto _ : state) {
        TRaster raster;
        if (Render(TKind::Wmf, file.data(), file.size(), {}, raster) != expected) std::abort();
        benchmark::DoNotOptimize(raster.pixels.data());
    }
}

// Refused: the states nest ever deeper.
void BM_SavesRestoredByCount(benchmark::State& state) {
    Answer(state, SavesWmf(state.range(0), 255, -255), TRenderResult::Invalid);
}
// Played: each save is taken back.
void BM_SavesRestoredOneByOne(benchmark::State& state) {
    Answer(state, SavesWmf(state.range(0), 1, -1), TRenderResult::Ok);
}

} // namespace

BENCHMARK(BM_BusyWmf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyEmf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavesRestoredByCount)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavesRestoredOneByOne)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
