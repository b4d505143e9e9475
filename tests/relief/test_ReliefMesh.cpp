// The relief mesh: the worked example point by point, the counts, the solid's
// soundness (outward normals, closed surface, volume) and the height rule.
#include "ReliefMesh.h"
#include "ReliefReference.h"
#include "WorkedExample.h"

#include "numbers/Exceptions.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using Point = std::array<float, 3>;
using Triangle = std::array<vtkIdType, 3>;

plat::TBitmap32 GreyPicture(int w, int h, const std::vector<int>& greys) {
    plat::TBitmap32 b(w, h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const auto g = uint8_t(greys[size_t(r * w + c)]);
            b.SetPixel(c, r, plat::Color32(g, g, g));
        }
    return b;
}

plat::TBitmap32 RandomPicture(int w, int h, unsigned seed) {
    std::mt19937 random(seed);
    plat::TBitmap32 b(w, h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            b.SetPixel(c, r, plat::TColor32(random()));
    return b;
}

// Random colours with white and black pixels among them, at the edges too:
// walls that run from the minimum thickness to the full depth.
plat::TBitmap32 MixedPicture(int w, int h, unsigned seed) {
    plat::TBitmap32 b = RandomPicture(w, h, seed);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            if ((r * w + c) % 3 == 0) b.SetPixel(c, r, plat::Color32(255, 255, 255));
            if ((r * w + c) % 5 == 0) b.SetPixel(c, r, plat::Color32(0, 0, 0));
        }
    return b;
}

TReliefParams Params(double tamanho, double zDim, double tk, double borda = 0) {
    TReliefParams p;
    p.tamanho = tamanho;
    p.zDim = zDim;
    p.tk = tk;
    p.borda = [borda] { return borda; };
    return p;
}

std::vector<Point> PointsOf(vtkPolyData* mesh) {
    std::vector<Point> result;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        result.push_back({float(p[0]), float(p[1]), float(p[2])});
    }
    return result;
}

std::vector<Triangle> TrianglesOf(vtkPolyData* mesh) {
    std::vector<Triangle> result;
    vtkCellArray* strips = mesh->GetStrips();
    const vtkIdType* ids = nullptr;
    vtkIdType n = 0;
    for (strips->InitTraversal(); strips->GetNextCell(n, ids);) {
        EXPECT_EQ(n, 3);
        result.push_back({ids[0], ids[1], ids[2]});
    }
    return result;
}

// Whether the sum of these doubles is exactly 0: each addition is split into
// its rounded sum and the error it drops, so that nothing is lost.
bool SumsToZero(std::initializer_list<double> terms) {
    std::vector<double> parts;
    for (double x : terms) {
        std::vector<double> kept;
        for (double q : parts) {
            const double sum = q + x, back = sum - q;
            const double error = (q - (sum - back)) + (x - back);
            if (error != 0) kept.push_back(error);
            x = sum;
        }
        kept.push_back(x);
        parts = std::move(kept);
    }
    return std::all_of(parts.begin(), parts.end(), [](double p) { return p == 0; });
}

// Whether three stored points lie on one line, decided exactly: the cross
// product as a sum of products of two floats, each exact in double.
bool OnOneLine(const Point& a, const Point& b, const Point& c) {
    auto zero = [&](size_t i, size_t j) {
        return SumsToZero({double(a[i]) * b[j], -double(a[j]) * b[i], double(b[i]) * c[j],
                           -double(b[j]) * c[i], double(c[i]) * a[j], -double(c[j]) * a[i]});
    };
    return zero(1, 2) && zero(2, 0) && zero(0, 1);
}

