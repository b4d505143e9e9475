#pragma once
// What the picture readers share: their size and memory limits and the rule
// that puts a picture with transparency onto white.

#include "bitmap/Bitmap32.h"
#include "imageio/LittleEndian.h"

#include <cstdint>

namespace plat::imageio {

struct TReaderLimits {
    // Pixels a picture may have, never more than TBitmap32::MaxPixels.
    int64_t MaxPixels = TBitmap32::MaxPixels;
    // Bytes a decoding library may take for its own buffers.
    int64_t MaxLibraryMemory = int64_t(1) << 30;
};

const TReaderLimits& ReaderLimits();
// Lower limits keep a fuzzing run on the decoding logic rather than on
// allocating pictures of a gigabyte.
void SetReaderLimits(const TReaderLimits& limits);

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
