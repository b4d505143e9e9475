// Files that take their target's place whole or not at all.
#include "ChildProcess.h"
#include "TempFolder.h"

#include "files/SafeFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <sys/stat.h>

namespace fs = std::filesystem;
using plat::ESafeCreateError;
using plat::ESafeWriteError;
using plat::TLinkRule;
using plat::TSafeFile;
using plat::WriteFileSafely;

namespace {

unsigned ModeOf(const fs::path& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

class SafeFile : public ::testing::Test {
protected:
    TempFolder folder;
    const fs::path& dir = folder.Path();
};

TEST_F(SafeFile, StreamsChunksAndTakesThePlaceOnlyOnCommit) {
    const fs::path target = dir / "placa.stl";
    Put(target, "old");
    {
        TSafeFile file(target, TLinkRule::WriteThrough);
        file.Write("first ");
        file.Write(std::string(100000, 'x'));
        file.Write("", 0);
        // Until the commit the old file stands, beside one hidden temporary.
        EXPECT_EQ(Contents(target), "old");
        EXPECT_EQ(Listing(dir).size(), 2u);
        file.Commit();
    }
    EXPECT_EQ(Contents(target), "first " + std::string(100000, 'x'));
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"placa.stl"}));
}

TEST_F(SafeFile, AFileNeverCommittedLeavesNothingAndTheOldFileStands) {
    Put(dir / "kept.txt", "old");
    {
        TSafeFile file(dir / "kept.txt", TLinkRule::WriteThrough);
        file.Write("new, but abandoned");
    }
    {
        TSafeFile file(dir / "new.txt", TLinkRule::ReplaceLink);
        file.Write("abandoned too");
    }
    EXPECT_EQ(Contents(dir / "kept.txt"), "old");
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"kept.txt"}));
}

// The permission bits of a replaced file stay; a new file gets the usual ones.
TEST_F(SafeFile, AReplacedFileKeepsItsMode) {
    for (unsigned mode : {0600u, 0640u, 0444u, 0755u}) {
        const fs::path target = dir / ("m" + std::to_string(mode));
        Put(target, "old");
        ASSERT_EQ(chmod(target.c_str(), mode), 0);
        WriteFileSafely(target, "new", TLinkRule::ReplaceLink);
        EXPECT_EQ(ModeOf(target), mode) << std::oct << mode;
        EXPECT_EQ(Contents(target), "new");
    }
    const mode_t mask = umask(0);
    umask(mask);
    WriteFileSafely(dir / "fresh", "new", TLinkRule::WriteThrough);
    EXPECT_EQ(ModeOf(dir / "fresh"), 0666u & ~unsigned(mask));
}

// Written through, the links stay and the file at the end of the chain is
// replaced, keeping its mode; a link to nothing yet makes the file it names.
TEST_F(SafeFile, WritingThroughALinkReplacesTheFileItNames) {
    fs::create_directory(dir / "real");
    Put(dir / "real" / "placa.stl", "old");
    ASSERT_EQ(chmod((dir / "real" / "placa.stl").c_str(), 0604), 0);
    fs::create_symlink("real/placa.stl", dir / "relative.stl");
    fs::create_symlink(dir / "relative.stl", dir / "chain.stl");
    fs::create_symlink("real/later.stl", dir / "dangling.stl");

    WriteFileSafely(dir / "chain.stl", "through the chain", TLinkRule::WriteThrough);
    EXPECT_TRUE(fs::is_symlink(dir / "chain.stl"));
    EXPECT_TRUE(fs::is_symlink(dir / "relative.stl"));
    EXPECT_EQ(Contents(dir / "real" / "placa.stl"), "through the chain");
    EXPECT_EQ(ModeOf(dir / "real" / "placa.stl"), 0604u);

    WriteFileSafely(dir / "dangling.stl", "made", TLinkRule::WriteThrough);
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.stl"));
    EXPECT_EQ(Contents(dir / "real" / "later.stl"), "made");
    EXPECT_EQ(Listing(dir / "real"), (std::set<std::string>{"later.stl", "placa.stl"}));
    EXPECT_EQ(Listing(dir),
              (std::set<std::string>{"chain.stl", "dangling.stl", "real", "relative.stl"}));
}

TEST_F(SafeFile, ReplacingALinkNeverWritesWhatItNamed) {
    Put(dir / "outside.txt", "keep me");
    fs::create_symlink(dir / "outside.txt", dir / "x.lng");
    WriteFileSafely(dir / "x.lng", "new", TLinkRule::ReplaceLink);
    EXPECT_FALSE(fs::is_symlink(dir / "x.lng"));
    EXPECT_EQ(Contents(dir / "x.lng"), "new");
    EXPECT_EQ(Contents(dir / "outside.txt"), "keep me");
}

