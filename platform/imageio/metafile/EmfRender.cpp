// EMF through libemf2svg into SVG, drawn by librsvg onto a transparent
// cairo canvas: libemf2svg uses clip paths and patterns, which librsvg
// draws and Qt's SVG renderer ignores.
#include "imageio/metafile/RenderSupport.h"

#include <emf2svg.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

namespace plat::imageio::metafile::detail {

namespace {

// cairo's image surfaces are at most 32767 pixels a side.
constexpr int64_t TileSide = 16384;

void AppendNumber(std::string& out, double v) {
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    out.append(buf, end);
}

// Text is drawn at most this many pixels high, and is at most this many
// units high where librsvg lays it out: past what FreeType can size, pango
// hands librsvg metrics that fail librsvg's own assertion, and the process
// aborts.
constexpr double MaxFontPixels = 8192;
constexpr double MaxFontUnits = 16384;

// Clamps every font-size="..." of the converted records to `limit`.
void ClampFontSizes(std::string& svg, double limit) {
    static constexpr std::string_view Key = "font-size=\"";
    for (size_t at = svg.find(Key); at != std::string::npos; at = svg.find(Key, at)) {
        at += Key.size();
        const size_t end = svg.find('"', at);
        if (end == std::string::npos) return;
        double size = 0;
        const auto parsed = std::from_chars(svg.data() + at, svg.data() + end, size);
        if (parsed.ec == std::errc() && parsed.ptr == svg.data() + end && size >= 0 &&
            size <= limit)
            continue;
        std::string clamped;
        AppendNumber(clamped, parsed.ec == std::errc() && size > limit ? limit : 0.0);
        svg.replace(at, end - at, clamped);
        at += clamped.size();
    }
}

// The converted records inside a root element of our own, whose view box is
// the frame: libemf2svg places the bounds' corner at 0,0, in device pixels.
std::string Document(const std::string& body, const TRect& frame, const TRect& bounds,
                     const TRaster& raster) {
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" "
                      "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"";
    AppendNumber(svg, double(raster.width));
    svg += "\" height=\"";
    AppendNumber(svg, double(raster.height));
    svg += "\" viewBox=\"";
    AppendNumber(svg, frame.left - bounds.left);
    svg += ' ';
    AppendNumber(svg, frame.top - bounds.top);
    svg += ' ';
    AppendNumber(svg, frame.right - frame.left);
    svg += ' ';
    AppendNumber(svg, frame.bottom - frame.top);
    svg += "\" preserveAspectRatio=\"none\">\n";
    svg += body;
    svg += "</svg>\n";
    return svg;
}

bool Draw(const std::string& svg, TRaster& raster) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()),
                                                   gsize(svg.size()), &error);
    if (error) g_error_free(error);
    if (!handle) return false;
    const RsvgRectangle viewport{0, 0, double(raster.width), double(raster.height)};
    bool ok = true;
    for (int64_t ty = 0; ok && ty < raster.height; ty += TileSide)
        for (int64_t tx = 0; ok && tx < raster.width; tx += TileSide) {
            const int tw = int(std::min(TileSide, raster.width - tx));
            const int th = int(std::min(TileSide, raster.height - ty));
            auto* first = reinterpret_cast<unsigned char*>(raster.pixels.data() +
                                                           size_t(ty * raster.width + tx));
            cairo_surface_t* surface = cairo_image_surface_create_for_data(
                first, CAIRO_FORMAT_ARGB32, tw, th, int(raster.width * 4));
            ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
            if (ok) {
                cairo_t* cr = cairo_create(surface);
                cairo_translate(cr, -double(tx), -double(ty));
                ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
                if (error) g_error_free(error);
                error = nullptr;
                cairo_destroy(cr);
                cairo_surface_flush(surface);
            }
            cairo_surface_destroy(surface);
        }
    g_object_unref(handle);
    return ok;
}

} // namespace

// libemf2svg calls FcFini() after it looks a font up for glyph-index text.
// That pulls fontconfig down under the fonts that librsvg's text layout still
// holds, and fontconfig then aborts on its own assertion as soon as a process
// plays a second picture with text. This definition takes the place of
// fontconfig's in the whole process (the library binds to it dynamically),
// so fontconfig stays up until the process ends.
extern "C" void FcFini(void) {}

TRenderResult RenderEmf(const uint8_t* data, size_t size, const TRenderLimits& limits,
                        TRaster& raster) {
    TEmfLayout layout;
    if (!ReadEmfLayout(data, size, layout)) return TRenderResult::Invalid;
    const TRenderResult fit = AllocateRaster(layout.size, limits, raster);
    if (fit != TRenderResult::Ok) return fit;

    TRect bounds;
    std::vector<uint8_t> copy = PrepareEmf(data, layout, bounds);
    std::string body;
    int converted = 0;
    {
        TCNumbers numbers;
        // No name space (a non-empty one leaks), no record dump on stdout,
        // and no EMF+ (it only parses those records); our own root element.
        generatorOptions options{};
        options.nameSpace = nullptr;
        options.verbose = false;
        options.emfplus = false;
        options.svgDelimiter = false;
        char* out = nullptr;
        size_t length = 0;
        converted =
            emf2svg(reinterpret_cast<char*>(copy.data()), layout.eofEnd, &out, &length, &options);
        // The output is ours to free, also after a failure.
        if (out) body.assign(out, length);
        std::free(out);
    }
    if (!converted) return TRenderResult::Invalid;
    // Pixels of the picture per device pixel of the frame.
    const double scale = std::max(double(raster.width) / (layout.frame.right - layout.frame.left),
                                  double(raster.height) / (layout.frame.bottom - layout.frame.top));
    ClampFontSizes(body, std::min(MaxFontPixels / scale, MaxFontUnits));
    if (!Draw(Document(body, layout.frame, bounds, raster), raster)) return TRenderResult::Invalid;
    for (uint32_t& p : raster.pixels)
        p = PremultipliedOverWhite(p);
    return TRenderResult::Ok;
}

} // namespace plat::imageio::metafile::detail
