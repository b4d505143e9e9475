// libFuzzer target: arbitrary bytes played by the metafile renderer
// in-process, as the player would. Only crashes, leaks, sanitizer reports and
// a picture that breaks the colour rule count; refusing the input is a
// correct answer.
//
// The kind comes from SORAVEL_FUZZ_EXT (emf or wmf); scripts/fuzz runs one
// session per kind.
#include "imageio/metafile/MetafileRender.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace plat::imageio::metafile;

namespace {
TKind kind = TKind::Emf;
// Small pictures keep each run on the libraries' record handling.
constexpr TRenderLimits Limits{int64_t(1) << 20, 4096};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* ext = std::getenv("SORAVEL_FUZZ_EXT");
    kind = ext && std::strcmp(ext, "wmf") == 0 ? TKind::Wmf : TKind::Emf;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TRaster raster;
    const TRenderResult result = Render(kind, data, size, Limits, raster);
    switch (result) {
    case TRenderResult::Ok:
        if (raster.width <= 0 || raster.height <= 0 || raster.width > Limits.maxSide ||
            raster.height > Limits.maxSide ||
            raster.pixels.size() != size_t(raster.width * raster.height))
            std::abort();
        // Painted pixels are opaque; the others are white with alpha 0.
        for (uint32_t p : raster.pixels)
            if (p >> 24 != 0xFF && p != 0x00FFFFFFu) std::abort();
        break;
    case TRenderResult::TooLarge:
        if (!raster.pixels.empty() ||
            (raster.width <= Limits.maxSide && raster.height <= Limits.maxSide &&
             raster.width * raster.height <= Limits.maxPixels))
            std::abort();
        break;
    case TRenderResult::Invalid:
        if (!raster.pixels.empty()) std::abort();
        break;
    }
    return 0;
}
