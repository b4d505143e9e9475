// STL export: the ".stl" rule, the file written byte for byte as VTK's own
// writer writes it, and saves that fail without harming what stood at the path.
#include "ChildProcess.h"
#include "CommaLocale.h"
#include "ReliefMesh.h"
#include "StlExport.h"
#include "StlReference.h"
#include "TempFolder.h"
#include "WorkedPlate.h"

#include "numbers/Exceptions.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {
// Threads started by the process, counted as they are started.
std::atomic<int> threadsStarted{0};
} // namespace

// Defined with C linkage in the test program, so the dynamic linker resolves the process's calls
// to pthread_create here first; each call bumps threadsStarted and forwards to the next
// definition, which is looked up once with dlsym(RTLD_NEXT) on first use.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) noexcept {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    // Counted before the real call, so a creation that fails is counted too.
    ++threadsStarted;
    return create(thread, attributes, start, argument);
}

namespace {

// The cases pin down the rule: ".stl" is appended unless the lowercase text ".stl" occurs anywhere
// in the path, even in a folder name or before another extension; ".STL" and ".st" do not count,
// so both get ".stl" added.
TEST(StlFileName, AppendsTheExtensionUnlessItOccursAnywhere) {
    struct Case {
        const char* chosen;
        const char* written;
    } cases[] = {
        {"/home/ana/placas/rosto", "/home/ana/placas/rosto.stl"},
        {"/home/ana/placas/rosto.stl", "/home/ana/placas/rosto.stl"},
        {"/home/ana/placas/rosto.STL", "/home/ana/placas/rosto.STL.stl"},
        {"/home/ana/placas/rosto.stl.txt", "/home/ana/placas/rosto.stl.txt"},
        {"/home/ana/modelos.stl/rosto", "/home/ana/modelos.stl/rosto"},
        {"/home/ana/placas/rosto.st", "/home/ana/placas/rosto.st.stl"},
        {"/home/ana/placas/coração", "/home/ana/placas/coração.stl"},
        {"rosto", "rosto.stl"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(StlFileName(k.chosen), k.written) << k.chosen;
}

// One facet as parsed: its normal and its three vertices.
struct Facet {
    std::array<double, 3> normal;
    std::array<std::array<double, 3>, 3> v;
};

// The first line goes to first. A line starting with "facet" gives the normal, skips the "outer
// loop" line and reads the next three lines as vertices. Every other non-blank line overwrites
// last, so after the loop last holds the final such line, which in a well-formed file is
// "endsolid".
std::vector<Facet> ParseAsciiStl(const std::string& text, std::string& first, std::string& last) {
    std::istringstream in(text);
    std::vector<Facet> facets;
    std::string line, word;
    std::getline(in, first);
    while (std::getline(in, line)) {
        std::istringstream l(line);
        l >> word;
        if (word == "facet") {
            Facet f{};
            // The word between "facet" and the numbers is read into word and dropped.
            l >> word >> f.normal[0] >> f.normal[1] >> f.normal[2];
            std::getline(in, line); // outer loop
            for (auto& v : f.v) {
                std::getline(in, line);
                std::istringstream vl(line);
                vl >> word >> v[0] >> v[1] >> v[2];
                // Checked on every vertex line, so a facet layout that shifts lines fails here.
                EXPECT_EQ(word, "vertex");
            }
            facets.push_back(f);
        } else if (!word.empty()) {
            last = line;
        }
    }
    return facets;
}

// dir is declared after folder, so it is copied from a folder that is already built; each test
// gets a fresh folder.
class StlExport : public ::testing::Test {
protected:
    TempFolder folder;
    const fs::path dir = folder.Path();
};

TEST_F(StlExport, WorkedExampleReadsBack) {
    const fs::path path = dir / "rosto.stl";
    SaveStl(Mesh(WorkedExample()), path);
    std::string first, last;
    const auto facets = ParseAsciiStl(Contents(path), first, last);
    // rfind with position 0 can match only at the start, so this checks that the first line begins
    // with "solid".
    EXPECT_EQ(first.rfind("solid", 0), 0u) << first;
    EXPECT_EQ(last.find("endsolid"), 0u) << last;
    ASSERT_EQ(facets.size(), 60u);

    // Quad c = 1, r = 0 is the fourth quad of the first row: facets 6 and 7.
    const Facet& quad = facets[6];
    // The normal is the cross product of v1 − v0 = (0, −10, 0) and v2 − v0 = (10, 0, −2), that is
    // (20, 0, 100), divided by its length √10400 ≈ 101.98, giving (0.196, 0, 0.981).
    EXPECT_NEAR(quad.normal[0], 0.196, 5e-4);
    EXPECT_NEAR(quad.normal[1], 0, 1e-9);
    EXPECT_NEAR(quad.normal[2], 0.981, 5e-4);
    const std::array<std::array<double, 3>, 3> corners = {
        {{10, 20, 2.25}, {10, 10, 2.25}, {20, 20, 0.25}}};
    for (int k = 0; k < 3; ++k)
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(quad.v[size_t(k)][size_t(a)], corners[size_t(k)][size_t(a)], 1e-5);

    // The first of the row walls faces +y.
    EXPECT_EQ(facets[20].normal, (std::array<double, 3>{0, 1, 0}));
    EXPECT_EQ(facets[20].v[0], (std::array<double, 3>{40, 20, 0}));
    // The last twelve facets, 48 to 59, must all face straight down.
    for (size_t t = 48; t < 60; ++t)
        EXPECT_EQ(facets[t].normal, (std::array<double, 3>{0, 0, -1}));
    // The folder holds only the saved file, so no temporary is left behind.
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"rosto.stl"}));
}

