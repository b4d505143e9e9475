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

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using plat::ESafeCreateError;
using plat::ESafeWriteError;
using plat::TLinkRule;
using plat::TSafeFile;
using plat::TTemporary;
using plat::WriteFileSafely;

namespace {

// Gives the mode bits of the path itself, since lstat does not follow a symlink; the 07777 mask
// keeps the permission bits together with setuid, setgid and sticky. Answers 0 when the path
// cannot be examined.
unsigned ModeOf(const fs::path& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Whether the file system of folder has unnamed files.
bool HasUnnamedFiles(const fs::path& folder) {
    // O_TMPFILE asks the folder's file system for a file with no name; where that is not
    // supported, or the folder cannot be opened, open fails and the probe answers false. The
    // descriptor is closed at once, so the probe leaves nothing in the folder.
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// Every case runs with the unnamed temporary where the file system has one,
// and with the named one that file systems without it get.
class SafeFile : public ::testing::TestWithParam<TTemporary> {
protected:
    // Only the unnamed parameter depends on the file system; the named one runs everywhere.
    void SetUp() override {
        if (Unnamed() && !HasUnnamedFiles(dir))
            GTEST_SKIP() << "no unnamed files on the file system of " << dir;
    }
    // Named is the only other value instantiated below, so false here means the named temporary.
    bool Unnamed() const { return GetParam() == TTemporary::UnnamedWherePossible; }
    // Every write through this helper uses the suite's parameter, so each case covers both
    // temporaries.
    void Write(const fs::path& path, std::string_view text, TLinkRule links) const {
        WriteFileSafely(path, text, links, GetParam());
    }

    // folder must stay declared before dir: members are initialized in declaration order, and dir
    // is bound to folder's path.
    TempFolder folder;
    const fs::path& dir = folder.Path();
};

TEST_P(SafeFile, StreamsChunksAndTakesThePlaceOnlyOnCommit) {
    const fs::path target = dir / "placa.stl";
    Put(target, "old");
    {
        // The target is opened here, but it keeps its old bytes until Commit.
        TSafeFile file(target, TLinkRule::WriteThrough, GetParam());
        file.Write("first ");
        file.Write(std::string(100000, 'x'));
        // A zero-length chunk must be accepted and must add nothing; the final check expects
        // exactly 6 + 100000 characters.
        file.Write("", 0);
        // Until the commit the old file stands, alone or beside one hidden temporary.
        EXPECT_EQ(Contents(target), "old");
        // A named temporary is a second entry in the listing; an unnamed one adds none.
        EXPECT_EQ(Listing(dir).size(), Unnamed() ? 1u : 2u);
        file.Commit();
    }
    // The block's end destroyed a committed file, which must leave the new bytes under the
    // target's name and no other entry.
    EXPECT_EQ(Contents(target), "first " + std::string(100000, 'x'));
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"placa.stl"}));
}

// Destroying a TSafeFile without Commit must discard what was written under both link rules:
// kept.txt keeps "old" and new.txt never appears.
TEST_P(SafeFile, AFileNeverCommittedLeavesNothingAndTheOldFileStands) {
    Put(dir / "kept.txt", "old");
    {
        TSafeFile file(dir / "kept.txt", TLinkRule::WriteThrough, GetParam());
        file.Write("new, but abandoned");
    }
    {
        TSafeFile file(dir / "new.txt", TLinkRule::ReplaceLink, GetParam());
        file.Write("abandoned too");
    }
    EXPECT_EQ(Contents(dir / "kept.txt"), "old");
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"kept.txt"}));
}