// The normal the saved file carries before it is made a unit vector, computed
// in double from the stored points, (c - b) x (a - b), as the writer does.
std::array<double, 3> FileNormal(const Point& a, const Point& b, const Point& c) {
    const double u[3] = {double(c[0]) - b[0], double(c[1]) - b[1], double(c[2]) - b[2]};
    const double v[3] = {double(a[0]) - b[0], double(a[1]) - b[1], double(a[2]) - b[2]};
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

// What a mesh checker sees in the file. Points are merged when their stored
// coordinates have the same bits. Then every directed edge meets exactly one
// edge running the other way and none repeats; the surface is one piece with
// the Euler characteristic of a sphere; no facet has zero area, that is no
// facet's corners lie on one line (decided exactly: a cross product taken in
// single precision calls a thin but sound facet flat), and none gets a zero
// normal in the file; the base's facets, the last ones,
// face straight down.
::testing::AssertionResult IsClosedSolid(const std::vector<Point>& points,
                                         const std::vector<Triangle>& triangles,
                                         int64_t baseTriangles) {
    std::map<std::array<uint32_t, 3>, int> merged;
    std::vector<int> id(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const std::array<uint32_t, 3> bits = {std::bit_cast<uint32_t>(points[i][0]),
                                              std::bit_cast<uint32_t>(points[i][1]),
                                              std::bit_cast<uint32_t>(points[i][2])};
        id[i] = merged.emplace(bits, int(merged.size())).first->second;
    }
    std::map<std::pair<int, int>, int> edges;
    for (const auto& t : triangles)
        for (size_t k = 0; k < 3; ++k)
            ++edges[{id[size_t(t[k])], id[size_t(t[(k + 1) % 3])]}];

    std::vector<int> piece(merged.size());
    std::iota(piece.begin(), piece.end(), 0);
    auto root = [&](int v) {
        while (piece[size_t(v)] != v)
            v = piece[size_t(v)] = piece[size_t(piece[size_t(v)])];
        return v;
    };
    for (const auto& [e, count] : edges) {
        if (count != 1)
            return ::testing::AssertionFailure() << "edge " << e.first << "-" << e.second
                                                 << " runs " << count << " times one way";
        if (!edges.count({e.second, e.first}))
            return ::testing::AssertionFailure()
                   << "edge " << e.first << "-" << e.second << " has no edge running back";
        piece[size_t(root(e.first))] = root(e.second);
    }
    const auto V = int64_t(merged.size()), E = int64_t(edges.size()) / 2,
               F = int64_t(triangles.size());
    if (V - E + F != 2)
        return ::testing::AssertionFailure() << "Euler characteristic " << V - E + F;
    for (int v = 0; v < int(V); ++v)
        if (root(v) != root(0)) return ::testing::AssertionFailure() << "more than one piece";

    for (size_t t = 0; t < triangles.size(); ++t) {
        const Point &a = points[size_t(triangles[t][0])], &b = points[size_t(triangles[t][1])],
                    &c = points[size_t(triangles[t][2])];
        if (OnOneLine(a, b, c))
            return ::testing::AssertionFailure() << "facet " << t << " has zero area";
        const std::array<double, 3> normal = FileNormal(a, b, c);
        if (normal[0] == 0 && normal[1] == 0 && normal[2] == 0)
            return ::testing::AssertionFailure() << "facet " << t << " has a zero normal";
        if (int64_t(t) >= F - baseTriangles &&
            !(normal[0] == 0 && normal[1] == 0 && normal[2] < 0 && a[2] == 0 && b[2] == 0 &&
              c[2] == 0))
            return ::testing::AssertionFailure() << "base facet " << t << " does not face down";
    }
    return ::testing::AssertionSuccess();
}

// The worked example: 6 x 3 pixels, 60 mm wide (10 mm a pixel), depth 2,
// minimum thickness 0,25.
constexpr float Wt = 0.25f;
constexpr float Bk = 2.25f;
const float Gy = float(127 * 2.0 / 255.0 + 0.25);

TEST(ReliefMesh, WorkedExamplePointByPointAndTriangleByTriangle) {
    const std::vector<Point> points = {
        // 0: quad c = 4, r = 0
        {40, 20, Wt},
        {40, 10, Wt},
        {50, 20, Wt},
        {50, 10, Wt},
        // 4: quad c = 3, r = 0
        {30, 20, Wt},
        {30, 10, Wt},
        {40, 20, Wt},
        {40, 10, Wt},
        // 8: quad c = 2, r = 0
        {20, 20, Wt},
        {20, 10, Gy},
        {30, 20, Wt},
        {30, 10, Wt},
        // 12: quad c = 1, r = 0
        {10, 20, Bk},
        {10, 10, Bk},
        {20, 20, Wt},
        {20, 10, Gy},
        // 16: quad c = 0, r = 0
        {0, 20, Wt},
        {0, 10, Wt},
        {10, 20, Bk},
        {10, 10, Bk},
        // 20: quad c = 4, r = 1
        {40, 10, Wt},
        {40, 0, Wt},
        {50, 10, Wt},
        {50, 0, Wt},
        // 24: quad c = 3, r = 1
        {30, 10, Wt},
        {30, 0, Wt},
        {40, 10, Wt},
        {40, 0, Wt},
        // 28: quad c = 2, r = 1
        {20, 10, Gy},
        {20, 0, Wt},
        {30, 10, Wt},
        {30, 0, Wt},
        // 32: quad c = 1, r = 1
        {10, 10, Bk},
        {10, 0, Bk},
        {20, 10, Gy},
        {20, 0, Wt},
        // 36: quad c = 0, r = 1
        {0, 10, Wt},
        {0, 0, Wt},
        {10, 10, Bk},
        {10, 0, Bk},
        // 40: row walls c = 4
        {40, 20, 0},
        {40, 20, Wt},
        {50, 20, Wt},
        {50, 20, 0},
        {40, 0, 0},
        {40, 0, Wt},
        {50, 0, Wt},
        {50, 0, 0},
        // 48: row walls c = 3
        {30, 20, 0},
        {30, 20, Wt},
        {40, 20, Wt},
        {40, 20, 0},
        {30, 0, 0},
        {30, 0, Wt},
        {40, 0, Wt},
        {40, 0, 0},
        // 56: row walls c = 2
        {20, 20, 0},
        {20, 20, Wt},
        {30, 20, Wt},
        {30, 20, 0},
        {20, 0, 0},
        {20, 0, Wt},
        {30, 0, Wt},
        {30, 0, 0},
        // 64: row walls c = 1
        {10, 20, 0},
        {10, 20, Bk},
        {20, 20, Wt},
        {20, 20, 0},
        {10, 0, 0},
        {10, 0, Bk},
        {20, 0, Wt},
        {20, 0, 0},
        // 72: row walls c = 0
        {0, 20, 0},
        {0, 20, Wt},
        {10, 20, Bk},
        {10, 20, 0},
        {0, 0, 0},
        {0, 0, Wt},
        {10, 0, Bk},
        {10, 0, 0},
        // 80: column walls r = 1
        {0, 10, 0},
        {0, 10, Wt},
        {0, 0, Wt},
        {0, 0, 0},
        {50, 10, 0},
        {50, 10, Wt},
        {50, 0, Wt},
        {50, 0, 0},
        // 88: column walls r = 0
        {0, 20, 0},
        {0, 20, Wt},
        {0, 10, Wt},
        {0, 10, 0},
        {50, 20, 0},
        {50, 20, Wt},
        {50, 10, Wt},
        {50, 10, 0},
        // 96: base, clockwise from the origin seen from above
        {0, 0, 0},
        {0, 10, 0},
        {0, 20, 0},
        {10, 20, 0},
        {20, 20, 0},
        {30, 20, 0},
        {40, 20, 0},
        {50, 20, 0},
        {50, 10, 0},
        {50, 0, 0},
        {40, 0, 0},
        {30, 0, 0},
        {20, 0, 0},
        {10, 0, 0},
    };
    std::vector<Triangle> triangles = {
        {0, 1, 2},    {1, 3, 2},    {4, 5, 6},    {5, 7, 6},    {8, 9, 10},   {9, 11, 10},
        {12, 13, 14}, {13, 15, 14}, {16, 17, 18}, {17, 19, 18}, {20, 21, 22}, {21, 23, 22},
        {24, 25, 26}, {25, 27, 26}, {28, 29, 30}, {29, 31, 30}, {32, 33, 34}, {33, 35, 34},
        {36, 37, 38}, {37, 39, 38}, {40, 41, 42}, {40, 42, 43}, {46, 45, 44}, {47, 46, 44},
        {48, 49, 50}, {48, 50, 51}, {54, 53, 52}, {55, 54, 52}, {56, 57, 58}, {56, 58, 59},
        {62, 61, 60}, {63, 62, 60}, {64, 65, 66}, {64, 66, 67}, {70, 69, 68}, {71, 70, 68},
        {72, 73, 74}, {72, 74, 75}, {78, 77, 76}, {79, 78, 76}, {82, 81, 80}, {83, 82, 80},
        {84, 85, 86}, {84, 86, 87}, {90, 89, 88}, {91, 90, 88}, {92, 93, 94}, {92, 94, 95},
    };
    // The base, zipped from the corner (50, 20), id 103, to the origin, id 96.
    const std::vector<Triangle> base = {
        {102, 103, 104}, {101, 102, 104}, {101, 104, 105}, {100, 101, 105},
        {100, 105, 106}, {99, 100, 106},  {99, 106, 107},  {98, 99, 107},
        {98, 107, 108},  {97, 98, 108},   {97, 108, 109},  {96, 97, 109},
    };
    triangles.insert(triangles.end(), base.begin(), base.end());
    auto mesh = BuildRelief(WorkedExample(), Params(60, 2, 0.25), false);
    EXPECT_EQ(PointsOf(mesh), points);
    EXPECT_EQ(TrianglesOf(mesh), triangles);
    EXPECT_EQ(mesh->GetPolys()->GetNumberOfCells(), 0);
    double bounds[6];
    mesh->GetBounds(bounds);
    EXPECT_EQ(bounds[1] - bounds[0], 50);
    EXPECT_EQ(bounds[3] - bounds[2], 20);
    EXPECT_FLOAT_EQ(float(bounds[5]), 2.25f);
    EXPECT_FLOAT_EQ(Gy, 1.24607843f);
}

TEST(ReliefMesh, StoresPointsInSinglePrecisionAndIdsIn32Bits) {
    auto mesh = BuildRelief(WorkedExample(), Params(60, 2, 0.25), false);
    EXPECT_EQ(mesh->GetPoints()->GetDataType(), VTK_FLOAT);
    EXPECT_FALSE(mesh->GetStrips()->IsStorage64Bit());
}

// The fast build gives exactly what inserting one point and one cell at a time gives.
TEST(ReliefMesh, SameMeshAsInsertingOneByOne) {
    struct Case {
        int w, h;
        double borda;
        bool negativo;
    } cases[] = {{2, 2, 0, false}, {7, 5, 12, true}, {301, 203, 40, false}, {150, 260, 25, true}};
    for (const auto& k : cases) {
        const plat::TBitmap32 picture = RandomPicture(k.w, k.h, unsigned(k.w * 31 + k.h));
        const auto params = Params(173.3, 3.7, 0.6, k.borda);
        auto fast = BuildRelief(picture, params, k.negativo);
        auto plain = BuildReliefOneByOne(picture, params, k.negativo);
        EXPECT_EQ(PointsOf(fast), PointsOf(plain)) << k.w << "x" << k.h;
        EXPECT_EQ(TrianglesOf(fast), TrianglesOf(plain)) << k.w << "x" << k.h;
    }
}

TEST(ReliefMesh, CountsFollowTheFormula) {
    struct Case {
        int w, h;
        int64_t points, triangles;
    } cases[] = {{2, 2, 4 + 8 + 8 + 4, 2 + 4 + 4 + 2},
                 {5, 2, 16 + 32 + 8 + 10, 8 + 16 + 4 + 8},
                 {6, 3, 110, 60},
                 {3, 7, 48 + 16 + 48 + 16, 24 + 8 + 24 + 14},
                 {1000, 1000, 4011984, 2007988}};
    for (const auto& k : cases) {
        const TReliefCounts n = ReliefCounts(k.w, k.h);
        EXPECT_EQ(n.Points(), k.points) << k.w << "x" << k.h;
        EXPECT_EQ(n.Triangles(), k.triangles) << k.w << "x" << k.h;
        EXPECT_EQ(n.topPoints, 4 * int64_t(k.w - 1) * (k.h - 1));
        EXPECT_EQ(n.rowWallPoints, 8 * (k.w - 1));
        EXPECT_EQ(n.colWallPoints, 8 * (k.h - 1));
        EXPECT_EQ(n.basePoints, 2 * (k.w - 1) + 2 * (k.h - 1));
        EXPECT_EQ(n.baseTriangles, n.basePoints - 2);
        if (k.w * k.h > 100) continue;
        auto mesh = BuildRelief(RandomPicture(k.w, k.h, 1), Params(50, 2, 0.5), false);
        EXPECT_EQ(mesh->GetNumberOfPoints(), k.points);
        EXPECT_EQ(mesh->GetStrips()->GetNumberOfCells(), k.triangles);
    }
}

// A solid of a random picture with a border, in both modes.
class ReliefSolid : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        mesh = BuildRelief(RandomPicture(w, h, 7), Params(91, 2.5, 0.4, 12), GetParam());
        points = PointsOf(mesh);
        triangles = TrianglesOf(mesh);
        n = ReliefCounts(w, h);
        double bounds[6];
        mesh->GetBounds(bounds);
        xEnd = float(bounds[1]);
        yEnd = float(bounds[3]);
    }
    std::array<double, 3> Normal(const Triangle& t) const {
        const Point &a = points[size_t(t[0])], &b = points[size_t(t[1])], &c = points[size_t(t[2])];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    }
    const int w = 13, h = 9;
    vtkSmartPointer<vtkPolyData> mesh;
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    TReliefCounts n;
    float xEnd = 0, yEnd = 0;
};