// Two saves of one mesh give the same bytes; saving over an existing file replaces its contents,
// keeps its 0640 mode and adds no file to the folder.
TEST_F(StlExport, TwoSavesAreIdenticalAndReplaceTheOldFile) {
    auto mesh = Mesh(WorkedExample());
    Put(dir / "b.stl", "old");
    ASSERT_EQ(chmod((dir / "b.stl").c_str(), 0640), 0);
    SaveStl(mesh, dir / "a.stl");
    SaveStl(mesh, dir / "b.stl");
    EXPECT_EQ(Contents(dir / "a.stl"), Contents(dir / "b.stl"));
    EXPECT_GT(Contents(dir / "a.stl").size(), 1000u);
    struct stat info {};
    ASSERT_EQ(stat((dir / "b.stl").c_str(), &info), 0);
    // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"a.stl", "b.stl"}));
}

// Saving to a symbolic link writes the file it names and keeps the link a link, with no extra file
// beside the real one.
TEST_F(StlExport, ALinkKeepsPointingAtTheFileItNames) {
    fs::create_directory(dir / "real");
    Put(dir / "real" / "placa.stl", "old");
    fs::create_symlink(dir / "real" / "placa.stl", dir / "link.stl");
    SaveStl(Mesh(WorkedExample()), dir / "link.stl");
    EXPECT_TRUE(fs::is_symlink(dir / "link.stl"));
    EXPECT_EQ(Contents(dir / "real" / "placa.stl").rfind("solid", 0), 0u);
    EXPECT_EQ(Listing(dir / "real"), (std::set<std::string>{"placa.stl"}));
}

