// Stands in for the metafile player in the loader's tests. The first word of
// the "metafile" on standard input says how to behave:
//   echo         answers a picture of width (file size / 4) x 1 whose pixels
//                are the file's bytes (the file's size must be a multiple of 4)
//   args         a 5 x 1 picture: the kind's first letter, the pixel limit, and
//                the soft CPU, address space (MiB) and core file limits
//   fds          as echo, but exits with 1 when any descriptor past 2 is open
//   signals      as echo, but exits with 1 when a signal is blocked or
//                ignored, SIGXFSZ aside, or SIGXFSZ is not ignored
//   sandbox      a 7 x 1 picture: no-new-privileges, the soft and hard file
//                size limits, the soft descriptor limit, the error of a write
//                to a new file, how many more descriptors it could open and
//                the error that stopped it
//   orphan       as echo, leaving behind a process that holds its output
//                open for 5 s
//   noise        as echo, after 4 MiB on standard error
//   memory       as echo, after allocating 768 MiB, or exits with 3
//   cpu          as echo, after 3 s of processor time
//   extra        as echo, with one byte more
//   exit-1       as echo, then exits with 1
//   crash-late   as echo, then aborts
//   linger       as echo, closes its output, then never exits
//   crash        aborts at once
//   hang         never answers
//   hang-midway  a header and half the pixels, then never exits
//   short-header, short-pixels, magic, invalid, status-7, zero, too-large,
//   huge, wide, over-limit: answers broken or hostile in that way
#include "imageio/metafile/MetafileProtocol.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace plat::imageio::metafile;

namespace {

std::vector<uint8_t> ReadStdin() {
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = pread(0, chunk, sizeof chunk, off_t(data.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return data;
        data.insert(data.end(), chunk, chunk + n);
    }
}

void Write(const void* data, size_t size) {
    auto p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = write(1, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(4);
        p += n;
        size -= size_t(n);
    }
}

void Header(TPlayerStatus status, uint32_t width, uint32_t height, const char* magic = nullptr) {
    uint8_t head[PlayerHeaderSize];
    EncodePlayerHeader({uint32_t(status), width, height}, head);
    if (magic) std::memcpy(head, magic, 4);
    Write(head, sizeof head);
}

void Echo(const std::vector<uint8_t>& file) {
    Header(TPlayerStatus::Ok, uint32_t(file.size() / 4), 1);
    Write(file.data(), file.size());
}

[[noreturn]] void Forever() {
    for (;;)
        pause();
}

bool OnlyStandardDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return false;
    bool only = true;
    while (dirent* entry = readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] != '.' && fd > 2 && fd != dirfd(dir)) only = false;
    }
    closedir(dir);
    return only;
}

bool SignalsAsStarted() {
    sigset_t blocked;
    sigprocmask(SIG_SETMASK, nullptr, &blocked);
    for (int s = 1; s < SIGRTMIN; ++s) {
        struct sigaction action {};
        sigaction(s, nullptr, &action);
        if (sigismember(&blocked, s) == 1 || (action.sa_handler == SIG_IGN) != (s == SIGXFSZ))
            return false;
    }
    return true;
}

// The error of writing a byte to a new file, 0 when it was written.
uint32_t WriteError() {
    char name[] = "/tmp/stand-in-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return uint32_t(errno);
    unlink(name);
    const int error = write(fd, "x", 1) == 1 ? 0 : errno;
    close(fd);
    return uint32_t(error);
}

// How many more descriptors can be opened, and the error that stops it.
std::pair<uint32_t, uint32_t> MoreDescriptors() {
    std::vector<int> opened;
    int error = 0;
    while (opened.size() < 100000) {
        const int fd = open("/dev/null", O_RDONLY);
        if (fd < 0) {
            error = errno;
            break;
        }
        opened.push_back(fd);
    }
    for (int fd : opened)
        close(fd);
    return {uint32_t(opened.size()), uint32_t(error)};
}

uint32_t Hard(int resource) {
    rlimit limit{};
    getrlimit(resource, &limit);
    return limit.rlim_max == RLIM_INFINITY ? UINT32_MAX : uint32_t(limit.rlim_max);
}

