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

std::string Reason(int error) {
    return std::strerror(error);
}

// The folder part of a path, with its slash; empty for a bare name.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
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

} // namespace

ESafeCreateError::ESafeCreateError(const std::string& path, int error)
    : EFCreateError("Cannot create file \"" + path + "\". " + Reason(error)), error_(error) {}

ESafeCreateError::ESafeCreateError(const std::string& path, int error, const std::string& reason)
    : EFCreateError("Cannot create file \"" + path + "\". " + reason), error_(error) {}

ESafeWriteError::ESafeWriteError(const std::string& path, int error)
    : EWriteError("Cannot write file \"" + path + "\". " + Reason(error)), error_(error) {}

TSafeFile::TSafeFile(const std::string& path, TLinkRule links) : path_(path) {
    if (path.empty()) throw ESafeCreateError(path_, ENOENT);
    target_ = links == TLinkRule::WriteThrough ? FollowLinks(path, path_) : path;
    folder_ = FolderOf(target_);
    const std::string base = target_.substr(folder_.size());
    if (base.empty()) throw ESafeCreateError(path_, EISDIR);

    struct stat replaced {};
    const bool exists = lstat(target_.c_str(), &replaced) == 0;
    if (exists && S_ISDIR(replaced.st_mode)) throw ESafeCreateError(path_, EISDIR);
    // Renaming over a pipe or a device would put a plain file in its place.
    if (exists && !S_ISREG(replaced.st_mode) && !S_ISLNK(replaced.st_mode))
        throw ESafeCreateError(path_, EINVAL, "Not a regular file");

    // Hidden, and short enough to stay under the limit on one name.
    const std::string stem = folder_ + "." + base.substr(0, 200) + ".";
    std::mt19937_64 random(Seed());
    static const char digits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem;
        for (int k = 0; k < 6; ++k)
            name += digits[random() % (sizeof digits - 1)];
        name += ".tmp";
        fd_ = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temporary_ = std::move(name);
            break;
        }
        if (errno != EEXIST) throw ESafeCreateError(path_, errno);
    }
    if (fd_ < 0) throw ESafeCreateError(path_, EEXIST);
    // A replaced file keeps its permissions; a replaced link has none of its own.
    if (exists && S_ISREG(replaced.st_mode)) (void)fchmod(fd_, replaced.st_mode & 07777);
    if (folder_.empty()) folder_ = ".";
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
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) fail(errno);
    if (rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno);
    temporary_.clear();
    // The new name itself must reach the disk too; the file is in place
    // already, so a folder that cannot be flushed is no failure of the write.
    const int folder = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)fsync(folder);
        close(folder);
    }
}

void WriteFileSafely(const std::string& path, std::string_view contents, TLinkRule links) {
    TSafeFile file(path, links);
    file.Write(contents);
    file.Commit();
}

} // namespace plat
