#include "imageio/MetafileReader.h"

#include "imageio/ReaderSupport.h"
#include "imageio/metafile/MetafileProtocol.h"
#include "numbers/Exceptions.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#ifndef METAFILE_PLAYER_NAME
#error "METAFILE_PLAYER_NAME names the player's file"
#endif

namespace plat::imageio {

namespace {

using Clock = std::chrono::steady_clock;
using metafile::TPlayerHeader;
using metafile::TPlayerStatus;

[[noreturn]] void Invalid() {
    throw EInvalidGraphic("Metafile is not valid");
}

std::mutex playerMutex;
TMetafilePlayer player;

// Closes a descriptor when it goes out of scope.
class TFd {
public:
    explicit TFd(int fd = -1) : fd_(fd) {}
    ~TFd() { Close(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }
    void Reset(int fd) {
        Close();
        fd_ = fd;
    }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// A killed player normally disappears at once; it is waited for this long at
// least, even at the load's deadline, so that no zombie is left behind.
constexpr auto StopGrace = std::chrono::milliseconds(250);

// A started player. Whatever ends the reading, it is killed if still running
// and waited for until the load's deadline; one that still lingers (stuck in
// the kernel, say) is left to a thread of its own to reap.
class TChild {
public:
    explicit TChild(Clock::time_point deadline) : deadline_(deadline) {}
    ~TChild() { Kill(); }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    pid_t pid = -1;
    TFd output;

    void Kill() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        if (Wait(std::max(deadline_, Clock::now() + StopGrace))) return;
        const pid_t lost = std::exchange(pid, -1);
        try {
            std::thread([lost] {
                int ignored = 0;
                while (waitpid(lost, &ignored, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        } catch (...) {
            // Without a thread it stays a zombie, which is better than waiting.
        }
    }

    // True when the player has ended by the time given.
    bool Wait(Clock::time_point until) {
        auto pause = std::chrono::milliseconds(1);
        for (;;) {
            if (Ended()) return true;
            const auto now = Clock::now();
            if (now >= until) return false;
            std::this_thread::sleep_for(std::min<Clock::duration>(pause, until - now));
            pause = std::min(pause * 2, std::chrono::milliseconds(50));
        }
    }

    // True when the player has ended; does not wait.
    bool Ended() {
        if (ended_) return true;
        if (pid <= 0) return false;
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == 0 || (done < 0 && errno == EINTR)) return false;
        // Reaped elsewhere when done < 0: the number may already name another process.
        clean_ = done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        ended_ = true;
        pid = -1;
        return true;
    }

    // True when the player has exited with 0 by the deadline.
    bool ExitedCleanly() { return Wait(deadline_) && clean_; }

    Clock::time_point Deadline() const { return deadline_; }

private:
    Clock::time_point deadline_;
    bool ended_ = false;
    bool clean_ = false;
};

// The player's output, read as it arrives until the deadline.
class TPipeSource : public TByteSource {
public:
    explicit TPipeSource(TChild& child) : child_(child) {}

    size_t Read(void* buffer, size_t count) override {
        for (;;) {
            if (ReadingAbandoned()) Invalid();
            if (!Ready(Slice())) continue;
            const ssize_t n = read(child_.output.Get(), buffer, count);
            if (n >= 0) return size_t(n);
            if (errno != EINTR && errno != EAGAIN) Invalid();
        }
    }

    // The answer ends where the pipe does, or where the player does: a
    // process it left behind may hold the pipe open long after.
    bool AtEnd() override {
        for (;;) {
            if (ReadingAbandoned()) Invalid();
            if (Ready(std::min(Left(), 20))) return Last();
            if (child_.Ended()) return !Ready(0) || Last();
        }
    }

private:
    // Milliseconds to the deadline, at least one; past it the file is not valid.
    int Left() const {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(child_.Deadline() - Clock::now());
        if (left.count() <= 0) Invalid();
        return int(std::min<int64_t>(left.count(), 60000));
    }
    // Short waits while someone may give up on the picture.
    int Slice() const { return ReaderLimits().Abandoned ? std::min(Left(), 20) : Left(); }
    bool Ready(int ms) const {
        pollfd p{child_.output.Get(), POLLIN, 0};
        const int ready = poll(&p, 1, ms);
        if (ready < 0 && errno != EINTR) Invalid();
        return ready > 0;
    }
    // True at the end of the pipe, false when a byte more is there.
    bool Last() {
        uint8_t more;
        ssize_t n;
        while ((n = read(child_.output.Get(), &more, 1)) < 0 && errno == EINTR) {
        }
        if (n < 0) Invalid();
        return n == 0;
    }

    TChild& child_;
};

[[noreturn]] void CannotRun(const std::string& path, int error) {
    throw EInvalidGraphic("Cannot run the metafile player \"" + path + "\". " +
                          std::strerror(error));
}

// Descriptors the player may hold: its standard three, its answer and what
// the libraries open while they play (8 were enough for every test file).
constexpr rlim_t PlayerFiles = 32;

rlimit Limit(int resource, rlim_t wanted) {
    rlimit current{};
    getrlimit(resource, &current);
    // A process may lower its limits, never raise the hard one.
    const rlim_t value =
        current.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, current.rlim_max);
    return {value, value};
}

[[noreturn]] void ReportAndExit(int report, int error) {
    [[maybe_unused]] const ssize_t written = write(report, &error, sizeof error);
    _exit(127);
}

// Between fork and exec only async-signal-safe calls: other threads may have
// held locks at the fork.
[[noreturn]] void ExecPlayer(char* const argv[], int input, int output, int errors, int report,
                             const rlimit* limits, const int* resources, int limitCount, int maxFd,
                             pid_t parent) {
    // Copies above the standard three, so that none is overwritten below.
    const int in = fcntl(input, F_DUPFD, 3), out = fcntl(output, F_DUPFD, 3),
              err = fcntl(errors, F_DUPFD, 3), rep = fcntl(report, F_DUPFD_CLOEXEC, 3);
    if (in < 0 || out < 0 || err < 0 || rep < 0) ReportAndExit(report, errno);
    report = rep;
    if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0)
        ReportAndExit(report, errno);
    // Nothing else of this process reaches the player; the report pipe closes at exec.
    if (rep > 3 && close_range(3, unsigned(rep - 1), 0) != 0) {
        for (int fd = 3; fd < rep; ++fd)
            close(fd);
    }
    if (close_range(unsigned(rep + 1), ~0u, 0) != 0) {
        for (int fd = rep + 1; fd < maxFd; ++fd)
            close(fd);
    }
    for (int i = 0; i < limitCount; ++i)
        if (setrlimit(resources[i], &limits[i]) != 0) ReportAndExit(report, errno);
    // A player must not outlive a program that was killed while waiting for it.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) ReportAndExit(report, errno);
    // Nor gain any privilege by what it runs.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) ReportAndExit(report, errno);
    if (getppid() != parent) _exit(127);
    // Ignored signals and the blocked set would outlive exec: only the one
    // ignored on purpose does.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s)
        sigaction(s, &standard, nullptr);
    // With no room for files, a library that tries to write one (a font
    // cache) gets an error rather than this signal.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(argv[0], argv);
    ReportAndExit(report, errno);
}

// Starts a child process that runs exec, which must not return. Copying the
// page tables of a large process (fork) stalls its other threads, the
// user-interface thread among them, for tens of milliseconds; so a reading in
// the background (one that may be given up) lends the child this process's
// memory until it runs the player, as posix_spawn does, its own thread waiting
// meanwhile. A reading in the foreground forks: a child stuck on its way to
// exec is then still stopped at the deadline. Sanitizers cannot follow a
// child that borrows memory.
template <typename F> pid_t StartChild(const F& exec) {
    if (ShadowMemoryBuild || !ReaderLimits().Abandoned) {
        const pid_t pid = fork();
        if (pid == 0) exec();
        return pid;
    } else {
        std::vector<char> stack(size_t(256) << 10);
        // No handler of this process may run in the child before it resets them.
        sigset_t all, saved;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &saved);
        const pid_t pid = clone(
            [](void* run) -> int {
                (*static_cast<const F*>(run))();
                return 127;
            },
            stack.data() + stack.size(), CLONE_VM | CLONE_VFORK | SIGCHLD, const_cast<F*>(&exec));
        const int error = errno;
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        errno = error;
        return pid;
    }
}

void Spawn(TChild& child, const TMetafilePlayer& settings, int input, metafile::TKind kind,
           int64_t pixels) {
    std::string path = settings.Path.empty() ? MetafilePlayerBesideExecutable() : settings.Path;
    std::string kindName = kind == metafile::TKind::Emf ? "emf" : "wmf";
    std::string maxPixels = std::to_string(pixels);
    char* const argv[] = {path.data(), kindName.data(), maxPixels.data(), nullptr};

    int resources[5];
    rlimit limits[5];
    int limitCount = 0;
    // No core files from a player that crashes, and no files written at all.
    resources[limitCount] = RLIMIT_CORE;
    limits[limitCount++] = {0, 0};
    resources[limitCount] = RLIMIT_FSIZE;
    limits[limitCount++] = {0, 0};
    // The libraries open a few files at a time, fonts among them.
    resources[limitCount] = RLIMIT_NOFILE;
    limits[limitCount++] = Limit(RLIMIT_NOFILE, PlayerFiles);
    if (settings.CpuSeconds > 0) {
        resources[limitCount] = RLIMIT_CPU;
        limits[limitCount++] = Limit(RLIMIT_CPU, rlim_t(settings.CpuSeconds));
    }
    if (settings.AddressSpace > 0) {
        resources[limitCount] = RLIMIT_AS;
        limits[limitCount++] = Limit(RLIMIT_AS, rlim_t(settings.AddressSpace));
    }
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    const int maxFd =
        files.rlim_cur == RLIM_INFINITY ? 1 << 20 : int(std::min<rlim_t>(files.rlim_cur, 1 << 20));

    // Close-on-exec everywhere, so that players started by other threads at
    // the same time inherit none of these.
    int out[2], report[2];
    // The file is not to blame when the player cannot be started.
    if (pipe2(out, O_CLOEXEC) != 0) CannotRun(path, errno);
    TFd outRead(out[0]), outWrite(out[1]);
    if (pipe2(report, O_CLOEXEC) != 0) CannotRun(path, errno);
    TFd reportRead(report[0]), reportWrite(report[1]);
    TFd nowhere(open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (nowhere.Get() < 0) CannotRun(path, errno);

    const pid_t self = getpid();
    const auto exec = [&] {
        ExecPlayer(argv, input, outWrite.Get(), nowhere.Get(), reportWrite.Get(), limits, resources,
                   limitCount, maxFd, self);
    };
    const pid_t pid = StartChild(exec);
    if (pid < 0) CannotRun(path, errno);
    child.pid = pid;
    outWrite.Close();
    reportWrite.Close();
    nowhere.Close();

    // The report pipe closes at a successful exec; before, it carries the
    // error. A process forked elsewhere meanwhile may hold it open for long:
    // the player's first output, or its end, also shows that exec is past.
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(child.Deadline() - Clock::now());
        if (left.count() <= 0) Invalid();
        pollfd p[2] = {{reportRead.Get(), POLLIN, 0}, {outRead.Get(), POLLIN, 0}};
        const int ready = poll(p, 2, int(std::min<int64_t>(left.count(), 60000)));
        if (ready < 0 && errno != EINTR) CannotRun(path, errno);
        if (ready <= 0) continue;
        if (!p[0].revents) {
            // A child that failed before exec writes its error, then exits:
            // its end may be seen first, the error is there by then.
            pollfd again{reportRead.Get(), POLLIN, 0};
            if (poll(&again, 1, 0) <= 0) break;
        }
        int error = 0;
        ssize_t n;
        while ((n = read(reportRead.Get(), &error, sizeof error)) < 0 && errno == EINTR) {
        }
        if (n == ssize_t(sizeof error)) CannotRun(path, error);
        break;
    }
    child.output.Reset(outRead.Release());
}

void ReadExactly(TByteSource& in, void* buffer, size_t count) {
    auto p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        const size_t got = in.Read(p, count);
        if (got == 0 || got > count) Invalid();
        p += got;
        count -= got;
    }
}

} // namespace

TMetafilePlayer MetafilePlayer() {
    std::lock_guard lock(playerMutex);
    return player;
}

void SetMetafilePlayer(const TMetafilePlayer& newPlayer) {
    std::lock_guard lock(playerMutex);
    player = newPlayer;
}

std::string MetafilePlayerBesideExecutable() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = n > 0 ? std::string(self, size_t(n)) : std::string();
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    return folder + "/" + METAFILE_PLAYER_NAME;
}