TEST_P(ReliefSolid, EveryNormalPointsOutOfTheSolid) {
    for (size_t t = 0; t < triangles.size(); ++t) {
        const auto nv = Normal(triangles[t]);
        const Point& a = points[size_t(triangles[t][0])];
        const int64_t top = n.topTriangles, rows = top + n.rowWallTriangles,
                      cols = rows + n.colWallTriangles;
        if (int64_t(t) < top) {
            EXPECT_GT(nv[2], 0) << t;
        } else if (int64_t(t) < rows) {
            EXPECT_EQ(nv[0], 0) << t;
            EXPECT_EQ(nv[2], 0) << t;
            EXPECT_EQ(nv[1] > 0, a[1] == yEnd) << t; // +y at the top edge, -y at y = 0
            EXPECT_NE(nv[1], 0) << t;
        } else if (int64_t(t) < cols) {
            EXPECT_EQ(nv[1], 0) << t;
            EXPECT_EQ(nv[2], 0) << t;
            EXPECT_EQ(nv[0] > 0, a[0] == xEnd) << t;
            EXPECT_NE(nv[0], 0) << t;
        } else {
            EXPECT_EQ(nv[0], 0);
            EXPECT_EQ(nv[1], 0);
            EXPECT_LT(nv[2], 0);
        }
    }
}

