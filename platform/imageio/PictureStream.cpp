#include "imageio/PictureStream.h"

#include "numbers/Exceptions.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace plat::imageio {

namespace {

[[noreturn]] void OpenError(const std::string& path, int error) {
    throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(error));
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
#endif

} // namespace

TPictureStream::TPictureStream(const std::string& path) {
    errno = 0;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) OpenError(path, errno ? errno : ENOENT);
#ifndef _WIN32
    // A folder opens on POSIX systems but cannot be read.
    struct stat info {};
    if (fstat(fileno(file_), &info) != 0 || !S_ISREG(info.st_mode)) {
        int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        std::fclose(file_);
        OpenError(path, error);
    }
    size_ = int64_t(info.st_size);
#else
    if (_fseeki64(file_, 0, SEEK_END) == 0) size_ = Tell64(file_);
    Seek64(file_, 0);
#endif
}

TPictureStream::~TPictureStream() {
    if (file_) std::fclose(file_);
}

int64_t TPictureStream::Position() const {
    return Tell64(file_) - base_;
}

bool TPictureStream::Seek(int64_t pos) {
    if (pos < 0 || pos > size_) return false;
    return Seek64(file_, base_ + pos) == 0;
}

size_t TPictureStream::Read(void* buffer, size_t count) {
    if (windowed_) {
        const int64_t left = size_ - Position();
        if (left <= 0) return 0;
        if (int64_t(count) > left) count = size_t(left);
    }
    return count ? std::fread(buffer, 1, count, file_) : 0;
}

void TPictureStream::SetWindow(int64_t offset, int64_t size) {
    if (offset < 0 || size < 0 || offset > size_ || size > size_ - offset) throw EReadError();
    base_ += offset;
    size_ = size;
    windowed_ = true;
    Seek64(file_, base_);
}

void TPictureStream::ReadBuffer(void* buffer, size_t count) {
    if (Read(buffer, count) != count) throw EReadError();
}

} // namespace plat::imageio
