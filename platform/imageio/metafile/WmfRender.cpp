// WMF through libwmf's own raster layer (gd). Its SVG layer snaps colours to
// the named SVG colours, drops clipping and writes invalid XML for 8-bit
// text, so it is not used. The gd layer is used through guards in libwmf's
// device function table: damaged files otherwise crash it in text drawing,
// or keep it busy for minutes with wide pens, far off-canvas shapes and deep
// flood fills.
#include "imageio/metafile/RenderSupport.h"

#include <libwmf/api.h>
#include <libwmf/defs.h>
#include <libwmf/font.h>
#include <libwmf/gd.h>
#include <libwmf/ipa.h>
#include <libwmf/macro.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace plat::imageio::metafile::detail {

namespace {

constexpr double Pi = 3.14159265358979323846;
// Pens wider than this are drawn this wide: gd stamps a pen-sized brush at
// every pixel of a line.
constexpr double MaxPenPixels = 64;
// Shapes are clipped to the canvas plus this margin, wider than any pen, so
// that the clip edges never show.
constexpr double MarginPixels = 256;
// Text beyond these is skipped before FreeType sees it: such glyphs take
// long to render, or fail to, and gd then draws from a glyph that is not there.
constexpr double MaxGlyphPixels = 8192;
constexpr double MaxGlyphAspect = 64;
// Glyph area times characters, past which a text record is not drawn.
constexpr double MaxTextPixels = double(1 << 28);
// Bitmaps libwmf may decode.
constexpr int64_t MaxBitmapPixels = int64_t(1) << 24;

struct TPoint {
    double x, y;
};

// The state of one play, reached from the device hooks.
struct TGuard {
    wmfFunctionReference base{}; // the gd layer's own functions
    wmf_gd_t* device = nullptr;
    double width = 0, height = 0;                    // canvas, pixels
    double unitX = 0, unitY = 0;                     // device units per pixel
    double left = 0, top = 0, right = 0, bottom = 0; // canvas plus margin, device units

    double PixelX(double x) const { return (x - device->bbox.TL.x) / unitX; }
    double PixelY(double y) const { return (y - device->bbox.TL.y) / unitY; }
    double DeviceX(double px) const { return device->bbox.TL.x + px * unitX; }
    double DeviceY(double py) const { return device->bbox.TL.y + py * unitY; }
};

// libwmf plays one file at a time on the calling thread.
thread_local TGuard* tGuard = nullptr;

// ---------------------------------------------------------------- clipping

double Clamp(double v, double lo, double hi) {
    if (!(v >= lo)) return lo; // NaN goes to the low edge
    return v > hi ? hi : v;
}

// Liang-Barsky: false when the segment misses the rectangle.
bool ClipSegment(const TGuard& g, TPoint& a, TPoint& b) {
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - g.left, g.right - a.x, a.y - g.top, g.bottom - a.y};
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(q[i]) || !std::isfinite(p[i])) return false;
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
    }
    const TPoint from = a;
    if (t1 < 1) b = {from.x + t1 * dx, from.y + t1 * dy};
    if (t0 > 0) a = {from.x + t0 * dx, from.y + t0 * dy};
    return true;
}

// Sutherland-Hodgman against the canvas plus margin; points inside keep
// their winding, so the fill inside is unchanged.
std::vector<TPoint> ClipPolygon(const TGuard& g, std::vector<TPoint> in) {
    for (const TPoint& p : in)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
    std::vector<TPoint> out;
    for (int edge = 0; edge < 4 && !in.empty(); ++edge) {
        auto inside = [&](const TPoint& p) {
            switch (edge) {
            case 0:
                return p.x >= g.left;
            case 1:
                return p.x <= g.right;
            case 2:
                return p.y >= g.top;
            default:
                return p.y <= g.bottom;
            }
        };
        auto cross = [&](const TPoint& a, const TPoint& b) {
            const double v = edge == 0   ? g.left
                             : edge == 1 ? g.right
                             : edge == 2 ? g.top
                                         : g.bottom;
            if (edge < 2) {
                const double t = (v - a.x) / (b.x - a.x);
                return TPoint{v, a.y + t * (b.y - a.y)};
            }
            const double t = (v - a.y) / (b.y - a.y);
            return TPoint{a.x + t * (b.x - a.x), v};
        };
        out.clear();
        TPoint prev = in.back();
        for (const TPoint& cur : in) {
            const bool curIn = inside(cur), prevIn = inside(prev);
            if (curIn) {
                if (!prevIn) out.push_back(cross(prev, cur));
                out.push_back(cur);
            } else if (prevIn) {
                out.push_back(cross(prev, cur));
            }
            prev = cur;
        }
        in.swap(out);
    }
    return in;
}

