#pragma once
// A picture file opened for reading in binary mode, with 64-bit positions.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace plat::imageio {

class TPictureStream {
public:
    // Only a regular file is opened: anything else (a folder, a named pipe, a
    // device, a socket) raises EFOpenError naming the file and the reason, as
    // does a file the system cannot open.
    explicit TPictureStream(const std::string& path);
    ~TPictureStream();
    TPictureStream(const TPictureStream&) = delete;
    TPictureStream& operator=(const TPictureStream&) = delete;

    int64_t Size() const { return size_; }
    // The open file's descriptor, for calls that read it directly or hand it to
    // another process; its offset is not Position().
    int Descriptor() const;
    int64_t Position() const;
    // False when pos lies outside 0..Size().
    bool Seek(int64_t pos);
    // Reads up to count bytes; returns how many were read.
    size_t Read(void* buffer, size_t count);
    // Reads exactly count bytes or raises EReadError.
    void ReadBuffer(void* buffer, size_t count);
    // From now on the stream is only the size bytes at offset, which must lie
    // inside the current stream: positions count from offset and reads stop at
    // its end, so a reader can decode a picture held inside another file.
    void SetWindow(int64_t offset, int64_t size);

private:
    std::FILE* file_ = nullptr;
    int64_t size_ = 0;
    int64_t base_ = 0;
    bool windowed_ = false;
};

} // namespace plat::imageio
