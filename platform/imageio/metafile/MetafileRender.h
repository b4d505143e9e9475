#pragma once
// Plays a Windows metafile (EMF or WMF) into pixels. The decoding libraries are
// old C and not safe against damaged files, so this runs only inside the
// metafile player, a child process of its own.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat::imageio::metafile {

enum class TKind { Emf, Wmf };

// Pixels as the working bitmap holds them: 0xAARRGGBB (B, G, R, A in memory),
// row 0 at the top. Painted pixels have alpha 255; the others are white with
// alpha 0.
struct TRaster {
    int64_t width = 0;
    int64_t height = 0;
    std::vector<uint32_t> pixels;
};

// The largest picture played (4096 x 4096). Drawing, putting onto white and
// sending cost the player 30-90 ns a pixel (EMF) and 50-160 ns (WMF) on a
// busy 8-core machine: at this size at most about 3 s of its 10 s of
// processor time and 4 s of its 20 s, room for drawings that cover the frame
// several times. A larger frame is refused before anything is drawn.
inline constexpr int64_t MaxPlayedPixels = int64_t(1) << 24;

struct TRenderLimits {
    int64_t maxPixels = MaxPlayedPixels;
    int64_t maxSide = 65535;
};

enum class TRenderResult {
    Ok,       // raster holds the picture
    Invalid,  // not a metafile of that kind, damaged, or without a size
    TooLarge, // raster.width and height hold the size claimed; no pixels
};

// The size is the metafile's own frame at 96 dots per inch (a WMF without a
// placeable header: its window's proportions, 1024 pixels on the longer side;
// with no window either, the box of what it draws, a pixel per logical unit);
// it is checked against the limits before anything of that size is allocated.
//
// Render writes nothing to standard output, nor do the libraries in normal
// operation, but they may write to standard error, and GLib (under librsvg)
// sends its debug messages to standard output when G_MESSAGES_DEBUG is set: a
// caller whose standard output carries data points descriptor 1 elsewhere
// while it renders. The thread's number format is switched to C during the
// call and restored after it.
TRenderResult Render(TKind kind, const uint8_t* data, size_t size, const TRenderLimits& limits,
                     TRaster& raster);

} // namespace plat::imageio::metafile