wmfD_Coord Coord(const TPoint& p) {
    return {float(p.x), float(p.y)};
}

// Clamps the pen of a device context for one call.
class TPenClamp {
public:
    TPenClamp(const TGuard& g, wmfDC* dc) : pen_(dc ? dc->pen : nullptr) {
        if (!pen_) return;
        width_ = pen_->width;
        height_ = pen_->height;
        pen_->width = Clamp(std::fabs(width_), 0, MaxPenPixels * g.unitX);
        pen_->height = Clamp(std::fabs(height_), 0, MaxPenPixels * g.unitY);
    }
    ~TPenClamp() {
        if (!pen_) return;
        pen_->width = width_;
        pen_->height = height_;
    }
    TPenClamp(const TPenClamp&) = delete;
    TPenClamp& operator=(const TPenClamp&) = delete;

private:
    wmfPen* pen_;
    double width_ = 0, height_ = 0;
};

// A pattern brush whose picture has no pixels fills nothing: gd would tile
// with it and divide by its size of 0.
class TBrushGuard {
public:
    explicit TBrushGuard(wmfDC* dc) : brush_(dc ? dc->brush : nullptr) {
        if (!brush_) return;
        style_ = brush_->lbStyle;
        const bool pattern = style_ == BS_PATTERN || style_ == BS_DIBPATTERN;
        if (pattern && (brush_->bmp.width == 0 || brush_->bmp.height == 0))
            brush_->lbStyle = BS_NULL;
    }
    ~TBrushGuard() {
        if (brush_) brush_->lbStyle = style_;
    }
    TBrushGuard(const TBrushGuard&) = delete;
    TBrushGuard& operator=(const TBrushGuard&) = delete;

private:
    wmfBrush* brush_;
    U16 style_ = 0;
};

// ---------------------------------------------------------------- shapes

void Polygon(wmfAPI* api, wmfDC* dc, const std::vector<TPoint>& points) {
    const TGuard& g = *tGuard;
    const std::vector<TPoint> clipped = ClipPolygon(g, points);
    if (clipped.size() < 3 || clipped.size() > 65535) return;
    std::vector<wmfD_Coord> pt(clipped.size());
    std::transform(clipped.begin(), clipped.end(), pt.begin(), Coord);
    wmfPolyLine_t poly{dc, pt.data(), uint16_t(pt.size())};
    TPenClamp pen(g, dc);
    TBrushGuard brush(dc);
    g.base.draw_polygon(api, &poly);
}

void Polyline(wmfAPI* api, wmfDC* dc, const std::vector<TPoint>& points) {
    const TGuard& g = *tGuard;
    TPenClamp pen(g, dc);
    std::vector<wmfD_Coord> run;
    auto flush = [&] {
        if (run.size() >= 2) {
            wmfPolyLine_t line{dc, run.data(), uint16_t(run.size())};
            g.base.poly_line(api, &line);
        }
        run.clear();
    };
    for (size_t i = 1; i < points.size(); ++i) {
        TPoint a = points[i - 1], b = points[i];
        if (!ClipSegment(g, a, b)) {
            flush();
            continue;
        }
        const wmfD_Coord from = Coord(a);
        if (run.empty() || run.back().x != from.x || run.back().y != from.y ||
            run.size() == 65535) {
            flush();
            run.push_back(from);
        }
        run.push_back(Coord(b));
    }
    flush();
}

std::vector<TPoint> Points(const wmfD_Coord* pt, size_t count) {
    std::vector<TPoint> points(count);
    for (size_t i = 0; i < count; ++i)
        points[i] = {pt[i].x, pt[i].y};
    return points;
}

enum class TArc { Ellipse, Open, Pie, Chord };