uint32_t Soft(int resource, rlim_t unit = 1) {
    rlimit limit{};
    getrlimit(resource, &limit);
    return limit.rlim_cur == RLIM_INFINITY ? UINT32_MAX : uint32_t(limit.rlim_cur / unit);
}

double CpuSeconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<uint8_t> file = ReadStdin();
    const std::string text(file.begin(), file.end());
    const std::string mode = text.substr(0, text.find_first_of(" \n"));

    if (mode == "echo") {
        Echo(file);
    } else if (mode == "args") {
        const uint32_t pixels[5] = {argc > 1 ? uint32_t(uint8_t(argv[1][0])) : 0,
                                    argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 0,
                                    Soft(RLIMIT_CPU), Soft(RLIMIT_AS, 1 << 20), Soft(RLIMIT_CORE)};
        Header(TPlayerStatus::Ok, 5, 1);
        Write(pixels, sizeof pixels);
    } else if (mode == "sandbox") {
        const auto [more, stop] = MoreDescriptors();
        const uint32_t pixels[7] = {uint32_t(prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0)),
                                    Soft(RLIMIT_FSIZE),
                                    Hard(RLIMIT_FSIZE),
                                    Soft(RLIMIT_NOFILE),
                                    WriteError(),
                                    more,
                                    stop};
        Header(TPlayerStatus::Ok, 7, 1);
        Write(pixels, sizeof pixels);
    } else if (mode == "orphan") {
        Echo(file);
        if (fork() == 0) {
            sleep(5);
            _exit(0);
        }
    } else if (mode == "fds") {
        if (!OnlyStandardDescriptors()) return 1;
        Echo(file);
    } else if (mode == "signals") {
        if (!SignalsAsStarted()) return 1;
        Echo(file);
    } else if (mode == "noise") {
        const std::string line(1023, 'x');
        for (int i = 0; i < 4096; ++i)
            if (write(2, (line + "\n").data(), 1024) != 1024) return 5;
        Echo(file);
    } else if (mode == "memory") {
        auto* volatile block = static_cast<volatile char*>(std::malloc(size_t(768) << 20));
        if (!block) return 3;
        block[0] = 1;
        block[(size_t(768) << 20) - 1] = 1;
        Echo(file);
    } else if (mode == "cpu") {
        while (CpuSeconds() < 3) {
        }
        Echo(file);
    } else if (mode == "extra") {
        Echo(file);
        Write("x", 1);
    } else if (mode == "exit-1") {
        Echo(file);
        return 1;
    } else if (mode == "crash-late") {
        Echo(file);
        std::abort();
    } else if (mode == "linger") {
        Echo(file);
        close(1);
        Forever();
    } else if (mode == "crash") {
        std::abort();
    } else if (mode == "hang") {
        Forever();
    } else if (mode == "hang-midway") {
        Header(TPlayerStatus::Ok, uint32_t(file.size() / 4), 1);
        Write(file.data(), file.size() / 2);
        Forever();
    } else if (mode == "short-header") {
        Write("SVMF\0\0\0\0\x10\0", 10);
    } else if (mode == "short-pixels") {
        Header(TPlayerStatus::Ok, 4, 4);
        Write(file.data(), 15 * 4);
    } else if (mode == "magic") {
        Header(TPlayerStatus::Ok, uint32_t(file.size() / 4), 1, "SVMG");
        Write(file.data(), file.size());
    } else if (mode == "invalid") {
        Header(TPlayerStatus::Invalid, 0, 0);
    } else if (mode == "status-7") {
        Header(TPlayerStatus(7), uint32_t(file.size() / 4), 1);
        Write(file.data(), file.size());
    } else if (mode == "zero") {
        Header(TPlayerStatus::Ok, 0, 4);
    } else if (mode == "too-large") {
        Header(TPlayerStatus::TooLarge, 70000, 70000);
    } else if (mode == "huge") {
        Header(TPlayerStatus::Ok, 65535, 65535);
        Forever();
    } else if (mode == "wide") {
        Header(TPlayerStatus::Ok, 65536, 1);
        Forever();
    } else if (mode == "over-limit") {
        Header(TPlayerStatus::Ok, 20000, 20000);
        Forever();
    } else {
        return 2;
    }
    return 0;
}