TEST_P(ReliefSolid, IsClosed) {
    EXPECT_TRUE(IsClosedSolid(points, triangles, n.baseTriangles));
}

// The volume from the facets (divergence theorem) equals the prisms under the top surface.
TEST_P(ReliefSolid, VolumeMatchesTheTopSurface) {
    double volume = 0, prisms = 0;
    for (size_t t = 0; t < triangles.size(); ++t) {
        const Point &a = points[size_t(triangles[t][0])], &b = points[size_t(triangles[t][1])],
                    &c = points[size_t(triangles[t][2])];
        volume += (double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) +
                   double(a[1]) * (double(b[2]) * c[0] - double(b[0]) * c[2]) +
                   double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0])) /
                  6;
        if (int64_t(t) < n.topTriangles) {
            const double area = ((double(b[0]) - a[0]) * (double(c[1]) - a[1]) -
                                 (double(c[0]) - a[0]) * (double(b[1]) - a[1])) /
                                2;
            EXPECT_GT(area, 0);
            prisms += area * (double(a[2]) + b[2] + c[2]) / 3;
        }
    }
    EXPECT_GT(volume, 0);
    EXPECT_NEAR(volume, prisms, 1e-9 * prisms);
}

INSTANTIATE_TEST_SUITE_P(BothModes, ReliefSolid, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Negative" : "Positive"; });

// Closed for any shape of plate, with and without a border band, and for
// every depth and minimum thickness that is built, down to the smallest.
struct SolidCase {
    const char* name;
    int w, h;
    double tamanho, borda;
    bool negativo;
    double zDim = 2.5, tk = 0.4;
};

void PrintTo(const SolidCase& k, std::ostream* os) {
    *os << k.name;
}

class ReliefClosed : public ::testing::TestWithParam<SolidCase> {};

TEST_P(ReliefClosed, EveryEdgeMeetsOneRunningBack) {
    const SolidCase& k = GetParam();
    const plat::TBitmap32 picture = MixedPicture(k.w, k.h, unsigned(k.w * 7 + k.h));
    auto mesh = BuildRelief(picture, Params(k.tamanho, k.zDim, k.tk, k.borda), k.negativo);
    const TReliefCounts n = ReliefCounts(k.w, k.h);
    ASSERT_EQ(mesh->GetNumberOfPoints(), n.Points());
    EXPECT_TRUE(IsClosedSolid(PointsOf(mesh), TrianglesOf(mesh), n.baseTriangles));
}

// The checker's own judgement: corners on one line whatever their values, and
// a sliver of a wall from 2.25 mm down to the smallest float.
TEST(ReliefMesh, CheckerTellsThinFacetsFromFlatOnes) {
    const float t = 0x1p-24f;
    EXPECT_TRUE(OnOneLine({1, 3, 0}, {t, 3 * t, 0}, {0, 0, 0}));
    EXPECT_TRUE(OnOneLine({0.1f, 0.1f, 0.1f}, {0.1f, 0.1f, 0.1f}, {7, 8, 9}));
    EXPECT_TRUE(OnOneLine({0, 10, 2.25f}, {0, 10, 1e-45f}, {0, 10, 0}));
    EXPECT_FALSE(OnOneLine({0, 10, 2.25f}, {0, 0, 1e-45f}, {0, 0, 0}));
    EXPECT_FALSE(OnOneLine({1, 3, 0}, {t, 3 * t + 0x1p-46f, 0}, {0, 0, 0}));
    const auto n = FileNormal({0, 10, 2.25f}, {0, 0, 1e-45f}, {0, 0, 0});
    EXPECT_NE(n[0], 0);
}

TEST(ReliefMesh, WorkedExampleIsClosed) {
    auto mesh = BuildRelief(WorkedExample(), Params(60, 2, 0.25), false);
    EXPECT_TRUE(IsClosedSolid(PointsOf(mesh), TrianglesOf(mesh), 12));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ReliefClosed,
    ::testing::Values(
        SolidCase{"2x2", 2, 2, 60, 0, false}, SolidCase{"2x9", 2, 9, 17.3, 0, false},
        SolidCase{"11x2", 11, 2, 91, 0, true}, SolidCase{"2x400", 2, 400, 1.5, 0, false},
        SolidCase{"400x2", 400, 2, 333.3, 0, false}, SolidCase{"6x3", 6, 3, 60, 0, false},
        SolidCase{"37x23", 37, 23, 91, 0, false}, SolidCase{"37x23Border", 37, 23, 91, 12, false},
        SolidCase{"37x23BorderNegative", 37, 23, 91, 12, true},
        SolidCase{"37x23Tiny", 37, 23, 0.001, 0, false},
        SolidCase{"301x203", 301, 203, 173.3, 40, true},
        // Thicknesses near 0: walls from a thin edge up
        // to the full depth, subnormal floats included.
        SolidCase{"ThinMinimum", 37, 23, 91, 0, false, 2.5, 1e-8},
        SolidCase{"TinyMinimum", 37, 23, 91, 0, false, 2.5, 1e-30},
        SolidCase{"SubnormalMinimum", 37, 23, 91, 0, false, 2.5, 1e-40},
        SolidCase{"SmallestMinimum", 37, 23, 91, 0, false, 2.5, 1e-45},
        SolidCase{"SmallestMinimumBorderNegative", 37, 23, 91, 12, true, 2.5, 1e-45},
        SolidCase{"SmallestMinimumHugeDepth", 37, 23, 91, 0, false, 1e30, 1e-45},
        SolidCase{"SmallestMinimumTinyPlate", 37, 23, 1e-30, 0, false, 2.5, 1e-45},
        SolidCase{"SmallestPlate", 37, 23, 1e-42, 0, false, 2.5, 0.4},
        // No relief: a slab of the minimum thickness.
        SolidCase{"NoDepth", 37, 23, 91, 0, false, 0, 0.4},
        SolidCase{"NoDepthTinyMinimum", 37, 23, 91, 0, false, 0, 1e-40},
        SolidCase{"NoDepthNegativeBorder", 37, 23, 91, -5, true, 0, 1e-3},
        SolidCase{"WholeBorder", 37, 23, 91, 1000, false, 2.5, 1e-45},
        SolidCase{"WholeBorderNegative", 37, 23, 91, 1000, true, 2.5, 1e-45}),
    [](const auto& info) { return std::string(info.param.name); });

// The height rule.

TEST(HeightRule, GreyLevelEdges) {
    plat::TBitmap32 b(4, 1);
    b.SetPixel(0, 0, plat::Color32(255, 255, 255, 0)); // alpha does not count
    b.SetPixel(1, 0, plat::Color32(255, 255, 254));
    b.SetPixel(2, 0, plat::Color32(0, 0, 0));
    b.SetPixel(3, 0, plat::Color32(1, 1, 0)); // sum 2: grey 0
    THeightRule rule(b, 10, Params(40, 2, 0.25), false);
    EXPECT_EQ(rule.getColor(0, 0), 0.25);
    EXPECT_EQ(rule.getColor(1, 0), 1 * 2 / 255.0 + 0.25);
    EXPECT_EQ(rule.getColor(2, 0), 2.25);
    EXPECT_EQ(rule.getColor(3, 0), 2.25);
}

// 6 x 5 pixels of 10 mm: with a border of 5 mm the outer ring is in the band;
// at 10 mm a distance of exactly the border is still in it.
TEST(HeightRule, BorderBandMeasuredAlikeFromEachEdge) {
    const plat::TBitmap32 white = GreyPicture(6, 5, std::vector<int>(30, 255));
    using Rows = std::array<const char*, 5>; // 'x' inside, '.' in the band
    const Rows ring = {"......", ".xxxx.", ".xxxx.", ".xxxx.", "......"};
    const Rows all = {"xxxxxx", "xxxxxx", "xxxxxx", "xxxxxx", "xxxxxx"};
    struct Case {
        double borda;
        bool negativo;
        double band;
        Rows inside;
    } cases[] = {
        {5, false, 2.25, ring},
        {5, true, 170 * 2 / 255.0 + 0.25, ring},
        {10, false, 2.25, {"......", "......", "..xx..", "......", "......"}},
        {0, false, 0, all},
        {0, true, 0, all},
        {-3, true, 0, all},
    };
    for (const auto& k : cases) {
        THeightRule rule(white, 10, Params(60, 2, 0.25, k.borda), k.negativo);
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 6; ++c)
                EXPECT_EQ(rule.getColor(c, r), k.inside[size_t(r)][c] == 'x' ? 0.25 : k.band)
                    << "border " << k.borda << " at " << c << "," << r;
    }
}

