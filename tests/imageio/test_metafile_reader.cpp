// Metafiles go through a child process: the loader's side of it, driven by a
// stand-in player that misbehaves on request, and the real player's own rules.
#include "LoadOutcome.h"
#include "MetafileFiles.h"
#include "PictureFiles.h"

#include "imageio/MetafileReader.h"
#include "imageio/ReaderSupport.h"
#include "imageio/metafile/MetafileProtocol.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace plat;
using imageio::TMetafilePlayer;
using picfiles::Bytes;

namespace {

// The outcome text shared by every refusal that is not about size; it has the same "class:
// message" form that Decode below builds, so the two can be compared directly.
const std::string NotValid = "EInvalidGraphic: Metafile is not valid";

// Every test of this program loads metafiles with the real player unless it
// chooses another.
class RealPlayer : public testing::Environment {
public:
    // Runs once, before any test of the program. StandIn tests take the player in use at their
    // start and put it back in TearDown, so the Player tests after them still run the real one.
    void SetUp() override {
        TMetafilePlayer player;
        player.Path = METAFILE_PLAYER_FILE;
        imageio::SetMetafilePlayer(player);
    }
};
// gtest takes ownership of the environment. Registering it while statics are initialized puts it
// in place before RUN_ALL_TESTS starts.
[[maybe_unused]] testing::Environment* const realPlayer =
    testing::AddGlobalTestEnvironment(new RealPlayer);

// A "metafile" telling the stand-in what to do, long enough for the loader.
Bytes Order(const std::string& mode) {
    // The mode line is padded with dots to 64 bytes. For example, "echo" becomes "echo\n" followed
    // by 59 dots, and a mode of 64 characters or more is cut to 64.
    std::string text = mode + "\n";
    text.resize(64, '.');
    return Bytes(text.begin(), text.end());
}

// The picture the stand-in's echo gives for file.
TBitmap32 EchoOf(const Bytes& file) {
    // The picture is one row, file.size() / 4 pixels wide, and each pixel is four consecutive file
    // bytes. A 64-byte Order gives 16 pixels, and any bytes past a multiple of four are dropped.
    TBitmap32 b(int(file.size() / 4), 1);
    for (int x = 0; x < b.Width(); ++x)
        b.SetPixel(x, 0, imageio::U32(&file[size_t(x) * 4]));
    return b;
}

// Counts the entries of /proc/self/fd. Any descriptor the listing opens for itself is counted the
// same way in each call, so only the difference between two calls means anything.
int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// The wait answers -1 with ECHILD only when this process has no child at all. A running child
// makes it return 0, and an ended but unreaped one makes it return that child's pid, reaping it as
// it does. errno is cleared first so that an earlier ECHILD cannot count.
bool NoChildLeft() {
    errno = 0;
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

class StandIn : public testing::Test {
protected:
    void SetUp() override {
        saved = imageio::MetafilePlayer();
        Use(StandInPlayer());
        // A colour that is not the bitmap's default, so that any pixel a failed load writes shows
        // up in SameAs.
        target.Clear(0x80112233u);
        before = target;
        // The hook is set after Clear and the copy, so changes counts only what the loads do to
        // target.
        target.OnChange = [this] { ++changes; };
    }
    void TearDown() override { imageio::SetMetafilePlayer(saved); }

    static TMetafilePlayer StandInPlayer() {
        TMetafilePlayer player;
        player.Path = STAND_IN_PLAYER_FILE;
        return player;
    }
    static void Use(const TMetafilePlayer& player) { imageio::SetMetafilePlayer(player); }

    // The name's extension, in any case, decides whether the loader asks for EMF or WMF.
    std::string Load(const std::string& mode, const std::string& name = "picture.wmf") {
        return LoadOutcome(dir.Write(name, Order(mode)), target);
    }
    // Both checks are needed: a load could restore the pixels but still notify, or notify without
    // any visible change.
    bool Unchanged() const { return target.SameAs(before) && changes == 0; }

    picfiles::TTempDir dir;
    TMetafilePlayer saved;
    TBitmap32 target{3, 2};
    TBitmap32 before;
    int changes = 0;
};

TEST_F(StandIn, APictureAnsweredIsTakenPixelForPixel) {
    const Bytes file = Order("echo");
    ASSERT_EQ(LoadOutcome(dir.Write("drawing.emf", file), target), "ok");
    // The player read the file from its start, although the loader had read on.
    EXPECT_TRUE(target.SameAs(EchoOf(file)));
    // A whole picture arrives as exactly one change, not one per piece read.
    EXPECT_EQ(changes, 1);
}

TEST_F(StandIn, TheExtensionInAnyCaseChoosesTheKindAndTheLimitsArePassed) {
    TMetafilePlayer player = StandInPlayer();
    player.CpuSeconds = 7;
    // Sanitized players cannot start under an address space limit.
    player.AddressSpace = imageio::ShadowMemoryBuild ? 0 : int64_t(300) << 20;
    Use(player);
    const imageio::TReaderLimits limits = imageio::ReaderLimits();
    // The first limit, 12345, must come back unchanged in pixel 1. The original limits are put
    // back after the loop.
    imageio::SetReaderLimits({12345, limits.MaxLibraryMemory});
    const std::pair<const char*, char> names[] = {
        {"a.emf", 'e'}, {"a.EMF", 'e'}, {"a.wmf", 'w'}, {"a.Wmf", 'w'}};
    for (const auto& [name, kind] : names) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Load("args", name), "ok");
        ASSERT_EQ(target.Width(), 5);
        EXPECT_EQ(target.Pixel(0, 0), TColor32(kind));
        EXPECT_EQ(target.Pixel(1, 0), 12345u);
        EXPECT_EQ(target.Pixel(2, 0), 7u);
        EXPECT_EQ(target.Pixel(3, 0), imageio::ShadowMemoryBuild ? UINT32_MAX : 300u);
        EXPECT_EQ(target.Pixel(4, 0), 0u);
    }
    imageio::SetReaderLimits(limits);
}

