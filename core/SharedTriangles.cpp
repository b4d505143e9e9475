#include "SharedTriangles.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

namespace {

template <class Offsets> bool EveryCellHoldsThree(Offsets* offsets, vtkIdType cells) {
    const auto* o = offsets->GetPointer(0);
    for (vtkIdType k = 0; k <= cells; ++k)
        if (vtkIdType(o[k]) != 3 * k) return false;
    return true;
}

bool OnlyTriangles(vtkCellArray* cells) {
    const vtkIdType count = cells->GetNumberOfCells();
    return cells->IsStorage64Bit() ? EveryCellHoldsThree(cells->GetOffsetsArray64(), count)
                                   : EveryCellHoldsThree(cells->GetOffsetsArray32(), count);
}

} // namespace

vtkSmartPointer<vtkPolyData> SharedTriangles(vtkPolyData* mesh) {
    if (!mesh || !mesh->GetPoints()) return nullptr;
    if (mesh->GetNumberOfVerts() > 0 || mesh->GetNumberOfLines() > 0) return nullptr;
    // The filter puts the polygons' triangles before the strips': with both,
    // they would have to be joined into one array.
    const vtkIdType polys = mesh->GetNumberOfPolys(), strips = mesh->GetNumberOfStrips();
    if (polys > 0 && strips > 0) return nullptr;
    // A strip of three points is the triangle of those points, in their order.
    vtkCellArray* cells = strips > 0 ? mesh->GetStrips() : mesh->GetPolys();
    if (cells && !OnlyTriangles(cells)) return nullptr;

    auto shared = vtkSmartPointer<vtkPolyData>::New();
    shared->SetPoints(mesh->GetPoints());
    if (cells) shared->SetPolys(cells);
    shared->GetPointData()->PassData(mesh->GetPointData());
    // One cell in, one triangle out, so the cell arrays line up as they are.
    shared->GetCellData()->PassData(mesh->GetCellData());
    return shared;
}
