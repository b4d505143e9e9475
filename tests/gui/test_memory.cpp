// Memory freed by the program goes back to the system, however large the
// blocks freed before it: otherwise every round of open, generate and save
// leaves more of the heaps resident.
#include "GuiFixture.h"
#include "ResidentMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr size_t MB = 1024 * 1024;

// A block with every page written, so that all of it is resident.
char* Touched(size_t size) {
    auto* p = static_cast<volatile char*>(std::malloc(size));
    for (size_t i = 0; p && i < size; i += 4096)
        p[i] = 1;
    return const_cast<char*>(p);
}

// A large block freed, then blocks of a save's or a picture's size made and
// freed; returns a small block made after them, to be freed by the caller.
void* Work() {
    std::free(Touched(30 * MB));
    std::vector<char*> blocks;
    for (int k = 0; k < 6; ++k)
        blocks.push_back(Touched(4 * MB));
    void* after = std::malloc(1024);
    for (char* b : blocks)
        std::free(b);
    return after;
}

TEST(FreedMemory, GoesBackToTheSystemOnEveryThread) {
    ASSERT_GT(ResidentBytes(), 0);
    for (const bool onWorker : {false, true}) {
        const long before = ResidentBytes();
        void* after = nullptr;
        if (onWorker)
            std::thread([&after] { after = Work(); }).join();
        else
            after = Work();
        const long kept = ResidentBytes() - before;
        std::free(after);
        // The 24 MB freed last, less what the process may need meanwhile.
        EXPECT_LT(kept, long(8 * MB)) << (onWorker ? "on a worker thread" : "on the main thread");
    }
}

} // namespace
