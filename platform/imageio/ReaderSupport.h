#pragma once
// What the picture readers share: their size and memory limits and the rule
// that puts a picture with transparency onto white.

#include "bitmap/Bitmap32.h"
#include "imageio/LittleEndian.h"

#include <atomic>
#include <cstdint>

namespace plat::imageio {

struct TReaderLimits {
    // Pixels a picture may have, never more than TBitmap32::MaxPixels.
    int64_t MaxPixels = TBitmap32::MaxPixels;
    // Bytes a decoding library may take for its own buffers.
    int64_t MaxLibraryMemory = int64_t(1) << 30;
    // A reader that can decode at a reduced scale (JPEG) may, keeping the
    // longer side at least this; 0 keeps the picture's own size.
    int ShrinkTo = 0;
    // When it turns true the reading is no longer wanted: readers that wait
    // or loop long give up with an error as soon as they look.
    const std::atomic<bool>* Abandoned = nullptr;
};

// The limits of readings on this thread: those set below, or while a
// TThreadReaderLimits lives on it, the tighter ones it holds.
const TReaderLimits& ReaderLimits();
// Lower limits keep a fuzzing run on the decoding logic rather than on
// allocating pictures of a gigabyte.
void SetReaderLimits(const TReaderLimits& limits);

// Tighter limits for the readings of one thread while it lives, so that a
// preview read in the background never changes what an opening may read.
// Sizes only tighten: a limit above the one set stays at the one set.
class TThreadReaderLimits {
public:
    explicit TThreadReaderLimits(const TReaderLimits& limits);
    ~TThreadReaderLimits();
    TThreadReaderLimits(const TThreadReaderLimits&) = delete;
    TThreadReaderLimits& operator=(const TThreadReaderLimits&) = delete;

private:
    TReaderLimits limits_;
    const TReaderLimits* outer_;
};

// Whether the reading on this thread is no longer wanted.
bool ReadingAbandoned();

// Raises EOutOfMemory when a claimed size cannot be held; call it before
// allocating anything of that size.
void CheckPictureSize(int64_t width, int64_t height);

// Straight (not premultiplied) colour over opaque white.
constexpr uint8_t OverWhite(uint8_t c, uint8_t a) {
    return uint8_t((c * a + 255 * (255 - a) + 127) / 255);
}
constexpr TColor32 ColorOverWhite(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return Color32(OverWhite(r, a), OverWhite(g, a), OverWhite(b, a));
}

} // namespace plat::imageio
