/*
 * Keeps process-wide reader limits plus a per-thread pointer. TThreadReaderLimits installs that
 * pointer and restores it when the scope ends, so scopes nest. ReaderLimits prefers the thread's
 * limits when the pointer is set.
 */
#include "imageio/ReaderSupport.h"

#include "numbers/Exceptions.h"

#include <algorithm>

namespace plat::imageio {

namespace {
TReaderLimits limits;
thread_local const TReaderLimits* threadLimits = nullptr;
} // namespace

const TReaderLimits& ReaderLimits() {
    return threadLimits ? *threadLimits : limits;
}

void SetReaderLimits(const TReaderLimits& newLimits) {
    limits = newLimits;
    // MaxPixels is kept between 1 and TBitmap32::MaxPixels, and MaxLibraryMemory is kept at 1 MiB
    // or more.
    limits.MaxPixels = std::clamp<int64_t>(limits.MaxPixels, 1, TBitmap32::MaxPixels);
    limits.MaxLibraryMemory = std::max<int64_t>(limits.MaxLibraryMemory, 1 << 20);
}

TThreadReaderLimits::TThreadReaderLimits(const TReaderLimits& wanted)
    : limits_(wanted), outer_(threadLimits) {
    const TReaderLimits& outer = ReaderLimits();
    // Clamped against the limits in force before this scope: with an outer limit of 1,000,000, a
    // wanted 4,000,000 becomes 1,000,000.
    limits_.MaxPixels = std::clamp<int64_t>(wanted.MaxPixels, 1, outer.MaxPixels);
    limits_.MaxLibraryMemory =
        std::min(std::max<int64_t>(wanted.MaxLibraryMemory, 1 << 20), outer.MaxLibraryMemory);
    threadLimits = &limits_;
}

TThreadReaderLimits::~TThreadReaderLimits() {
    threadLimits = outer_;
}

bool ReadingAbandoned() {
    const std::atomic<bool>* abandoned = ReaderLimits().Abandoned;
    return abandoned && abandoned->load(std::memory_order_relaxed);
}

void CheckPictureSize(int64_t width, int64_t height) {
    TBitmap32::CheckSize(width, height);
    // 5000 × 4000 gives 20,000,000, which is compared with this thread's limit.
    if (width * height > ReaderLimits().MaxPixels) throw EOutOfMemory();
}

} // namespace plat::imageio
