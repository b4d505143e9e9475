#include "imageio/ReaderSupport.h"

#include "numbers/Exceptions.h"

#include <algorithm>

namespace plat::imageio {

namespace {
TReaderLimits limits;
}

const TReaderLimits& ReaderLimits() {
    return limits;
}

void SetReaderLimits(const TReaderLimits& newLimits) {
    limits = newLimits;
    limits.MaxPixels = std::clamp<int64_t>(limits.MaxPixels, 1, TBitmap32::MaxPixels);
    limits.MaxLibraryMemory = std::max<int64_t>(limits.MaxLibraryMemory, 1 << 20);
}

void CheckPictureSize(int64_t width, int64_t height) {
    TBitmap32::CheckSize(width, height);
    if (width * height > limits.MaxPixels) throw EOutOfMemory();
}

} // namespace plat::imageio
