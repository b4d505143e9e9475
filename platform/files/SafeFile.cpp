#include "files/SafeFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

std::string SystemReason(int error) {
    return std::strerror(error);
}

// The folder part of a path, with its slash; empty for a bare name.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A folder part as open takes it.
std::string OpenableFolder(const std::string& folder) {
    return folder.empty() ? std::string(".") : folder;
}

// Follows links at path until it names something that is no link, or nothing.
std::string FollowLinks(const std::string& path, const std::string& shown) {
    std::string target = path;
    // As many hops as the system itself allows.
    for (int hops = 0;; ++hops) {
        struct stat info {};
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
        if (hops == 40) throw ESafeCreateError(shown, ELOOP);
        std::vector<char> buffer(std::size_t(info.st_size > 0 ? info.st_size : 255) + 1);
        ssize_t size;
        while ((size = readlink(target.c_str(), buffer.data(), buffer.size())) ==
               ssize_t(buffer.size()))
            buffer.resize(buffer.size() * 2);
        if (size < 0) throw ESafeCreateError(shown, errno);
        const std::string named(buffer.data(), std::size_t(size));
        target = !named.empty() && named[0] == '/' ? named : FolderOf(target) + named;
    }
}

std::uint64_t Seed() {
    static std::atomic<std::uint64_t> counter{0};
    return std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (std::uint64_t(getpid()) << 32) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
}

// The path through which an open descriptor can be given a name.
std::string FdPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Tries take(name) on hidden names beside base in folder (with its slash,
// empty for the working folder) until one is free. Returns 0 once take
// succeeds, else the error that stopped the search.
template <class Take>
int TakeHiddenName(const std::string& folder, const std::string& base, const Take& take) {
    // Short enough to stay under the limit on one name.
    const std::string stem = folder + "." + base.substr(0, 200) + ".";
    std::mt19937_64 random(Seed());
    static const char digits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem;
        for (int k = 0; k < 6; ++k)
            name += digits[random() % (sizeof digits - 1)];
        name += ".tmp";
        if (take(name)) return 0;
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

} // namespace

ESafeCreateError::ESafeCreateError(const std::string& path, int error)
    : ESafeCreateError(path, error, SystemReason(error)) {}

ESafeCreateError::ESafeCreateError(const std::string& path, int error, const std::string& reason)
    : EFCreateError("Cannot create file \"" + path + "\". " + reason), error_(error),
      reason_(reason) {}

ESafeWriteError::ESafeWriteError(const std::string& path, int error)
    : EWriteError("Cannot write file \"" + path + "\". " + SystemReason(error)), error_(error),
      reason_(SystemReason(error)) {}

TSafeFile::TSafeFile(const std::string& path, TLinkRule links, TTemporary temporary) : path_(path) {
    if (path.empty()) throw ESafeCreateError(path_, ENOENT);
    target_ = links == TLinkRule::WriteThrough ? FollowLinks(path, path_) : path;
    folder_ = FolderOf(target_);
    base_ = target_.substr(folder_.size());
    if (base_.empty()) throw ESafeCreateError(path_, EISDIR);

    struct stat replaced {};
    const bool exists = lstat(target_.c_str(), &replaced) == 0;
    if (exists && S_ISDIR(replaced.st_mode)) throw ESafeCreateError(path_, EISDIR);
    // Renaming over a pipe or a device would put a plain file in its place.
    if (exists && !S_ISREG(replaced.st_mode) && !S_ISLNK(replaced.st_mode))
        throw ESafeCreateError(path_, EINVAL, "Not a regular file");

    if (temporary == TTemporary::Named || !OpenUnnamed()) OpenNamed();
    // A replaced file keeps its permission bits, never setuid, setgid or
    // sticky: whoever owned them, the new file is ours. A replaced link has
    // no mode of its own.
    if (exists && S_ISREG(replaced.st_mode)) (void)fchmod(fd_, replaced.st_mode & 0777);
}

// An unnamed file in the folder, where the file system has them and the
// descriptor can be named later through /proc; false where it cannot be had.
bool TSafeFile::OpenUnnamed() {
    const int fd = open(OpenableFolder(folder_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // Kernels and file systems without unnamed files answer in several ways; a
    // real fault of the folder is then reported by the named temporary.
    if (fd < 0) return false;
    struct stat own {};
    struct stat seen {};
    if (fstat(fd, &own) != 0 || stat(FdPath(fd).c_str(), &seen) != 0 || own.st_ino != seen.st_ino ||
        own.st_dev != seen.st_dev) {
        close(fd);
        return false;
    }
    fd_ = fd;
    unnamed_ = true;
    return true;
}

void TSafeFile::OpenNamed() {
    const int error = TakeHiddenName(folder_, base_, [this](const std::string& name) {
        fd_ = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0) return false;
        temporary_ = name;
        return true;
    });
    if (error != 0) throw ESafeCreateError(path_, error);
}

TSafeFile::~TSafeFile() {
    Discard();
}

void TSafeFile::Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

void TSafeFile::Write(const void* data, std::size_t size) {
    if (fd_ < 0 || failed_) throw ESafeWriteError(path_, EBADF);
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd_, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            throw ESafeWriteError(path_, errno);
        }
        // A regular file takes at least one byte unless it cannot take any.
        if (written == 0) {
            failed_ = true;
            throw ESafeWriteError(path_, ENOSPC);
        }
        bytes += written;
        size -= std::size_t(written);
        written_ += std::uint64_t(written);
    }
    // Start the data on their way to the disk while more are being written,
    // so that the flush at the end has little left to do.
    if (written_ - started_ >= StartEvery) {
        (void)sync_file_range(fd_, off64_t(started_), off64_t(written_ - started_),
                              SYNC_FILE_RANGE_WRITE);
        started_ = written_;
    }
}

void TSafeFile::Commit() {
    if (fd_ < 0 || failed_) throw ESafeWriteError(path_, EBADF);
    auto fail = [this](int error) {
        failed_ = true;
        Discard();
        throw ESafeWriteError(path_, error);
    };
    // Some file systems report a lack of space only when the data reach the disk.
    if (fsync(fd_) != 0) fail(errno);
    if (unnamed_) {
        const std::string self = FdPath(fd_);
        auto link = [&self](const std::string& name) {
            return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        };
        // Where nothing stands yet the file takes its place in one step; else
        // it takes a hidden name and is renamed at once, so that only a
        // process killed between the two leaves a temporary behind.
        if (!link(target_)) {
            if (errno != EEXIST) fail(errno);
            const int error = TakeHiddenName(folder_, base_, [&](const std::string& name) {
                if (!link(name)) return false;
                temporary_ = name;
                return true;
            });
            if (error != 0) fail(error);
        }
    } else {
        const int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0) fail(errno);
    }
    if (!temporary_.empty()) {
        if (rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno);
        temporary_.clear();
    }
    // The data are on the disk already: what closing could still report has
    // been reported by the flush.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    // The new name itself must reach the disk too; the file is in place
    // already, so a folder that cannot be flushed is no failure of the write.
    const int folder = open(OpenableFolder(folder_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)fsync(folder);
        close(folder);
    }
}

void WriteFileSafely(const std::string& path, std::string_view contents, TLinkRule links,
                     TTemporary temporary) {
    TSafeFile file(path, links, temporary);
    file.Write(contents);
    file.Commit();
}

} // namespace plat
