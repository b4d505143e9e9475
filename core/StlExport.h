#pragma once
// Writing a mesh as an ASCII STL file, byte for byte as VTK's triangle filter
// followed by its STL writer write it, but formatted on every core while the
// finished parts go to the disk. The file is written beside the target under a
// temporary name and takes the target's place only once it is complete, so a
// failure never damages a file that stood there.

#include <string>

class vtkPolyData;

// The path written for a chosen path: ".stl" is appended unless ".stl", in
// lower case, occurs anywhere in it, folder names included.
std::string StlFileName(const std::string& path);

// How a save divides its work. The file is the same whatever the values.
struct TStlWork {
    int facetsPerChunk = 4096;
    int threads = 0; // formatting threads, at most 16; 0 means one per core
};

// Writes the mesh's triangles at path, given in the file system's own bytes,
// replacing the file there only on success; a link at path is written
// through. Triangles come from the polygons, then the strips, as the triangle
// filter leaves them (VTK's writer alone would put the strips first); cells
// that are no triangles are split as the filter splits them. A mesh without
// points is refused, though VTK writes an empty solid for it. Raises
// EFCreateError or EWriteError naming the path and the reason, and
// EOutOfMemory.
void SaveStl(vtkPolyData* mesh, const std::string& path);
void SaveStl(vtkPolyData* mesh, const std::string& path, const TStlWork& work);
