#include "imageio/metafile/MetafileRender.h"

namespace plat::imageio::metafile {

TRenderResult Render(TKind, const uint8_t*, size_t, const TRenderLimits&, TRaster&) {
    return TRenderResult::Invalid;
}

} // namespace plat::imageio::metafile
