#pragma once
// A mesh's triangles as VTK's triangle filter would give them, for a mesh whose
// cells are all triangles already: the same points, cells and arrays, shared
// rather than copied.

#include <vtkSmartPointer.h>

class vtkPolyData;

// A polygon data set holding the mesh's points, its triangles as polygons in
// the order the filter puts them, and its point and cell arrays, all shared
// with the mesh. Null when the filter would make something else of the mesh:
// when it has vertices or lines, a cell of other than three points, or both
// polygons and strips.
vtkSmartPointer<vtkPolyData> SharedTriangles(vtkPolyData* mesh);
