// The preview's shortcut past the triangle filter: for a mesh of triangles it
// gives what the filter gives, without copying; for any other mesh, nothing.
#include "ReliefMesh.h"
#include "SharedTriangles.h"
#include "WorkedExample.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <string>
#include <vector>

namespace {

using Cells = std::vector<std::vector<vtkIdType>>;

// One cell per id list, in order and whatever its length, in 32- or 64-bit storage as wide says.
vtkSmartPointer<vtkCellArray> CellsOf(const Cells& cells, bool wide) {
    auto array = vtkSmartPointer<vtkCellArray>::New();
    if (wide)
        array->Use64BitStorage();
    else
        array->Use32BitStorage();
    for (const auto& c : cells)
        array->InsertNextCell(vtkIdType(c.size()), c.data());
    return array;
}

// One case: the id lists for the four cell kinds, one storage width for all of them, and the
// expected answer.
struct MeshCase {
    const char* name;
    Cells verts, lines, polys, strips;
    bool wide;
    bool shared; // whether the shortcut applies
};

void PrintTo(const MeshCase& k, std::ostream* os) {
    *os << k.name;
}

// x is bit 0 of i, y is bit 1, and z is (i >> 2) * 0.5 + i * 0.01, so no two points share a z; i =
// 5 gives (1, 0, 0.55).
vtkSmartPointer<vtkPolyData> MeshOf(const MeshCase& k) {
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < 8; ++i)
        points->InsertNextPoint(i & 1, (i >> 1) & 1, (i >> 2) * 0.5 + i * 0.01);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    // A kind whose list is empty is never set on the mesh.
    if (!k.verts.empty()) mesh->SetVerts(CellsOf(k.verts, k.wide));
    if (!k.lines.empty()) mesh->SetLines(CellsOf(k.lines, k.wide));
    if (!k.polys.empty()) mesh->SetPolys(CellsOf(k.polys, k.wide));
    if (!k.strips.empty()) mesh->SetStrips(CellsOf(k.strips, k.wide));
    // Arrays on the points and the cells, as a mesh may carry them.
    auto height = vtkSmartPointer<vtkFloatArray>::New();
    height->SetName("height");
    for (int i = 0; i < 8; ++i)
        height->InsertNextValue(float(i) * 0.5f);
    mesh->GetPointData()->SetScalars(height);
    auto mark = vtkSmartPointer<vtkFloatArray>::New();
    mark->SetName("mark");
    // Counted after all four kinds are set, so mark holds one distinct value per cell, in VTK's
    // order of verts, lines, polygons, strips.
    for (vtkIdType i = 0; i < mesh->GetNumberOfCells(); ++i)
        mark->InsertNextValue(float(i) + 0.25f);
    mesh->GetCellData()->AddArray(mark);
    return mesh;
}

// Cells in traversal order with their ids as stored, so two arrays compare equal only for the same
// triangles, in the same order and winding.
Cells TrianglesOf(vtkCellArray* cells) {
    Cells result;
    const vtkIdType* ids = nullptr;
    vtkIdType n = 0;
    for (cells->InitTraversal(); cells->GetNextCell(n, ids);)
        result.emplace_back(ids, ids + n);
    return result;
}

// A null array gives an empty vector, so an array missing from both results still compares equal.
std::vector<float> ValuesOf(vtkDataArray* array) {
    std::vector<float> v;
    for (vtkIdType i = 0; array && i < array->GetNumberOfTuples(); ++i)
        v.push_back(float(array->GetTuple1(i)));
    return v;
}

class Shortcut : public ::testing::TestWithParam<MeshCase> {};

// Against vtkTriangleFilter on the same mesh, the shortcut must give the same triangles, counts,
// point and cell values and bounds, and pointer equality shows that the mesh's points and cells
// are reused.
TEST_P(Shortcut, GivesWhatTheFilterGivesWithoutCopying) {
    const MeshCase& k = GetParam();
    auto mesh = MeshOf(k);
    auto shared = SharedTriangles(mesh);
    // A case expecting no shortcut ends here once the result is null.
    ASSERT_EQ(shared != nullptr, k.shared);
    if (!shared) return;

    auto filter = vtkSmartPointer<vtkTriangleFilter>::New();
    filter->SetInputData(mesh);
    filter->Update();
    vtkPolyData* filtered = filter->GetOutput();

    EXPECT_EQ(shared->GetNumberOfVerts() + shared->GetNumberOfLines() + shared->GetNumberOfStrips(),
              0);
    EXPECT_EQ(TrianglesOf(shared->GetPolys()), TrianglesOf(filtered->GetPolys()));
    EXPECT_EQ(shared->GetNumberOfCells(), filtered->GetNumberOfCells());
    // The mesh's own points and cells, not copies.
    EXPECT_EQ(shared->GetPoints(), mesh->GetPoints());
    // A strips-only mesh hands over its strips array as the polygons; any other accepted mesh
    // hands over its polys array.
    EXPECT_EQ(shared->GetPolys(), k.strips.empty() ? mesh->GetPolys() : mesh->GetStrips());
    EXPECT_EQ(ValuesOf(shared->GetPointData()->GetScalars()),
              ValuesOf(filtered->GetPointData()->GetScalars()));
    EXPECT_EQ(ValuesOf(shared->GetCellData()->GetArray("mark")),
              ValuesOf(filtered->GetCellData()->GetArray("mark")));
    double a[6], b[6];
    shared->GetBounds(a);
    filtered->GetBounds(b);
    EXPECT_EQ(std::vector<double>(a, a + 6), std::vector<double>(b, b + 6));
}

// Used as strips or as polygons; the last cell, {2, 2, 6}, repeats id 2.
const Cells threes = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {1, 5, 7}, {2, 2, 6}};

// Strips of three or three-id polygons in either width, and a mesh with no cells, expect the
// shortcut; polygons together with strips, a longer strip, a four-id polygon, or any vertex or
// line cell expect none.
INSTANTIATE_TEST_SUITE_P(
    Meshes, Shortcut,
    ::testing::Values(MeshCase{"StripsOfThree", {}, {}, {}, threes, false, true},
                      MeshCase{"StripsOfThreeWide", {}, {}, {}, threes, true, true},
                      MeshCase{"TrianglePolygons", {}, {}, threes, {}, false, true},
                      MeshCase{"TrianglePolygonsWide", {}, {}, threes, {}, true, true},
                      MeshCase{"NoCells", {}, {}, {}, {}, false, true},
                      MeshCase{"PolygonsAndStrips", {}, {}, {{0, 1, 3}}, threes, false, false},
                      MeshCase{"LongerStrip", {}, {}, {}, {{0, 1, 3}, {0, 1, 2, 3}}, false, false},
                      MeshCase{"Quad", {}, {}, {{0, 1, 3}, {4, 5, 7, 6}}, {}, true, false},
                      MeshCase{"Vertices", {{0}}, {}, {}, threes, false, false},
                      MeshCase{"Lines", {}, {{0, 1}}, {}, threes, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The relief the program makes takes the shortcut.
TEST(SharedTriangles, TheReliefTakesIt) {
    // WorkedExample with these settings must give 60 triangles built on the relief's own points.
    TReliefParams p;
    p.tamanho = 60;
    p.zDim = 2;
    p.tk = 0.25;
    auto mesh = BuildRelief(WorkedExample(), p, false);
    auto shared = SharedTriangles(mesh);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->GetPolys()->GetNumberOfCells(), 60);
    EXPECT_EQ(shared->GetPoints(), mesh->GetPoints());
}

} // namespace
