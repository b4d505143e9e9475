#pragma once
// Our own walk over a metafile's records, before any decoding library sees
// it: the libraries trust record sizes and header fields, and size the
// picture in ways we do not want.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat::imageio::metafile::detail {

// Size in pixels at 96 dots per inch, before rounding.
struct TPixelSize {
    double width = 0;
    double height = 0;
};

// A rectangle with left < right and top < bottom.
struct TRect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

struct TWmfLayout {
    bool placeable = false;
    size_t headerOffset = 0; // the META header, after the placeable one
    size_t eofEnd = 0;       // just past the EOF record
    uint32_t maxRecordWords = 0;
    bool setsViewportExt = false;
    TPixelSize size;
    // The frame in libwmf's device units, mapped as libwmf maps the first
    // drawing record: the window the file sets, or else the placeable box.
    TRect frame;
    // A file with neither: its frame is the box of what it draws, which only
    // libwmf's scan gives; `size` and `frame` are then unset, and a logical
    // unit spans unitX x unitY device units.
    bool drawnFrame = false;
    double unitX = 0, unitY = 0;
    // The viewport extent the copy sets first, when the file sets none; 0 for none.
    int16_t viewportW = 0, viewportH = 0;
};

// False for a file that is damaged, that libwmf would refuse, or that gives
// no size.
bool ReadWmfLayout(const uint8_t* data, size_t size, TWmfLayout& layout);

// The copy libwmf plays: header fields that match the records, and, when the
// file sets no viewport extent, one of the frame's proportions set before
// all records. libwmf's own is a 1024 x 1024 square, which stretches text on
// a window of other proportions; and the viewport must not follow the window
// while the file draws, or a window that changes moves the picture.
std::vector<uint8_t> PrepareWmf(const uint8_t* data, const TWmfLayout& layout);

struct TEmfLayout {
    size_t eofEnd = 0; // just past the EOF record
    TPixelSize size;
    // The frame in pixels of the reference device.
    TRect frame;
};

// False for a file whose record chain or header is damaged, or that gives no
// size.
bool ReadEmfLayout(const uint8_t* data, size_t size, TEmfLayout& layout);

// Bytes of padding after the records: libemf2svg reads a record header
// before it checks that it lies inside the buffer.
inline constexpr size_t EmfPadding = 16;

// The copy libemf2svg reads: the records up to EOF, then zero padding, with
// the frame in whole device pixels as the bounds (libemf2svg places and
// divides by the bounds, not the frame). `bounds` returns what was written.
std::vector<uint8_t> PrepareEmf(const uint8_t* data, const TEmfLayout& layout, TRect& bounds);

} // namespace plat::imageio::metafile::detail
