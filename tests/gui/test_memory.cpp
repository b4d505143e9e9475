// Memory freed by the program goes back to the system at the end of an
// operation, on whatever thread it was made, however large the blocks freed
// before: otherwise every round of open, generate and save leaves more of the
// heaps resident.
#include "GuiFixture.h"
#include "ResidentMemory.h"

#include "widgets/Application.h"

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

// A large block freed, then 24 MB in blocks of a picture's or a save's size
// made and freed.
void Work() {
    std::free(Touched(30 * MB));
    std::vector<char*> blocks;
    for (int k = 0; k < 6; ++k)
        blocks.push_back(Touched(4 * MB));
    for (char* b : blocks)
        std::free(b);
}

TEST(FreedMemory, GoesBackToTheSystemAfterAnOperationOnEveryThread) {
    ASSERT_GT(ResidentBytes(), 0);
    for (const bool onWorker : {false, true}) {
        const long before = ResidentBytes();
        if (onWorker)
            std::thread(Work).join();
        else
            Work();
        plat::TApplication::ReturnFreedMemory();
        const long kept = ResidentBytes() - before;
        EXPECT_LT(kept, long(8 * MB)) << (onWorker ? "on a worker thread" : "on the main thread");
    }
}

} // namespace