TEST(HeightRule, NegativeBandIsTwoThirdsOfTheDepthAboveTheMinimum) {
    auto mesh = BuildRelief(WorkedExample(), Params(60, 2, 0.25, 5), true);
    // Quad c = 4, r = 0: grid point (4, 1) is inside, its other corners in the band.
    const auto points = PointsOf(mesh);
    EXPECT_FLOAT_EQ(points[0][2], 1.5833333f);
    EXPECT_EQ(points[1][2], 0.25f);
    EXPECT_FLOAT_EQ(points[2][2], 1.5833333f);
    EXPECT_FLOAT_EQ(points[3][2], 1.5833333f);
}

// The border is read once, at the first height, after everything else.
TEST(HeightRule, BorderIsReadOnlyWhenAHeightIsEvaluated) {
    int reads = 0;
    TReliefParams p = Params(60, 2, 0.25);
    p.borda = [&] {
        ++reads;
        return 0.0;
    };
    EXPECT_THROW(BuildRelief(plat::TBitmap32(1, 5), p, false), plat::Exception);
    EXPECT_THROW(BuildRelief(plat::TBitmap32(5, 1), p, false), plat::Exception);
    EXPECT_EQ(reads, 0);
    BuildRelief(plat::TBitmap32(5, 4), p, false);
    EXPECT_EQ(reads, 1);

    p.borda = [] { return plat::StrToFloat(""); };
    try {
        BuildRelief(plat::TBitmap32(5, 4), p, false);
        ADD_FAILURE() << "no error";
    } catch (const plat::EConvertError& e) {
        EXPECT_STREQ(e.what(), "'' is not a valid floating point value");
    }
}

