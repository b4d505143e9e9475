/*
 * Sizes and allocates the raster before any drawing, keeps the calling thread's number format at C
 * for a scope, and sends a render to the WMF or EMF player. Render then trims the raster to match
 * the result: nothing on Invalid, only the claimed size on TooLarge.
 */
#include "imageio/metafile/MetafileRender.h"

#include "imageio/metafile/RenderSupport.h"

#include <cmath>
#include <limits>

namespace plat::imageio::metafile {

namespace detail {

namespace {

// Whole pixels, at least one; sizes past int64 saturate.
int64_t Pixels(double v) {
    // NaN, infinity and values near int64's top fail this test and saturate, so llround never
    // overflows; 0.4 rounds to 0 and is raised to 1.
    if (!(v < 9.0e18)) return std::numeric_limits<int64_t>::max();
    return std::max<int64_t>(1, std::llround(v));
}

} // namespace

TRenderResult AllocateRaster(const TPixelSize& size, const TRenderLimits& limits, TRaster& raster) {
    if (std::isnan(size.width) || std::isnan(size.height) || !(size.width > 0) ||
        !(size.height > 0))
        return TRenderResult::Invalid;
    raster.width = Pixels(size.width);
    raster.height = Pixels(size.height);
    // Dividing avoids overflowing width * height; Pixels keeps height at least 1. With 2^24 pixels
    // and height 4096, a width above 4096 is TooLarge.
    if (raster.width > limits.maxSide || raster.height > limits.maxSide ||
        raster.width > limits.maxPixels / raster.height)
        return TRenderResult::TooLarge;
    raster.pixels.assign(size_t(raster.width * raster.height), 0);
    return TRenderResult::Ok;
}

TCNumbers::TCNumbers() {
    // Only the number format changes; the thread keeps its other categories.
    locale_t base = duplocale(uselocale(locale_t(0)));
    if (base == locale_t(0)) return;
    // On success newlocale takes over base; only on failure must base be freed here.
    numbers_ = newlocale(LC_NUMERIC_MASK, "C", base);
    if (numbers_ == locale_t(0)) {
        freelocale(base);
        return;
    }
    previous_ = uselocale(numbers_);
}

TCNumbers::~TCNumbers() {
    // When construction failed, nothing was switched, so nothing is restored.
    if (numbers_ == locale_t(0)) return;
    uselocale(previous_);
    freelocale(numbers_);
}

} // namespace detail

TRenderResult Render(TKind kind, const uint8_t* data, size_t size, const TRenderLimits& limits,
                     TRaster& raster) {
    raster = TRaster{};
    if (!data) size = 0;
    const TRenderResult result = kind == TKind::Wmf ? detail::RenderWmf(data, size, limits, raster)
                                                    : detail::RenderEmf(data, size, limits, raster);
    if (result == TRenderResult::Invalid) raster = TRaster{};
    if (result == TRenderResult::TooLarge) raster.pixels = {};
    return result;
}

} // namespace plat::imageio::metafile