// The permission bits of a replaced file stay, but never setuid, setgid or
// sticky; a new file gets the usual ones.
TEST_P(SafeFile, AReplacedFileKeepsItsPermissionsOnly) {
    // Each pair is the mode set before the write and the mode expected after. The nine permission
    // bits carry over and the three high bits drop, e.g. 04755 gives 0755 and 07644 gives 0644.
    const struct {
        unsigned before, after;
    } modes[] = {{0600, 0600},  {0640, 0640},  {0444, 0444},  {0755, 0755},
                 {04755, 0755}, {02750, 0750}, {01777, 0777}, {07644, 0644}};
    for (const auto& m : modes) {
        // Each mode gets its own file, named from the mode's decimal value (0640 gives "m416").
        const fs::path target = dir / ("m" + std::to_string(m.before));
        Put(target, "old");
        ASSERT_EQ(chmod(target.c_str(), m.before), 0);
        // Stops the round if chmod did not really set the high bits, so the later check never
        // compares against a mode that was never there.
        ASSERT_EQ(ModeOf(target), m.before);
        Write(target, "new", TLinkRule::ReplaceLink);
        // std::oct prints the failing mode in octal, as the table writes it.
        EXPECT_EQ(ModeOf(target), m.after) << std::oct << m.before;
        EXPECT_EQ(Contents(target), "new");
    }
    // umask cannot be read without being set, so it is set to 0 and restored at once. A new file
    // should get 0666 minus the mask, e.g. 0644 under 022.
    const mode_t mask = umask(0);
    umask(mask);
    Write(dir / "fresh", "new", TLinkRule::WriteThrough);
    EXPECT_EQ(ModeOf(dir / "fresh"), 0666u & ~unsigned(mask));
}

// The new file takes the one name written; another hard link keeps the old bytes.
TEST_P(SafeFile, AHardLinkedTargetIsSplit) {
    Put(dir / "placa.stl", "old");
    // Both names now share one inode, so writing into that inode would change other.stl too.
    fs::create_hard_link(dir / "placa.stl", dir / "other.stl");
    Write(dir / "placa.stl", "new", TLinkRule::WriteThrough);
    EXPECT_EQ(Contents(dir / "placa.stl"), "new");
    EXPECT_EQ(Contents(dir / "other.stl"), "old");
    // A link count of 1 shows placa.stl is now a different inode from other.stl.
    EXPECT_EQ(fs::hard_link_count(dir / "placa.stl"), 1u);
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"other.stl", "placa.stl"}));
}

// Written through, the links stay and the file at the end of the chain is
// replaced, keeping its mode; a link to nothing yet makes the file it names.
TEST_P(SafeFile, WritingThroughALinkReplacesTheFileItNames) {
    fs::create_directory(dir / "real");
    Put(dir / "real" / "placa.stl", "old");
    ASSERT_EQ(chmod((dir / "real" / "placa.stl").c_str(), 0604), 0);
    // relative.stl holds a target resolved from dir, and chain.stl names relative.stl by an
    // absolute path, so the write must follow two links.
    fs::create_symlink("real/placa.stl", dir / "relative.stl");
    fs::create_symlink(dir / "relative.stl", dir / "chain.stl");
    // The file this link names does not exist yet.
    fs::create_symlink("real/later.stl", dir / "dangling.stl");

    Write(dir / "chain.stl", "through the chain", TLinkRule::WriteThrough);
    EXPECT_TRUE(fs::is_symlink(dir / "chain.stl"));
    EXPECT_TRUE(fs::is_symlink(dir / "relative.stl"));
    EXPECT_EQ(Contents(dir / "real" / "placa.stl"), "through the chain");
    // 0604 is no default mode, so a match shows the final file's mode was carried over.
    EXPECT_EQ(ModeOf(dir / "real" / "placa.stl"), 0604u);

    Write(dir / "dangling.stl", "made", TLinkRule::WriteThrough);
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.stl"));
    EXPECT_EQ(Contents(dir / "real" / "later.stl"), "made");
    // Nothing but the two real files may be in real: no temporary is left from either write.
    EXPECT_EQ(Listing(dir / "real"), (std::set<std::string>{"later.stl", "placa.stl"}));
    EXPECT_EQ(Listing(dir),
              (std::set<std::string>{"chain.stl", "dangling.stl", "real", "relative.stl"}));
}

// With ReplaceLink the link itself gives way to a regular file, and the file it named keeps its
// bytes.
TEST_P(SafeFile, ReplacingALinkNeverWritesWhatItNamed) {
    Put(dir / "outside.txt", "keep me");
    fs::create_symlink(dir / "outside.txt", dir / "x.lng");
    Write(dir / "x.lng", "new", TLinkRule::ReplaceLink);
    EXPECT_FALSE(fs::is_symlink(dir / "x.lng"));
    EXPECT_EQ(Contents(dir / "x.lng"), "new");
    EXPECT_EQ(Contents(dir / "outside.txt"), "keep me");
}