TEST(ReliefMesh, ErrorsComeInTheirOrder) {
    auto badBorder = Params(60, 2, 0.25);
    badBorder.borda = [] { return plat::StrToFloat("1,2,3"); };
    // A picture without pixels: the grid step divides by its width.
    EXPECT_THROW(BuildRelief(plat::TBitmap32(0, 3), badBorder, false), plat::EZeroDivide);
    EXPECT_THROW(BuildRelief(plat::TBitmap32(0, 3), Params(0, 2, 0.25), false), plat::EInvalidOp);
    // Too small a side, before the border.
    try {
        BuildRelief(plat::TBitmap32(1, 3), badBorder, false);
        ADD_FAILURE() << "no error";
    } catch (const plat::Exception& e) {
        EXPECT_EQ(typeid(e), typeid(plat::Exception));
        EXPECT_STREQ(e.what(), "A imagem precisa ter pelo menos 2 pixels de largura e 2 de altura "
                               "para gerar o relevo.");
    }
    EXPECT_THROW(BuildRelief(plat::TBitmap32(2, 3), badBorder, false), plat::EConvertError);
}

TEST(ReliefMesh, ValuesBeyondRangeRaiseOverflow) {
    const plat::TBitmap32 black(3, 3);
    const plat::TBitmap32 white = GreyPicture(3, 3, std::vector<int>(9, 255));
    EXPECT_THROW(BuildRelief(black, Params(60, 1e308, 0.25), false), plat::EOverflow);
    // Heights that fit a double but not the mesh's single precision.
    EXPECT_THROW(BuildRelief(black, Params(60, 1e39, 0.25), false), plat::EOverflow);
    EXPECT_THROW(BuildRelief(white, Params(60, 2, 1e39), false), plat::EOverflow);
    // Coordinates.
    EXPECT_THROW(BuildRelief(plat::TBitmap32(2, 1000), Params(1e308, 2, 0.25), false),
                 plat::EOverflow);
    EXPECT_THROW(BuildRelief(black, Params(1e39, 2, 0.25), false), plat::EOverflow);
    // A huge depth on white pixels only adds nothing.
    auto mesh = BuildRelief(white, Params(60, 1e308, 0.25), false);
    EXPECT_FLOAT_EQ(PointsOf(mesh)[0][2], 0.25f);
    // The band of the negative mode takes two thirds of the depth.
    EXPECT_THROW(BuildRelief(white, Params(60, 1e308, 0.25, 5), true), plat::EOverflow);
}

