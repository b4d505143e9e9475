// Fitting a large picture and one step of a tone slider, read against one
// plain copy of a picture of the same size (BM_CopyPicture1000).
#include "bitmap/Filters.h"
#include "bitmap/Resampler.h"
#include "im_Basic.h"

#include <benchmark/benchmark.h>

namespace {

plat::TBitmap32 Photo(int w, int h) {
    plat::TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y,
                       plat::Color32(uint8_t(x * 7 + y), uint8_t(y * 5 + 3), uint8_t((x ^ y) * 3)));
    return b;
}

// A fit as the window makes it: the temporary copy, the resize, and the
// fitted picture copied to the base, the scratch copy and the view.
void BM_Fit4000x3000To1000(benchmark::State& state) {
    const plat::TBitmap32 loaded = Photo(4000, 3000);
    plat::TBitmap32 fitted, base, scratch, shown;
    for (auto _ : state) {
        plat::TBitmap32 temp;
        temp.Assign(loaded);
        const plat::TPictureSize size = plat::FittedSize(4000, 3000, float(1000.0 / 4000));
        fitted.SetSize(size.Width, size.Height);
        plat::TKernelResampler().Draw(fitted, temp);
        base.Assign(fitted);
        scratch.Assign(fitted);
        shown.Assign(fitted);
        benchmark::DoNotOptimize(shown.Bits());
    }
}
BENCHMARK(BM_Fit4000x3000To1000)->Unit(benchmark::kMillisecond);

// The resize alone.
void BM_Resize4000x3000To1000(benchmark::State& state) {
    const plat::TBitmap32 loaded = Photo(4000, 3000);
    plat::TBitmap32 fitted(1000, 750);
    for (auto _ : state) {
        plat::TKernelResampler().Draw(fitted, loaded);
        benchmark::DoNotOptimize(fitted.Bits());
    }
}
BENCHMARK(BM_Resize4000x3000To1000)->Unit(benchmark::kMillisecond);

// One slider step: a copy of the base, the negative when it is on (the
// argument), the three tables, and the copy to the view.
void BM_ToneStep1000x1000(benchmark::State& state) {
    const bool negative = state.range(0) != 0;
    const plat::TBitmap32 base = Photo(1000, 1000);
    plat::TBitmap32 scratch, shown;
    for (auto _ : state) {
        scratch.Assign(base);
        if (negative)
            plat::ApplyBitmask(scratch, scratch,
                               plat::CreateBitmask(plat::TColor32Components::All()),
                               plat::TLogicalOperator::loXOR);
        im_Basic::contrast(scratch, -0.2);
        im_Basic::brightness(scratch, 0.1);
        im_Basic::gamma(scratch, 1.5);
        shown.Assign(scratch);
        benchmark::DoNotOptimize(shown.Bits());
    }
}
BENCHMARK(BM_ToneStep1000x1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The reference, on the same picture.
void BM_CopySamePicture1000x1000(benchmark::State& state) {
    const plat::TBitmap32 base = Photo(1000, 1000);
    plat::TBitmap32 copy;
    for (auto _ : state) {
        copy.Assign(base);
        benchmark::DoNotOptimize(copy.Bits());
    }
}
BENCHMARK(BM_CopySamePicture1000x1000)->Unit(benchmark::kMillisecond);

} // namespace
