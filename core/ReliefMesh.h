#pragma once
// The closed relief solid built from a picture and the plate's parameters: a
// top surface whose thickness follows the grey level of each pixel, four walls
// down to z = 0 and a flat base, every triangle stored as a three-point strip
// and wound so that its normal points out of the solid. Each edge of a triangle
// is an edge of exactly one other triangle, running the other way, between
// points of the same coordinates.

#include "bitmap/Bitmap32.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class vtkPolyData;

// The plate's parameters, in millimetres.
struct TReliefParams {
    double tamanho = 0; // plate width
    double zDim = 0;    // relief depth
    double tk = 0;      // minimum thickness
    // Border width, asked for when the first height is evaluated: a bad border
    // text is then reported after the three values above, and only then.
    // Empty means no border.
    std::function<double()> borda;
};

// How many points and triangles each section of the mesh of a w x h picture
// holds (w, h >= 2). Point ids and cells follow the sections in this order:
//   top surface   4(w-1)(h-1) points, 2(w-1)(h-1) triangles
//   row walls     8(w-1) points,      4(w-1) triangles
//   column walls  8(h-1) points,      4(h-1) triangles
//   base          2(w-1) + 2(h-1) points, two fewer triangles: one point at the
//                 bottom corner of each wall segment
// So 6 x 3 pixels give 110 points and 60 triangles, 1000 x 1000 pixels give
// 4 011 984 points and 2 007 988 triangles.
struct TReliefCounts {
    int64_t topPoints = 0, rowWallPoints = 0, colWallPoints = 0, basePoints = 0;
    int64_t topTriangles = 0, rowWallTriangles = 0, colWallTriangles = 0, baseTriangles = 0;
    int64_t Points() const { return topPoints + rowWallPoints + colWallPoints + basePoints; }
    int64_t Triangles() const {
        return topTriangles + rowWallTriangles + colWallTriangles + baseTriangles;
    }
};
TReliefCounts ReliefCounts(int w, int h);

// The height rule of one generation: the thickness at a grid point from its
// pixel's grey level, with the border band measured alike from the solid's four
// edges.
class THeightRule {
public:
    // scale is the grid step in mm; the picture must outlive the rule.
    THeightRule(const plat::TBitmap32& src_raster, double scale, TReliefParams params,
                bool bNegativo);

    // Thickness in mm at pixel column xx, row yy. The first call reads the
    // border. Raises EOverflow when the height does not fit a double.
    double getColor(int xx, int yy);

    // Reads the border and prepares the per-level heights, once.
    void Prepare();
    // Heights of pixel row yy as the mesh stores them (single precision);
    // false when one of them does not fit. Needs Prepare.
    bool RowHeights(int yy, float* z) const noexcept;

    double Border() const { return bd_; }

private:
    bool Inside(int xx, int yy) const;

    const plat::TBitmap32& src_;
    int w_, h_;
    double s_;
    TReliefParams params_;
    bool negativo_;
    bool prepared_ = false;
    double bd_ = 0;
    // Thickness for each grey level 0..255, exactly as the rule's arithmetic gives it.
    std::array<double, 256> level_{};
    std::array<float, 256> levelStored_{};
    // Grey level used inside the border band.
    int bandLevel_ = 0;
    std::vector<uint8_t> colInside_;
};

// Builds the mesh, a closed solid none of whose facets is flat. Raises, in
// this order: the floating-point errors of a picture 0 pixels wide; an error
// for a picture with a side below 2 pixels; an error for a plate of no volume
// or turned inside out (a width of 0 or below, a negative depth, a minimum
// thickness of 0 or below or one that single precision rounds to 0); the
// floating-point error of a plate too wide for single precision; an error for
// a width so small that single precision merges neighbouring grid lines; the
// border's conversion error; the floating-point errors of heights out of
// range; EOutOfMemory.
vtkSmartPointer<vtkPolyData> BuildRelief(const plat::TBitmap32& src_raster,
                                         const TReliefParams& params, bool bNegativo);