// A plate without volume, or one turned inside out, is refused after the
// picture's size and before the border is read.
TEST(ReliefMesh, PlatesWithoutVolumeAreRefused) {
    const char* const width = "A largura precisa ser maior que zero para gerar o relevo.";
    const char* const depth = "Z não pode ser negativo para gerar o relevo.";
    const char* const thickness = "A espessura não pode ser negativa para gerar o relevo.";
    const char* const noThickness = "A espessura precisa ser maior que zero para gerar o relevo.";
    // Below half the smallest float the points would hold a thickness of 0.
    const char* const thin = "A espessura é pequena demais para gerar o relevo.";
    // Grid lines closer than single precision tells apart.
    const char* const narrow = "A largura é pequena demais para gerar o relevo.";
    struct Case {
        double tamanho, zDim, tk;
        const char* error;
    } cases[] = {
        {0, 2, 0.25, width},         {-0.0, 2, 0.25, width},      {-5, 2, 0.25, width},
        {-1e-300, 2, 0.25, width},   {0, -5, -5, width},          {60, -5, 0.25, depth},
        {60, -1e-300, 0.25, depth},  {60, -2, -0.25, depth},      {60, 2, -0.25, thickness},
        {60, 0, -5, thickness},      {60, 2, -1e-300, thickness}, {60, 2, 0, noThickness},
        {60, 2, -0.0, noThickness},  {60, 0, 0, noThickness},     {60, -0.0, -0.0, noThickness},
        {60, 1e30, 0, noThickness},  {60, 2, 1e-300, thin},       {60, 2, 7e-46, thin},
        {60, 0, 1e-46, thin},        {1e-300, 2, 0.25, narrow},   {1e-46, 2, 0.25, narrow},
        {1e-300, 2, 0, noThickness},
    };
    const plat::TBitmap32 picture = WorkedExample();
    int reads = 0;
    for (const auto& k : cases) {
        TReliefParams p = Params(k.tamanho, k.zDim, k.tk);
        p.borda = [&reads] {
            ++reads;
            return plat::StrToFloat("");
        };
        try {
            BuildRelief(picture, p, false);
            ADD_FAILURE() << "no error for " << k.tamanho << " " << k.zDim << " " << k.tk;
        } catch (const plat::Exception& e) {
            EXPECT_EQ(typeid(e), typeid(plat::Exception));
            EXPECT_STREQ(e.what(), k.error) << k.tamanho << " " << k.zDim << " " << k.tk;
        }
    }
    EXPECT_EQ(reads, 0);
    // The picture's size is checked first.
    try {
        BuildRelief(plat::TBitmap32(1, 3), Params(0, 0, 0), false);
        ADD_FAILURE() << "no error";
    } catch (const plat::Exception& e) {
        EXPECT_STREQ(e.what(), "A imagem precisa ter pelo menos 2 pixels de largura e 2 de altura "
                               "para gerar o relevo.");
    }
}