TEST_F(StandIn, AFileBeginningWithBmIsStillABitmap) {
    Bytes bmp = Order("crash");
    bmp[0] = 'B', bmp[1] = 'M';
    EXPECT_EQ(LoadOutcome(dir.Write("b.wmf", bmp), target), BmpInvalid);
}

TEST_F(StandIn, ThePlayerGetsOnlyItsStandardDescriptorsAndNoInheritedSignalState) {
    // Ignored and blocked signals would survive exec.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    // std::signal returns the previous action, which is put back after the loads, after the
    // blocked mask too.
    const auto pipeAction = std::signal(SIGPIPE, SIG_IGN);
    const int stray = open("/dev/null", O_RDONLY); // not close-on-exec
    EXPECT_EQ(Load("fds"), "ok");
    EXPECT_EQ(Load("signals"), "ok");
    close(stray);
    std::signal(SIGPIPE, pipeAction);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// The "sandbox" order reports, from inside the player, its privilege flag, its limits and what
// happens when it writes and opens files.
TEST_F(StandIn, ThePlayerRunsWithoutPrivilegesRoomForFilesOrManyDescriptors) {
    ASSERT_EQ(Load("sandbox"), "ok");
    ASSERT_EQ(target.Width(), 7);
    EXPECT_EQ(target.Pixel(0, 0), 1u);              // no new privileges
    EXPECT_EQ(target.Pixel(1, 0), 0u);              // file size, soft
    EXPECT_EQ(target.Pixel(2, 0), 0u);              // and hard
    EXPECT_EQ(target.Pixel(3, 0), 32u);             // descriptors
    EXPECT_EQ(target.Pixel(4, 0), TColor32(EFBIG)); // a write fails; no signal ends it
    // With a limit of 32 descriptors and the three standard ones open, at most 29 more fit. More
    // than zero shows that the limit still leaves the player room to work.
    EXPECT_GT(target.Pixel(5, 0), 0u);
    EXPECT_LE(target.Pixel(5, 0), 29u); // past its standard three
    EXPECT_EQ(target.Pixel(6, 0), TColor32(EMFILE));
}

// A player that leaves a process behind holding its output: its answer is
// whole when it has ended, although the pipe stays open.
TEST_F(StandIn, AnAnswerEndsWithThePlayerWhateverHoldsThePipe) {
    // The deadline of 4 s is shorter than the 5 s hold. If the loader waited for the pipe to close
    // instead of for the player to end, it would reach the deadline and fail.
    TMetafilePlayer player = StandInPlayer();
    player.TimeoutMs = 4000; // the process left behind holds the pipe for 5 s
    Use(player);
    EXPECT_EQ(Load("orphan"), "ok");
    EXPECT_TRUE(target.SameAs(EchoOf(Order("orphan"))));
}

// Set while a test makes every fork's child hang before it can run anything,
// as a player stuck on its way to exec would.
std::atomic<bool> hangAtFork{false};

TEST_F(StandIn, APlayerThatNeverStartsIsStoppedAtTheDeadline) {
    // The static local registers the handler only once, however often the test runs. The handler
    // runs in the child of every fork in this process and cannot be removed, so hangAtFork alone
    // decides whether a child stops before exec.
    static const int registered = pthread_atfork(nullptr, nullptr, [] {
        if (hangAtFork) {
            for (;;)
                pause();
        }
    });
    ASSERT_EQ(registered, 0);
    TMetafilePlayer player = StandInPlayer();
    player.TimeoutMs = 300;
    Use(player);
    // The flag is raised only around this one load, so forks in later tests go on normally.
    hangAtFork = true;
    const std::string outcome = Load("echo");
    hangAtFork = false;
    // After the 300 ms deadline the loader must refuse the file, leave target alone and reap the
    // stuck child.
    EXPECT_EQ(outcome, NotValid);
    EXPECT_TRUE(Unchanged());
    EXPECT_TRUE(NoChildLeft());
}

struct BadAnswer {
    const char* mode;
    std::string outcome;
    int64_t timeoutMs = 20000;
};

void PrintTo(const BadAnswer& c, std::ostream* os) {
    *os << c.mode;
}

// Only four orders, too-large, huge, wide and over-limit, expect OutOfMemory; every other
// misbehaviour expects NotValid.
const BadAnswer badAnswers[] = {
    {"crash", NotValid},
    {"crash-late", NotValid},
    {"exit-1", NotValid},
    {"hang", NotValid, 300},
    {"hang-midway", NotValid, 300},
    {"linger", NotValid, 300},
    {"short-header", NotValid},
    {"short-pixels", NotValid},
    {"extra", NotValid},
    {"magic", NotValid},
    {"invalid", NotValid},
    {"status-7", NotValid},
    {"zero", NotValid},
    {"unknown-order", NotValid},
    {"too-large", OutOfMemory},
    // The three wait after their header: the loader must not.
    {"huge", OutOfMemory},
    {"wide", OutOfMemory},
    {"over-limit", OutOfMemory},
};

class BadAnswers : public StandIn, public testing::WithParamInterface<BadAnswer> {};

// Each bad answer must give one exact outcome, leave the pixels and the change count as they were,
// and leave no child to reap.
TEST_P(BadAnswers, GiveOneClearErrorAndLeaveThePictureAsItWas) {
    TMetafilePlayer player = StandInPlayer();
    player.TimeoutMs = GetParam().timeoutMs;
    Use(player);
    EXPECT_EQ(Load(GetParam().mode), GetParam().outcome);
    EXPECT_TRUE(Unchanged());
    EXPECT_TRUE(NoChildLeft());
}

// gtest names may hold only letters, digits and underscores, so "crash-late" becomes "crash_late".
INSTANTIATE_TEST_SUITE_P(Player, BadAnswers, testing::ValuesIn(badAnswers),
                         [](const testing::TestParamInfo<BadAnswer>& info) {
                             std::string name = info.param.mode;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// Each order runs past a limit: 1 s of CPU for "cpu" and 512 MiB of address space for "memory".
// The memory case is skipped in ShadowMemoryBuild, where that limit is not applied.
TEST_F(StandIn, APlayerPastItsLimitsIsNotValid) {
    TMetafilePlayer player = StandInPlayer();
    player.CpuSeconds = 1;
    player.AddressSpace = int64_t(512) << 20;
    Use(player);
    // Both would answer a picture if their limit were missing.
    EXPECT_EQ(Load("cpu"), NotValid);
    if (!imageio::ShadowMemoryBuild) {
        EXPECT_EQ(Load("memory"), NotValid);
    }
    EXPECT_TRUE(Unchanged());
}

// Both streams are captured around the loads. If the player's stdout or stderr were passed
// through, its noise, or a crash report, would show up in out + err.
TEST_F(StandIn, NothingThePlayerPrintsIsShown) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const std::string noise = Load("noise"), crash = Load("crash");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(noise, "ok");
    EXPECT_EQ(crash, NotValid);
    EXPECT_EQ(out + err, "");
}

// Good, failing, hanging, oversized and missing players are run in turn with a 300 ms deadline.
// Afterwards the count of open descriptors must match the count before, and no child may remain.
TEST_F(StandIn, ABatchOfLoadsLeavesNoDescriptorAndNoChildBehind) {
    TMetafilePlayer player = StandInPlayer();
    player.TimeoutMs = 300;
    Use(player);
    const int open = OpenDescriptors();
    for (const char* mode : {"echo", "crash", "hang", "linger", "huge", "short-pixels", "extra",
                             "too-large", "exit-1", "noise"})
        Load(mode);
    // A path that does not exist, so that the failure to start is covered as well.
    player.Path = dir.Path("missing");
    Use(player);
    Load("echo");
    EXPECT_EQ(OpenDescriptors(), open);
    EXPECT_TRUE(NoChildLeft());
}

// Four threads each load eight times, so 32 loads in all. They run while other threads are
// starting players, where a pipe end made for one load could be inherited by another load's child.
// Every one of the 32 must still answer the exact echo.
TEST_F(StandIn, PlayersStartedFromSeveralThreadsAtOnceStayApart) {
    const std::string path = dir.Write("fds.emf", Order("fds"));
    const TBitmap32 expected = EchoOf(Order("fds"));
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 8; ++i) {
                TBitmap32 b;
                if (LoadOutcome(path, b) == "ok" && b.SameAs(expected)) ++good;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(good, 32);
    EXPECT_TRUE(NoChildLeft());
}

// The message names the player's path and the system's reason. A missing file gives "No such file
// or directory", and a data file written in its place gives "Permission denied".
TEST_F(StandIn, APlayerThatCannotBeStartedIsNamed) {
    TMetafilePlayer player = StandInPlayer();
    player.Path = dir.Path("missing-player");
    Use(player);
    EXPECT_EQ(Load("echo"), "EInvalidGraphic: Cannot run the metafile player \"" + player.Path +
                                "\". No such file or directory");
    player.Path = dir.Write("not-a-program", Order("echo"));
    Use(player);
    EXPECT_EQ(Load("echo"), "EInvalidGraphic: Cannot run the metafile player \"" + player.Path +
                                "\". Permission denied");
    EXPECT_TRUE(Unchanged());
    EXPECT_TRUE(NoChildLeft());
}

// The answer's decoding alone, fed in pieces of every size.
class Pieces : public imageio::TByteSource {
public:
    // A byte source that returns at most piece_ bytes per Read. This forces the decoder to put the
    // header and pixels together from short reads.
    Pieces(Bytes bytes, size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
    size_t Read(void* buffer, size_t count) override {
        // At the end, bytes_.size() - at_ is 0, so Read returns 0, which the decoder must take as
        // the end of the input.
        const size_t n = std::min({count, piece_, bytes_.size() - at_});
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }

private:
    Bytes bytes_;
    size_t piece_;
    size_t at_ = 0;
};

// The protocol's own encoder writes the header, and the pixels follow unchanged. Status 0 is what
// these tests use for a picture, and 1 is used for a refusal (see InvalidHeader).
Bytes Answer(uint32_t status, uint32_t w, uint32_t h, const Bytes& pixels) {
    Bytes b(imageio::metafile::PlayerHeaderSize + pixels.size());
    imageio::metafile::EncodePlayerHeader({status, w, h}, b.data());
    std::copy(pixels.begin(), pixels.end(), b.begin() + imageio::metafile::PlayerHeaderSize);
    return b;
}

// Turns the decoder's two refusal exceptions into the same text that LoadOutcome gives, so
// NotValid and OutOfMemory compare. Any other exception propagates to the test.
std::string Decode(const Bytes& answer, size_t piece, TBitmap32& out) {
    Pieces in(answer, piece);
    try {
        imageio::DecodePlayerAnswer(in, out);
        return "ok";
    } catch (const EInvalidGraphic& e) {
        return "EInvalidGraphic: " + e.Message();
    } catch (const EOutOfMemory& e) {
        return "EOutOfMemory: " + e.Message();
    }
}

// The pixel bytes are 0, 11, 22, 33 and so on. Pieces of 1, 3, 16, 17 and 1000 bytes split the
// header and the pixels at different points.
TEST(PlayerAnswer, DecodesWhateverPiecesTheBytesArriveIn) {
    Bytes pixels;
    for (int i = 0; i < 3 * 2 * 4; ++i)
        pixels.push_back(uint8_t(i * 11));
    const Bytes answer = Answer(0, 3, 2, pixels);
    for (size_t piece : {size_t(1), size_t(3), size_t(16), size_t(17), size_t(1000)}) {
        TBitmap32 out;
        ASSERT_EQ(Decode(answer, piece, out), "ok") << piece;
        ASSERT_EQ(out.Width(), 3);
        ASSERT_EQ(out.Height(), 2);
        // The first four bytes, 0x00, 0x0B, 0x16 and 0x21, read as a little-endian word give
        // 0x21160B00.
        EXPECT_EQ(out.Pixel(0, 0), 0x21160B00u);
        // Pixel (2, 1) is the sixth pixel, so it is bytes 20 to 23.
        EXPECT_EQ(out.Pixel(2, 1), imageio::U32(&pixels[20])) << piece;
    }
}

// A first limit of 100 lets 10 x 10 through, while 11 x 10 = 110 and 101 x 1 = 101 are refused.
// The last two answers have no pixel bytes at all, so they are refused from the header alone.
// 0xFFFFFFFF squared needs 64 bits, and 16385 x 16384 is one column past 16384 x 16384.
TEST(PlayerAnswer, ChecksTheSizeAgainstThePictureLimitsBeforeAllocating) {
    const imageio::TReaderLimits limits = imageio::ReaderLimits();
    imageio::SetReaderLimits({100, limits.MaxLibraryMemory});
    TBitmap32 out;
    EXPECT_EQ(Decode(Answer(0, 10, 10, Bytes(400, 7)), 64, out), "ok");
    EXPECT_EQ(Decode(Answer(0, 11, 10, Bytes(440, 7)), 64, out), OutOfMemory);
    EXPECT_EQ(Decode(Answer(0, 101, 1, Bytes(404, 7)), 64, out), OutOfMemory);
    imageio::SetReaderLimits(limits);
    EXPECT_EQ(Decode(Answer(0, 0xFFFFFFFFu, 0xFFFFFFFFu, {}), 64, out), OutOfMemory);
    EXPECT_EQ(Decode(Answer(0, 16385, 16384, {}), 64, out), OutOfMemory);
    // out still holds the 10 x 10 picture from the first decode, so the refusals after it did not
    // touch it.
    EXPECT_EQ(out.Width(), 10);
}

// The seeds of the answer's fuzzing session.
TEST(PlayerAnswer, EveryFuzzingSeedIsAnswered) {
    // The first byte of each seed is the piece size, and the rest is the answer. A piece size of 0
    // means one Read of size + 1 bytes, which delivers everything at once.
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PROTOCOL_SEEDS_DIR)) {
        std::ifstream f(entry.path(), std::ios::binary);
        const Bytes seed{std::istreambuf_iterator<char>(f), {}};
        ASSERT_FALSE(seed.empty());
        // As the fuzzer reads it: the size of the pieces first.
        const Bytes bytes(seed.begin() + 1, seed.end());
        const size_t piece = seed[0] ? seed[0] : bytes.size() + 1;
        TBitmap32 out;
        const std::string name = entry.path().filename().string();
        // rfind(prefix, 0) == 0 tests whether the name starts with the prefix. "ok…" seeds expect
        // a picture, "oom…" seeds OutOfMemory, and all others NotValid.
        const std::string expected = name.rfind("ok", 0) == 0    ? "ok"
                                     : name.rfind("oom", 0) == 0 ? OutOfMemory
                                                                 : NotValid;
        EXPECT_EQ(Decode(bytes, piece, out), expected) << name;
        ++seeds;
    }
    // At least three seeds guards against an empty or wrong seed directory passing silently.
    EXPECT_GE(seeds, 3);
}

// The real player, run as the loader runs it.
struct TRun {
    // The status stays -1 when posix_spawn fails, since waitpid is then never called.
    int status = -1;
    std::string out, err;
};

// Standard input from the file at input, or from a pipe holding input's bytes
// when piped; standard output into a pipe nobody reads when outputGone.
TRun RunPlayer(std::vector<std::string> args, const std::string& input, bool piped = false,
               bool outputGone = false) {
    // The player's stdout and stderr go to files in a temporary directory, which are read back
    // after it exits.
    picfiles::TTempDir dir;
    const std::string out = dir.Path("out"), err = dir.Path("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int in[2] = {-1, -1}, gone[2] = {-1, -1};
    // The whole input is written before the player starts, so it must fit in the pipe's buffer.
    // The 60000 bytes used below are under Linux's default of 64 KiB.
    if (piped) {
        std::ifstream f(input, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(f), {}};
        // O_CLOEXEC closes the original ends on exec, so only the copy dup2'd onto descriptor 0 or
        // 1 reaches the player.
        EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(write(in[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
        // Closing the write end lets the player see the end of its input after the bytes.
        close(in[1]);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    }
    if (outputGone) {
        EXPECT_EQ(pipe2(gone, O_CLOEXEC), 0);
        // The read end is closed at once, so every write the player makes meets a pipe with no
        // reader.
        close(gone[0]);
        posix_spawn_file_actions_adddup2(&actions, gone[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT, 0600);
    }
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT, 0600);
    // argv[0] is the player's own path, as posix_spawn needs.
    args.insert(args.begin(), METAFILE_PLAYER_FILE);
    std::vector<char*> argv;
    // The pointers point into args' strings, which live until this function returns.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    TRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &run.status, 0);
    posix_spawn_file_actions_destroy(&actions);
    // Closes the parent's copies of the pipe ends. A -1 means that pipe was never made.
    for (int fd : {in[0], gone[1]})
        if (fd >= 0) close(fd);
    auto slurp = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    run.out = slurp(out);
    run.err = slurp(err);
    return run;
}

// The answer the real player gives for a file it refuses: status 1 and a size of 0 x 0.
std::string InvalidHeader() {
    uint8_t head[imageio::metafile::PlayerHeaderSize];
    imageio::metafile::EncodePlayerHeader({1, 0, 0}, head);
    return std::string(head, head + sizeof head);
}

// The file is extended with zeros to 256 MiB plus one byte. The player must still exit with status
// 0 and answer only the invalid header.
TEST(Player, RefusesAFileOver256MiBWithoutReadingIt) {
    picfiles::TTempDir dir;
    const std::string big = dir.Path("big.emf");
    std::filesystem::resize_file(dir.Write("big.emf", Order("echo")), (size_t(256) << 20) + 1);
    const TRun run = RunPlayer({"emf"}, big);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, InvalidHeader());
    EXPECT_EQ(run.err, "");
}

TEST(Player, AnswersAFileItCannotPlayAsInvalid) {
    picfiles::TTempDir dir;
    const std::string junk = dir.Write("junk", Bytes(300, 0x5A));
    for (const char* kind : {"emf", "wmf"}) {
        // The same junk is refused as both EMF and WMF, with a numeric second argument that the
        // calls below show must be positive.
        const TRun run = RunPlayer({kind, "1000"}, junk);
        EXPECT_EQ(run.status, 0) << kind;
        EXPECT_EQ(run.out, InvalidHeader()) << kind;
        EXPECT_EQ(run.err, "") << kind;
    }
}

// From a pipe the player cannot learn the size in advance, so it has to read the stream to its
// end.
TEST(Player, ReadsAPipeAsWellAsAFile) {
    picfiles::TTempDir dir;
    const TRun run = RunPlayer({"wmf"}, dir.Write("junk", Bytes(60000, 0x5A)), true);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, InvalidHeader());
    EXPECT_EQ(run.err, "");
}

// With its output gone, the player must end with a non-zero exit code instead of being killed by
// SIGPIPE.
TEST(Player, AReaderThatHasGoneEndsItWithAnErrorNotASignal) {
    picfiles::TTempDir dir;
    const TRun run = RunPlayer({"emf"}, dir.Write("junk", Bytes(300, 0x5A)), false, true);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) != 0) << run.status;
    EXPECT_EQ(run.err, "");
}

// The calls that must be refused are: no arguments, an unknown kind, a kind in capitals, a zero, a
// negative number, trailing junk and one argument too many.
TEST(Player, AWrongCallIsAnErrorThatPrintsNothing) {
    picfiles::TTempDir dir;
    const std::string junk = dir.Write("junk", Bytes(300, 0x5A));
    const std::vector<std::string> calls[] = {
        {}, {"gif"}, {"EMF"}, {"emf", "0"}, {"emf", "-5"}, {"emf", "12x"}, {"emf", "1", "2"}};
    for (const auto& call : calls) {
        const TRun run = RunPlayer(call, junk);
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) != 0) << call.size();
        EXPECT_EQ(run.out + run.err, "");
    }
}