// Ellipses and their parts as polygons: gd's filled arc leaves a full
// ellipse empty, and it neither clips nor bounds its work.
void Arc(wmfAPI* api, wmfDrawArc_t* arc, TArc kind) {
    const TGuard& g = *tGuard;
    const double cx = (double(arc->TL.x) + arc->BR.x) / 2, cy = (double(arc->TL.y) + arc->BR.y) / 2;
    const double rx = std::fabs(double(arc->BR.x) - arc->TL.x) / 2;
    const double ry = std::fabs(double(arc->BR.y) - arc->TL.y) / 2;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(rx) || !std::isfinite(ry))
        return;
    // Where the start and end rays meet the ellipse, as libwmf hands them
    // (relative to the centre); the arc runs from start to end with the
    // angle rising in device space, as gd draws it.
    double from = 0, sweep = 2 * Pi;
    if (kind != TArc::Ellipse) {
        from = std::atan2(double(arc->start.y) * rx, double(arc->start.x) * ry);
        const double to = std::atan2(double(arc->end.y) * rx, double(arc->end.x) * ry);
        sweep = to - from;
        while (sweep <= 0)
            sweep += 2 * Pi;
    }
    const double radius = std::max(rx / g.unitX, ry / g.unitY);
    // A step per two pixels of arc.
    const int steps = int(Clamp(std::ceil(radius * sweep / 2), 8, 4096));
    std::vector<TPoint> points;
    points.reserve(size_t(steps) + 2);
    for (int i = 0; i <= steps; ++i) {
        const double t = from + sweep * i / steps;
        points.push_back({cx + rx * std::cos(t), cy + ry * std::sin(t)});
    }
    switch (kind) {
    case TArc::Open:
        Polyline(api, arc->dc, points);
        break;
    case TArc::Pie:
        points.push_back({cx, cy});
        Polygon(api, arc->dc, points);
        break;
    case TArc::Ellipse:
        points.pop_back();
        Polygon(api, arc->dc, points);
        break;
    case TArc::Chord:
        Polygon(api, arc->dc, points);
        break;
    }
}

// A rectangle clamped into the canvas plus margin, corners in order: gd
// fills every row and column of a rectangle, visible or not.
void ClampRect(const TGuard& g, wmfD_Coord& tl, wmfD_Coord& br) {
    const double l = std::min(tl.x, br.x), r = std::max(tl.x, br.x);
    const double t = std::min(tl.y, br.y), b = std::max(tl.y, br.y);
    tl = {float(Clamp(l, g.left, g.right)), float(Clamp(t, g.top, g.bottom))};
    br = {float(Clamp(r, g.left, g.right)), float(Clamp(b, g.top, g.bottom))};
}

bool RectMisses(const TGuard& g, double l, double t, double r, double b) {
    return !(r >= g.left && l <= g.right && b >= g.top && t <= g.bottom);
}

// ---------------------------------------------------------------- hooks

void DeviceBegin(wmfAPI* api) {
    const TGuard& g = *tGuard;
    g.base.device_begin(api);
    if (api->err != wmf_E_None) return;
    // gd paints the canvas opaque white; make it transparent (gd alpha 127),
    // so that what stays at 127 was never painted.
    void* image = *static_cast<void**>(g.device->gd_data);
    if (!image) return;
    int* pixels = wmf_gd_image_pixels(image);
    std::fill(pixels, pixels + size_t(g.device->width) * g.device->height, 0x7FFFFFFF);
}

void DrawLine(wmfAPI* api, wmfDrawLine_t* line) {
    Polyline(api, line->dc, {{line->from.x, line->from.y}, {line->to.x, line->to.y}});
}

void PolyLine(wmfAPI* api, wmfPolyLine_t* line) {
    if (line->count < 2 || !line->pt) return;
    Polyline(api, line->dc, Points(line->pt, line->count));
}

void DrawPolygon(wmfAPI* api, wmfPolyLine_t* poly) {
    if (poly->count < 3 || !poly->pt) return;
    Polygon(api, poly->dc, Points(poly->pt, poly->count));
}