// Each case fails when the file is created: a missing parent, a parent that is a plain file, and a
// path that is a folder. The message is "Cannot create file", then the quoted path and the
// system's reason, and the folder listing must be unchanged after each case.
TEST_F(StlExport, FailuresNameThePathAndTheReasonAndLeaveNothingBehind) {
    Put(dir / "file.txt", "not a folder");
    fs::create_directory(dir / "folder.stl");
    Put(dir / "folder.stl" / "inside", "kept");
    struct Case {
        fs::path path;
        const char* reason;
    } cases[] = {
        {dir / "missing" / "rosto.stl", "No such file or directory"},
        {dir / "file.txt" / "rosto.stl", "Not a directory"},
        {dir / "folder.stl", "Is a directory"},
    };
    const auto before = Listing(dir);
    auto mesh = Mesh(WorkedExample());
    for (const auto& k : cases) {
        try {
            SaveStl(mesh, k.path);
            ADD_FAILURE() << "no error for " << k.path;
        } catch (const plat::EFCreateError& e) {
            EXPECT_EQ(e.Message(), "Cannot create file \"" + k.path.string() + "\". " + k.reason);
        }
        EXPECT_EQ(Listing(dir), before);
    }
    // The file in the way and the folder's own content are left untouched.
    EXPECT_EQ(Contents(dir / "file.txt"), "not a folder");
    EXPECT_EQ(Listing(dir / "folder.stl"), (std::set<std::string>{"inside"}));
}

// Saves mesh at target, which must fail with message and leave the folder as it was.
std::string FailsAndLeavesAllAsItWas(vtkPolyData* mesh, const fs::path& target,
                                     const std::string& message, const TStlWork& work = {}) {
    // The listing and the contents are taken before the save and compared after it. Each problem
    // is appended as text ending in "; ", so an empty result means all held, and this string is
    // what the lambdas given to InChild and InUnprivilegedChild return.
    const auto before = Listing(target.parent_path());
    const std::string old = Contents(target);
    std::string failures;
    try {
        SaveStl(mesh, target, work);
        failures += "no error; ";
    } catch (const plat::EStreamError& e) {
        if (e.Message() != message) failures += "message: " + e.Message() + "; ";
    }
    if (Contents(target) != old) failures += "old file changed; ";
    if (Listing(target.parent_path()) != before) failures += "folder changed; ";
    return failures;
}

// As root, the check runs as an unprivileged user.
TEST_F(StlExport, AFolderWithoutWritePermissionIsRefused) {
    Put(dir / "rosto.stl", "old");
    auto mesh = Mesh(WorkedExample());
    const fs::path target = dir / "rosto.stl";
    // Mode 0555 takes write permission from everyone, so even with the old file present the save
    // must fail at creation with "Permission denied" and leave both the file and the folder as
    // they were.
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    InUnprivilegedChild([&] {
        return FailsAndLeavesAllAsItWas(
            mesh, target, "Cannot create file \"" + target.string() + "\". Permission denied");
    });
}

// A file system that runs out of space mid-write: a tiny tmpfs mounted in a
// private mount namespace of a child process (needs root).
TEST_F(StlExport, AFullDiskLeavesTheOldFileAndNoTemporary) {
    const fs::path mountPoint = dir / "small";
    fs::create_directory(mountPoint);
    auto mesh = Mesh(plat::TBitmap32(30, 30));
    InChild([&] {
        MountSmallDisk(mountPoint, "64k");
        const fs::path target = mountPoint / "rosto.stl";
        Put(target, "old");
        // The expected message is "Cannot write file", not "Cannot create file": the file can be
        // made, but the 30 x 30 plate's facets must not fit. The check runs with the default work
        // and with 3 facets per chunk on 4 threads, and both results are joined, so the child
        // returns empty only when both hold.
        const std::string message =
            "Cannot write file \"" + target.string() + "\". No space left on device";
        // Also while many small chunks are still being formatted.
        return FailsAndLeavesAllAsItWas(mesh, target, message) +
               FailsAndLeavesAllAsItWas(mesh, target, message, {3, 4});
    });
    // The mount lived in the child's namespace only.
    EXPECT_TRUE(fs::is_empty(mountPoint));
}

// ---- The bytes of VTK's writer -------------------------------------------

