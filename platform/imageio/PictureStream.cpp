/*
 * Wraps a stdio FILE with 64-bit seek and tell and a size measured at open. On POSIX the path is
 * opened as a descriptor, checked to be a regular file, and then handed to fdopen; on Windows
 * fopen is used and the size is found by seeking to the end. Position and Seek count from base_.
 * Read clips to the end of a window only after SetWindow has narrowed the stream to a slice.
 */
#include "imageio/PictureStream.h"

#include "numbers/Exceptions.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace plat::imageio {

namespace {

[[noreturn]] void OpenError(const std::string& path, const std::string& reason) {
    throw EFOpenError("Cannot open file \"" + path + "\". " + reason);
}
[[noreturn]] void OpenError(const std::string& path, int error) {
    OpenError(path, std::strerror(error));
}

#ifdef _WIN32
int Seek64(std::FILE* f, int64_t pos) {
    return _fseeki64(f, pos, SEEK_SET);
}
int64_t Tell64(std::FILE* f) {
    return _ftelli64(f);
}
#else
int Seek64(std::FILE* f, int64_t pos) {
    return fseeko(f, off_t(pos), SEEK_SET);
}
int64_t Tell64(std::FILE* f) {
    return int64_t(ftello(f));
}

// Pipes, devices and sockets have no size and may never end, or block.
[[noreturn]] void NotRegular(const std::string& path, mode_t mode) {
    // A folder reports the system's text for EISDIR; every other kind of file gets the fixed text.
    if (S_ISDIR(mode)) OpenError(path, EISDIR);
    OpenError(path, "Not a regular file");
}

// A descriptor of a regular file only. Opening without blocking keeps a named
// pipe from waiting for a writer; the kind of file is then known from the
// descriptor itself, so it cannot change between the check and the reading.
int OpenRegular(const std::string& path, int64_t& size) {
    // O_CLOEXEC keeps the descriptor from being inherited across exec. O_NOCTTY keeps a terminal
    // device from becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        // A socket cannot be opened at all.
        struct stat info {};
        // Opening a socket fails with ENXIO, so stat is asked for its kind in order to report "Not
        // a regular file" instead of the system's text.
        if (error == ENXIO && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            NotRegular(path, info.st_mode);
        OpenError(path, error);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        OpenError(path, error);
    }
    // Each failure after open closes fd before raising, since the caller never receives it.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        NotRegular(path, info.st_mode);
    }
    // Non-blocking mode is cleared once the file is known to be regular, so later reads block as
    // ordinary reads do.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        OpenError(path, error);
    }
    // The size comes from the same fstat, so it describes the very file that was opened.
    size = int64_t(info.st_size);
    return fd;
}
#endif

} // namespace

TPictureStream::TPictureStream(const std::string& path) {
#ifndef _WIN32
    const int fd = OpenRegular(path, size_);
    // Once fdopen succeeds, the FILE owns fd, and the destructor's fclose closes both.
    file_ = ::fdopen(fd, "rb");
    if (!file_) {
        const int error = errno;
        ::close(fd);
        OpenError(path, error);
    }
#else
    errno = 0;
    file_ = std::fopen(path.c_str(), "rb");
    // fopen is not required to set errno, so ENOENT stands in to keep the message from being
    // empty.
    if (!file_) OpenError(path, errno ? errno : ENOENT);
    if (_fseeki64(file_, 0, SEEK_END) == 0) size_ = Tell64(file_);
    Seek64(file_, 0);
#endif
}

TPictureStream::~TPictureStream() {
    if (file_) std::fclose(file_);
}

int TPictureStream::Descriptor() const {
#ifdef _WIN32
    return _fileno(file_);
#else
    return ::fileno(file_);
#endif
}

int64_t TPictureStream::Position() const {
    return Tell64(file_) - base_;
}

bool TPictureStream::Seek(int64_t pos) {
    // pos equal to size_ is accepted; a Read from there returns 0.
    if (pos < 0 || pos > size_) return false;
    return Seek64(file_, base_ + pos) == 0;
}

size_t TPictureStream::Read(void* buffer, size_t count) {
    if (windowed_) {
        const int64_t left = size_ - Position();
        if (left <= 0) return 0;
        // With a 100-byte window, at Position 90, a request for 32 bytes is cut to 10.
        if (int64_t(count) > left) count = size_t(left);
    }
    return count ? std::fread(buffer, 1, count, file_) : 0;
}

void TPictureStream::SetWindow(int64_t offset, int64_t size) {
    // Checks against the current window, so nested windows stay inside the outer one. Comparing
    // size with size_ - offset avoids overflowing offset + size: with size_ 1000, offset 900 and
    // size 200, 200 > 100 raises EReadError.
    if (offset < 0 || size < 0 || offset > size_ || size > size_ - offset) throw EReadError();
    // base_ accumulates, so a second window counts from the start of the first.
    base_ += offset;
    size_ = size;
    windowed_ = true;
    // Moves to the start of the window, so Position() is then 0.
    Seek64(file_, base_);
}

void TPictureStream::ReadBuffer(void* buffer, size_t count) {
    // A short read raises, but buffer may already hold the bytes that were read.
    if (Read(buffer, count) != count) throw EReadError();
}

} // namespace plat::imageio
