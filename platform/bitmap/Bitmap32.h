#pragma once
// The working bitmap: 32-bit pixels, alpha-red-green-blue from the high byte
// down (bytes blue, green, red, alpha in memory), rows top to bottom.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace plat {

namespace detail {
// Leaves the elements a vector adds unwritten, so that growing it touches no
// memory: the system then maps a large picture's pages as they are written.
template <class T> struct TUnwrittenAllocator {
    using value_type = T;
    TUnwrittenAllocator() = default;
    template <class U> TUnwrittenAllocator(const TUnwrittenAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, size_t n) noexcept { std::allocator<T>().deallocate(p, n); }
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(TUnwrittenAllocator, TUnwrittenAllocator) noexcept { return true; }
};
} // namespace detail

using TColor32 = uint32_t;

constexpr TColor32 clBlack32 = 0xFF000000u;
constexpr TColor32 clWhite32 = 0xFFFFFFFFu;

constexpr uint8_t AlphaComponent(TColor32 c) {
    return uint8_t(c >> 24);
}
constexpr uint8_t RedComponent(TColor32 c) {
    return uint8_t(c >> 16);
}
constexpr uint8_t GreenComponent(TColor32 c) {
    return uint8_t(c >> 8);
}
constexpr uint8_t BlueComponent(TColor32 c) {
    return uint8_t(c);
}
constexpr TColor32 Color32(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return (TColor32(a) << 24) | (TColor32(r) << 16) | (TColor32(g) << 8) | TColor32(b);
}
// (R + G + B) div 3, alpha ignored.
constexpr int Intensity(TColor32 c) {
    return (RedComponent(c) + GreenComponent(c) + BlueComponent(c)) / 3;
}

class TBitmap32 {
public:
    // Largest picture the program accepts; headers claiming more are refused
    // before anything is allocated.
    static constexpr int64_t MaxPixels = int64_t(1) << 28;
    static constexpr int MaxSide = 65535;

    TBitmap32() = default;
    TBitmap32(int width, int height) { SetSize(width, height); }
    // Copies take size and pixels, never the change signal.
    TBitmap32(const TBitmap32& other)
        : width_(other.width_), height_(other.height_), bits_(other.bits_) {}
    TBitmap32& operator=(const TBitmap32& other) {
        Assign(other);
        return *this;
    }
    TBitmap32(TBitmap32&& other) noexcept { Swap(other); }

    // Exchanges size and pixels (not the change signals) without copying.
    void Swap(TBitmap32& other) noexcept {
        std::swap(width_, other.width_);
        std::swap(height_, other.height_);
        bits_.swap(other.bits_);
    }

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    int64_t PixelCount() const { return int64_t(width_) * height_; }

    // A side of 0 gives no pixels; the other side stays recorded. New pixels
    // are opaque black. Raises EOutOfMemory for sizes past the limits or a
    // failed allocation, leaving the bitmap as it was.
    void SetSize(int width, int height);
    // The same, but new pixels are left unwritten: their values are undefined
    // until the caller writes them, and a large picture takes memory only as
    // its rows are written. For readers that write every pixel they decode,
    // so that a file which fails early costs little.
    void SetSizeUnfilled(int width, int height);
    // Deep copy of size and pixels; signals Changed.
    void Assign(const TBitmap32& other);
    // Every pixel opaque black (or the given colour), size kept; signals Changed.
    void Clear(TColor32 color = clBlack32);

    TColor32* Bits() { return bits_.data(); }
    const TColor32* Bits() const { return bits_.data(); }
    TColor32* ScanLine(int y) { return bits_.data() + int64_t(y) * width_; }
    const TColor32* ScanLine(int y) const { return bits_.data() + int64_t(y) * width_; }
    TColor32 Pixel(int x, int y) const { return bits_[size_t(int64_t(y) * width_ + x)]; }
    void SetPixel(int x, int y, TColor32 c) { bits_[size_t(int64_t(y) * width_ + x)] = c; }

    // Same size and pixels.
    bool SameAs(const TBitmap32& other) const {
        return width_ == other.width_ && height_ == other.height_ && bits_ == other.bits_;
    }

    // Change signal: a view showing this bitmap repaints. Not copied by Assign.
    std::function<void()> OnChange;
    void Changed() const {
        if (OnChange) OnChange();
    }

    // Checks a claimed picture size against the limits (EOutOfMemory).
    static void CheckSize(int64_t width, int64_t height);

private:
    void Resize(int width, int height, bool fill);

    int width_ = 0;
    int height_ = 0;
    std::vector<TColor32, detail::TUnwrittenAllocator<TColor32>> bits_;
};

} // namespace plat