// Text makes the libraries open fonts and look for font caches: the real
// player draws it as well under the loader's limits as without any.
TEST(Player, DrawsTextUnderItsLimitsAsWithoutThem) {
    // Each file is run twice: once by hand with no limits, and once through the loader with its
    // limits. The pixel bytes after the header must be identical.
    const std::string seeds = METAFILE_SEED_DIR;
    for (const std::string& path : {seeds + "/wmf/text.wmf", seeds + "/emf/text.emf"}) {
        SCOPED_TRACE(path);
        // The kind is the last three characters of the path, "wmf" or "emf".
        const std::string kind = path.substr(path.size() - 3);
        const TRun free = RunPlayer({kind}, path);
        ASSERT_EQ(free.status, 0);
        ASSERT_GT(free.out.size(), size_t(imageio::metafile::PlayerHeaderSize));
        TBitmap32 b;
        ASSERT_EQ(LoadOutcome(path, b), "ok");
        const std::string pixels(reinterpret_cast<const char*>(b.Bits()),
                                 size_t(b.PixelCount()) * 4);
        EXPECT_TRUE(free.out.substr(imageio::metafile::PlayerHeaderSize) == pixels);
        int64_t painted = 0;
        for (int64_t i = 0; i < b.PixelCount(); ++i)
            painted += b.Bits()[i] >> 24 == 255;
        EXPECT_GT(painted, 0);
    }
}

