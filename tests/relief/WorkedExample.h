#pragma once
// The 6 x 3 worked example: every pixel grey, one black column and one
// mid-grey pixel; a plate 60 mm wide, 2 mm deep, 0.25 mm thick, no border.

#include "ReliefMesh.h"

#include "bitmap/Bitmap32.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cstdint>

inline plat::TBitmap32 WorkedExample() {
    const int greys[3][6] = {
        {255, 0, 255, 255, 255, 255}, {255, 0, 128, 255, 255, 255}, {255, 0, 255, 255, 255, 255}};
    plat::TBitmap32 b(6, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c) {
            const auto g = uint8_t(greys[r][c]);
            b.SetPixel(c, r, plat::Color32(g, g, g));
        }
    return b;
}

inline TReliefParams WorkedExampleParams() {
    TReliefParams p;
    p.tamanho = 60;
    p.zDim = 2;
    p.tk = 0.25;
    return p;
}

// The mesh of a picture with the worked example's plate parameters.
inline vtkSmartPointer<vtkPolyData> Mesh(const plat::TBitmap32& picture) {
    return BuildRelief(picture, WorkedExampleParams(), false);
}
