// STL export: the ".stl" rule, the file written, and saves that fail without
// harming what stood at the path.
#include "ChildProcess.h"
#include "ReliefMesh.h"
#include "StlExport.h"
#include "TempFolder.h"
#include "WorkedExample.h"

#include "numbers/Exceptions.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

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

vtkSmartPointer<vtkPolyData> Mesh(const plat::TBitmap32& picture) {
    TReliefParams p;
    p.tamanho = 60;
    p.zDim = 2;
    p.tk = 0.25;
    return BuildRelief(picture, p, false);
}

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void Put(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename());
    return names;
}

struct Facet {
    std::array<double, 3> normal;
    std::array<std::array<double, 3>, 3> v;
};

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
            l >> word >> f.normal[0] >> f.normal[1] >> f.normal[2];
            std::getline(in, line); // outer loop
            for (auto& v : f.v) {
                std::getline(in, line);
                std::istringstream vl(line);
                vl >> word >> v[0] >> v[1] >> v[2];
                EXPECT_EQ(word, "vertex");
            }
            facets.push_back(f);
        } else if (!word.empty()) {
            last = line;
        }
    }
    return facets;
}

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
    EXPECT_EQ(first.rfind("solid", 0), 0u) << first;
    EXPECT_EQ(last.find("endsolid"), 0u) << last;
    ASSERT_EQ(facets.size(), 50u);

    // Quad c = 1, r = 0 is the fourth quad of the first row: facets 6 and 7.
    const Facet& quad = facets[6];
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
    for (size_t t : {48u, 49u})
        EXPECT_EQ(facets[t].normal, (std::array<double, 3>{0, 0, -1}));
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"rosto.stl"}));
}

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
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"a.stl", "b.stl"}));
}

TEST_F(StlExport, ALinkKeepsPointingAtTheFileItNames) {
    fs::create_directory(dir / "real");
    Put(dir / "real" / "placa.stl", "old");
    fs::create_symlink(dir / "real" / "placa.stl", dir / "link.stl");
    SaveStl(Mesh(WorkedExample()), dir / "link.stl");
    EXPECT_TRUE(fs::is_symlink(dir / "link.stl"));
    EXPECT_EQ(Contents(dir / "real" / "placa.stl").rfind("solid", 0), 0u);
    EXPECT_EQ(Listing(dir / "real"), (std::set<std::string>{"placa.stl"}));
}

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
    EXPECT_EQ(Contents(dir / "file.txt"), "not a folder");
    EXPECT_EQ(Listing(dir / "folder.stl"), (std::set<std::string>{"inside"}));
}

// Saves mesh at target, which must fail with message and leave the folder as it was.
std::string FailsAndLeavesAllAsItWas(vtkPolyData* mesh, const fs::path& target,
                                     const std::string& message) {
    const auto before = Listing(target.parent_path());
    const std::string old = Contents(target);
    std::string failures;
    try {
        SaveStl(mesh, target);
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
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
            throw SkipChild{"cannot mount a tmpfs here"};
        const fs::path target = mountPoint / "rosto.stl";
        Put(target, "old");
        return FailsAndLeavesAllAsItWas(
            mesh, target, "Cannot write file \"" + target.string() + "\". No space left on device");
    });
    // The mount lived in the child's namespace only.
    EXPECT_TRUE(fs::is_empty(mountPoint));
}

} // namespace
