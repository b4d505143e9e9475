#pragma once
// Checks that need a process of their own: dropping root's rights, or a
// private mount of a small file system.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

// Thrown by a check that cannot run here; the test is then skipped.
struct Skip {
    std::string why;
};

// Runs check in a child process; it returns what went wrong (empty when all
// is well), or throws Skip. The parent reports it.
inline void InChild(const std::function<std::string()>& check) {
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        int code = 0;
        std::string text;
        try {
            text = check();
            code = text.empty() ? 0 : 1;
        } catch (const Skip& skip) {
            text = skip.why;
            code = 77;
        } catch (const std::exception& e) {
            text = e.what();
            code = 1;
        }
        (void)!write(channel[1], text.data(), text.size());
        _exit(code);
    }
    close(channel[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(channel[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << text;
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
}

// Drops root's rights in a child, so that permissions bind.
inline void BecomeUnprivileged() {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        throw Skip{"cannot drop root's rights"};
}

// Mounts a tmpfs of size bytes at folder, in a mount namespace of the calling
// child's own, so that it vanishes with the child (needs root).
inline void MountSmallDisk(const std::string& folder, const std::string& size) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
        throw Skip{"cannot mount a tmpfs here"};
}
