#pragma once
// The STL file as VTK writes it: its triangle filter, then its STL writer with
// every setting at the default (ASCII). The save must give exactly these bytes;
// the benchmark measures it against this one too.

#include <vtkPolyData.h>
#include <vtkSTLWriter.h>
#include <vtkSmartPointer.h>
#include <vtkTriangleFilter.h>

#include <string>

// True when VTK reports having written the whole file.
inline bool WriteStlWithVtk(vtkPolyData* mesh, const std::string& path) {
    auto triangleTrans = vtkSmartPointer<vtkTriangleFilter>::New();
    triangleTrans->SetInputData(mesh);
    triangleTrans->Update();
    auto writer = vtkSmartPointer<vtkSTLWriter>::New();
    writer->SetFileName(path.c_str());
    writer->SetInputConnection(triangleTrans->GetOutputPort());
    return writer->Write() == 1 && writer->GetErrorCode() == 0;
}