TEST_F(SafeFile, FailuresToCreateNameThePathAndTheReason) {
    Put(dir / "file.txt", "not a folder");
    fs::create_directory(dir / "folder");
    fs::create_symlink("loop.b", dir / "loop.a");
    fs::create_symlink("loop.a", dir / "loop.b");
    fs::create_symlink(dir / "folder", dir / "to-folder");
    struct Case {
        fs::path path;
        TLinkRule links;
        int error;
    } cases[] = {
        {dir / "missing" / "x", TLinkRule::WriteThrough, ENOENT},
        {dir / "file.txt" / "x", TLinkRule::ReplaceLink, ENOTDIR},
        {dir / "folder", TLinkRule::WriteThrough, EISDIR},
        {dir / "folder", TLinkRule::ReplaceLink, EISDIR},
        {dir / "folder/", TLinkRule::ReplaceLink, EISDIR},
        {dir / "to-folder", TLinkRule::WriteThrough, EISDIR},
        {dir / "loop.a", TLinkRule::WriteThrough, ELOOP},
        {"", TLinkRule::WriteThrough, ENOENT},
    };
    const auto before = Listing(dir);
    for (const auto& k : cases) {
        try {
            TSafeFile file(k.path, k.links);
            ADD_FAILURE() << "no error for " << k.path;
        } catch (const ESafeCreateError& e) {
            EXPECT_EQ(e.Error(), k.error) << k.path;
            EXPECT_EQ(e.Message(),
                      "Cannot create file \"" + k.path.string() + "\". " + std::strerror(k.error));
        }
        EXPECT_EQ(Listing(dir), before);
    }
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

// A pipe or a device at the target, or at the end of a link, stays what it is.
TEST_F(SafeFile, APipeOrADeviceIsNeverReplaced) {
    ASSERT_EQ(mkfifo((dir / "pipe.stl").c_str(), 0644), 0);
    fs::create_symlink("/dev/null", dir / "null.stl");
    const struct {
        fs::path path;
        TLinkRule links;
    } cases[] = {
        {dir / "pipe.stl", TLinkRule::WriteThrough},
        {dir / "pipe.stl", TLinkRule::ReplaceLink},
        {dir / "null.stl", TLinkRule::WriteThrough},
    };
    const auto before = Listing(dir);
    for (const auto& k : cases) {
        try {
            TSafeFile file(k.path, k.links);
            ADD_FAILURE() << "no error for " << k.path;
        } catch (const ESafeCreateError& e) {
            EXPECT_EQ(e.Message(),
                      "Cannot create file \"" + k.path.string() + "\". Not a regular file");
        }
        EXPECT_EQ(Listing(dir), before);
    }
    struct stat info {};
    ASSERT_EQ(lstat((dir / "pipe.stl").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// As root, the check runs as an unprivileged user.
TEST_F(SafeFile, AFolderWithoutWritePermissionIsRefused) {
    Put(dir / "old.txt", "old");
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    InUnprivilegedChild([&]() -> std::string {
        try {
            WriteFileSafely(dir / "old.txt", "new", TLinkRule::WriteThrough);
            return "no error";
        } catch (const ESafeCreateError& e) {
            if (e.Error() != EACCES) return e.Message();
        }
        if (Contents(dir / "old.txt") != "old") return "old file changed";
        if (Listing(dir) != std::set<std::string>{"old.txt"}) return "folder changed";
        return {};
    });
}

// A disk that fills up mid-write: the error comes from the write or the
// flush, the old file stands and no temporary is left.
TEST_F(SafeFile, AFullDiskLeavesTheOldFileAndNoTemporary) {
    const fs::path small = dir / "small";
    fs::create_directory(small);
    InChild([&]() -> std::string {
        MountSmallDisk(small, "64k");
        Put(small / "old.txt", "old");
        try {
            TSafeFile file(small / "old.txt", TLinkRule::WriteThrough);
            const std::string block(16384, 'x');
            for (int k = 0; k < 16; ++k)
                file.Write(block);
            file.Commit();
            return "no error";
        } catch (const ESafeWriteError& e) {
            if (e.Message() != "Cannot write file \"" + (small / "old.txt").string() +
                                   "\". No space left on device")
                return e.Message();
        }
        if (Contents(small / "old.txt") != "old") return "old file changed";
        if (Listing(small) != std::set<std::string>{"old.txt"}) return "temporary left";
        return {};
    });
    EXPECT_TRUE(fs::is_empty(small));
}

TEST_F(SafeFile, ABareNameIsWrittenInTheWorkingFolder) {
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    WriteFileSafely("bare.txt", "here", TLinkRule::WriteThrough);
    fs::current_path(before);
    EXPECT_EQ(Contents(dir / "bare.txt"), "here");
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"bare.txt"}));
}

} // namespace
