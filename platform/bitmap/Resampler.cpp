#include "bitmap/Resampler.h"

#include "numbers/Exceptions.h"
#include "numbers/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <numbers>

namespace plat {

double TLanczosKernel::Filter(double t) const {
    if (std::fabs(t) >= Width) return 0.0;
    if (t == 0.0) return 1.0;
    const double x = std::numbers::pi * t;
    return std::sin(x) / x * (std::sin(x / Width) / (x / Width));
}

TMappingTable TKernelResampler::BuildMappingTable(int srcSize, int dstSize) const {
    TMappingTable table(size_t(std::max(dstSize, 0)));
    if (srcSize <= 0 || dstSize <= 0) return table;
    if (srcSize == dstSize) {
        for (int d = 0; d < dstSize; ++d)
            table[size_t(d)] = {{d, 256}};
        return table;
    }
    const double k = double(dstSize) / srcSize;
    // Shrinking widens the kernel by 1 / k.
    const double scale = std::min(k, 1.0);
    const double radius = TLanczosKernel::Width / scale;
    const int last = srcSize - 1;
    for (int d = 0; d < dstSize; ++d) {
        // The outer edges of source and target coincide.
        const double c = (d + 0.5) / k - 0.5;
        const auto lo = int64_t(std::floor(c - radius));
        const auto hi = int64_t(std::ceil(c + radius));
        std::vector<TResampleTap>& taps = table[size_t(d)];
        for (int64_t j = lo; j <= hi; ++j) {
            const double w = scale * kernel_.Filter(scale * (c - double(j)));
            const int weight = int(std::nearbyint(w * 256.0));
            if (weight == 0) continue;
            // Taps past an edge take the edge pixel.
            taps.push_back({int(std::clamp<int64_t>(j, 0, last)), weight});
        }
        if (taps.empty()) {
            taps.push_back({int(std::clamp<int64_t>(int64_t(std::nearbyint(c)), 0, last)), 256});
            continue;
        }
        int sum = 0;
        for (const TResampleTap& t : taps)
            sum += t.Weight;
        // The rounding's deviation goes to the middle tap (the first of two).
        taps[(taps.size() - 1) / 2].Weight += 256 - sum;
    }
    return table;
}

namespace {

// A mapping table laid out flat for the inner loops.
struct FlatTable {
    std::vector<int> first; // taps of target d: [first[d], first[d + 1])
    std::vector<int> index;
    std::vector<int> weight;
};

FlatTable Flatten(const TMappingTable& table) {
    FlatTable flat;
    flat.first.reserve(table.size() + 1);
    for (const auto& taps : table) {
        flat.first.push_back(int(flat.index.size()));
        for (const TResampleTap& t : taps) {
            flat.index.push_back(t.Index);
            flat.weight.push_back(t.Weight);
        }
    }
    flat.first.push_back(int(flat.index.size()));
    return flat;
}

// Channel sums of one target row before the vertical pass, in 256ths:
// blue, green, red and alpha of each target column side by side.
void FilterRow(const TColor32* row, const FlatTable& xs, int dstWidth, int32_t* out) {
    for (int dx = 0; dx < dstWidth; ++dx) {
        int32_t b = 0, g = 0, r = 0, a = 0;
        for (int t = xs.first[size_t(dx)]; t < xs.first[size_t(dx) + 1]; ++t) {
            const TColor32 c = row[xs.index[size_t(t)]];
            const int32_t w = xs.weight[size_t(t)];
            b += w * int32_t(c & 0xFF);
            g += w * int32_t((c >> 8) & 0xFF);
            r += w * int32_t((c >> 16) & 0xFF);
            a += w * int32_t(c >> 24);
        }
        out[0] = b;
        out[1] = g;
        out[2] = r;
        out[3] = a;
        out += 4;
    }
}

uint32_t ToChannel(int32_t sum) {
    constexpr int32_t top = 255 * 256 * 256;
    return uint32_t(std::clamp(sum, 0, top)) >> 16;
}

} // namespace

void TKernelResampler::Draw(TBitmap32& Dst, const TBitmap32& Src) const {
    const int dw = Dst.Width(), dh = Dst.Height();
    if (Dst.Empty() || Src.Empty()) return;
    const FlatTable xs = Flatten(BuildMappingTable(Src.Width(), dw));
    const FlatTable ys = Flatten(BuildMappingTable(Src.Height(), dh));

    // Rows filtered horizontally are kept in a ring just long enough for the
    // taps of one target row, so each source row is filtered about once.
    int span = 1;
    for (int dy = 0; dy < dh; ++dy) {
        const auto b = ys.index.begin() + ys.first[size_t(dy)];
        const auto e = ys.index.begin() + ys.first[size_t(dy) + 1];
        const auto [mn, mx] = std::minmax_element(b, e);
        span = std::max(span, *mx - *mn + 1);
    }
    const size_t rowLength = size_t(dw) * 4;
    std::vector<int32_t> ring, acc;
    std::vector<int> held;
    try {
        ring.resize(size_t(span) * rowLength);
        acc.resize(rowLength);
        held.assign(size_t(span), -1);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }

    for (int dy = 0; dy < dh; ++dy) {
        std::fill(acc.begin(), acc.end(), 0);
        for (int t = ys.first[size_t(dy)]; t < ys.first[size_t(dy) + 1]; ++t) {
            const int sy = ys.index[size_t(t)];
            const size_t slot = size_t(sy % span);
            int32_t* filtered = ring.data() + slot * rowLength;
            if (held[slot] != sy) {
                FilterRow(Src.ScanLine(sy), xs, dw, filtered);
                held[slot] = sy;
            }
            const int32_t w = ys.weight[size_t(t)];
            for (size_t i = 0; i < rowLength; ++i)
                acc[i] += w * filtered[i];
        }
        TColor32* out = Dst.ScanLine(dy);
        for (int dx = 0; dx < dw; ++dx) {
            const int32_t* p = acc.data() + size_t(dx) * 4;
            out[dx] = ToChannel(p[0]) | (ToChannel(p[1]) << 8) | (ToChannel(p[2]) << 16) |
                      (ToChannel(p[3]) << 24);
        }
    }
    Dst.Changed();
}

int FittedSide(int side, float factor) {
    // The product of an int and a float is exact in double precision.
    return Round(float(double(side) * double(factor)));
}

TPictureSize FittedSize(int width, int height, float factor) {
    return {FittedSide(width, factor), FittedSide(height, factor)};
}

} // namespace plat