void DrawRectangle(wmfAPI* api, wmfDrawRectangle_t* rect) {
    const TGuard& g = *tGuard;
    const double l = std::min(rect->TL.x, rect->BR.x), r = std::max(rect->TL.x, rect->BR.x);
    const double t = std::min(rect->TL.y, rect->BR.y), b = std::max(rect->TL.y, rect->BR.y);
    if (RectMisses(g, l, t, r, b)) return;
    const double rx = std::min(std::fabs(double(rect->width)) / 2, (r - l) / 2);
    const double ry = std::min(std::fabs(double(rect->height)) / 2, (b - t) / 2);
    if (rx > 0 && ry > 0) {
        // gd draws no rounded corners; draw them as a polygon.
        std::vector<TPoint> points;
        const TPoint centres[4] = {
            {r - rx, b - ry}, {l + rx, b - ry}, {l + rx, t + ry}, {r - rx, t + ry}};
        const int steps = int(Clamp(std::ceil(std::max(rx / g.unitX, ry / g.unitY)), 2, 1024));
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i <= steps; ++i) {
                const double a = Pi / 2 * (c + double(i) / steps);
                points.push_back(
                    {centres[c].x + rx * std::cos(a), centres[c].y + ry * std::sin(a)});
            }
        Polygon(api, rect->dc, points);
        return;
    }
    wmfDrawRectangle_t clamped = *rect;
    ClampRect(g, clamped.TL, clamped.BR);
    TPenClamp pen(g, rect->dc);
    TBrushGuard brush(rect->dc);
    g.base.draw_rectangle(api, &clamped);
}

void DrawEllipse(wmfAPI* api, wmfDrawArc_t* arc) {
    Arc(api, arc, TArc::Ellipse);
}
void DrawArc(wmfAPI* api, wmfDrawArc_t* arc) {
    Arc(api, arc, TArc::Open);
}
void DrawPie(wmfAPI* api, wmfDrawArc_t* arc) {
    Arc(api, arc, TArc::Pie);
}
void DrawChord(wmfAPI* api, wmfDrawArc_t* arc) {
    Arc(api, arc, TArc::Chord);
}

void RopDraw(wmfAPI* api, wmfROP_Draw_t* rop) {
    const TGuard& g = *tGuard;
    if (RectMisses(g, std::min(rop->TL.x, rop->BR.x), std::min(rop->TL.y, rop->BR.y),
                   std::max(rop->TL.x, rop->BR.x), std::max(rop->TL.y, rop->BR.y)))
        return;
    wmfROP_Draw_t clamped = *rop;
    ClampRect(g, clamped.TL, clamped.BR);
    TBrushGuard brush(rop->dc);
    g.base.rop_draw(api, &clamped);
}

void RegionPaint(wmfAPI* api, wmfPolyRectangle_t* rects, bool frame) {
    const TGuard& g = *tGuard;
    if (rects->count == 0 || !rects->TL || !rects->BR) return;
    std::vector<wmfD_Coord> tl(rects->TL, rects->TL + rects->count);
    std::vector<wmfD_Coord> br(rects->BR, rects->BR + rects->count);
    for (size_t i = 0; i < tl.size(); ++i)
        ClampRect(g, tl[i], br[i]);
    wmfPolyRectangle_t clamped = *rects;
    clamped.TL = tl.data();
    clamped.BR = br.data();
    TBrushGuard brush(rects->dc);
    if (frame) {
        clamped.width = float(Clamp(std::fabs(rects->width), 0, MaxPenPixels * g.unitX));
        clamped.height = float(Clamp(std::fabs(rects->height), 0, MaxPenPixels * g.unitY));
        g.base.region_frame(api, &clamped);
    } else {
        g.base.region_paint(api, &clamped);
    }
}

void RegionFrame(wmfAPI* api, wmfPolyRectangle_t* rects) {
    RegionPaint(api, rects, true);
}
void RegionFill(wmfAPI* api, wmfPolyRectangle_t* rects) {
    RegionPaint(api, rects, false);
}

void RegionClip(wmfAPI* api, wmfPolyRectangle_t* rects) {
    const TGuard& g = *tGuard;
    if (rects->count == 0 || !rects->TL || !rects->BR) {
        g.base.region_clip(api, rects);
        return;
    }
    // Clamping keeps what each clip rectangle lets through on the canvas,
    // and keeps gd's integer coordinates in range.
    std::vector<wmfD_Coord> tl(rects->TL, rects->TL + rects->count);
    std::vector<wmfD_Coord> br(rects->BR, rects->BR + rects->count);
    for (size_t i = 0; i < tl.size(); ++i) {
        tl[i] = {float(Clamp(tl[i].x, g.left, g.right)), float(Clamp(tl[i].y, g.top, g.bottom))};
        br[i] = {float(Clamp(br[i].x, g.left, g.right)), float(Clamp(br[i].y, g.top, g.bottom))};
    }
    wmfPolyRectangle_t clamped = *rects;
    clamped.TL = tl.data();
    clamped.BR = br.data();
    g.base.region_clip(api, &clamped);
}

