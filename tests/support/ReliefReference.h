#pragma once
// The relief built the plain way: one InsertPoint per point with its id, one
// InsertNextCell per triangle through a template triangle, each height asked of
// the height rule when its point is inserted. The fast build must give exactly
// this mesh; the benchmark measures it against this one too.

#include "ReliefMesh.h"

#include "numbers/Exceptions.h"
#include "numbers/Numbers.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTriangle.h>

inline vtkSmartPointer<vtkPolyData> BuildReliefOneByOne(const plat::TBitmap32& src_raster,
                                                        const TReliefParams& params,
                                                        bool bNegativo) {
    const int w = src_raster.Width(), h = src_raster.Height();
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto TriangleStrip = vtkSmartPointer<vtkTriangle>::New();
    const double s = plat::FDiv(params.tamanho, w);
    if (w < 2 || h < 2) throw plat::Exception("too small");
    THeightRule rule(src_raster, s, params, bNegativo);
    auto Z = [&](int c, int r) { return rule.getColor(c, r); };
    auto Y = [&](int r) { return (h - 1) * s - r * s; };

    vtkIdType id_point = 0;
    auto point = [&](double x, double y, double z) { points->InsertPoint(id_point++, x, y, z); };
    auto triangle = [&](vtkIdType a, vtkIdType b, vtkIdType c) {
        TriangleStrip->GetPointIds()->SetId(0, a);
        TriangleStrip->GetPointIds()->SetId(1, b);
        TriangleStrip->GetPointIds()->SetId(2, c);
        cells->InsertNextCell(TriangleStrip);
    };

    for (int r = 0; r <= h - 2; ++r) {
        const vtkIdType first = id_point;
        for (int c = w - 2; c >= 0; --c) {
            point(c * s, Y(r), Z(c, r));
            point(c * s, Y(r + 1), Z(c, r + 1));
            point((c + 1) * s, Y(r), Z(c + 1, r));
            point((c + 1) * s, Y(r + 1), Z(c + 1, r + 1));
        }
        for (vtkIdType i = first; i < id_point; i += 4) {
            triangle(i, i + 1, i + 2);
            triangle(i + 1, i + 3, i + 2);
        }
    }

    vtkIdType first = id_point;
    for (int c = w - 2; c >= 0; --c) {
        point(c * s, (h - 1) * s, 0);
        point(c * s, (h - 1) * s, Z(c, 0));
        point((c + 1) * s, (h - 1) * s, Z(c + 1, 0));
        point((c + 1) * s, (h - 1) * s, 0);
        point(c * s, 0, 0);
        point(c * s, 0, Z(c, h - 1));
        point((c + 1) * s, 0, Z(c + 1, h - 1));
        point((c + 1) * s, 0, 0);
    }
    for (vtkIdType i = first; i < id_point; i += 8) {
        triangle(i, i + 1, i + 2);
        triangle(i, i + 2, i + 3);
        triangle(i + 6, i + 5, i + 4);
        triangle(i + 7, i + 6, i + 4);
    }

    first = id_point;
    for (int r = h - 2; r >= 0; --r) {
        point(0, Y(r), 0);
        point(0, Y(r), Z(0, r));
        point(0, Y(r + 1), Z(0, r + 1));
        point(0, Y(r + 1), 0);
        point((w - 1) * s, Y(r), 0);
        point((w - 1) * s, Y(r), Z(w - 1, r));
        point((w - 1) * s, Y(r + 1), Z(w - 1, r + 1));
        point((w - 1) * s, Y(r + 1), 0);
    }
    for (vtkIdType i = first; i < id_point; i += 8) {
        triangle(i + 2, i + 1, i);
        triangle(i + 3, i + 2, i);
        triangle(i + 4, i + 5, i + 6);
        triangle(i + 4, i + 6, i + 7);
    }

    // The base: its outline clockwise from the origin, zipped from the corner
    // opposite, point m, back to the origin.
    first = id_point;
    for (int r = h - 1; r > 0; --r)
        point(0, Y(r), 0);
    for (int c = 0; c < w - 1; ++c)
        point(c * s, (h - 1) * s, 0);
    for (int r = 0; r < h - 1; ++r)
        point((w - 1) * s, Y(r), 0);
    for (int c = w - 1; c > 0; --c)
        point(c * s, 0, 0);
    // Chain A runs along y = (h - 1) s and down x = 0, chain B down
    // x = (w - 1) s and along y = 0; both end at the origin.
    const vtkIdType m = w + h - 2;
    auto A = [&](vtkIdType k) { return first + (m - k); };
    auto B = [&](vtkIdType k) { return first + (m + k) % (2 * m); };
    triangle(A(1), A(0), B(1));
    for (vtkIdType k = 1; k < m - 1; ++k) {
        triangle(A(k + 1), A(k), B(k));
        triangle(A(k + 1), B(k), B(k + 1));
    }
    triangle(A(m), A(m - 1), B(m - 1));

    auto polydata = vtkSmartPointer<vtkPolyData>::New();
    polydata->SetPoints(points);
    polydata->SetStrips(cells);
    polydata->Modified();
    return polydata;
}
