// Writes the seeds of the metafile renderer's fuzzing: small WMF and EMF
// files that reach most of the records the libraries play, one folder per
// kind. Usage: imageio_make_metafile_seeds <corpus folder>
#include "MetafileFiles.h"
#include "PictureFiles.h"

#include <bit>
#include <filesystem>
#include <iostream>

using namespace mffiles;

namespace {

// Three distinct colours, so each shape in a seed differs from its neighbours. WMF records take a
// colour as two 16-bit parameter words, which Lo and Hi split out.
constexpr uint32_t Red = Rgb(220, 30, 40), Green = Rgb(20, 160, 60), Blue = Rgb(30, 60, 200);

// Low 16 bits of a packed colour, written first in WMF parameter lists; for example 0x00123456
// gives 0x3456.
int Lo(uint32_t c) {
    return int(c & 0xFFFF);
}
// The bits above 16 as the second parameter word; 0x00123456 gives 0x0012.
int Hi(uint32_t c) {
    return int(c >> 16);
}

// ---------------------------------------------------------------- WMF

enum : uint16_t {
    // Record function numbers that the seeds write straight through Record, beside the ones
    // TWmfWriter names itself.
    SetPixel = 0x041F,
    RoundRect = 0x061C,
    PatBlt = 0x061D,
    PolyPolygon = 0x0538,
    ExtTextOut = 0x0A32,
    StretchDib = 0x0F43,
    DibPatternBrush = 0x0142,
    ExcludeClipRect = 0x0415,
    OffsetClipRgn = 0x0220,
    ScaleWindowExt = 0x0410,
    OffsetWindowOrg = 0x020F,
    SetViewportOrg = 0x020D,
    SetBkColor = 0x0201,
    SetTextAlign = 0x012E,
    SetPolyFillMode = 0x0106,
    CreateRegion = 0x06FF,
    FillRegion = 0x0228,
    FrameRegion = 0x0429,
    PaintRegion = 0x012B,
    SelectClipRegion = 0x012C,
};

// Shared start of the placeable seeds: a placeable header over 0,0 to 2000,1500 and an anisotropic
// window of the same extent. Later coordinates in that range therefore span the whole picture.
TWmfWriter PlaceablePage() {
    TWmfWriter w;
    w.Placeable(0, 0, 2000, 1500, 1440);
    w.MapMode(TWmfWriter::MmAnisotropic);
    w.WindowOrg(0, 0);
    w.WindowExt(2000, 1500);
    return w;
}

// The numbers after the three object records are their places in the object table, in creation
// order. The hatched brush is built by a raw Record, so Made() follows it to count it as object 2.
Bytes WmfShapes() {
    TWmfWriter w = PlaceablePage();
    w.SolidBrush(Red);                                               // 0
    w.Pen(1, 10, Blue);                                              // 1: dashed
    w.Record(TWmfWriter::CreateBrush, {2, Lo(Green), Hi(Green), 3}); // 2: hatched
    w.Made();
    w.Select(0);
    w.Select(1);
    w.Box(TWmfWriter::Rectangle, 100, 100, 600, 500);
    // Raw WMF parameters run in reverse order. This reads as corner height 80, corner width 120,
    // then bottom 500, right 1200, top 100, left 700, which places it between the rectangle and
    // the ellipse.
    w.Record(RoundRect, {80, 120, 500, 1200, 100, 700});
    w.Select(2);
    w.Box(TWmfWriter::Ellipse, 1300, 100, 1900, 500);
    // Also reversed: end point (400,600), start point (1000,600), then the box bottom 1100, right
    // 1000, top 600, left 100. Chord and Arc follow the same layout.
    w.Record(TWmfWriter::Pie, {600, 400, 600, 1000, 1100, 1000, 600, 100});
    w.Record(TWmfWriter::Chord, {700, 1500, 900, 1900, 1100, 1900, 600, 1300});
    w.Record(TWmfWriter::Arc, {1200, 1600, 1200, 1000, 1400, 1700, 1150, 900});
    // Winding fill mode. The five points below cross one another, so the fill rule decides which
    // inner areas get painted.
    w.Record(SetPolyFillMode, {2});
    w.Record(TWmfWriter::Polygon, {5, 100, 1200, 300, 1450, 500, 1200, 200, 1300, 400, 1300});
    w.Record(TWmfWriter::Polyline, {4, 600, 1200, 800, 1450, 1000, 1200, 1200, 1450});
    // Two polygons of 4 and 3 points, 7 pairs in all: a rectangle with a triangle inside it.
    w.Record(PolyPolygon, {2, 4, 3, 1300, 1200, 1900, 1200, 1900, 1450, 1300, 1450, 1400, 1250,
                           1800, 1250, 1600, 1400});
    // MoveTo and LineTo take y before x, so the line runs from (50,50) to (1950,1450), corner to
    // corner of the page.
    w.Record(TWmfWriter::MoveTo, {50, 50});
    w.Record(TWmfWriter::LineTo, {1450, 1950});
    // Colour as two words, then y and x.
    w.Record(SetPixel, {Lo(Blue), Hi(Blue), 20, 20});
    // Raster operation in two words, then height 100, width 100, y 20, x 1880: a square block at
    // the top right.
    w.Record(PatBlt, {0x0021, 0x00F0, 100, 100, 20, 1880});
    return w.Finish();
}

// The second font is a raw record. After five size and weight words come four words of flag bytes,
// of which only the first byte is set. The face name follows, two characters per word with the low
// byte first, and the zero high byte of the last word ends the name.
Bytes WmfText() {
    TWmfWriter w = PlaceablePage();
    w.Font(120, 0, "Times New Roman"); // 0
    w.Record(TWmfWriter::CreateFont, {80, 40, 450, 450, 700, 1, 0, 0, 0, 'A' | 'r' << 8,
                                      'i' | 'a' << 8, 'l'}); // 1: rotated bold italic
    w.Made();
    w.Select(0);
    w.Record(TWmfWriter::SetTextColor, {Lo(Blue), Hi(Blue)});
    w.Record(SetBkColor, {Lo(Green), Hi(Green)});
    w.Text(100, 100, "Soravel WMF");
    w.Record(SetTextAlign, {6 | 24}); // centre, baseline
    // Transparent background from here on, so "centred" is drawn without the green background box.
    w.Record(TWmfWriter::SetBkMode, {1});
    w.Text(1000, 700, "centred");
    w.Select(1);
    // Clipped, with its own advances.
    w.Record(ExtTextOut, {300, 1200, 4, 4, 1100, 150, 1900, 900, 'W' | 'M' << 8, 'F' | '!' << 8, 60,
                          60, 60, 60});
    // Options 0, so no clip rectangle sits between the options and the string: y 400, x 300, three
    // characters, no advances.
    w.Record(ExtTextOut, {400, 300, 3, 0, 'a' | 'b' << 8, 'c'});
    return w.Finish();
}

Bytes WmfClip() {
    TWmfWriter w = PlaceablePage();
    w.SolidBrush(Red);
    w.Select(0);
    // The save lets RestoreDc(-1) bring back the unclipped state for the last rectangle. The clip
    // rectangles are reversed like the shapes: bottom 1000, right 1500, top 200, left 300, with a
    // hole at 700..900 by 500..700.
    w.Record(TWmfWriter::SaveDc, {});
    w.Record(TWmfWriter::IntersectClipRect, {1000, 1500, 200, 300});
    w.Record(ExcludeClipRect, {700, 900, 500, 700});
    w.Box(TWmfWriter::Ellipse, 0, 0, 2000, 1500);
    // Moves the whole clip region 100 units down and right, so the full-page rectangle shows the
    // shifted window and hole.
    w.Record(OffsetClipRgn, {100, 100});
    w.Box(TWmfWriter::Rectangle, 0, 0, 2000, 1500);
    w.Record(TWmfWriter::RestoreDc, {-1});
    w.Box(TWmfWriter::Rectangle, 1700, 1200, 1900, 1400);
    return w.Finish();
}

// StretchDib parameters: raster operation in two words, colour usage 0, source height 3 and width
// 4 from (0,0), then destination height 600 and width 800 at (100,100). The whole 4 by 3 DIB is
// stretched. The same DIB then becomes a pattern brush, counted by Made() as object 0.
Bytes WmfBitmap() {
    TWmfWriter w = PlaceablePage();
    const Bytes dib = Dib24(4, 3, {Red, Green, Blue});
    w.Record(StretchDib, {0x0020, 0x00CC, 0, 3, 4, 0, 0, 600, 800, 100, 100}, dib);
    w.Record(DibPatternBrush, {5, 0}, dib);
    w.Made();
    w.Select(0);
    w.Box(TWmfWriter::Rectangle, 1000, 800, 1900, 1400);
    return w.Finish();
}

// The region record is created raw, so Made() counts it after the pen and brush. FillRegion takes
// region then brush, and FrameRegion adds a frame height and width of 20. PaintRegion uses the
// brush selected at that point. Selecting the region as clip then limits the final ellipse to its
// spans.
Bytes WmfRegion() {
    TWmfWriter w = PlaceablePage();
    w.SolidBrush(Green); // 0
    w.Pen(0, 5, Blue);   // 1
    // Two scans of one and two spans.
    w.Record(CreateRegion, {0,   6,   0,   0, 44, 2,   4,   100, 100, 1500, 900,  2, 100,
                            400, 100, 800, 2, 4,  400, 900, 200, 600, 900,  1500, 4});
    w.Made(); // 2
    w.Record(FillRegion, {2, 0});
    w.Record(FrameRegion, {2, 0, 20, 20});
    w.Record(PaintRegion, {2});
    w.Record(SelectClipRegion, {2});
    w.Select(0);
    w.Box(TWmfWriter::Ellipse, 0, 0, 2000, 1500);
    return w.Finish();
}

// No placeable header, so the mapping comes from the window and viewport records alone. The
// negative window height makes y grow upward from origin y 1000. ScaleWindowExt's {2,1,2,1} reads
// as y and x each times 1/2, halving the extent. OffsetWindowOrg and SetViewportOrg take y before
// x.
Bytes WmfWindow() {
    TWmfWriter w;
    w.MapMode(TWmfWriter::MmAnisotropic);
    w.WindowOrg(-500, 1000);
    w.WindowExt(1000, -1000);
    w.ViewportExt(800, 800);
    w.Record(SetViewportOrg, {10, 10});
    w.SolidBrush(Blue);
    w.Select(0);
    w.Box(TWmfWriter::Rectangle, -400, 900, 400, 100);
    w.Record(ScaleWindowExt, {2, 1, 2, 1});
    w.Record(OffsetWindowOrg, {50, 50});
    w.Box(TWmfWriter::Ellipse, -200, 700, 200, 300);
    return w.Finish();
}

// Switches map mode partway through, so the rectangle and the ellipse are played under different
// units on one placeable page.
Bytes WmfMapModes() {
    TWmfWriter w;
    w.Placeable(0, 0, 5000, 3000, 2540);
    w.MapMode(3); // hundredths of a millimetre
    w.SolidBrush(Red);
    w.Select(0);
    w.Box(TWmfWriter::Rectangle, 500, 500, 2500, 2500);
    w.MapMode(6); // twips
    w.Box(TWmfWriter::Ellipse, 1500, 0, 2800, 1700);
    return w.Finish();
}

// A header with no drawing records, so the renderer must cope with a picture that paints nothing.
Bytes WmfEmpty() {
    TWmfWriter w;
    w.Placeable(0, 0, 100, 100, 96);
    return w.Finish();
}

// ---------------------------------------------------------------- EMF

enum : uint32_t {
    // EMF record type numbers written straight through Record, beside the ones TEmfWriter names
    // itself. EMF parameters run in natural order: left, top, right, bottom, then points as x,y.
    EmrPolyBezierTo16 = 88,
    EmrPolygon16 = 86,
    EmrPolyline16 = 87,
    EmrPolyPolygon16 = 91,
    EmrRoundRect = 44,
    EmrArc = 45,
    EmrChord = 46,
    EmrPie = 47,
    EmrMoveToEx = 27,
    EmrLineTo = 54,
    EmrExcludeClipRect = 29,
    EmrIntersectClipRect = 30,
    EmrSaveDc = 33,
    EmrRestoreDc = 34,
    EmrSetWorldTransform = 35,
    EmrModifyWorldTransform = 36,
    EmrSetBkMode = 18,
    EmrSetTextColor = 24,
    EmrSetBkColor = 25,
    EmrBeginPath = 59,
    EmrEndPath = 60,
    EmrCloseFigure = 61,
    EmrStrokeAndFillPath = 63,
    EmrStretchDiBits = 81,
    EmrExtCreateFontIndirectW = 82,
    EmrExtTextOutW = 84,
    EmrSetViewportOrgEx = 12,
};

// Raw IEEE 754 bits of a float for EMF's float fields; F(1) is 0x3F800000.
uint32_t F(float v) {
    return std::bit_cast<uint32_t>(v);
}

// Points as pairs of 16-bit coordinates.
Bytes Points16(std::initializer_list<int> xy) {
    Bytes b;
    // Each value is stored as two little-endian bytes, so 300 becomes 0x2C,0x01. Negative values
    // keep their two's-complement low 16 bits, and anything wider is cut to 16 bits.
    for (int v : xy) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
    return b;
}

Bytes Utf16(const std::string& s) {
    Bytes b;
    // Each byte becomes one UTF-16 unit with a zero high byte, which matches UTF-16 for the ASCII
    // strings used here.
    for (char c : s) {
        b.push_back(uint8_t(c));
        b.push_back(0);
    }
    return b;
}

// 300 x 200 pixels on a 96 dpi reference device.
TEmfWriter Page() {
    // Bounds, then the frame in hundredths of a millimetre: 300 pixels at 96 per inch is 79.375
    // mm, stored as 7937. Then the reference device in pixels and millimetres: 1920 pixels over
    // 508 mm is 96 per inch.
    return TEmfWriter({0, 0, 299, 199}, {0, 0, 7937, 5291}, 1920, 1080, 508, 286);
}

// Object handles count from 1 in creation order. NextHandle gives the number for a create record
// built by hand, here the pen (style 1, width 3) and the brush (style 2, hatch 4).
Bytes EmfShapes() {
    TEmfWriter e = Page();
    e.SolidBrush(Red);                                                        // 1
    e.Record(TEmfWriter::CreatePen, {e.NextHandle(), 1, 3, 0, Blue});         // 2
    e.Record(TEmfWriter::CreateBrushIndirect, {e.NextHandle(), 2, Green, 4}); // 3
    e.Select(1);
    e.Select(2);
    e.Box(TEmfWriter::Rectangle, 10, 10, 90, 70);
    // Box, then a 20 by 20 corner. Pie, Chord and Arc below take the box followed by start and end
    // points.
    e.Record(EmrRoundRect, {100, 10, 190, 70, 20, 20});
    e.Select(3);
    e.Box(TEmfWriter::Ellipse, 200, 10, 290, 70);
    e.Record(EmrPie, {10, 80, 90, 150, 90, 115, 50, 80});
    e.Record(EmrChord, {100, 80, 190, 150, 190, 100, 100, 130});
    e.Record(EmrArc, {200, 80, 290, 150, 290, 115, 200, 115});
    // Bounding box, point count, then the points as 16-bit pairs. PolyPolygon16 gives 2 polygons,
    // 7 points in total, with counts 4 and 3.
    e.Record(EmrPolygon16, {10, 160, 90, 195, 3}, Points16({10, 195, 50, 160, 90, 195}));
    e.Record(EmrPolyline16, {100, 160, 190, 195, 3}, Points16({100, 160, 145, 195, 190, 160}));
    e.Record(EmrPolyPolygon16, {200, 160, 290, 195, 2, 7, 4, 3},
             Points16({200, 160, 290, 160, 290, 195, 200, 195, 220, 170, 270, 170, 245, 190}));
    e.Record(EmrMoveToEx, {0, 0});
    e.Record(EmrLineTo, {299, 199});
    return e.Finish();
}

// LOGFONTW: height, width, escapement, orientation, weight, four flag bytes,
// four more, then 32 UTF-16 characters of face name.
std::vector<uint32_t> LogFont(int32_t height, int32_t escapement, const std::string& face) {
    // Five size and weight words, the same angle for escapement and orientation, then two zero
    // words for the eight flag bytes. The face is padded or cut to 64 bytes, 32 UTF-16 units, and
    // packed four bytes per word. That makes 7 + 16 = 23 words, the 92 bytes of a LOGFONTW.
    std::vector<uint32_t> f = {
        uint32_t(height), 0, uint32_t(escapement), uint32_t(escapement), 400, 0, 0};
    Bytes name = Utf16(face);
    name.resize(64, 0);
    for (size_t i = 0; i < name.size(); i += 4)
        f.push_back(uint32_t(name[i] | name[i + 1] << 8 | name[i + 2] << 16 | name[i + 3] << 24));
    return f;
}

void TextOut(TEmfWriter& e, int x, int y, const std::string& s, uint32_t options) {
    const uint32_t n = uint32_t(s.size());
    // 76 is the record's 8-byte type-and-size header plus the seventeen words passed below, so the
    // string starts right after them. The advances start at the next 4-byte boundary after the
    // string: for "Soravel EMF", 11 units take 22 bytes, rounded to 24, so dxAt is 100.
    const uint32_t stringAt = 76, dxAt = stringAt + (2 * n + 3) / 4 * 4;
    Bytes tail = Utf16(s);
    // Pads the string out to the advance offset, then appends one 32-bit advance of 14 per
    // character.
    tail.resize(dxAt - stringAt, 0);
    for (uint32_t i = 0; i < n; ++i)
        for (int k = 0; k < 4; ++k)
            tail.push_back(uint8_t(k == 0 ? 14 : 0));
    // Bounds, graphics mode 1, x and y scales of 1.0, reference point, count, string offset,
    // options, a clip rectangle 150 wide, and the advance offset.
    e.Record(EmrExtTextOutW,
             {uint32_t(x), uint32_t(y - 20), uint32_t(x + 200), uint32_t(y + 5), 1, F(1), F(1),
              uint32_t(x), uint32_t(y), n, stringAt, options, uint32_t(x), uint32_t(y - 20),
              uint32_t(x + 150), uint32_t(y + 5), dxAt},
             tail);
}

Bytes EmfText() {
    TEmfWriter e = Page();
    // Each font record is its handle followed by the LOGFONTW words, with no byte tail. The two
    // fonts become handles 1 and 2. A negative height asks for a character height, and escapement
    // 300 is in tenths of a degree.
    std::vector<uint32_t> font = {e.NextHandle()};
    const std::vector<uint32_t> logfont = LogFont(-24, 0, "Arial");
    font.insert(font.end(), logfont.begin(), logfont.end());
    e.Record(EmrExtCreateFontIndirectW, font, {});
    std::vector<uint32_t> rotated = {e.NextHandle()};
    const std::vector<uint32_t> logfont2 = LogFont(30, 300, "Times New Roman");
    rotated.insert(rotated.end(), logfont2.begin(), logfont2.end());
    e.Record(EmrExtCreateFontIndirectW, rotated, {});
    e.Select(1);
    e.Record(EmrSetTextColor, {Blue});
    e.Record(EmrSetBkColor, {Green});
    e.Record(EmrSetBkMode, {2});
    TextOut(e, 10, 40, "Soravel EMF", 2); // opaque
    e.Select(2);
    e.Record(EmrSetBkMode, {1});
    TextOut(e, 60, 150, "<&>\"'", 4); // clipped
    return e.Finish();
}

Bytes EmfClip() {
    TEmfWriter e = Page();
    e.SolidBrush(Red);
    e.Select(1);
    e.Record(EmrSaveDc, {});
    // Natural order here: left 20, top 20, right 200, bottom 150, minus the hole 60..120 by
    // 60..100.
    e.Record(EmrIntersectClipRect, {20, 20, 200, 150});
    e.Record(EmrExcludeClipRect, {60, 60, 120, 100});
    e.Box(TEmfWriter::Ellipse, 0, 0, 299, 199);
    e.Record(EmrRestoreDc, {uint32_t(-1)});
    e.Box(TEmfWriter::Rectangle, 250, 160, 290, 190);
    return e.Finish();
}

Bytes EmfPath() {
    TEmfWriter e = Page();
    e.SolidBrush(Green);
    e.Select(1);
    // One closed figure: a line, then a cubic Bézier from the current point through three points,
    // closed back to (20,180). The final record both fills and strokes it.
    e.Record(EmrBeginPath, {});
    e.Record(EmrMoveToEx, {20, 180});
    e.Record(EmrLineTo, {150, 20});
    e.Record(EmrPolyBezierTo16, {20, 20, 280, 180, 3}, Points16({200, 20, 280, 100, 280, 180}));
    e.Record(EmrCloseFigure, {});
    e.Record(EmrEndPath, {});
    e.Record(EmrStrokeAndFillPath, {0, 0, 299, 199});
    return e.Finish();
}

Bytes EmfTransform() {
    TEmfWriter e = Page();
    // Anisotropic mode with a 1000 by 1000 window on a 300 by 200 viewport at (5,5). Rectangle x
    // 100..400 maps to 5 + 30 = 35 through 5 + 120 = 125 pixels.
    e.Record(TEmfWriter::SetMapMode, {8});
    e.Record(TEmfWriter::SetWindowExtEx, {1000, 1000});
    e.Record(TEmfWriter::SetViewportExtEx, {300, 200});
    e.Record(EmrSetViewportOrgEx, {5, 5});
    e.SolidBrush(Blue);
    e.Select(1);
    e.Box(TEmfWriter::Rectangle, 100, 100, 400, 400);
    // Rotation-like matrix: 0.8 and 0.3 give a scale of about 0.85, plus a shift of (150,20). Mode
    // 1 of the modify record then resets to the identity, ignoring the matrix given, so the last
    // rectangle is drawn untransformed.
    e.Record(EmrSetWorldTransform, {F(0.8f), F(0.3f), F(-0.3f), F(0.8f), F(150), F(20)});
    e.Box(TEmfWriter::Ellipse, 300, 300, 700, 600);
    e.Record(EmrModifyWorldTransform, {F(1), F(0), F(0), F(1), F(0), F(0), 1});
    e.Box(TEmfWriter::Rectangle, 800, 800, 950, 950);
    return e.Finish();
}

Bytes EmfBitmap() {
    TEmfWriter e = Page();
    const Bytes dib = Dib24(4, 3, {Red, Green, Blue});
    // The DIB's first 40 bytes are its header, the rest its bits. Offsets count from the record
    // start: 8 header bytes plus 18 words put the header at 80 and the bits at 120. The 4 by 3
    // source is stretched to 200 by 150 at (10,10).
    const uint32_t bits = uint32_t(dib.size() - 40);
    e.Record(EmrStretchDiBits,
             {10, 10, 209, 159, 10, 10, 0, 0, 4, 3, 80, 40, 120, bits, 0, 0x00CC0020, 200, 150},
             dib);
    return e.Finish();
}

Bytes EmfBoundsOnly() {
    // The frame box is left zero, so the picture's size must come from the bounds alone, 150 by
    // 100.
    TEmfWriter e({0, 0, 149, 99}, {0, 0, 0, 0});
    e.SolidBrush(Red);
    e.Select(1);
    e.Box(TEmfWriter::Ellipse, 10, 10, 140, 90);
    return e.Finish();
}

} // namespace

// Exits with 2 unless exactly one folder is given. Each seed goes under a subfolder named after
// its kind, created on demand.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <corpus folder>\n";
        return 2;
    }
    const std::filesystem::path root = argv[1];
    auto put = [&](const char* kind, const std::string& name, const Bytes& bytes) {
        std::filesystem::create_directories(root / kind);
        picfiles::WriteFile((root / kind / name).string(), bytes);
    };
    put("wmf", "shapes.wmf", WmfShapes());
    put("wmf", "text.wmf", WmfText());
    put("wmf", "clip.wmf", WmfClip());
    put("wmf", "bitmap.wmf", WmfBitmap());
    put("wmf", "region.wmf", WmfRegion());
    put("wmf", "window.wmf", WmfWindow());
    put("wmf", "mapmodes.wmf", WmfMapModes());
    put("wmf", "empty.wmf", WmfEmpty());
    put("emf", "shapes.emf", EmfShapes());
    put("emf", "text.emf", EmfText());
    put("emf", "clip.emf", EmfClip());
    put("emf", "path.emf", EmfPath());
    put("emf", "transform.emf", EmfTransform());
    put("emf", "bitmap.emf", EmfBitmap());
    put("emf", "bounds.emf", EmfBoundsOnly());
    return 0;
}