// Where two texts first differ: the line number and both lines; empty when equal.
std::string FirstDifference(const std::string& ours, const std::string& vtk) {
    if (ours == vtk) return {};
    std::size_t at = 0;
    while (at < ours.size() && at < vtk.size() && ours[at] == vtk[at])
        ++at;
    const std::size_t start = at == 0 ? 0 : ours.rfind('\n', at - 1) + 1;
    // When one text is a prefix of the other, find gives npos, so substr takes that line to the
    // end of the string.
    const auto lineAt = [start](const std::string& s) {
        return start > s.size() ? std::string() : s.substr(start, s.find('\n', start) - start);
    };
    std::size_t line = 1;
    for (std::size_t k = 0; k < start; ++k)
        line += ours[k] == '\n';
    return "line " + std::to_string(line) + ": ours \"" + lineAt(ours) + "\", VTK's \"" +
           lineAt(vtk) + "\" (sizes " + std::to_string(ours.size()) + " and " +
           std::to_string(vtk.size()) + ")";
}

using Corner = std::array<double, 3>;
using Facet3 = std::array<Corner, 3>;

// Points given as doubles are stored in the array type asked for, as VTK converts them.
vtkSmartPointer<vtkPoints> PointsOfType(int type, const std::vector<Corner>& corners) {
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(type);
    for (const Corner& c : corners)
        points->InsertNextPoint(c.data());
    return points;
}

// With storage32 false, the array keeps vtkCellArray's default storage.
vtkSmartPointer<vtkCellArray> CellsOf(const std::vector<std::vector<vtkIdType>>& cells,
                                      bool storage32 = false) {
    auto array = vtkSmartPointer<vtkCellArray>::New();
    if (storage32) array->Use32BitStorage();
    for (const auto& c : cells)
        array->InsertNextCell(vtkIdType(c.size()), c.data());
    return array;
}

