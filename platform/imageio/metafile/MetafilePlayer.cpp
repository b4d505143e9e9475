// The metafile player: plays the metafile on its standard input and writes the
// answer of MetafileProtocol.h to its standard output. The picture loader runs
// it as a child process under limits, so that a damaged file can only take
// this process down. It prints nothing of its own.
#include "imageio/metafile/MetafileProtocol.h"
#include "imageio/metafile/MetafileRender.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace plat::imageio::metafile;

namespace {

// Exit codes; the loader only tells 0 from the rest.
constexpr int ExitUsage = 2;
constexpr int ExitInput = 3;
constexpr int ExitOutput = 4;

// Where the answer goes: the standard output as it was at start. The standard
// output itself then points at the standard error, so that nothing a library
// prints (GLib's debug messages, say) can get into the answer.
int answer = -1;

bool WriteAll(const void* data, size_t size) {
    auto p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = write(answer, p, std::min(size, size_t(1) << 20));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

// The whole file from offset 0, or a pipe's whole content. False on a read
// error; tooLarge when there is more than a metafile may hold.
bool ReadInput(std::vector<uint8_t>& data, bool& tooLarge) {
    constexpr size_t cap = size_t(PlayerMaxInput);
    struct stat info {};
    size_t expected = 64 << 10;
    if (fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
        if (info.st_size > PlayerMaxInput) {
            tooLarge = true;
            return true;
        }
        expected = size_t(info.st_size) + 1;
    }
    data.resize(std::min(expected, cap + 1));
    size_t filled = 0;
    bool seekable = true;
    for (;;) {
        if (filled == data.size()) {
            if (filled > cap) {
                tooLarge = true;
                return true;
            }
            data.resize(std::min(data.size() * 2, cap + 1));
        }
        const size_t room = data.size() - filled;
        const ssize_t n = seekable ? pread(STDIN_FILENO, &data[filled], room, off_t(filled))
                                   : read(STDIN_FILENO, &data[filled], room);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == ESPIPE && seekable && filled == 0) {
                seekable = false;
                continue;
            }
            return false;
        }
        if (n == 0) break;
        filled += size_t(n);
    }
    if (filled > cap) {
        tooLarge = true;
        return true;
    }
    data.resize(filled);
    return true;
}

bool ParseCount(const char* text, int64_t& value) {
    if (!*text) return false;
    value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9' || value > (int64_t(1) << 40)) return false;
        value = value * 10 + (*c - '0');
    }
    return value > 0;
}

bool Consistent(const TRaster& raster, const TRenderLimits& limits) {
    return raster.width >= 1 && raster.height >= 1 && raster.width <= limits.maxSide &&
           raster.height <= limits.maxSide && raster.width * raster.height <= limits.maxPixels &&
           raster.pixels.size() == size_t(raster.width * raster.height);
}

uint32_t Side(int64_t side) {
    return uint32_t(std::clamp<int64_t>(side, 0, UINT32_MAX));
}

} // namespace

int main(int argc, char** argv) {
    // A reader that has gone away is answered by quitting, not by a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // Run with no room for files, a library that writes one gets an error.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc < 2 || argc > 3) return ExitUsage;
    answer = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (answer < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return ExitOutput;
    const std::string_view kindName = argv[1];
    TKind kind;
    if (kindName == "emf")
        kind = TKind::Emf;
    else if (kindName == "wmf")
        kind = TKind::Wmf;
    else
        return ExitUsage;
    TRenderLimits limits;
    if (argc == 3) {
        int64_t maxPixels = 0;
        if (!ParseCount(argv[2], maxPixels)) return ExitUsage;
        limits.maxPixels = std::min(limits.maxPixels, maxPixels);
    }

    TPlayerHeader header{uint32_t(TPlayerStatus::Invalid), 0, 0};
    TRaster raster;
    try {
        std::vector<uint8_t> data;
        bool tooLarge = false;
        if (!ReadInput(data, tooLarge)) return ExitInput;
        if (!tooLarge) {
            switch (Render(kind, data.data(), data.size(), limits, raster)) {
            case TRenderResult::Ok:
                if (Consistent(raster, limits))
                    header = {uint32_t(TPlayerStatus::Ok), Side(raster.width), Side(raster.height)};
                break;
            case TRenderResult::TooLarge:
                header = {uint32_t(TPlayerStatus::TooLarge), Side(raster.width),
                          Side(raster.height)};
                break;
            case TRenderResult::Invalid:
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        // The address space limit. Once the picture's size is known, it needs
        // more memory than a metafile may take; before that, the file itself
        // is what asks too much.
        if (raster.width > 0)
            header = {uint32_t(TPlayerStatus::TooLarge), Side(raster.width), Side(raster.height)};
        else
            header = {uint32_t(TPlayerStatus::Invalid), 0, 0};
    } catch (...) {
        header = {uint32_t(TPlayerStatus::Invalid), 0, 0};
    }

    uint8_t head[PlayerHeaderSize];
    EncodePlayerHeader(header, head);
    if (!WriteAll(head, sizeof head)) return ExitOutput;
    if (header.status == uint32_t(TPlayerStatus::Ok)) {
        if constexpr (std::endian::native == std::endian::big)
            for (uint32_t& p : raster.pixels)
                p = (p >> 24) | ((p >> 8) & 0xFF00u) | ((p << 8) & 0xFF0000u) | (p << 24);
        if (!WriteAll(raster.pixels.data(), raster.pixels.size() * 4)) return ExitOutput;
    }
    return 0;
}
