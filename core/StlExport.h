#pragma once
// Writing a mesh as an ASCII STL file, byte for byte as VTK's STL writer
// writes the mesh's triangles, but formatted on every core while the finished
// parts go to the disk. The file is written beside the target under a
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
    int threads = 0; // formatting threads; 0 means one per core
};

// Writes the mesh's triangles at path, given in the file system's own bytes,
// replacing the file there only on success; a link at path is written
// through. Triangles come from the polygons, then the strips; cells that are
// no triangles are split as VTK's triangle filter splits them. Raises
// EFCreateError or EWriteError naming the path and the reason, and
// EOutOfMemory.
void SaveStl(vtkPolyData* mesh, const std::string& path);
void SaveStl(vtkPolyData* mesh, const std::string& path, const TStlWork& work);
