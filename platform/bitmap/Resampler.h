#pragma once
// Resizing working bitmaps with a kernel resampler in integer arithmetic:
// weights in 256ths, sums in integers, so that a resize comes out the same on
// every build.

#include "bitmap/Bitmap32.h"

#include <vector>

namespace plat {

// Lanczos window of radius 3: sinc(t) * sinc(t / 3) inside the radius.
struct TLanczosKernel {
    static constexpr double Width = 3.0;
    double Filter(double t) const;
};

// One source pixel of a target pixel along an axis, weighted in 256ths.
struct TResampleTap {
    int Index; // already clamped into the source
    int Weight;
};

// The taps of each target pixel of one axis; each list's weights add up to 256.
using TMappingTable = std::vector<std::vector<TResampleTap>>;

class TKernelResampler {
public:
    explicit TKernelResampler(TLanczosKernel kernel = {}) : kernel_(kernel) {}

    // Source pixels feeding each of dstSize target pixels of an axis of
    // srcSize pixels (dstSize at most srcSize; an axis that keeps its size
    // takes each pixel at its own position).
    TMappingTable BuildMappingTable(int srcSize, int dstSize) const;

    // Draws the whole of Src onto the whole of Dst, whose size is kept; every
    // channel of every pixel of Dst is overwritten. Shrinks only.
    void Draw(TBitmap32& Dst, const TBitmap32& Src) const;

private:
    TLanczosKernel kernel_;
};

// Picture size after scaling by factor: each side times the factor, formed
// exactly, narrowed to single precision and rounded halves to even.
struct TPictureSize {
    int Width;
    int Height;
    bool operator==(const TPictureSize&) const = default;
};
int FittedSide(int side, float factor);
TPictureSize FittedSize(int width, int height, float factor);

} // namespace plat
