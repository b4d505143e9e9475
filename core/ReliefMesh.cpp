#include "ReliefMesh.h"
#include "ParallelFor.h"

#include "numbers/Exceptions.h"
#include "numbers/Numbers.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTypeInt32Array.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace {

// Large fresh arrays are written once, end to end: huge pages make the first
// touch of each page far cheaper than faulting them in 4 KB at a time.
void AdviseHugePages(void* data, size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t huge = uintptr_t(2) << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(huge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

template <class Array> auto* Allocate(Array* array, int64_t values) {
    if (!array->SetNumberOfValues(vtkIdType(values)) || (values > 0 && !array->GetPointer(0)))
        throw plat::EOutOfMemory();
    auto* data = array->GetPointer(0);
    AdviseHugePages(data, size_t(values) * sizeof(*data));
    return data;
}

float Stored(double value) {
    const float f = float(value);
    if (!std::isfinite(f)) throw plat::EOverflow();
    return f;
}

inline void Put(float*& p, float x, float y, float z) noexcept {
    p[0] = x;
    p[1] = y;
    p[2] = z;
    p += 3;
}

inline void Tri(int32_t*& c, int32_t a, int32_t b, int32_t d) noexcept {
    c[0] = a;
    c[1] = b;
    c[2] = d;
    c += 3;
}

} // namespace

TReliefCounts ReliefCounts(int w, int h) {
    const int64_t qx = std::max(w - 1, 0), qy = std::max(h - 1, 0);
    TReliefCounts n;
    n.topPoints = 4 * qx * qy;
    n.rowWallPoints = 8 * qx;
    n.colWallPoints = 8 * qy;
    n.basePoints = 2 * (qx + qy);
    n.topTriangles = 2 * qx * qy;
    n.rowWallTriangles = 4 * qx;
    n.colWallTriangles = 4 * qy;
    n.baseTriangles = std::max<int64_t>(n.basePoints - 2, 0);
    return n;
}

THeightRule::THeightRule(const plat::TBitmap32& src_raster, double scale, TReliefParams params,
                         bool bNegativo)
    : src_(src_raster), w_(src_raster.Width()), h_(src_raster.Height()), s_(scale),
      params_(std::move(params)), negativo_(bNegativo) {}

void THeightRule::Prepare() {
    if (prepared_) return;
    bd_ = params_.borda ? params_.borda() : 0.0;
    for (int g = 0; g < 256; ++g) {
        // (255 - grey) * depth / 255 + minimum thickness, in that order.
        level_[size_t(g)] = double(255 - g) * params_.zDim / 255.0 + params_.tk;
        levelStored_[size_t(g)] = float(level_[size_t(g)]);
    }
    // The band's channel sum is 255 in negative mode, 0 otherwise.
    bandLevel_ = negativo_ ? 255 / 3 : 0;
    colInside_.assign(size_t(std::max(w_, 0)), 1);
    if (bd_ > 0)
        for (int c = 0; c < w_; ++c)
            colInside_[size_t(c)] = c * s_ > bd_ && (w_ - 1 - c) * s_ > bd_;
    prepared_ = true;
}

bool THeightRule::Inside(int xx, int yy) const {
    if (!(bd_ > 0)) return true;
    return xx * s_ > bd_ && (w_ - 1 - xx) * s_ > bd_ && yy * s_ > bd_ && (h_ - 1 - yy) * s_ > bd_;
}

double THeightRule::getColor(int xx, int yy) {
    Prepare();
    const int g = Inside(xx, yy) ? plat::Intensity(src_.Pixel(xx, yy)) : bandLevel_;
    return plat::CheckFinite(level_[size_t(g)]);
}

bool THeightRule::RowHeights(int yy, float* z) const noexcept {
    const plat::TColor32* line = src_.ScanLine(yy);
    const bool rowInside = !(bd_ > 0) || (yy * s_ > bd_ && (h_ - 1 - yy) * s_ > bd_);
    const float band = levelStored_[size_t(bandLevel_)];
    bool fits = true;
    if (rowInside) {
        for (int c = 0; c < w_; ++c)
            z[c] = colInside_[size_t(c)] ? levelStored_[size_t(plat::Intensity(line[c]))] : band;
    } else {
        std::fill(z, z + w_, band);
    }
    for (int c = 0; c < w_; ++c)
        fits &= std::isfinite(z[c]);
    return fits;
}

vtkSmartPointer<vtkPolyData> BuildRelief(const plat::TBitmap32& src_raster,
                                         const TReliefParams& params, bool bNegativo) {
    const int w = src_raster.Width(), h = src_raster.Height();
    const double s = plat::FDiv(params.tamanho, w);
    if (w < 2 || h < 2)
        throw plat::Exception("A imagem precisa ter pelo menos 2 pixels de largura e 2 de "
                              "altura para gerar o relevo.");
    // A plate without volume, or one turned inside out.
    if (!(params.tamanho > 0))
        throw plat::Exception("A largura precisa ser maior que zero para gerar o relevo.");
    if (!(params.zDim >= 0)) throw plat::Exception("Z não pode ser negativo para gerar o relevo.");
    if (!(params.tk >= 0))
        throw plat::Exception("A espessura não pode ser negativa para gerar o relevo.");
    // A wall of no height under a white pixel would be a facet of no area, also
    // where the thickness rounds to 0 in the points' single precision. Every
    // height is at least the thickness, so it rounds to at least its float.
    if (!(params.tk > 0))
        throw plat::Exception("A espessura precisa ser maior que zero para gerar o relevo.");
    if (!(float(params.tk) > 0))
        throw plat::Exception("A espessura é pequena demais para gerar o relevo.");

    // Every coordinate lies between 0 and these extents.
    const double xMax = plat::FMul(w - 1, s), yMax = plat::FMul(h - 1, s);
    const float xEnd = Stored(xMax), yEnd = Stored(yMax);

    const TReliefCounts n = ReliefCounts(w, h);
    // 32-bit ids and offsets hold any picture the bitmap accepts.
    if (3 * n.Triangles() > std::numeric_limits<int32_t>::max()) throw plat::EOutOfMemory();

    try {
        // Each grid line's coordinate once. No facet is flat as long as, in the
        // points' single precision, neighbouring grid lines stay apart and every
        // height stays above 0: each top triangle then spans a grid step in x and
        // in y, and each wall and base triangle has one side along a grid step
        // and its third corner off that side's line.
        const auto cols = static_cast<size_t>(w), rows = static_cast<size_t>(h);
        std::vector<float> X(cols), Y(rows);
        for (int c = 0; c < w; ++c)
            X[size_t(c)] = float(c * s);
        for (int r = 0; r < h; ++r)
            Y[size_t(r)] = float(yMax - r * s);
        for (size_t c = 1; c < cols; ++c)
            if (!(X[c - 1] < X[c]))
                throw plat::Exception("A largura é pequena demais para gerar o relevo.");
        for (size_t r = 1; r < rows; ++r)
            if (!(Y[r - 1] > Y[r]))
                throw plat::Exception("A largura é pequena demais para gerar o relevo.");

        THeightRule rule(src_raster, s, params, bNegativo);
        // The first height: the border is read here.
        rule.Prepare();

        // Each pixel's height once; every height is written before it is read.
        const std::unique_ptr<float[]> Z(new float[cols * rows]);
        AdviseHugePages(Z.get(), cols * rows * sizeof(float));
        std::vector<uint8_t> rowFits(rows);
        ParallelFor(h, 64, [&](int64_t r0, int64_t r1) noexcept {
            for (int64_t r = r0; r < r1; ++r)
                rowFits[size_t(r)] = rule.RowHeights(int(r), Z.get() + r * w);
        });
        if (std::find(rowFits.begin(), rowFits.end(), 0) != rowFits.end()) throw plat::EOverflow();
        auto z = [&](int c, int r) { return Z[size_t(r) * size_t(w) + size_t(c)]; };

        auto coords = vtkSmartPointer<vtkFloatArray>::New();
        coords->SetNumberOfComponents(3);
        float* pts = Allocate(coords.Get(), 3 * n.Points());
        auto offsets = vtkSmartPointer<vtkTypeInt32Array>::New();
        int32_t* off = Allocate(offsets.Get(), n.Triangles() + 1);
        auto connectivity = vtkSmartPointer<vtkTypeInt32Array>::New();
        int32_t* conn = Allocate(connectivity.Get(), 3 * n.Triangles());

        // Top surface: rows of quads from the picture's top, columns right to left.
        const int qx = w - 1;
        ParallelFor(h - 1, 16, [&](int64_t r0, int64_t r1) noexcept {
            for (int r = int(r0); r < int(r1); ++r) {
                const int64_t q0 = int64_t(r) * qx;
                float* p = pts + 12 * q0;
                int32_t* cell = conn + 6 * q0;
                auto i = int32_t(4 * q0);
                for (int c = w - 2; c >= 0; --c, i += 4) {
                    Put(p, X[size_t(c)], Y[size_t(r)], z(c, r));
                    Put(p, X[size_t(c)], Y[size_t(r + 1)], z(c, r + 1));
                    Put(p, X[size_t(c + 1)], Y[size_t(r)], z(c + 1, r));
                    Put(p, X[size_t(c + 1)], Y[size_t(r + 1)], z(c + 1, r + 1));
                    Tri(cell, i, i + 1, i + 2);
                    Tri(cell, i + 1, i + 3, i + 2);
                }
                for (int64_t t = 2 * q0; t < 2 * (q0 + qx); ++t)
                    off[t] = int32_t(3 * t);
            }
        });

        float* p = pts + 3 * n.topPoints;
        int32_t* cell = conn + 3 * n.topTriangles;
        auto i = int32_t(n.topPoints);
        // Row walls: below picture row 0 (normal +y) and below row h - 1 (normal -y).
        for (int c = w - 2; c >= 0; --c, i += 8) {
            Put(p, X[size_t(c)], yEnd, 0);
            Put(p, X[size_t(c)], yEnd, z(c, 0));
            Put(p, X[size_t(c + 1)], yEnd, z(c + 1, 0));
            Put(p, X[size_t(c + 1)], yEnd, 0);
            Put(p, X[size_t(c)], 0, 0);
            Put(p, X[size_t(c)], 0, z(c, h - 1));
            Put(p, X[size_t(c + 1)], 0, z(c + 1, h - 1));
            Put(p, X[size_t(c + 1)], 0, 0);
            Tri(cell, i, i + 1, i + 2);
            Tri(cell, i, i + 2, i + 3);
            Tri(cell, i + 6, i + 5, i + 4);
            Tri(cell, i + 7, i + 6, i + 4);
        }
        // Column walls, from the picture's bottom: at column 0 (normal -x) and at
        // column w - 1 (normal +x).
        for (int r = h - 2; r >= 0; --r, i += 8) {
            Put(p, 0, Y[size_t(r)], 0);
            Put(p, 0, Y[size_t(r)], z(0, r));
            Put(p, 0, Y[size_t(r + 1)], z(0, r + 1));
            Put(p, 0, Y[size_t(r + 1)], 0);
            Put(p, xEnd, Y[size_t(r)], 0);
            Put(p, xEnd, Y[size_t(r)], z(w - 1, r));
            Put(p, xEnd, Y[size_t(r + 1)], z(w - 1, r + 1));
            Put(p, xEnd, Y[size_t(r + 1)], 0);
            Tri(cell, i + 2, i + 1, i);
            Tri(cell, i + 3, i + 2, i);
            Tri(cell, i + 4, i + 5, i + 6);
            Tri(cell, i + 4, i + 6, i + 7);
        }
        // Base, facing -z, through the bottom corner of every wall segment, so
        // that each edge of the solid meets one edge running the other way. Its
        // points go clockwise seen from above from the origin: up the side
        // x = 0, along y = yEnd, down x = xEnd and back along y = 0.
        for (int r = h - 1; r > 0; --r)
            Put(p, 0, Y[size_t(r)], 0);
        for (int c = 0; c < w - 1; ++c)
            Put(p, X[size_t(c)], yEnd, 0);
        for (int r = 0; r < h - 1; ++r)
            Put(p, xEnd, Y[size_t(r)], 0);
        for (int c = w - 1; c > 0; --c)
            Put(p, X[size_t(c)], 0, 0);
        // Two chains run from the corner (xEnd, yEnd), point m, to the origin,
        // point 0 or 2m: one along y = yEnd and down x = 0, the other down
        // x = xEnd and along y = 0; the triangles zip them together. Two
        // neighbours on one chain lie on one side, and the other chain touches
        // that side only at the chains' shared ends, which only the two end
        // triangles use: no triangle is flat.
        const int32_t m = w + h - 2;
        Tri(cell, i + m - 1, i + m, i + m + 1);
        for (int32_t k = 1; k < m - 1; ++k) {
            Tri(cell, i + m - k - 1, i + m - k, i + m + k);
            Tri(cell, i + m - k - 1, i + m + k, i + m + k + 1);
        }
        Tri(cell, i, i + 1, i + 2 * m - 1);
        for (int64_t t = n.topTriangles; t <= n.Triangles(); ++t)
            off[t] = int32_t(3 * t);

        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetData(coords);
        auto cells = vtkSmartPointer<vtkCellArray>::New();
        cells->SetData(offsets, connectivity);

        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->SetPoints(points);
        mesh->SetStrips(cells);
        mesh->Modified();
        return mesh;
    } catch (const std::bad_alloc&) {
        throw plat::EOutOfMemory();
    }
}