// The depth may be 0, and the thickness as small as single precision holds;
// a border of 0 or below is none, and one over the whole plate gives a slab.
TEST(ReliefMesh, PlatesAtTheEdgeOfVolumeAreBuilt) {
    struct Case {
        double tamanho, zDim, tk, borda;
        bool negativo;
        int grey;
        float height; // of every point of the top surface
    } cases[] = {
        {60, 0, 0.25, 0, false, 0, 0.25f}, // no relief, all at the minimum
        {60, -0.0, 0.25, 0, false, 0, 0.25f},
        {60, 2, 1e-45, 0, false, 255, 1e-45f}, // the smallest float
        {60, 2, 8e-46, 0, false, 255, 1e-45f}, // rounds up to it
        {60, 0, 1e-45, 0, false, 0, 1e-45f},
        {1e-3, 2, 0.25, 0, false, 0, 2.25f}, // a tiny plate
        {1e-42, 2, 0.25, 0, false, 0, 2.25f},
        {60, 2, 0.25, -3, true, 255, 0.25f},    // no border
        {60, 2, 0.25, 1000, false, 255, 2.25f}, // all border
        {60, 2, 1e-45, 1000, false, 255, 2.0f},
        {60, 3, 0.25, 1000, true, 0, 2.25f}, // two thirds of the depth, negative
        {60, 0, 0.25, 1000, true, 0, 0.25f},
    };
    for (const auto& k : cases) {
        const plat::TBitmap32 picture = GreyPicture(6, 3, std::vector<int>(18, k.grey));
        auto mesh = BuildRelief(picture, Params(k.tamanho, k.zDim, k.tk, k.borda), k.negativo);
        const auto points = PointsOf(mesh);
        const TReliefCounts n = ReliefCounts(6, 3);
        for (int64_t i = 0; i < n.topPoints; ++i)
            EXPECT_EQ(points[size_t(i)][2], k.height)
                << k.tamanho << " " << k.zDim << " " << k.tk << " " << k.borda << " at " << i;
        EXPECT_TRUE(IsClosedSolid(points, TrianglesOf(mesh), n.baseTriangles))
            << k.tamanho << " " << k.zDim << " " << k.tk << " " << k.borda;
    }
}

} // namespace
