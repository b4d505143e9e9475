#pragma once
// Writing a mesh as an ASCII STL file, safely: the file is written beside the
// target under a temporary name and takes the target's place only once it is
// complete, so a failure never damages a file that stood there.

#include <vtkSmartPointer.h>

#include <string>

class vtkPolyData;

// The path written for a chosen path: ".stl" is appended unless ".stl", in
// lower case, occurs anywhere in it, folder names included.
std::string StlFileName(const std::string& path);

// The mesh's cells as plain triangles, in the mesh's order.
vtkSmartPointer<vtkPolyData> Triangulate(vtkPolyData* mesh);

// Writes the triangles of a triangulated mesh at path, given in the file
// system's own bytes, replacing the file there only on success. Raises
// EFCreateError or EWriteError naming the path and the system's reason.
void WriteStl(vtkPolyData* triangles, const std::string& path);

// Triangulate, then WriteStl.
void SaveStl(vtkPolyData* mesh, const std::string& path);
