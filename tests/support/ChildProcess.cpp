/*
 * Runs a check in a forked child and turns how the child ended into a ChildOutcome. The child may
 * first drop root's rights, then runs the check and sends its text back through a pipe. It exits
 * with 0, 1 or 77, which the parent maps to Passed, Failed or Skipped after reading the pipe and
 * reaping the child. The three entry points differ only in whether rights are dropped and whether
 * non-empty text counts as a failure.
 */
#include "ChildProcess.h"

#include <cstring>
#include <exception>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Exit code the child uses for a skip; any other non-zero code or a signal becomes Failed.
constexpr int SkipCode = 77;
constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

// dropRights drops root's rights before the check; textFails turns non-empty returned text into
// exit code 1, while without it the text is passed back as a passing child's result.
ChildOutcome Run(const std::function<std::string()>& check, bool dropRights, bool textFails) {
    int channel[2];
    if (pipe(channel) != 0) return {ChildOutcome::Failed, std::string("pipe: ") + strerror(errno)};
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return {ChildOutcome::Failed, std::string("fork: ") + strerror(errno)};
    }
    if (child == 0) {
        close(channel[0]);
        int code = 0;
        std::string text;
        try {
            // Supplementary groups first: root's would still open group-writable files.
            if (dropRights && geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(NoGroup) != 0 || setuid(Nobody) != 0 ||
                 geteuid() == 0))
                throw SkipChild{"cannot drop root's rights"};
            text = check();
            code = textFails && !text.empty() ? 1 : 0;
        } catch (const SkipChild& skip) {
            text = skip.why;
            code = SkipCode;
        } catch (const std::exception& e) {
            text = std::string("exception: ") + e.what();
            code = 1;
        } catch (...) {
            text = "unknown exception";
            code = 1;
        }
        // Loops over partial writes; a failed write only shortens the text the parent sees.
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = write(channel[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        // No destructors, no atexit handlers: they belong to the parent.
        _exit(code);
    }
    // The parent must close its write end, or read would never see end-of-file. Reading before
    // waitpid keeps a child with more text than the pipe holds from blocking forever.
    close(channel[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(channel[0]);
    int status = 0;
    // Retried on EINTR so a signal to the parent does not turn a normal exit into a failure.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return {ChildOutcome::Failed, std::string("waitpid: ") + strerror(errno)};
    // Any text already sent is kept, so a crash still shows what the check reported.
    if (WIFSIGNALED(status))
        return {ChildOutcome::Failed,
                "child killed by signal " + std::to_string(WTERMSIG(status)) + ": " + text};
    if (!WIFEXITED(status)) return {ChildOutcome::Failed, "child did not exit: " + text};
    switch (WEXITSTATUS(status)) {
    case 0:
        return {ChildOutcome::Passed, text};
    case SkipCode:
        return {ChildOutcome::Skipped, text};
    default:
        return {ChildOutcome::Failed, text};
    }
}

} // namespace

ChildOutcome RunChild(const std::function<std::string()>& check) {
    return Run(check, false, true);
}

ChildOutcome RunUnprivilegedChild(const std::function<std::string()>& check) {
    return Run(check, true, true);
}

ChildOutcome RunChildForText(const std::function<std::string()>& produce) {
    return Run(produce, false, false);
}

void MountSmallDisk(const std::string& folder, const std::string& size) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
        throw SkipChild{"cannot mount a tmpfs here"};
}