// Expected: the directory of /proc/self/exe, followed by the player's file name with its leading
// slash.
TEST(Player, IsLookedForBesideTheRunningExecutable) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string player = METAFILE_PLAYER_FILE;
    EXPECT_EQ(imageio::MetafilePlayerBesideExecutable(),
              self.substr(0, self.rfind('/')) + player.substr(player.rfind('/')));
    // And is built beside the program.
    EXPECT_EQ(std::filesystem::path(player).parent_path(),
              std::filesystem::path(PROGRAM_FILE).parent_path());
}

// 200 bytes of 0x01 under both .emf and .WMF names must be refused, and the target must stay as it
// was.
TEST(Player, TheLoaderAnswersADamagedMetafileWithTheRealPlayer) {
    picfiles::TTempDir dir;
    TBitmap32 target(2, 2);
    const TBitmap32 before = target;
    EXPECT_EQ(LoadOutcome(dir.Write("d.emf", Bytes(200, 1)), target), NotValid);
    EXPECT_EQ(LoadOutcome(dir.Write("d.WMF", Bytes(200, 1)), target), NotValid);
    EXPECT_TRUE(target.SameAs(before));
}

// Metafiles shorter than a BMP's headers, played by the real player.
TEST(Player, AMetafileUnder54BytesIsPlayedUnlessItBeginsWithBm) {
    mffiles::TWmfWriter blank;
    // A frame of 96 x 48 units at 96 units per inch opens as 96 x 48 pixels.
    blank.Placeable(0, 0, 96, 48, 96);
    const Bytes blankFile = blank.Finish();
    mffiles::TWmfWriter box;
    box.WindowExt(200, 100);
    box.Box(mffiles::TWmfWriter::Rectangle, 10, 10, 100, 50);
    const Bytes boxFile = box.Finish();
    ASSERT_EQ(blankFile.size(), 46u);
    ASSERT_EQ(boxFile.size(), 48u);
    Bytes bm = blankFile;
    bm[0] = 'B', bm[1] = 'M';

    picfiles::TTempDir dir;
    TBitmap32 b;
    ASSERT_EQ(LoadOutcome(dir.Write("blank.wmf", blankFile), b), "ok");
    EXPECT_EQ(b.Width(), 96);
    EXPECT_EQ(b.Height(), 48);
    EXPECT_TRUE(b.SameAs([] {
        TBitmap32 white(96, 48);
        // An empty picture is white with alpha 0.
        white.Clear(0x00FFFFFFu);
        return white;
    }()));

    for (const char* name : {"box.wmf", "box.WMF"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(LoadOutcome(dir.Write(name, boxFile), b), "ok");
        // The window's proportions, 1024 pixels on the longer side.
        ASSERT_EQ(b.Width(), 1024);
        ASSERT_EQ(b.Height(), 512);
        int64_t painted = 0;
        for (int64_t i = 0; i < b.PixelCount(); ++i)
            painted += b.Bits()[i] >> 24 == 255;
        // The box, not the whole frame.
        EXPECT_GT(painted, 1000);
        EXPECT_LT(painted, b.PixelCount() / 2);
    }

    // Damaged short metafiles are the player's to judge; "BM" still means a
    // bitmap, cut short here.
    const std::pair<const char*, Bytes> refused[] = {
        {"empty.wmf", {}},
        {"cut.wmf", Bytes(boxFile.begin(), boxFile.begin() + 30)},
        {"tiny.emf", Bytes(20, 1)},
    };
    for (const auto& [name, bytes] : refused)
        EXPECT_EQ(LoadOutcome(dir.Write(name, bytes)), NotValid) << name;
    // A 46-byte "BM" file and a 2-byte one both reach the bitmap reader and fail as a cut-short
    // read. A metafile named .png is read as a PNG, so it gives ReadError and never reaches the
    // player.
    EXPECT_EQ(LoadOutcome(dir.Write("bm.wmf", bm)), ReadError);
    EXPECT_EQ(LoadOutcome(dir.Write("bm.emf", Bytes{'B', 'M'})), ReadError);
    EXPECT_EQ(LoadOutcome(dir.Write("short.png", boxFile)), ReadError);
}

// An EMF of only a header, whose frame is width x height pixels at 96 dpi.
Bytes EmfFrame(int width, int height) {
    // Hundredths of a millimetre; the frame's pixels are rounded.
    mffiles::TEmfWriter emf(
        {0, 0, width - 1, height - 1},
        {0, 0, int32_t(int64_t(width) * 2540 / 96), int32_t(int64_t(height) * 2540 / 96)});
    // The physical frame is truncated to whole hundredths of a millimetre: 4096 pixels give 108373
    // (from 108373.3). The pixel bounds run inclusively to width - 1.
    return emf.Finish();
}

// The rectangle covers the top-left quarter. The int16_t casts keep widths above 32767 out of
// reach.
Bytes WmfBox(int width, int height) {
    mffiles::TWmfWriter wmf;
    wmf.Placeable(0, 0, int16_t(width), int16_t(height), 96);
    wmf.Box(mffiles::TWmfWriter::Rectangle, 0, 0, width / 2, height / 2);
    return wmf.Finish();
}

using Clock = std::chrono::steady_clock;

// The steady clock, so that changes to the wall clock cannot skew the timings.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Drawing and sending a frame of 65535 x 4096 took about the player's whole
// time: it was refused in one run and opened in another. A frame larger than
// the player plays is refused before drawing, with one answer, at once.
TEST(Player, AFrameLargerThanItPlaysIsRefusedAtOnceAlwaysAlike) {
    // 4096 x 4096 is 16,777,216 pixels. 65535 x 4096 is about 16 times that, while 4097 x 4096 is
    // over by only 4096 pixels, one row or column.
    static_assert(imageio::metafile::MaxPlayedPixels == 4096 * 4096);
    const Bytes nearOldLimit = EmfFrame(65535, 4096);
    // 108 bytes holds only the header, so there is nothing in the file to draw.
    ASSERT_EQ(nearOldLimit.size(), 108u);
    picfiles::TTempDir dir;
    const std::string files[] = {dir.Write("wide.emf", nearOldLimit),
                                 dir.Write("over.emf", EmfFrame(4097, 4096)),
                                 dir.Write("over.wmf", WmfBox(4096, 4097))};
    for (const std::string& path : files)
        for (int run = 0; run < 3; ++run) {
            const auto start = Clock::now();
            TBitmap32 b(2, 2);
            EXPECT_EQ(LoadOutcome(path, b), OutOfMemory) << path << " run " << run;
            // A width that is still 2 shows the target was not touched.
            EXPECT_EQ(b.Width(), 2);
            // Nothing drawn: a small part of a second, however busy the machine.
            EXPECT_LT(SecondsSince(start), 3.0) << path << " run " << run;
        }
}

// The largest frame played opens whole in every run.
TEST(Player, TheLargestFrameItPlaysOpensEveryTime) {
    picfiles::TTempDir dir;
    const std::string emf = dir.Write("largest.emf", EmfFrame(4096, 4096));
    const std::string wmf = dir.Write("largest.wmf", WmfBox(4096, 4096));
    for (const std::string& path : {emf, emf, wmf}) {
        TBitmap32 b;
        ASSERT_EQ(LoadOutcome(path, b), "ok") << path;
        EXPECT_EQ(b.Width(), 4096);
        EXPECT_EQ(b.Height(), 4096);
    }
}

// A caller may lower the pixel limit for one picture, or for every one.
TEST(Player, APixelLimitOfTheCallersOwnIsKept) {
    mffiles::TWmfWriter blank;
    blank.Placeable(0, 0, 96, 48, 96); // 96 x 48 pixels
    picfiles::TTempDir dir;
    const std::string path = dir.Write("blank.wmf", blank.Finish());
    auto read = [&](int64_t maxPixels) -> std::string {
        try {
            imageio::TPictureStream in(path);
            TBitmap32 b;
            imageio::ReadMetafile(in, imageio::metafile::TKind::Wmf, b, maxPixels);
            return b.Width() == 96 && b.Height() == 48 ? "ok" : "wrong size";
        } catch (const EOutOfMemory& e) {
            return "EOutOfMemory: " + e.Message();
        }
    };
    EXPECT_EQ(read(96 * 48), "ok");
    EXPECT_EQ(read(96 * 48 - 1), OutOfMemory);
    EXPECT_EQ(read(1), OutOfMemory);

    const TMetafilePlayer saved = imageio::MetafilePlayer();
    TMetafilePlayer player = saved;
    // A lower player-wide limit also applies to a direct read asking for INT64_MAX, so the smaller
    // of the two limits is the one kept.
    player.MaxPixels = 96 * 48 - 1;
    imageio::SetMetafilePlayer(player);
    EXPECT_EQ(LoadOutcome(path), OutOfMemory);
    EXPECT_EQ(read(INT64_MAX), OutOfMemory);
    imageio::SetMetafilePlayer(saved);
    EXPECT_EQ(LoadOutcome(path), "ok");
}

// What the kernel says of a running child process: its program and the lines
// of its limits and status that the sandbox sets.
struct TSandboxSeen {
    // seen is true only when both limit lines were found, so a process that ended while being read
    // does not count.
    bool seen = false;
    bool noNewPrivs = false, xfszIgnored = false;
    std::string fileSize, openFiles;
};

std::string Slurp(const std::string& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Finds the first occurrence of start anywhere in the text and returns it up to the line's end.
// With no newline after it, the rest of the text is returned.
std::string LineStarting(const std::string& text, const std::string& start) {
    const size_t at = text.find(start);
    if (at == std::string::npos) return {};
    return text.substr(at, text.find('\n', at) - at);
}

// The first child of this process found running the program at path.
bool LookAtChild(const std::string& path, TSandboxSeen& seen) {
    const std::string parent = std::to_string(getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string status = Slurp("/proc/" + pid + "/status");
        if (LineStarting(status, "PPid:") != "PPid:\t" + parent) continue;
        std::error_code error;
        if (std::filesystem::read_symlink("/proc/" + pid + "/exe", error) != path) continue;
        const std::string limits = Slurp("/proc/" + pid + "/limits");
        seen.fileSize = LineStarting(limits, "Max file size");
        seen.openFiles = LineStarting(limits, "Max open files");
        seen.noNewPrivs = LineStarting(status, "NoNewPrivs:") == "NoNewPrivs:\t1";
        const std::string ignored = LineStarting(status, "SigIgn:");
        // SigIgn is a hex mask in which bit n - 1 stands for signal n. substr(7) skips "SigIgn:",
        // and stoull skips the tab after it.
        seen.xfszIgnored =
            !ignored.empty() && (std::stoull(ignored.substr(7), nullptr, 16) >> (SIGXFSZ - 1) & 1);
        seen.seen = !seen.fileSize.empty() && !seen.openFiles.empty();
        return seen.seen;
    }
    return false;
}

// The real player, watched from outside while it plays the largest picture.
TEST(Player, RunsWithoutPrivilegesRoomForFilesOrManyDescriptors) {
    // The largest picture keeps the player running long enough to be caught while polling every 2
    // ms. Up to three loads are tried.
    picfiles::TTempDir dir;
    const std::string path = dir.Write("largest.emf", EmfFrame(4096, 4096));
    const std::string player =
        std::filesystem::canonical(std::filesystem::path(METAFILE_PLAYER_FILE)).string();
    TSandboxSeen seen;
    for (int attempt = 0; attempt < 3 && !seen.seen; ++attempt) {
        std::atomic<bool> done{false};
        std::string outcome;
        std::thread load([&] {
            outcome = LoadOutcome(path);
            done = true;
        });
        while (!done && !LookAtChild(player, seen))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        load.join();
        EXPECT_EQ(outcome, "ok");
    }
    ASSERT_TRUE(seen.seen);
    EXPECT_TRUE(seen.noNewPrivs);
    EXPECT_TRUE(seen.xfszIgnored);
    // /proc pads its columns with runs of spaces. These are squeezed to one space each, which
    // leaves the trailing single space seen in the expected lines.
    auto squeezed = [](std::string line) {
        std::string out;
        for (char c : line)
            if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
        return out;
    };
    EXPECT_EQ(squeezed(seen.fileSize), "Max file size 0 0 bytes ");
    EXPECT_EQ(squeezed(seen.openFiles), "Max open files 32 32 files ");
}

} // namespace