// gd draws each glyph without checking that FreeType rendered it, and
// FreeType's rasterizer gives up on some wide glyphs, leaving no bitmap: load
// every glyph here first, at the size and slant gd will ask for.
bool GlyphsRender(const TGuard& g, const wmfDrawText_t* text) {
    wmfFont* font = text->dc->font;
    FT_Face face = WMF_FONT_FTFACE(font);
    if (!face) return false;
    const float height = float(text->font_height / g.unitY);
    const float ratio = float(text->font_height * text->font_ratio / g.unitX) / height;
    if (FT_Set_Char_Size(face, FT_F26Dot6(64 * height * ratio), FT_F26Dot6(64 * height), 0, 0))
        return false;
    const double theta = -WMF_TEXT_ANGLE(font);
    const double phi = std::atan2(std::sin(theta), ratio * std::cos(theta));
    FT_Matrix matrix{FT_Fixed(std::cos(phi) * 0x10000L), FT_Fixed(std::sin(phi) * 0x10000L),
                     FT_Fixed(-std::sin(phi) * 0x10000L), FT_Fixed(std::cos(phi) * 0x10000L)};
    FT_Vector pen{0, 0};
    FT_Set_Transform(face, &matrix, &pen);
    bool tried[256] = {};
    for (const char* c = text->str; *c; ++c) {
        if (tried[uint8_t(*c)]) continue;
        tried[uint8_t(*c)] = true;
        // gd passes the (signed) char as it is.
        if (FT_Load_Char(face, static_cast<FT_ULong>(*c), FT_LOAD_RENDER)) return false;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        if (bitmap.rows && bitmap.width && !bitmap.buffer) return false;
    }
    return true;
}

void DrawText(wmfAPI* api, wmfDrawText_t* text) {
    const TGuard& g = *tGuard;
    if (!text->str || !text->dc || !text->dc->font) return;
    const double h = text->font_height / g.unitY;
    const double w = text->font_height * text->font_ratio / g.unitX;
    if (!(h > 0 && h <= MaxGlyphPixels) || !(w >= 0 && w <= MaxGlyphPixels)) return;
    if (w > 0 && std::max(w / h, h / w) > MaxGlyphAspect) return;
    const size_t length = std::strlen(text->str);
    if (length == 0 || h * std::max(w, h) * double(length) > MaxTextPixels) return;

    // The text's extent: its reference point and the box libwmf estimated,
    // widened by a glyph.
    double l = text->pt.x, r = l, t = text->pt.y, b = t;
    const wmfD_Coord corners[4] = {text->bbox.TL, text->bbox.TR, text->bbox.BL, text->bbox.BR};
    bool boxSet = false;
    for (const wmfD_Coord& c : corners)
        boxSet = boxSet || c.x != 0 || c.y != 0;
    if (boxSet)
        for (const wmfD_Coord& c : corners) {
            l = std::min<double>(l, c.x), r = std::max<double>(r, c.x);
            t = std::min<double>(t, c.y), b = std::max<double>(b, c.y);
        }
    const double glyph = std::max(w, h) * 2;
    if (!std::isfinite(l + r + t + b) || RectMisses(g, l - glyph * g.unitX, t - glyph * g.unitY,
                                                    r + glyph * g.unitX, b + glyph * g.unitY))
        return;
    if (!GlyphsRender(g, text)) return;

    if (WMF_DC_OPAQUE(text->dc)) {
        const bool clipBox = text->BR.x > text->TL.x && text->BR.y > text->TL.y;
        const bool inside = clipBox ? !(text->TL.x < g.left || text->BR.x > g.right ||
                                        text->TL.y < g.top || text->BR.y > g.bottom)
                                    : !(l < g.left || r > g.right || t < g.top || b > g.bottom);
        if (!inside) {
            // gd fills the background box unclipped: fill it here instead,
            // clipped, and let gd draw only the glyphs.
            std::vector<TPoint> box;
            if (clipBox)
                box = {{text->TL.x, text->TL.y},
                       {text->BR.x, text->TL.y},
                       {text->BR.x, text->BR.y},
                       {text->TL.x, text->BR.y}};
            else
                box = {{text->bbox.TL.x, text->bbox.TL.y},
                       {text->bbox.TR.x, text->bbox.TR.y},
                       {text->bbox.BR.x, text->bbox.BR.y},
                       {text->bbox.BL.x, text->bbox.BL.y}};
            wmfDC* dc = text->dc;
            wmfBrush brush{};
            brush.lbStyle = BS_SOLID;
            brush.lbColor = dc->bgcolor;
            wmfPen pen{};
            pen.lopnStyle = PS_NULL;
            wmfBrush* oldBrush = dc->brush;
            wmfPen* oldPen = dc->pen;
            dc->brush = &brush;
            dc->pen = &pen;
            Polygon(api, dc, box);
            dc->brush = oldBrush;
            dc->pen = oldPen;
            const U16 mode = dc->bgmode;
            WMF_DC_SET_TRANSPARENT(dc);
            g.base.draw_text(api, text);
            dc->bgmode = mode;
            return;
        }
    }
    g.base.draw_text(api, text);
}

