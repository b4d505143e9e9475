#pragma once
// The worked example as a plate: 60 mm wide, 2 mm deep, 0.25 mm thick, no border.

#include "ReliefMesh.h"
#include "WorkedExample.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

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
