#pragma once
// Metafiles made record by record, for the tests and the fuzzing seeds
// (libwmf's own writer corrupts the heap on 64-bit systems).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace mffiles {

using Bytes = std::vector<uint8_t>;

// COLORREF: red in the low byte.
constexpr uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
}

// A bottom-up 24-bit device-independent bitmap, header and pixels, of
// width x height pixels of one colour each row.
Bytes Dib24(int width, int height, const std::vector<uint32_t>& rowColors);

class TWmfWriter {
public:
    enum : uint16_t {
        SaveDc = 0x001E,
        SetBkMode = 0x0102,
        SetMapMode = 0x0103,
        RestoreDc = 0x0127,
        SelectObject = 0x012D,
        DeleteObject = 0x01F0,
        SetTextColor = 0x0209,
        SetWindowOrg = 0x020B,
        SetWindowExt = 0x020C,
        SetViewportOrg = 0x020D,
        SetViewportExt = 0x020E,
        LineTo = 0x0213,
        MoveTo = 0x0214,
        Polygon = 0x0324,
        Polyline = 0x0325,
        IntersectClipRect = 0x0416,
        Ellipse = 0x0418,
        Rectangle = 0x041B,
        TextOut = 0x0521,
        ExtFloodFill = 0x0548,
        Pie = 0x081A,
        Arc = 0x0817,
        Chord = 0x0830,
        CreatePen = 0x02FA,
        CreateFont = 0x02FB,
        CreateBrush = 0x02FC,
    };
    enum : uint16_t { MmText = 1, MmAnisotropic = 8 };

    // A placeable header: the picture's box in its units, and the units per inch.
    void Placeable(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t inch);
    // One record; its parameters as they stand in the file.
    void Record(uint16_t function, std::initializer_list<int> params);
    void Record(uint16_t function, const std::vector<int>& params);

    void MapMode(int mode) { Record(SetMapMode, {mode}); }
    void WindowOrg(int x, int y) { Record(SetWindowOrg, {y, x}); }
    void WindowExt(int x, int y) { Record(SetWindowExt, {y, x}); }
    void ViewportExt(int x, int y) { Record(SetViewportExt, {y, x}); }
    // Parameters as 16-bit words, then bytes padded to a whole word.
    void Record(uint16_t function, const std::vector<int>& params, const Bytes& tail);
    // Each object takes the next free slot; the count goes into the header.
    void SolidBrush(uint32_t color);
    void Pen(int style, int width, uint32_t color);
    void NullPen() { Pen(5, 0, 0); }
    void Font(int height, int width, const std::string& face);
    void Select(int object) { Record(SelectObject, {object}); }
    void Box(uint16_t function, int left, int top, int right, int bottom) {
        Record(function, {bottom, right, top, left});
    }
    void Text(int x, int y, const std::string& text);
    // Counts objects made by records written with Record.
    void Made() { ++objects_; }

    // The header and EOF around the records.
    Bytes Finish() const;

private:
    Bytes placeable_;
    Bytes records_;
    uint32_t maxWords_ = 3;
    int objects_ = 0;
};

class TEmfWriter {
public:
    enum : uint32_t {
        SetWindowExtEx = 9,
        SetWindowOrgEx = 10,
        SetViewportExtEx = 11,
        SetMapMode = 17,
        SelectObject = 37,
        CreatePen = 38,
        CreateBrushIndirect = 39,
        Ellipse = 42,
        Rectangle = 43,
    };
    static constexpr uint32_t NullPen = 0x80000008;

    struct TRect {
        int32_t left, top, right, bottom;
    };
    // Bounds in device pixels, frame in hundredths of a millimetre, and the
    // reference device in pixels and millimetres.
    TEmfWriter(TRect bounds, TRect frame, int32_t devW = 1920, int32_t devH = 1080,
               int32_t mmW = 508, int32_t mmH = 286);

    void Record(uint32_t type, std::initializer_list<uint32_t> params);
    // Parameters as 32-bit words, then bytes padded to a whole word.
    void Record(uint32_t type, const std::vector<uint32_t>& params, const Bytes& tail);
    void SolidBrush(uint32_t color);
    // A handle for an object made by a record written with Record.
    uint32_t NextHandle() { return handles_++; }
    void Select(uint32_t object) { Record(SelectObject, {object}); }
    void Box(uint32_t type, int32_t l, int32_t t, int32_t r, int32_t b) {
        Record(type, {uint32_t(l), uint32_t(t), uint32_t(r), uint32_t(b)});
    }

    Bytes Finish() const;

private:
    Bytes header_;
    Bytes records_;
    uint32_t count_ = 1;
    uint32_t handles_ = 1;
};

} // namespace mffiles