// The program's way: points of their own for every triangle, stored as strips.
vtkSmartPointer<vtkPolyData> TriangleMesh(const std::vector<Facet3>& facets, int type = VTK_FLOAT) {
    std::vector<Corner> corners;
    std::vector<std::vector<vtkIdType>> cells;
    for (const Facet3& f : facets) {
        const auto first = vtkIdType(corners.size());
        corners.insert(corners.end(), f.begin(), f.end());
        cells.push_back({first, first + 1, first + 2});
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(PointsOfType(type, corners));
    mesh->SetStrips(CellsOf(cells));
    return mesh;
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Triangles whose corners are any bit patterns at all, some drawn from a small
// pool so that the same numbers come back, as they do on a plate.
vtkSmartPointer<vtkPolyData> RandomBits(int type, int facets, unsigned seed) {
    std::mt19937_64 random(seed);
    std::vector<double> pool;
    for (int k = 0; k < 64; ++k)
        pool.push_back(type == VTK_FLOAT ? double(std::bit_cast<float>(uint32_t(random())))
                                         : std::bit_cast<double>(uint64_t(random())));
    std::vector<Facet3> list(static_cast<std::size_t>(facets));
    for (Facet3& f : list)
        for (Corner& c : f)
            for (double& x : c) {
                const uint64_t r = random();
                if (r % 3 == 0)
                    x = pool[(r >> 8) % pool.size()];
                else if (type == VTK_FLOAT)
                    x = double(std::bit_cast<float>(uint32_t(r >> 16)));
                else
                    x = std::bit_cast<double>(r);
            }
    return TriangleMesh(list, type);
}

// A named factory; make runs inside each test, so every test builds its own mesh.
struct MeshCase {
    const char* name;
    std::function<vtkSmartPointer<vtkPolyData>()> make;
};
void PrintTo(const MeshCase& k, std::ostream* out) {
    *out << k.name;
}

// Meshes from the program itself, edge values of float, double and int points, random bit
// patterns, and meshes whose cells are not all triangles or come in several kinds.
const MeshCase meshCases[] = {
    {"WorkedExample", [] { return Mesh(WorkedExample()); }},
    {"PlateWithBorderInNegativeMode",
     [] {
         // A 37 x 23 picture of seeded random colours, built with the third argument of
         // BuildRelief set to true, unlike the other reliefs here.
         plat::TBitmap32 b(37, 23);
         std::mt19937 random(5);
         for (int r = 0; r < b.Height(); ++r)
             for (int c = 0; c < b.Width(); ++c)
                 b.SetPixel(c, r, plat::TColor32(random()));
         TReliefParams p;
         p.tamanho = 73.3;
         p.zDim = 3.7;
         p.tk = 0.6;
         p.borda = [] { return 4.5; };
         return BuildRelief(b, p, true);
     }},
    {"NegativeZero",
     [] {
         // Signed zeros in every coordinate position; the last facet has corners that are equal as
         // numbers.
         return TriangleMesh({{{{-0.0, -0.0, -0.0}, {1, -0.0, -0.0}, {-0.0, 1, -0.0}}},
                              {{{-0.0, 0, 0}, {0, -0.0, 0}, {0, 0, -0.0}}},
                              {{{-1, -0.0, 0}, {0, -1, -0.0}, {-0.0, 0, -1}}},
                              {{{0, 0, 0}, {-0.0, 0, 0}, {0, 0, 0}}}});
     }},
    {"TinyAndDenormalFloats",
     [] {
         return TriangleMesh({{{{1e-40, 0, 0}, {0, 1e-40, 0}, {0, 0, 1e-40}}},
                              {{{1.4e-45, 0, 0}, {0, 1.4e-45, 0}, {0, 0, 0}}},
                              {{{FLT_MIN, 0, 0}, {0, FLT_MIN, 0}, {0, 0, -FLT_MIN}}},
                              {{{1e-46, 2e-38, 3e-39}, {-5e-44, 1, 1e-30}, {7e-20, 8e-42, 0}}}});
     }},
    {"HugeFloats",
     [] {
         // Corners at ±FLT_MAX, whose differences, such as FLT_MAX − (−FLT_MAX), lie outside the
         // float range.
         return TriangleMesh({{{{FLT_MAX, 0, 0}, {0, FLT_MAX, 0}, {0, 0, FLT_MAX}}},
                              {{{-FLT_MAX, -FLT_MAX, 0}, {FLT_MAX, 0, 0}, {0, FLT_MAX, 1}}},
                              {{{3e38, 1e-38, 1}, {-2e38, 5, 1e38}, {1, 1e30, -1e35}}}});
     }},
    {"WholeNumbers",
     [] {
         // 16777216 is 2^24; 16777217 is not a float and is rounded when stored, as are 1e15 and
         // 1e16.
         return TriangleMesh({{{{1, 2, 3}, {100, 1000, 16777216}, {1e7, 123456, -42}}},
                              {{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}},
                              {{{16777217, 99999, 100000}, {1e6, 1e15, 1e16}, {-7, 8, 65536}}}});
     }},
    {"ValuesNeedingAnExponent",
     [] {
         return TriangleMesh({{{{1e-5, 1e-4, 1.5e17}, {1e16, 1e17, 123456789}, {0.1, 0.2, 0.3}}},
                              {{{1e-20, 2.5e-10, 3e20}, {0.00001234, 9.999e-5, 1e18}, {1, 2, 4}}},
                              {{{1.2345678e-7, 5e-5, 7.77e25}, {0.5, 0.25, 0.125}, {3, 9, 27}}}});
     }},
    {"DegenerateTriangles",
     [] {
         return TriangleMesh({// collinear, repeated and coincident corners
                              {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}},
                              {{{1, 2, 3}, {1, 2, 3}, {4, 5, 6}}},
                              {{{7, 7, 7}, {7, 7, 7}, {7, 7, 7}}},
                              {{{-0.0, 5, 5}, {0, 5, 5}, {-0.0, 5, 5}}},
                              {{{0, 0, 0}, {1e-3, 1e-3, 1e-3}, {1, 1, 1.0000001}}}});
     }},
    {"DoublePrecisionPoints",
     [] {
         // Stored as doubles, so values beyond float, such as 1e300, 5e-324 and DBL_MAX, stay as
         // given.
         return TriangleMesh(
             {{{{0.1, 1.0 / 3, M_PI}, {1e-300, 1e300, 5e-324}, {-0.0, DBL_MIN, DBL_MAX}}},
              // the cross product underflows to zero
              {{{1e-200, 0, 0}, {0, 1e-200, 0}, {0, 0, 1e-200}}},
              // the length overflows
              {{{1e200, 0, 0}, {0, 1e200, 0}, {0, 0, 1e200}}},
              {{{1e155, 1, 2}, {3, 1e155, 4}, {5, 6, 1e155}}},
              {{{2.0 / 3, 1e-310, 123456789012345678.0}, {1, 2, 3}, {0.1, 0.7, 1e23}}}},
             VTK_DOUBLE);
     }},
    {"NaNAndInfinity",
     [] {
         return TriangleMesh({{{{NaN, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
                              {{{-NaN, 1, 2}, {3, -NaN, 4}, {5, 6, 7}}},
                              {{{Inf, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
                              {{{-Inf, Inf, 0}, {0, -Inf, 1}, {Inf, 0, 1}}}});
     }},
    {"IntegerPoints",
     [] {
         // Stored as VTK_INT, including int's limits 2147483647 and −2147483648.
         return TriangleMesh({{{{1, 2, 3}, {-4, 5, -6}, {2147483647, -2147483648.0, 0}}},
                              {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}},
                             VTK_INT);
     }},
    {"RandomFloatBits", [] { return RandomBits(VTK_FLOAT, 3000, 11); }},
    {"RandomDoubleBits", [] { return RandomBits(VTK_DOUBLE, 2000, 12); }},
    {"PolygonsThenStrips",
     [] {
         // Strips are set before polygons and use 32-bit storage while the polygons keep the
         // default, so both kinds and both storages appear in one mesh.
         auto mesh = vtkSmartPointer<vtkPolyData>::New();
         mesh->SetPoints(PointsOfType(
             VTK_FLOAT, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.5}, {2, 0, 1}, {0, 2, -1}}));
         mesh->SetStrips(CellsOf({{1, 3, 2}, {0, 4, 5}, {5, 4, 3}}, true));
         mesh->SetPolys(CellsOf({{0, 1, 2}, {3, 4, 5}}));
         return mesh;
     }},
    {"CellsThatAreNoTriangles",
     [] {
         // Every cell kind appears, with polygons of 1, 2, 3, 4 and 6 ids and strips of 2, 3, 6
         // and 4 ids, so the file must match how VTK's writer treats each one.
         auto mesh = vtkSmartPointer<vtkPolyData>::New();
         mesh->SetPoints(PointsOfType(VTK_FLOAT, {{0, 0, 0},
                                                  {1, 0, 0},
                                                  {2, 0.5, 0},
                                                  {0, 1, 0.25},
                                                  {1, 1.5, 1},
                                                  {2, 1, 0},
                                                  {0.5, 0.5, 3},
                                                  {1.5, 0.25, -2}}));
         mesh->SetVerts(CellsOf({{0}, {1, 2}}));
         mesh->SetLines(CellsOf({{0, 1, 2}}));
         mesh->SetPolys(CellsOf({{0}, {0, 1}, {0, 1, 2}, {0, 1, 4, 3}, {0, 1, 2, 5, 4, 3}}));
         mesh->SetStrips(CellsOf({{0, 1}, {0, 3, 1}, {0, 3, 1, 4, 2, 5}, {6, 7, 1, 2}}));
         return mesh;
     }},
    {"NoTriangles",
     [] {
         // Only a line cell: neither polygons nor strips.
         auto mesh = vtkSmartPointer<vtkPolyData>::New();
         mesh->SetPoints(PointsOfType(VTK_FLOAT, {{0, 0, 0}, {1, 0, 0}}));
         mesh->SetLines(CellsOf({{0, 1}}));
         return mesh;
     }},
};

class SameBytesAsVtk : public ::testing::TestWithParam<MeshCase> {
protected:
    TempFolder folder;
    const fs::path& dir = folder.Path();
};

// However the work is divided, into chunks of any size on any number of
// threads, the file is the one VTK writes.
TEST_P(SameBytesAsVtk, WhateverTheChunksAndThreads) {
    // The same mesh is saved with the default work and with several chunk sizes and thread counts,
    // each time over the same file, and each result must equal VTK's bytes.
    const auto mesh = GetParam().make();
    ASSERT_TRUE(WriteStlWithVtk(mesh, dir / "vtk.stl"));
    const std::string vtk = Contents(dir / "vtk.stl");
    for (const TStlWork work : {TStlWork{}, TStlWork{1, 1}, TStlWork{1, 4}, TStlWork{2, 3},
                                TStlWork{7, 16}, TStlWork{1000, 2}}) {
        SaveStl(mesh, dir / "ours.stl", work);
        EXPECT_EQ(FirstDifference(Contents(dir / "ours.stl"), vtk), "")
            << work.facetsPerChunk << " facets per chunk, " << work.threads << " threads";
    }
}

// Work settings far beyond what any machine has: a thread per facet asked
// for, or a chunk longer than the mesh. The file is the same, made on no more
// threads than the automatic choice may start, in the room the mesh needs.
TEST_F(StlExport, AbsurdWorkSettingsGiveTheSameBytesWithinBounds) {
    auto mesh = Mesh(plat::TBitmap32(60, 60));
    SaveStl(mesh, dir / "plain.stl");
    const std::string plain = Contents(dir / "plain.stl");
    for (const TStlWork work : {TStlWork{1, 100000}, TStlWork{std::numeric_limits<int>::max(), 0},
                                TStlWork{std::numeric_limits<int>::max(), 100000}}) {
        // The counter's value after the save minus its value before counts every thread the save
        // started, including any already finished.
        const int before = threadsStarted;
        SaveStl(mesh, dir / "ours.stl", work);
        EXPECT_LE(threadsStarted - before, 16)
            << work.facetsPerChunk << " facets per chunk, " << work.threads << " threads";
        EXPECT_EQ(FirstDifference(Contents(dir / "ours.stl"), plain), "")
            << work.facetsPerChunk << " facets per chunk, " << work.threads << " threads";
    }
}

// One test per entry of meshCases, named by its name.
INSTANTIATE_TEST_SUITE_P(StlExport, SameBytesAsVtk, ::testing::ValuesIn(meshCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Compares two files block by block; the first difference, or empty.
std::string CompareFiles(const fs::path& ours, const fs::path& vtk) {
    // Both files are read in 1 MiB blocks. The first block that differs in length or bytes is
    // reported with its offset, and FirstDifference runs on those blocks only, so its line number
    // counts from the block's start. Two blocks that read empty together mean the files are equal.
    std::ifstream a(ours, std::ios::binary), b(vtk, std::ios::binary);
    std::vector<char> x(1 << 20), y(1 << 20);
    for (std::size_t offset = 0;; offset += x.size()) {
        a.read(x.data(), std::streamsize(x.size()));
        b.read(y.data(), std::streamsize(y.size()));
        const auto n = std::size_t(a.gcount()), m = std::size_t(b.gcount());
        if (n != m || std::memcmp(x.data(), y.data(), n) != 0)
            return "near byte " + std::to_string(offset) + ": " +
                   FirstDifference(std::string(x.data(), n), std::string(y.data(), m));
        if (n == 0) return {};
    }
}

// The largest fitted plate, 1000 x 1000 random greys with a border: about 530 MB each.
TEST_F(StlExport, ALargeRandomPlateIsVtksFileByteForByte) {
    plat::TBitmap32 picture(1000, 1000);
    std::mt19937 random(42);
    for (int r = 0; r < picture.Height(); ++r)
        for (int c = 0; c < picture.Width(); ++c) {
            // Each pixel is a grey whose red, green and blue all equal the low byte of one draw.
            const auto g = uint8_t(random());
            picture.SetPixel(c, r, plat::Color32(g, g, g));
        }
    TReliefParams p;
    p.tamanho = 100;
    p.zDim = 2;
    p.tk = 0.25;
    p.borda = [] { return 3.0; };
    auto mesh = BuildRelief(picture, p, false);
    ASSERT_TRUE(WriteStlWithVtk(mesh, dir / "vtk.stl"));
    SaveStl(mesh, dir / "ours.stl");
    EXPECT_EQ(CompareFiles(dir / "ours.stl", dir / "vtk.stl"), "");
    // The size check makes sure the comparison covered a file of the expected scale.
    EXPECT_GT(fs::file_size(dir / "ours.stl"), 500'000'000u);
}

// The numbers never take the locale's decimal comma, though VTK's own writer
// would print one in such a locale.
TEST_F(StlExport, NumbersKeepTheDecimalPointInAnyLocale) {
    auto mesh = Mesh(WorkedExample());
    // VTK's file is written before the block, under the starting locale; only our save runs while
    // numbers is in scope.
    ASSERT_TRUE(WriteStlWithVtk(mesh, dir / "vtk.stl"));
    std::string comma;
    {
        const TCommaNumbers numbers;
        if (!numbers.Name()) GTEST_SKIP() << "no locale with a decimal comma";
        comma = numbers.Name();
        SaveStl(mesh, dir / "ours.stl");
    }
    EXPECT_EQ(FirstDifference(Contents(dir / "ours.stl"), Contents(dir / "vtk.stl")), "") << comma;
}

// Meshes without points, which VTK's writer refuses or writes as an empty
// solid, and meshes naming points they do not hold get a clear error before
// anything is made.
TEST_F(StlExport, MeshesWithoutPointsOrWithStrayIdsAreRefused) {
    // The cases are: no mesh, a mesh without a points object, an empty points object, and three
    // meshes over three points (ids 0 to 2) whose cells name id 3, −1 or 9. Each must fail with
    // "Cannot write file" and leave the old file and the folder alone.
    Put(dir / "rosto.stl", "old");
    const fs::path target = dir / "rosto.stl";
    auto stray = TriangleMesh({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}});
    // Adds a polygon beside the existing strip; only ids 0 to 2 exist.
    stray->SetPolys(CellsOf({{0, 1, 3}}));
    auto negative = TriangleMesh({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}});
    // Replaces the strip with one holding −1, which is below every valid id.
    negative->SetStrips(CellsOf({{0, -1, 2}}, true));
    auto strayInPolygon = TriangleMesh({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}});
    strayInPolygon->SetPolys(CellsOf({{0, 1, 2, 9}}));
    auto noPoints = vtkSmartPointer<vtkPolyData>::New();
    noPoints->SetPoints(vtkSmartPointer<vtkPoints>::New());
    const std::string prefix = "Cannot write file \"" + target.string() + "\". ";
    struct Case {
        vtkSmartPointer<vtkPolyData> mesh;
        std::string message;
    } cases[] = {
        {nullptr, prefix + "The mesh has no points."},
        {vtkSmartPointer<vtkPolyData>::New(), prefix + "The mesh has no points."},
        {noPoints, prefix + "The mesh has no points."},
        {stray, prefix + "The mesh refers to points it does not hold."},
        {negative, prefix + "The mesh refers to points it does not hold."},
        {strayInPolygon, prefix + "The mesh refers to points it does not hold."},
    };
    for (const auto& k : cases)
        EXPECT_EQ(FailsAndLeavesAllAsItWas(k.mesh, target, k.message), "") << k.message;
}

// ---- The checked-in file -------------------------------------------------

// The worked example's whole file, as VTK's writer wrote it when it was made.
// A change of number format, header or facet layout shows here first. When
// the mesh is meant to change, write the file again with VTK's writer:
//   cmake --build <build folder> --target stl_golden
TEST_F(StlExport, WorkedExampleIsTheCheckedInFile) {
    // An empty read stops the test before any comparison and names STL_GOLDEN.
    const std::string golden = Contents(STL_GOLDEN);
    ASSERT_FALSE(golden.empty()) << STL_GOLDEN;
    SaveStl(Mesh(WorkedExample()), dir / "rosto.stl");
    EXPECT_EQ(FirstDifference(Contents(dir / "rosto.stl"), golden), "")
        << "if the change is meant, run: cmake --build <build folder> --target stl_golden";
}

} // namespace