void DecodePlayerAnswer(TByteSource& in, TBitmap32& out, int64_t maxPixels) {
    uint8_t head[metafile::PlayerHeaderSize];
    ReadExactly(in, head, sizeof head);
    TPlayerHeader header;
    if (!metafile::DecodePlayerHeader(head, header)) Invalid();
    if (header.status == uint32_t(TPlayerStatus::TooLarge)) throw EOutOfMemory();
    if (header.status != uint32_t(TPlayerStatus::Ok)) Invalid();
    if (header.width == 0 || header.height == 0) Invalid();
    CheckPictureSize(header.width, header.height);
    // A player that answers more than it was allowed is not believed.
    if (int64_t(header.width) * header.height > maxPixels) throw EOutOfMemory();

    TBitmap32 picture(int(header.width), int(header.height));
    ReadExactly(in, picture.Bits(), size_t(picture.PixelCount()) * 4);
    if constexpr (std::endian::native == std::endian::big) {
        for (int64_t i = 0; i < picture.PixelCount(); ++i) {
            const TColor32 p = picture.Bits()[i];
            picture.Bits()[i] =
                (p >> 24) | ((p >> 8) & 0xFF00u) | ((p << 8) & 0xFF0000u) | (p << 24);
        }
    }
    if (!in.AtEnd()) Invalid();
    out.Swap(picture);
}

void ReadMetafile(TPictureStream& in, metafile::TKind kind, TBitmap32& out, int64_t maxPixels) {
    if (in.Size() > metafile::PlayerMaxInput) Invalid();
    const TMetafilePlayer settings = MetafilePlayer();
    const int64_t pixels =
        std::max<int64_t>(1, std::min({maxPixels, settings.MaxPixels, ReaderLimits().MaxPixels}));
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(std::max<int64_t>(settings.TimeoutMs, 1));
    TChild child(deadline);
    Spawn(child, settings, in.Descriptor(), kind, pixels);
    TPipeSource answer(child);
    TBitmap32 picture;
    DecodePlayerAnswer(answer, picture, pixels);
    child.output.Close();
    if (!child.ExitedCleanly()) Invalid();
    out.Swap(picture);
}

} // namespace plat::imageio