// gd writes every pixel of the bitmap's stretched size, visible or not:
// draw only the part over the canvas.
void BmpDraw(wmfAPI* api, wmfBMP_Draw_t* bmp) {
    const TGuard& g = *tGuard;
    if (bmp->crop.w == 0 || bmp->crop.h == 0) return;
    const double pxW = bmp->crop.w * bmp->pixel_width / g.unitX;
    const double pxH = bmp->crop.h * bmp->pixel_height / g.unitY;
    const double x0 = std::floor(g.PixelX(bmp->pt.x)), y0 = std::floor(g.PixelY(bmp->pt.y));
    if (!std::isfinite(pxW) || !std::isfinite(pxH) || !std::isfinite(x0) || !std::isfinite(y0))
        return;
    const double m = MarginPixels;
    if (x0 + pxW + 1 < -m || x0 > g.width + m || y0 + pxH + 1 < -m || y0 > g.height + m) return;
    wmfBMP_Draw_t part = *bmp;
    if (x0 < -m || x0 + pxW + 1 > g.width + m) {
        const double sx = pxW / bmp->crop.w;
        const double i0 = std::max(0.0, -m - x0), i1 = std::min(pxW + 1, g.width + m - x0);
        const double c0 = std::min<double>(bmp->crop.w - 1, std::floor(i0 / sx));
        const double c1 = std::min<double>(bmp->crop.w, std::ceil(i1 / sx) + 1);
        part.crop.x = uint16_t(bmp->crop.x + c0);
        part.crop.w = uint16_t(std::max(1.0, c1 - c0));
        part.pt.x = float(g.DeviceX(x0 + c0 * sx));
    }
    if (y0 < -m || y0 + pxH + 1 > g.height + m) {
        // Rows count from the bottom of the bitmap.
        const double sy = pxH / bmp->crop.h;
        const double r0 = std::max(0.0, -m - y0), r1 = std::min(pxH + 1, g.height + m - y0);
        const double u0 = std::min<double>(bmp->crop.h - 1, std::floor(r0 / sy));
        const double u1 = std::min<double>(bmp->crop.h, std::ceil(r1 / sy) + 1);
        part.crop.y = uint16_t(bmp->crop.y + (bmp->crop.h - u1));
        part.crop.h = uint16_t(std::max(1.0, u1 - u0));
        part.pt.y = float(g.DeviceY(y0 + u0 * sy));
    }
    // One source pixel may still cover far more than the canvas.
    const double outW = std::ceil(1 + part.crop.w * part.pixel_width / g.unitX);
    const double outH = std::ceil(1 + part.crop.h * part.pixel_height / g.unitY);
    if (outW * outH > 4 * (g.width + 2 * m) * (g.height + 2 * m)) return;
    g.base.bmp_draw(api, &part);
}