// Every case must throw ESafeCreateError from the constructor, carrying the errno listed and a
// message of the quoted path plus strerror's text, and must leave dir as it was.
TEST_P(SafeFile, FailuresToCreateNameThePathAndTheReason) {
    Put(dir / "file.txt", "not a folder");
    fs::create_directory(dir / "folder");
    // loop.a and loop.b name each other, so following them gives ELOOP.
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
    // The listing is compared after each case, so a failed create must not leave a temporary
    // behind.
    const auto before = Listing(dir);
    for (const auto& k : cases) {
        try {
            TSafeFile file(k.path, k.links, GetParam());
            // Reached only when the constructor did not throw.
            ADD_FAILURE() << "no error for " << k.path;
        } catch (const ESafeCreateError& e) {
            EXPECT_EQ(e.Error(), k.error) << k.path;
            EXPECT_EQ(e.Message(),
                      "Cannot create file \"" + k.path.string() + "\". " + std::strerror(k.error));
        }
        EXPECT_EQ(Listing(dir), before);
    }
    // Nothing may be put inside the folder by the cases whose target is the folder.
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

// A pipe or a device at the target, or at the end of a link, stays what it is.
TEST_P(SafeFile, APipeOrADeviceIsNeverReplaced) {
    // A FIFO stands at the target itself, and null.stl links to the character device /dev/null;
    // null.stl is tried only with WriteThrough, the rule that follows the link.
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
            TSafeFile file(k.path, k.links, GetParam());
            ADD_FAILURE() << "no error for " << k.path;
        } catch (const ESafeCreateError& e) {
            // These refusals carry a fixed reason text in place of a strerror one.
            EXPECT_EQ(e.Message(),
                      "Cannot create file \"" + k.path.string() + "\". Not a regular file");
        }
        EXPECT_EQ(Listing(dir), before);
    }
    struct stat info {};
    // lstat checks the pipe's own entry; stat checks the device that null.stl named.
    ASSERT_EQ(lstat((dir / "pipe.stl").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// As root, the check runs as an unprivileged user.
TEST_P(SafeFile, AFolderWithoutWritePermissionIsRefused) {
    Put(dir / "old.txt", "old");
    // With the folder at 0555 no entry can be added to it; root is not bound by these bits, hence
    // the unprivileged child.
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    InUnprivilegedChild([&]() -> std::string {
        try {
            Write(dir / "old.txt", "new", TLinkRule::WriteThrough);
            return "no error";
        } catch (const ESafeCreateError& e) {
            // A refusal with any errno but EACCES is returned as the failure; EACCES falls through
            // to the checks that nothing changed.
            if (e.Error() != EACCES) return e.Message();
        }
        if (Contents(dir / "old.txt") != "old") return "old file changed";
        if (Listing(dir) != std::set<std::string>{"old.txt"}) return "folder changed";
        return {};
    });
}

// A disk that fills up mid-write: the error comes from the write or the
// flush, the old file stands and no temporary is left.
TEST_P(SafeFile, AFullDiskLeavesTheOldFileAndNoTemporary) {
    const fs::path small = dir / "small";
    fs::create_directory(small);
    // The mount belongs to the child's own mount namespace, so it is gone for the parent once the
    // child exits.
    InChild([&]() -> std::string {
        // 16 blocks of 16384 bytes are 262144 bytes, four times the 64k disk, so a write or the
        // commit must fail with ENOSPC.
        MountSmallDisk(small, "64k");
        Put(small / "old.txt", "old");
        try {
            TSafeFile file(small / "old.txt", TLinkRule::WriteThrough, GetParam());
            const std::string block(16384, 'x');
            for (int k = 0; k < 16; ++k)
                file.Write(block);
            file.Commit();
            // Reached only if all 16 writes and the commit succeeded.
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
    // Back in the parent, small is just the folder created above, and the child must have left it
    // empty.
    EXPECT_TRUE(fs::is_empty(small));
}

TEST_P(SafeFile, ABareNameIsWrittenInTheWorkingFolder) {
    const fs::path before = fs::current_path();
    // The path has no folder part, so the save must resolve it against the working folder, which
    // is restored right after the write.
    fs::current_path(dir);
    Write("bare.txt", "here", TLinkRule::WriteThrough);
    fs::current_path(before);
    EXPECT_EQ(Contents(dir / "bare.txt"), "here");
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"bare.txt"}));
}

// A save killed while it writes leaves the folder as it was: no temporary
// beside the old file, nor in place of a new one.
TEST(SafeFileKilled, ASaveKilledHalfwayLeavesNothingBehind) {
    // Not parameterized: TSafeFile is built with its default temporary, and the case needs unnamed
    // files. The loop runs once with an existing target and once with a new one.
    TempFolder folder;
    const fs::path& dir = folder.Path();
    if (!HasUnnamedFiles(dir)) GTEST_SKIP() << "no unnamed files on the file system of " << dir;
    Put(dir / "old.stl", "old");
    for (const char* name : {"old.stl", "new.stl"}) {
        SCOPED_TRACE(name);
        // The pipe tells the parent the child is halfway, so the kill lands mid-write and not
        // before the first write.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            try {
                TSafeFile file(dir / name, TLinkRule::WriteThrough);
                // 64 blocks of 1 MiB; the signal to the parent goes out after the 17th block (k ==
                // 16).
                const std::string block(1 << 20, 'x');
                for (int k = 0; k < 64; ++k) {
                    file.Write(block);
                    // Halfway there, and still writing when the signal comes.
                    if (k == 16 && write(ready[1], "w", 1) != 1) _exit(1);
                }
                // The child then waits for the kill, never committing nor destroying the file, so
                // nothing but its death can clean up.
                for (;;)
                    pause();
            } catch (...) {
            }
            // Reached only if something threw; exit code 1 then fails the WIFSIGNALED check.
            _exit(1);
        }
        close(ready[1]);
        char halfway = 0;
        // read returns 0 if the child closed its end without writing, e.g. after an exception, so
        // wrote is false.
        const bool wrote = read(ready[0], &halfway, 1) == 1;
        close(ready[0]);
        // Kill and reap come before the assertions, so a failed one never leaves the child
        // running.
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(wrote) << "the child did not get halfway";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // Only old.stl with its old bytes: in the new.stl round no partial file appears under the
        // new name either.
        EXPECT_EQ(Listing(dir), (std::set<std::string>{"old.stl"}));
        EXPECT_EQ(Contents(dir / "old.stl"), "old");
    }
}

