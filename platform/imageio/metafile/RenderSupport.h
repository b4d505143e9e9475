#pragma once
// What the two players share: the size check before anything is allocated,
// the C number format around the libraries, and the rule that puts painted
// pixels onto white.

#include "imageio/metafile/MetafileLayout.h"
#include "imageio/metafile/MetafileRender.h"

#include <cstdint>
#include <locale.h>

namespace plat::imageio::metafile::detail {

// Rounds the size; TooLarge (with the claimed size in `raster`) when it is
// over the limits, else Ok with the raster allocated and cleared.
TRenderResult AllocateRaster(const TPixelSize& size, const TRenderLimits& limits, TRaster& raster);

// Both libraries print numbers with %f, which follows the thread's locale:
// under a decimal comma the SVG says "24,0000" and nothing is drawn. This
// switches the calling thread's number format to C for its lifetime.
class TCNumbers {
public:
    TCNumbers();
    ~TCNumbers();
    TCNumbers(const TCNumbers&) = delete;
    TCNumbers& operator=(const TCNumbers&) = delete;

private:
    locale_t numbers_ = locale_t(0);
    locale_t previous_ = locale_t(0);
};

// A pixel drawn with premultiplied alpha `a`, put onto white: painted pixels
// (any alpha) become opaque, unpainted ones stay white with alpha 0.
constexpr uint32_t PremultipliedOverWhite(uint32_t argb) {
    const uint32_t a = argb >> 24;
    if (a == 0) return 0x00FFFFFFu;
    const uint32_t rest = 255 - a;
    const uint32_t r = ((argb >> 16) & 0xFF) + rest, g = ((argb >> 8) & 0xFF) + rest,
                   b = (argb & 0xFF) + rest;
    auto c = [](uint32_t v) { return v > 255 ? 255u : v; };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

TRenderResult RenderWmf(const uint8_t* data, size_t size, const TRenderLimits& limits,
                        TRaster& raster);
TRenderResult RenderEmf(const uint8_t* data, size_t size, const TRenderLimits& limits,
                        TRaster& raster);

} // namespace plat::imageio::metafile::detail