// Refuses bitmaps whose header promises more than the record holds, before
// libwmf decodes them.
bool BitmapFits(const unsigned char* dib, long length) {
    if (!dib || length < 12) return false;
    auto u16 = [&](long at) { return uint32_t(dib[at] | dib[at + 1] << 8); };
    auto u32 = [&](long at) { return u16(at) | u16(at + 2) << 16; };
    const uint32_t headerSize = u32(0);
    int64_t width = 0, height = 0;
    uint32_t bits = 0, compression = 0, used = 0, entryBytes = 4;
    if (headerSize == 12) {
        width = u16(4), height = u16(6), bits = u16(10), entryBytes = 3;
    } else if (headerSize >= 40 && headerSize <= uint32_t(length)) {
        width = int32_t(u32(4)), height = int32_t(u32(8));
        bits = u16(14), compression = u32(16), used = u32(32);
    } else {
        return false;
    }
    height = std::abs(height);
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535 ||
        width * height > MaxBitmapPixels)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    if (used > 65536) return false;
    int64_t entries = used ? used : (bits <= 8 ? int64_t(1) << bits : 0);
    if (compression == 3 && headerSize == 40) entries += 3;
    const int64_t table = int64_t(headerSize) + entries * entryBytes;
    if (table > length) return false;
    switch (compression) {
    case 0:
    case 3:
        return table + (width * bits + 31) / 32 * 4 * height <= length;
    case 1:
        return bits == 8;
    case 2:
        return bits == 4;
    default:
        return false;
    }
}

void BmpRead(wmfAPI* api, wmfBMP_Read_t* read) {
    if (!BitmapFits(read->buffer, read->length)) return;
    tGuard->base.bmp_read(api, read);
}

void InstallGuards(wmfAPI* api, TGuard& g) {
    auto* table = static_cast<wmfFunctionReference*>(api->function_reference);
    g.base = *table;
    table->device_begin = DeviceBegin;
    // A flood fill recurses once per scan line and may run off the stack.
    table->flood_interior = nullptr;
    table->flood_exterior = nullptr;
    table->draw_line = DrawLine;
    table->poly_line = PolyLine;
    table->draw_polygon = DrawPolygon;
    // Without it libwmf draws poly-polygons through draw_polygon.
    table->draw_polypolygon = nullptr;
    table->draw_rectangle = DrawRectangle;
    table->draw_ellipse = DrawEllipse;
    table->draw_arc = DrawArc;
    table->draw_pie = DrawPie;
    table->draw_chord = DrawChord;
    table->rop_draw = RopDraw;
    table->region_frame = RegionFrame;
    table->region_paint = RegionFill;
    table->region_clip = RegionClip;
    table->draw_text = DrawText;
    table->bmp_draw = BmpDraw;
    table->bmp_read = BmpRead;
}

// gd's alpha runs from 0 (opaque) to 127 (transparent); 127 is never painted.
uint32_t GdOverWhite(uint32_t v) {
    const uint32_t ga = (v >> 24) & 0x7F;
    if (ga == 127) return 0x00FFFFFFu;
    const uint32_t a = 255 - (ga * 255 + 63) / 127;
    auto over = [&](uint32_t c) { return (c * a + 255 * (255 - a) + 127) / 255; };
    return 0xFF000000u | over((v >> 16) & 0xFF) << 16 | over((v >> 8) & 0xFF) << 8 | over(v & 0xFF);
}

class TApi {
public:
    TApi() {
        wmfAPI_Options options{};
        options.function = wmf_gd_function;
        // No WMF_OPT_ARGS and no font options: Ghostscript's own font map
        // crashes libwmf's font lookup; the system's default one is safe.
        const unsigned long flags =
            WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        if (wmf_api_create(&api_, flags, &options) != wmf_E_None) api_ = nullptr;
    }
    ~TApi() {
        if (!api_) return;
        // wmf_api_destroy frees the image only while the gd layer holds it.
        if (wmf_gd_t* device = WMF_GD_GetData(api_); device && device->gd_image) {
            void** held = static_cast<void**>(device->gd_data);
            if (!*held) *held = device->gd_image;
            device->gd_image = nullptr;
        }
        wmf_api_destroy(api_);
    }
    TApi(const TApi&) = delete;
    TApi& operator=(const TApi&) = delete;

    wmfAPI* get() const { return api_; }

private:
    wmfAPI* api_ = nullptr;
};

