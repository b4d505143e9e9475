#pragma once
// Checks that need a process of their own: as an unprivileged user, or with a
// mount namespace of their own. The check runs in a forked child and returns
// what went wrong, empty when all is well, or throws SkipChild; the test's own
// assertions do not reach the parent from there.

#include <gtest/gtest.h>

#include <functional>
#include <string>

struct SkipChild {
    std::string why;
};

struct ChildOutcome {
    enum Kind { Passed, Failed, Skipped } kind;
    std::string text;
};

// Runs check in a child process and waits for it.
ChildOutcome RunChild(const std::function<std::string()>& check);

// The same, the child first dropping to the unprivileged user and group 65534
// (nobody, nogroup) when run as root, so that permissions bind it.
ChildOutcome RunUnprivilegedChild(const std::function<std::string()>& check);

// Runs produce in a child process and waits for it; what it returns is the
// text of a child that passed, not a failure.
ChildOutcome RunChildForText(const std::function<std::string()>& produce);

// The child's outcome as the test's own: a failure fails it, a skip skips it.
inline void ReportChild(const ChildOutcome& outcome) {
    if (outcome.kind == ChildOutcome::Skipped) GTEST_SKIP() << outcome.text;
    if (outcome.kind == ChildOutcome::Failed) ADD_FAILURE() << outcome.text;
}

inline void InChild(const std::function<std::string()>& check) {
    ReportChild(RunChild(check));
}

inline void InUnprivilegedChild(const std::function<std::string()>& check) {
    ReportChild(RunUnprivilegedChild(check));
}

// Mounts a tmpfs of the given size ("64k") at folder, in a mount namespace of
// the calling child's own, so that it vanishes with the child; throws SkipChild
// where that is not allowed (it needs root).
void MountSmallDisk(const std::string& folder, const std::string& size);
