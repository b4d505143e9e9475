/*
 * Sizes, copies and clears the working bitmap's pixel storage. SetSize and SetSizeUnfilled both go
 * through Resize, which checks the limits first, then builds the new storage aside and swaps it in
 * only once allocation has succeeded. Assign follows the same build-then-swap order, so an
 * exception leaves the bitmap as it was.
 */
#include "bitmap/Bitmap32.h"

#include "numbers/Exceptions.h"

#include <new>

namespace plat {

void TBitmap32::CheckSize(int64_t width, int64_t height) {
    // The product is taken in 64 bits: 65535 x 65535 is about 4.29e9, which would overflow an int,
    // and exceeds MaxPixels (2^28), so it is refused.
    if (width < 0 || height < 0 || width > MaxSide || height > MaxSide ||
        width * height > MaxPixels)
        throw EOutOfMemory();
}

void TBitmap32::SetSize(int width, int height) {
    Resize(width, height, true);
}

void TBitmap32::SetSizeUnfilled(int width, int height) {
    Resize(width, height, false);
}

void TBitmap32::Resize(int width, int height, bool fill) {
    CheckSize(width, height);
    // An unchanged size returns here with the old pixels kept, even for SetSize, and without
    // signalling Changed.
    if (width == width_ && height == height_) return;
    decltype(bits_) bits;
    try {
        const size_t count = size_t(int64_t(width) * height);
        if (fill)
            bits.assign(count, clBlack32);
        else
            bits.resize(count);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    bits_.swap(bits);
    width_ = width;
    height_ = height;
}

void TBitmap32::Assign(const TBitmap32& other) {
    if (&other != this) {
        decltype(bits_) bits;
        try {
            bits = other.bits_;
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory();
        }
        bits_.swap(bits);
        width_ = other.width_;
        height_ = other.height_;
    }
    // This is reached for self-assignment too, so viewers repaint either way.
    Changed();
}

void TBitmap32::Clear(TColor32 color) {
    std::fill(bits_.begin(), bits_.end(), color);
    Changed();
}

} // namespace plat
