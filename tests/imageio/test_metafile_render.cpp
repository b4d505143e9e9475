// The metafile renderer in-process: sizes, painted and unpainted pixels,
// the guards around the libraries, and damaged files.
#include "CommaLocale.h"
#include "MetafileFiles.h"
#include "imageio/metafile/MetafileRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <langinfo.h>
#include <locale.h>
#include <random>
#include <string>

using namespace mffiles;
using plat::imageio::metafile::Render;
using plat::imageio::metafile::TKind;
using plat::imageio::metafile::TRaster;
using plat::imageio::metafile::TRenderLimits;
using plat::imageio::metafile::TRenderResult;

namespace {

constexpr uint32_t Red = Rgb(255, 0, 0);
constexpr uint32_t PaintedRed = 0xFFFF0000;
constexpr uint32_t Unpainted = 0x00FFFFFF;

struct TPlayed {
    TRenderResult result = TRenderResult::Invalid;
    TRaster raster;

    uint32_t At(int64_t x, int64_t y) const {
        if (x < 0 || y < 0 || x >= raster.width || y >= raster.height) return 0xDEADBEEF;
        return raster.pixels[size_t(y * raster.width + x)];
    }
    int64_t Painted() const {
        int64_t n = 0;
        for (uint32_t p : raster.pixels)
            n += p >> 24 != 0;
        return n;
    }
};

TPlayed Play(TKind kind, const Bytes& bytes, TRenderLimits limits = {}) {
    TPlayed played;
    played.result = Render(kind, bytes.data(), bytes.size(), limits, played.raster);
    return played;
}

// A red rectangle with no outline.
void RedBox(TWmfWriter& w, int l, int t, int r, int b) {
    w.SolidBrush(Red);
    w.Select(0);
    w.NullPen();
    w.Select(1);
    w.Box(TWmfWriter::Rectangle, l, t, r, b);
}

void ExpectOk(const TPlayed& p, int64_t width, int64_t height) {
    ASSERT_EQ(p.result, TRenderResult::Ok);
    EXPECT_EQ(p.raster.width, width);
    EXPECT_EQ(p.raster.height, height);
    ASSERT_EQ(p.raster.pixels.size(), size_t(width * height));
}

// ---------------------------------------------------------------- WMF

// 1000 units per inch over 1000 x 500 units: 96 x 48 pixels.
TEST(WmfRender, PlaceableFileIsItsBoxAt96Dpi) {
    TWmfWriter w;
    w.Placeable(0, 0, 1000, 500, 1000);
    RedBox(w, 100, 100, 500, 300);
    const TPlayed p = Play(TKind::Wmf, w.Finish());
    ExpectOk(p, 96, 48);
    EXPECT_EQ(p.At(30, 20), PaintedRed);
    // libwmf by itself stretches what is drawn over the whole picture.
    EXPECT_EQ(p.At(80, 40), Unpainted);
    EXPECT_EQ(p.At(2, 2), Unpainted);
}

TEST(WmfRender, WindowWithoutPlaceableHeaderKeepsItsProportions) {
    TWmfWriter w;
    w.MapMode(TWmfWriter::MmAnisotropic);
    w.WindowOrg(0, 0);
    w.WindowExt(2000, 1000);
    RedBox(w, 0, 0, 1000, 500);
    const TPlayed p = Play(TKind::Wmf, w.Finish());
    ExpectOk(p, 1024, 512);
    EXPECT_EQ(p.At(256, 128), PaintedRed);
    EXPECT_EQ(p.At(768, 384), Unpainted);
}

TEST(WmfRender, WindowIsTheFrameOfAPlaceableFile) {
    TWmfWriter w;
    w.Placeable(0, 0, 1000, 500, 1000);
    w.MapMode(TWmfWriter::MmAnisotropic);
    w.WindowOrg(0, 0);
    w.WindowExt(2000, 1000);
    RedBox(w, 0, 0, 1000, 500);
    const TPlayed p = Play(TKind::Wmf, w.Finish());
    ExpectOk(p, 96, 48);
    EXPECT_EQ(p.At(24, 12), PaintedRed);
    EXPECT_EQ(p.At(72, 36), Unpainted);
}

TEST(WmfRender, UpwardWindowIsDrawnUpright) {
    TWmfWriter w;
    w.MapMode(TWmfWriter::MmAnisotropic);
    w.WindowOrg(0, 1000);
    w.WindowExt(2000, -1000);
    RedBox(w, 0, 0, 1000, 500); // the lower left quarter
    const TPlayed p = Play(TKind::Wmf, w.Finish());
    ExpectOk(p, 1024, 512);
    EXPECT_EQ(p.At(256, 384), PaintedRed);
    EXPECT_EQ(p.At(256, 128), Unpainted);
}

// Clip-art often sets its window with y growing upward, in a placeable
// file's own units: libwmf then turns the picture round, and a frame that
// did not follow it missed the whole drawing.
TEST(WmfRender, UpwardWindowInAPlaceableFileIsDrawnUpright) {
    TWmfWriter w;
    w.Placeable(0, 0, 1000, 500, 1000);
    w.WindowOrg(0, 500);
    w.WindowExt(1000, -500);
    RedBox(w, 0, 0, 500, 250); // the lower left quarter
    const TPlayed p = Play(TKind::Wmf, w.Finish());
    ExpectOk(p, 96, 48);
    EXPECT_EQ(p.At(24, 36), PaintedRed);
    EXPECT_EQ(p.At(24, 12), Unpainted);
    EXPECT_EQ(p.At(72, 36), Unpainted);
}

// Each window maps onto the same viewport: a window twice as large draws
// the same numbers at half the size.
TEST(WmfRender, WindowThatChangesWhileDrawingMapsOntoTheSameFrame) {
    TWmfWriter w;
    w.Placeable(0, 0, 1000, 500, 1000);
    w.MapMode(TWmfWriter::MmAnisotropic);
    w.WindowOrg(0, 0);
    w.WindowExt(1000, 500);
    RedBox(w, 0, 0, 500, 250); // the upper left quarter
    w.WindowExt(2000, 1000);
    w.Box(TWmfWriter::Rectangle, 1000, 500, 2000, 1000); // the lower right quarter
    const TPlayed p = Play(TKind::Wmf, w.Finish());
    ExpectOk(p, 96, 48);
    EXPECT_EQ(p.At(24, 12), PaintedRed);
    EXPECT_EQ(p.At(72, 36), PaintedRed);
    EXPECT_EQ(p.At(72, 12), Unpainted);
    EXPECT_EQ(p.At(24, 36), Unpainted);
}

// Neither a placeable header nor a window: the frame is the box of what is
// drawn, a pixel per logical unit (libwmf's scan widens it by half a pen).
TEST(WmfRender, FileWithoutFrameIsTheBoxOfWhatItDraws) {
    TWmfWriter w;
    RedBox(w, 10, 20, 110, 70);
    w.Box(TWmfWriter::Rectangle, 150, 60, 160, 70);
    const TPlayed p = Play(TKind::Wmf, w.Finish());
    ExpectOk(p, 151, 51);
    EXPECT_EQ(p.At(1, 1), PaintedRed);
    EXPECT_EQ(p.At(98, 48), PaintedRed);
    EXPECT_EQ(p.At(120, 20), Unpainted);
    EXPECT_EQ(p.At(145, 45), PaintedRed);
}

TEST(WmfRender, FileWithoutFrameThatDrawsNothingIsRefused) {
    TWmfWriter w;
    w.SolidBrush(Red);
    w.Select(0);
    const TPlayed p = Play(TKind::Wmf, w.Finish());
    EXPECT_EQ(p.result, TRenderResult::Invalid);
    EXPECT_TRUE(p.raster.pixels.empty());
}

// libwmf keeps every saved state and searches them all at each free: a flood
// of saves without restores took it minutes. It takes back one state per
// restore, whatever the count: 255 saves and a restore of 255 leave 254.
// Saves that are restored one by one stay fine. The saves follow a drawing,
// past the part of the file that gives the frame.
TEST(WmfRender, SavedStatesNestOnlySoDeep) {
    const auto withSaves = [](int cycles, int saves, int restore) {
        TWmfWriter w;
        w.Placeable(0, 0, 1000, 500, 1000);
        w.Box(TWmfWriter::Rectangle, 0, 0, 10, 10);
        for (int c = 0; c < cycles; ++c) {
            for (int i = 0; i < saves; ++i)
                w.Record(TWmfWriter::SaveDc, {});
            if (restore) w.Record(TWmfWriter::RestoreDc, {restore});
        }
        RedBox(w, 100, 100, 500, 300);
        return Play(TKind::Wmf, w.Finish());
    };
    const TPlayed restored = withSaves(5000, 1, -1);
    ExpectOk(restored, 96, 48);
    EXPECT_EQ(restored.At(30, 20), PaintedRed);
    ExpectOk(withSaves(1, 256, 0), 96, 48);
    EXPECT_EQ(withSaves(1, 257, 0).result, TRenderResult::Invalid);
    EXPECT_EQ(withSaves(1, 100000, 0).result, TRenderResult::Invalid);
    ExpectOk(withSaves(1, 255, -255), 96, 48);
    EXPECT_EQ(withSaves(2, 255, -255).result, TRenderResult::Invalid);
    EXPECT_EQ(withSaves(200, 255, -255).result, TRenderResult::Invalid);
    EXPECT_EQ(withSaves(3, 100, 1).result, TRenderResult::Invalid);
}

// libwmf's own size is 16-bit and reports 1 x 1 for this box.
TEST(WmfRender, HugeFrameIsTooLargeWithItsSize) {
    TWmfWriter w;
    w.Placeable(-32768, -32768, 32767, 32767, 1);
    RedBox(w, 0, 0, 100, 100);
    const TPlayed p = Play(TKind::Wmf, w.Finish());
    EXPECT_EQ(p.result, TRenderResult::TooLarge);
    EXPECT_EQ(p.raster.width, 65535 * 96);
    EXPECT_EQ(p.raster.height, 65535 * 96);
    EXPECT_TRUE(p.raster.pixels.empty());
}

TEST(WmfRender, SizeOverTheCallersLimitsIsTooLarge) {
    TWmfWriter w;
    w.Placeable(0, 0, 1000, 500, 1000);
    RedBox(w, 0, 0, 100, 100);
    const Bytes file = w.Finish();
    EXPECT_EQ(Play(TKind::Wmf, file, {96 * 48, 95}).result, TRenderResult::TooLarge);
    EXPECT_EQ(Play(TKind::Wmf, file, {96 * 48 - 1, 1000}).result, TRenderResult::TooLarge);
    EXPECT_EQ(Play(TKind::Wmf, file, {96 * 48, 96}).result, TRenderResult::Ok);
}

// A page of 1000 x 1000 units drawn at 1024 x 1024 pixels.
TWmfWriter Page() {
    TWmfWriter w;
    w.MapMode(TWmfWriter::MmAnisotropic);
    w.WindowOrg(0, 0);
    w.WindowExt(1000, 1000);
    return w;
}

// gd's filled arc over 0..360 degrees leaves the ellipse empty.
TEST(WmfRender, FilledEllipseIsFilled) {
    TWmfWriter w = Page();
    w.SolidBrush(Red);
    w.Select(0);
    w.Pen(0, 1, Rgb(0, 0, 255));
    w.Select(1);
    w.Box(TWmfWriter::Ellipse, 200, 200, 800, 600);
    const TPlayed p = Play(TKind::Wmf, w.Finish());
    ExpectOk(p, 1024, 1024);
    EXPECT_EQ(p.At(512, 410), PaintedRed);
    int outline = 0; // at the top
    for (int y = 200; y < 210; ++y)
        outline += p.At(512, y) == 0xFF0000FF;
    EXPECT_GE(outline, 1);
    EXPECT_EQ(p.At(220, 220), Unpainted); // outside, by the corner of its box
}

TEST(WmfRender, PieIsTheSliceBetweenItsRays) {
    TWmfWriter w = Page();
    w.SolidBrush(Red);
    w.Select(0);
    w.NullPen();
    w.Select(1);
    // From the ray to the right to the ray upwards, counter-clockwise on the page.
    w.Record(TWmfWriter::Pie, {200, 500, 500, 1000, 800, 800, 200, 200});
    const TPlayed p = Play(TKind::Wmf, w.Finish());
    ExpectOk(p, 1024, 1024);
    EXPECT_EQ(p.At(600, 420), PaintedRed);
    EXPECT_EQ(p.At(420, 420), Unpainted);
    EXPECT_EQ(p.At(600, 600), Unpainted);
}

TEST(WmfRender, FloodFillsAreNotPlayed) {
    TWmfWriter w = Page();
    w.Record(TWmfWriter::ExtFloodFill, {1, int(Red & 0xFFFF), int(Red >> 16), 500, 500});
    const TPlayed p = Play(TKind::Wmf, w.Finish());
    ExpectOk(p, 1024, 1024);
    EXPECT_EQ(p.Painted(), 0);
}

TEST(WmfRender, WidePensAreDrawnAtMost64PixelsWide) {
    TWmfWriter w = Page();
    w.Pen(0, 400, Red);
    w.Select(0);
    w.Record(TWmfWriter::MoveTo, {500, 100});
    w.Record(TWmfWriter::LineTo, {500, 900});
    const TPlayed p = Play(TKind::Wmf, w.Finish());
    ExpectOk(p, 1024, 1024);
    EXPECT_EQ(p.At(512, 512), PaintedRed);
    EXPECT_EQ(p.At(512, 500), PaintedRed);
    EXPECT_EQ(p.At(512, 600), Unpainted);
}

TEST(WmfRender, ShapesFarOffTheCanvasAreClipped) {
    TWmfWriter w = Page();
    w.Pen(0, 1, Red);
    w.Select(0);
    w.SolidBrush(Red);
    w.Select(1);
    // Far outside, partly over: only the part over the canvas shows.
    w.Box(TWmfWriter::Rectangle, -32000, -32000, 500, 500);
    w.Record(TWmfWriter::Polygon, {3, -32000, 32000, 32000, 32000, 500, 600});
    // Along x + y = 1000, from far above right to far below left.
    w.Record(TWmfWriter::MoveTo, {-31000, 32000});
    w.Record(TWmfWriter::LineTo, {32000, -31000});
    const TPlayed p = Play(TKind::Wmf, w.Finish());
    ExpectOk(p, 1024, 1024);
    EXPECT_EQ(p.At(100, 100), PaintedRed);
    EXPECT_EQ(p.At(900, 100), Unpainted);
    EXPECT_EQ(p.At(512, 1000), PaintedRed);
    EXPECT_EQ(p.At(1000, 700), Unpainted);
    int line = 0;
    for (int y = 314; y < 334; ++y)
        line += p.At(700, y) == PaintedRed;
    EXPECT_GE(line, 1);
}

TEST(WmfRender, TextIsDrawn) {
    TWmfWriter w = Page();
    w.Font(200, 0, "Arial");
    w.Select(0);
    w.Record(TWmfWriter::SetTextColor, {int(Red & 0xFFFF), int(Red >> 16)});
    w.Record(TWmfWriter::SetBkMode, {1}); // transparent
    w.Text(100, 300, "HH");
    const TPlayed p = Play(TKind::Wmf, w.Finish());
    ExpectOk(p, 1024, 1024);
    EXPECT_GT(p.Painted(), 1000);
    EXPECT_EQ(p.At(900, 900), Unpainted);
}

// Without a viewport libwmf maps the window onto a 1024 x 1024 square, and
// text on a wide page comes out twice as wide.
TEST(WmfRender, TextOnAWidePageKeepsItsShape) {
    TWmfWriter w;
    w.MapMode(TWmfWriter::MmAnisotropic);
    w.WindowOrg(0, 0);
    w.WindowExt(2000, 1000);
    w.Font(400, 0, "Arial");
    w.Select(0);
    w.Record(TWmfWriter::SetBkMode, {1});
    w.Text(100, 100, "H");
    const TPlayed p = Play(TKind::Wmf, w.Finish());
    ExpectOk(p, 1024, 512);
    int64_t left = p.raster.width, right = -1, top = p.raster.height, bottom = -1;
    for (int64_t y = 0; y < p.raster.height; ++y)
        for (int64_t x = 0; x < p.raster.width; ++x)
            if (p.At(x, y) >> 24) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GT(bottom, top + 50);
    const double aspect = double(right - left + 1) / double(bottom - top + 1);
    EXPECT_GT(aspect, 0.6);
    EXPECT_LT(aspect, 1.2);
}

// Glyphs 170 times wider than high crash gd's text drawing (it draws from a
// glyph FreeType failed to render).
TEST(WmfRender, AbsurdTextIsSkipped) {
    TWmfWriter w;
    w.MapMode(TWmfWriter::MmAnisotropic);
    w.WindowOrg(0, 0);
    w.WindowExt(2880, 16);
    w.ViewportExt(1024, 1024);
    w.Font(100, 0, "Arial");
    w.Select(0);
    w.Text(10, 10, "Absurd");
    const TPlayed p = Play(TKind::Wmf, w.Finish());
    ExpectOk(p, 1024, 6);
}

Bytes WithU16(Bytes b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
    return b;
}
Bytes WithU32(Bytes b, size_t at, uint32_t v) {
    return WithU16(WithU16(std::move(b), at, uint16_t(v)), at + 2, uint16_t(v >> 16));
}

// The META header's sizes go to libwmf's allocations and bound checks; they
// are taken from the records instead.
TEST(WmfRender, HeaderCountsAreNotTrusted) {
    TWmfWriter w;
    w.Placeable(0, 0, 1000, 500, 1000);
    w.SolidBrush(Red);
    w.Select(0);
    w.Box(TWmfWriter::Rectangle, 100, 100, 500, 300);
    const Bytes file = w.Finish();
    constexpr size_t Meta = 22;
    for (const Bytes& changed : {WithU32(file, Meta + 12, 0xFFFFFFFF), WithU32(file, Meta + 12, 3),
                                 WithU32(file, Meta + 6, 0)}) {
        const TPlayed p = Play(TKind::Wmf, changed);
        ExpectOk(p, 96, 48);
        EXPECT_EQ(p.At(30, 20), PaintedRed);
    }
}

// FreeType gives up on glyphs 50 times wider than high at this size and
// leaves no bitmap, which gd then reads.
TEST(WmfRender, GlyphsFreeTypeCannotRenderAreSkipped) {
    TWmfWriter w = Page();
    w.Font(100, 5000, "Times New Roman");
    w.Select(0);
    w.Text(100, 100, "W");
    w.Font(100, 0, "Times New Roman");
    w.Select(1);
    w.Text(100, 500, "W");
    const TPlayed p = Play(TKind::Wmf, w.Finish());
    ExpectOk(p, 1024, 1024);
    EXPECT_GT(p.Painted(), 100); // the ordinary glyph
}

// ---------------------------------------------------------------- EMF

// A reference device of 1920 x 1080 pixels on 508 x 286 mm: about 96 dpi.
TEST(EmfRender, FrameAt96DpiAndBoundsOnlyWhereDrawn) {
    TEmfWriter e({20, 10, 59, 29}, {0, 0, 2645, 1322});
    e.SolidBrush(Red);
    e.Select(1);
    e.Select(TEmfWriter::NullPen);
    e.Box(TEmfWriter::Rectangle, 20, 10, 60, 30);
    const TPlayed p = Play(TKind::Emf, e.Finish());
    ExpectOk(p, 100, 50);
    EXPECT_EQ(p.At(40, 20), PaintedRed);
    // libemf2svg by itself sizes the picture from the bounds.
    EXPECT_EQ(p.At(80, 40), Unpainted);
    EXPECT_EQ(p.At(10, 5), Unpainted);
}

TEST(EmfRender, FrameAwayFromTheOrigin) {
    // The frame starts 1000 x 500 hundredths of a mm in: 37.8 x 18.9 device pixels.
    TEmfWriter e({0, 0, 0, 0}, {1000, 500, 3645, 1822});
    e.SolidBrush(Red);
    e.Select(1);
    e.Select(TEmfWriter::NullPen);
    e.Box(TEmfWriter::Rectangle, 38, 19, 78, 39);
    const TPlayed p = Play(TKind::Emf, e.Finish());
    ExpectOk(p, 100, 50);
    EXPECT_EQ(p.At(1, 1), PaintedRed);
    EXPECT_EQ(p.At(38, 18), PaintedRed);
    EXPECT_EQ(p.At(42, 22), Unpainted);
}

TEST(EmfRender, EmptyFrameFallsBackToTheBounds) {
    TEmfWriter e({0, 0, 99, 49}, {0, 0, 0, 0}, 1920, 1080, 508, 254);
    e.SolidBrush(Red);
    e.Select(1);
    e.Select(TEmfWriter::NullPen);
    e.Box(TEmfWriter::Rectangle, 20, 10, 60, 30);
    const TPlayed p = Play(TKind::Emf, e.Finish());
    // 100 device pixels of 508/1920 mm, and 50 of 254/1080 mm.
    ExpectOk(p, 100, 44);
    EXPECT_EQ(p.At(40, 17), PaintedRed);
    EXPECT_EQ(p.At(80, 40), Unpainted);
}

TEST(EmfRender, FileWithoutSizeIsRefused) {
    TEmfWriter e({0, 0, -1, -1}, {0, 0, 0, 0});
    EXPECT_EQ(Play(TKind::Emf, e.Finish()).result, TRenderResult::Invalid);
}

TEST(EmfRender, HugeFrameIsTooLargeWithItsSize) {
    TEmfWriter e({0, 0, 10, 10}, {0, 0, 2000000000, 254000});
    const TPlayed p = Play(TKind::Emf, e.Finish());
    EXPECT_EQ(p.result, TRenderResult::TooLarge);
    EXPECT_EQ(p.raster.width, 75590551);
    EXPECT_EQ(p.raster.height, 9600);
    EXPECT_TRUE(p.raster.pixels.empty());
}

TEST(EmfRender, EllipseAndOutline) {
    TEmfWriter e({0, 0, 99, 49}, {0, 0, 2645, 1322});
    e.SolidBrush(Red);
    e.Select(1);
    e.Box(TEmfWriter::Ellipse, 10, 10, 90, 40);
    const TPlayed p = Play(TKind::Emf, e.Finish());
    ExpectOk(p, 100, 50);
    EXPECT_EQ(p.At(50, 25), PaintedRed);
    EXPECT_EQ(p.At(50, 10) >> 24, 0xFFu); // the black outline
    EXPECT_EQ(p.At(12, 12), Unpainted);
}

// cairo draws at most 32767 pixels a side.
TEST(EmfRender, PictureWiderThanCairosSurfacesIsDrawnInTiles) {
    TEmfWriter e({0, 0, 0, 0}, {0, 0, 1058333, 53}); // 40000 x 2 pixels
    e.SolidBrush(Red);
    e.Select(1);
    e.Select(TEmfWriter::NullPen);
    e.Box(TEmfWriter::Rectangle, 30000, 0, 35000, 2);
    const TPlayed p = Play(TKind::Emf, e.Finish());
    ExpectOk(p, 40000, 2);
    EXPECT_EQ(p.At(32000, 1), PaintedRed);
    EXPECT_EQ(p.At(16384, 1), Unpainted);
    EXPECT_EQ(p.At(36000, 1), Unpainted);
}

// ---------------------------------------------------------------- both

// libemf2svg prints its numbers with %f: under a decimal comma the SVG
// reads "24,0000" and nothing is drawn.
TEST(MetafileRender, DecimalCommaLocaleChangesNothing) {
    const locale_t comma = CommaLocale();
    if (comma == locale_t(0)) GTEST_SKIP() << "no locale with a decimal comma";
    const locale_t before = uselocale(comma);

    TEmfWriter e({20, 10, 59, 29}, {0, 0, 2645, 1322});
    e.SolidBrush(Red);
    e.Select(1);
    e.Select(TEmfWriter::NullPen);
    e.Box(TEmfWriter::Rectangle, 20, 10, 60, 30);
    const TPlayed emf = Play(TKind::Emf, e.Finish());
    TWmfWriter w;
    w.Placeable(0, 0, 1000, 500, 1000);
    RedBox(w, 100, 100, 500, 300);
    const TPlayed wmf = Play(TKind::Wmf, w.Finish());
    const locale_t after = uselocale(before);
    freelocale(comma);

    EXPECT_EQ(after, comma) << "the thread's locale is restored";
    ExpectOk(emf, 100, 50);
    EXPECT_EQ(emf.At(40, 20), PaintedRed);
    ExpectOk(wmf, 96, 48);
    EXPECT_EQ(wmf.At(30, 20), PaintedRed);
}

struct TDamaged {
    std::string name;
    TKind kind;
    Bytes bytes;
};

void PrintTo(const TDamaged& d, std::ostream* os) {
    *os << d.name;
}

Bytes SampleWmf() {
    TWmfWriter w;
    w.Placeable(0, 0, 1000, 500, 1000);
    RedBox(w, 100, 100, 500, 300);
    return w.Finish();
}

Bytes SampleEmf() {
    TEmfWriter e({20, 10, 59, 29}, {0, 0, 2645, 1322});
    e.SolidBrush(Red);
    e.Select(1);
    e.Box(TEmfWriter::Rectangle, 20, 10, 60, 30);
    return e.Finish();
}

Bytes Cut(Bytes b, size_t size) {
    b.resize(size);
    return b;
}

Bytes Put32(Bytes b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
    return b;
}

Bytes Random(size_t size, unsigned seed, const Bytes& prefix = {}) {
    std::mt19937 rng(seed);
    Bytes b = prefix;
    while (b.size() < size)
        b.push_back(uint8_t(rng()));
    return b;
}

std::vector<TDamaged> DamagedFiles() {
    const Bytes wmf = SampleWmf(), emf = SampleEmf();
    constexpr size_t WmfRecords = 22 + 18;       // after the placeable and META headers
    const size_t emfRect = emf.size() - 20 - 24; // the rectangle, before EOF
    return {
        {"WmfEmpty", TKind::Wmf, {}},
        {"WmfPlaceableOnly", TKind::Wmf, Cut(wmf, 22)},
        {"WmfHalfHeader", TKind::Wmf, Cut(wmf, 30)},
        {"WmfCutInARecord", TKind::Wmf, Cut(wmf, WmfRecords + 9)},
        {"WmfCutBeforeEof", TKind::Wmf, Cut(wmf, wmf.size() - 6)},
        {"WmfRecordOfNoWords", TKind::Wmf, Put32(wmf, WmfRecords, 0)},
        {"WmfRecordOfTwoWords", TKind::Wmf, Put32(wmf, WmfRecords, 2)},
        {"WmfRecordPastTheEnd", TKind::Wmf, Put32(wmf, WmfRecords, 0x7FFFFFFF)},
        {"WmfBadHeaderSize", TKind::Wmf, Put32(wmf, 22, 0x00050001)},
        {"WmfNoUnitsPerInch", TKind::Wmf, Put32(wmf, 14, 0)},
        {"WmfRandom", TKind::Wmf, Random(4000, 1)},
        {"WmfRandomAfterHeaders", TKind::Wmf, Random(4000, 2, Cut(wmf, WmfRecords))},
        {"WmfGivenAnEmf", TKind::Wmf, emf},
        {"EmfEmpty", TKind::Emf, {}},
        {"EmfHalfHeader", TKind::Emf, Cut(emf, 60)},
        {"EmfCutInARecord", TKind::Emf, Cut(emf, emfRect + 10)},
        {"EmfCutBeforeEof", TKind::Emf, Cut(emf, emf.size() - 20)},
        {"EmfRecordOfNoBytes", TKind::Emf, Put32(emf, emfRect + 4, 0)},
        {"EmfRecordOfOddSize", TKind::Emf, Put32(emf, emfRect + 4, 22)},
        {"EmfRecordPastTheEnd", TKind::Emf, Put32(emf, emfRect + 4, 0x7FFFFFF0)},
        {"EmfSecondHeader", TKind::Emf, Put32(emf, emfRect, 1)},
        {"EmfNoSignature", TKind::Emf, Put32(emf, 40, 0)},
        {"EmfNoDeviceSize", TKind::Emf, Put32(emf, 72, 0)},
        {"EmfHeaderPastTheEnd", TKind::Emf, Put32(emf, 4, 0x1000)},
        {"EmfRandom", TKind::Emf, Random(4000, 3)},
        {"EmfRandomAfterHeader", TKind::Emf, Random(4000, 4, Cut(emf, 88))},
        {"EmfGivenAWmf", TKind::Emf, wmf},
    };
}

class DamagedMetafile : public testing::TestWithParam<TDamaged> {};

TEST_P(DamagedMetafile, IsRefused) {
    const TPlayed p = Play(GetParam().kind, GetParam().bytes);
    EXPECT_EQ(p.result, TRenderResult::Invalid);
    EXPECT_EQ(p.raster.width, 0);
    EXPECT_TRUE(p.raster.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(MetafileRender, DamagedMetafile, testing::ValuesIn(DamagedFiles()),
                         [](const testing::TestParamInfo<TDamaged>& i) { return i.param.name; });

Bytes ReadAll(const std::filesystem::path& path) {
    Bytes b(std::filesystem::file_size(path));
    FILE* f = std::fopen(path.string().c_str(), "rb");
    if (!f) return {};
    const size_t got = std::fread(b.data(), 1, b.size(), f);
    std::fclose(f);
    b.resize(got);
    return b;
}

TKind KindOf(const std::filesystem::path& path) {
    return path.extension() == ".wmf" ? TKind::Wmf : TKind::Emf;
}

// The seeds reach most records the libraries play; each one plays.
TEST(MetafileRender, FuzzSeedsPlay) {
    int seeds = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(METAFILE_SEED_DIR)) {
        if (!entry.is_regular_file()) continue;
        ++seeds;
        const TPlayed p = Play(KindOf(entry.path()), ReadAll(entry.path()));
        EXPECT_EQ(p.result, TRenderResult::Ok) << entry.path();
        if (entry.path().filename() != "empty.wmf") {
            EXPECT_GT(p.Painted(), 0) << entry.path();
        }
    }
    EXPECT_GE(seeds, 10);
}

// Inputs that once broke the renderer under the fuzzer, named with the kind
// they ran as; any answer but a crash is right. They follow a picture with
// text: libemf2svg's glyph-index text once pulled fontconfig down under it.
TEST(MetafileRender, FuzzRegressionsAreAnswered) {
    const std::filesystem::path text =
        std::filesystem::path(METAFILE_SEED_DIR) / "emf" / "text.emf";
    ASSERT_EQ(Play(TKind::Emf, ReadAll(text)).result, TRenderResult::Ok);
    for (const auto& entry : std::filesystem::directory_iterator(METAFILE_REGRESSIONS_DIR)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
        const TPlayed p =
            Play(KindOf(entry.path()), ReadAll(entry.path()), {int64_t(1) << 20, 4096});
        if (p.result != TRenderResult::Ok) continue;
        for (uint32_t px : p.raster.pixels)
            ASSERT_TRUE(px >> 24 == 0xFF || px == Unpainted) << entry.path();
    }
}

} // namespace