class TGuardScope {
public:
    explicit TGuardScope(TGuard* g) { tGuard = g; }
    ~TGuardScope() { tGuard = nullptr; }
    TGuardScope(const TGuardScope&) = delete;
    TGuardScope& operator=(const TGuardScope&) = delete;
};

// The frame of a file with neither a placeable header nor a window: the box
// libwmf's scan found around what it draws, one pixel per logical unit.
TRenderResult DrawnFrame(const wmfD_Rect& box, TWmfLayout& layout, const TRenderLimits& limits,
                         TRaster& raster) {
    double l = box.TL.x, t = box.TL.y, r = box.BR.x, b = box.BR.y;
    if (!std::isfinite(l) || !std::isfinite(t) || !std::isfinite(r) || !std::isfinite(b) ||
        !(r >= l && b >= t))
        return TRenderResult::Invalid;
    // The scan leaves the box at 0 when nothing is drawn.
    if (r - l <= 0 && b - t <= 0) return TRenderResult::Invalid;
    // A line along an axis is a pixel thick.
    if (r - l < layout.unitX) r = l + layout.unitX;
    if (b - t < layout.unitY) b = t + layout.unitY;
    layout.frame = {l, t, r, b};
    layout.size = {(r - l) / layout.unitX, (b - t) / layout.unitY};
    return AllocateRaster(layout.size, limits, raster);
}

} // namespace

TRenderResult RenderWmf(const uint8_t* data, size_t size, const TRenderLimits& limits,
                        TRaster& raster) {
    TWmfLayout original;
    if (!ReadWmfLayout(data, size, original)) return TRenderResult::Invalid;
    if (!original.drawnFrame) {
        const TRenderResult fit = AllocateRaster(original.size, limits, raster);
        if (fit != TRenderResult::Ok) return fit;
    }

    std::vector<uint8_t> copy = PrepareWmf(data, original);
    TWmfLayout layout;
    if (!ReadWmfLayout(copy.data(), copy.size(), layout)) return TRenderResult::Invalid;

    TCNumbers numbers;
    TApi api;
    if (!api.get()) return TRenderResult::Invalid;
    if (wmf_mem_open(api.get(), copy.data(), long(copy.size())) != wmf_E_None)
        return TRenderResult::Invalid;
    wmfD_Rect box;
    if (wmf_scan(api.get(), 0, &box) != wmf_E_None) return TRenderResult::Invalid;
    if (layout.drawnFrame) {
        const TRenderResult fit = DrawnFrame(box, layout, limits, raster);
        if (fit != TRenderResult::Ok) return fit;
    }

    TGuard guard;
    guard.device = WMF_GD_GetData(api.get());
    guard.device->type = wmf_gd_image;
    guard.device->width = unsigned(raster.width);
    guard.device->height = unsigned(raster.height);
    // libwmf would map the box of what is drawn onto the canvas; map the frame.
    guard.device->bbox.TL = {float(layout.frame.left), float(layout.frame.top)};
    guard.device->bbox.BR = {float(layout.frame.right), float(layout.frame.bottom)};
    const wmfD_Rect& bbox = guard.device->bbox;
    if (!(bbox.BR.x > bbox.TL.x && bbox.BR.y > bbox.TL.y)) return TRenderResult::Invalid;
    guard.width = double(raster.width);
    guard.height = double(raster.height);
    guard.unitX = (double(bbox.BR.x) - bbox.TL.x) / guard.width;
    guard.unitY = (double(bbox.BR.y) - bbox.TL.y) / guard.height;
    guard.left = bbox.TL.x - MarginPixels * guard.unitX;
    guard.right = bbox.BR.x + MarginPixels * guard.unitX;
    guard.top = bbox.TL.y - MarginPixels * guard.unitY;
    guard.bottom = bbox.BR.y + MarginPixels * guard.unitY;
    InstallGuards(api.get(), guard);

    TGuardScope scope(&guard);
    if (wmf_play(api.get(), 0, &box) != wmf_E_None || !guard.device->gd_image)
        return TRenderResult::Invalid;
    const int* pixels = wmf_gd_image_pixels(guard.device->gd_image);
    std::transform(pixels, pixels + raster.pixels.size(), raster.pixels.begin(),
                   [](int v) { return GdOverWhite(uint32_t(v)); });
    return TRenderResult::Ok;
}

} // namespace plat::imageio::metafile::detail