// Without /proc an unnamed file could not be given its name: the writer
// takes a named temporary instead, and the save works as before.
TEST(SafeFileWithoutProc, TakesANamedTemporary) {
    TempFolder folder;
    const fs::path& dir = folder.Path();
    if (!HasUnnamedFiles(dir)) GTEST_SKIP() << "no unnamed files on the file system of " << dir;
    Put(dir / "old.stl", "old");
    InChild([&]() -> std::string {
        // The child takes its own mount namespace, makes it private so the detach does not reach
        // the parent, detaches /proc, then checks /proc/self/fd is really gone; any failing step
        // skips.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            umount2("/proc", MNT_DETACH) != 0 || access("/proc/self/fd", F_OK) == 0)
            throw SkipChild{"cannot hide /proc here"};
        {
            TSafeFile file(dir / "old.stl", TLinkRule::WriteThrough);
            file.Write("new");
            // Two entries while open: the old file and the named temporary the writer took.
            if (Listing(dir).size() != 2) return "no named temporary beside the old file";
            file.Commit();
        }
        // A second save through the one-call helper, this time to a name that does not exist yet.
        WriteFileSafely(dir / "made.stl", "made", TLinkRule::WriteThrough);
        if (Contents(dir / "old.stl") != "new") return "old file not replaced";
        if (Contents(dir / "made.stl") != "made") return "new file not made";
        if (Listing(dir) != std::set<std::string>{"made.stl", "old.stl"}) return "folder changed";
        return {};
    });
}

// Runs each SafeFile case twice; the last argument names the runs "Unnamed" and "Named".
INSTANTIATE_TEST_SUITE_P(Temporaries, SafeFile,
                         ::testing::Values(TTemporary::UnnamedWherePossible, TTemporary::Named),
                         [](const auto& info) {
                             return std::string(info.param == TTemporary::Named ? "Named"
                                                                                : "Unnamed");
                         });

} // namespace
