/*
 * Reads the headers and record chains of WMF and EMF files to find the frame a picture covers, its
 * size in 96-dpi pixels and its layout, then builds the copy of the file that the players are
 * given. For WMF, ReadWmfLayout walks the records with WalkWmf and replays mapping records through
 * TWmfMapping, which follows libwmf's window, viewport and map-mode arithmetic, until the first
 * record that draws. The frame comes from the mapped window if the file sets one, otherwise from
 * the placeable box, otherwise from a per-unit scale for the drawn extent. PrepareWmf must get the
 * layout that ReadWmfLayout filled from the same bytes: it copies the records up to EOF, may
 * insert a viewport extent record ahead of them, and rewrites the header's size fields. For EMF,
 * ReadEmfLayout checks the header and record chain and takes the frame from the header's
 * millimetre frame or its device bounds; PrepareEmf copies and pads the file and writes that
 * frame, floored to integers, into the header bounds.
 */
#include "imageio/metafile/MetafileLayout.h"

#include "imageio/LittleEndian.h"

#include <algorithm>
#include <cmath>

namespace plat::imageio::metafile::detail {

namespace {

// U32's result read as two's complement, so header coordinates below zero come out negative.
int32_t S32(const uint8_t* p) {
    return int32_t(U32(p));
}
// Low byte first, the byte order both formats use; PutU32 writes the low half, then the high half.
void PutU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
    PutU16(p, uint16_t(v));
    PutU16(p + 2, uint16_t(v >> 16));
}

// NaN and infinity fail isfinite, and the strict comparisons reject zero width or height, so a
// passing frame has positive area.
bool ValidRect(const TRect& r) {
    return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) &&
           std::isfinite(r.bottom) && r.left < r.right && r.top < r.bottom;
}

// The corners may come in either order; (10, 5) and (2, 8) give left 2, top 5, right 10, bottom 8.
// A negative extent swaps mapped corners, which this undoes.
TRect Normalised(double x1, double y1, double x2, double y2) {
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// ---------------------------------------------------------------- WMF

constexpr uint32_t PlaceableKey = 0x9AC6CDD7;
// A placeable file has this many header bytes ahead of the standard header; ReadWmfLayout checks
// that both fit before it reads either.
constexpr size_t PlaceableSize = 22;
constexpr size_t MetaHeaderSize = 18;
// Saved drawing states a file may hold at once.
constexpr size_t MaxSavedStates = 256;

enum : uint16_t {
    MetaEof = 0x0000,
    MetaSaveDc = 0x001E,
    MetaRealizePalette = 0x0035,
    MetaSetPalEntries = 0x0037,
    MetaSetBkMode = 0x0102,
    MetaSetMapMode = 0x0103,
    MetaSetRop2 = 0x0104,
    MetaSetRelAbs = 0x0105,
    MetaSetPolyFillMode = 0x0106,
    MetaSetStretchBltMode = 0x0107,
    MetaSetTextCharExtra = 0x0108,
    MetaRestoreDc = 0x0127,
    MetaSelectClipRegion = 0x012C,
    MetaSelectObject = 0x012D,
    MetaSetTextAlign = 0x012E,
    MetaResizePalette = 0x0139,
    MetaDibCreatePatternBrush = 0x0142,
    MetaSetLayout = 0x0149,
    MetaDeleteObject = 0x01F0,
    MetaCreatePatternBrush = 0x01F9,
    MetaSetBkColor = 0x0201,
    MetaSetTextColor = 0x0209,
    MetaSetTextJustification = 0x020A,
    MetaSetWindowOrg = 0x020B,
    MetaSetWindowExt = 0x020C,
    MetaSetViewportOrg = 0x020D,
    MetaSetViewportExt = 0x020E,
    MetaOffsetWindowOrg = 0x020F,
    MetaOffsetViewportOrg = 0x0211,
    MetaMoveTo = 0x0214,
    MetaOffsetClipRgn = 0x0220,
    MetaSetMapperFlags = 0x0231,
    MetaSelectPalette = 0x0234,
    MetaScaleWindowExt = 0x0410,
    MetaScaleViewportExt = 0x0412,
    MetaExcludeClipRect = 0x0415,
    MetaIntersectClipRect = 0x0416,
    MetaAnimatePalette = 0x0436,
    MetaEscape = 0x0626,
    MetaCreatePalette = 0x00F7,
    MetaCreatePenIndirect = 0x02FA,
    MetaCreateFontIndirect = 0x02FB,
    MetaCreateBrushIndirect = 0x02FC,
    MetaCreateRegion = 0x06FF,
};

// Records that neither draw nor change the mapping: the frame is read past them.
bool NeitherDrawsNorMaps(uint16_t function) {
    // In ReadWmfLayout, a function that is neither listed here nor taken by TWmfMapping::Apply
    // counts as drawing. An unknown code therefore stops the mapping replay instead of being
    // passed over.
    switch (function) {
    case MetaSetBkColor:
    case MetaSetBkMode:
    case MetaSetRop2:
    case MetaSetRelAbs:
    case MetaSetPolyFillMode:
    case MetaSetStretchBltMode:
    case MetaSetTextCharExtra:
    case MetaSetTextColor:
    case MetaSetTextJustification:
    case MetaSetTextAlign:
    case MetaSetMapperFlags:
    case MetaSetLayout:
    case MetaSelectObject:
    case MetaSelectPalette:
    case MetaRealizePalette:
    case MetaSetPalEntries:
    case MetaAnimatePalette:
    case MetaResizePalette:
    case MetaCreatePalette:
    case MetaCreatePenIndirect:
    case MetaCreateBrushIndirect:
    case MetaCreateFontIndirect:
    case MetaCreatePatternBrush:
    case MetaDibCreatePatternBrush:
    case MetaDeleteObject:
    case MetaEscape:
    case MetaMoveTo:
    case MetaExcludeClipRect:
    case MetaIntersectClipRect:
    case MetaOffsetClipRgn:
    case MetaSelectClipRegion:
    case MetaCreateRegion:
        return true;
    default:
        return false;
    }
}

enum : uint16_t {
    MmText = 1,
    MmLoMetric = 2,
    MmHiMetric = 3,
    MmLoEnglish = 4,
    MmHiEnglish = 5,
    MmTwips = 6,
    MmIsotropic = 7,
    MmAnisotropic = 8,
    MmPlaceable = 0xFFFF, // libwmf's own mode for a placeable file's units
};

// libwmf's mapping state, with its rules: device units are points for the
// fixed modes, the viewport belongs to the player and is not saved with the
// device context, and a viewport origin is scaled when it is set.
class TWmfMapping {
public:
    // A placeable file starts in MmPlaceable, which SetMapMode's default branch sets to 72 /
    // unitsPerInch points per unit; any other file starts in text mode, at one device unit per
    // logical unit.
    TWmfMapping(bool placeable, uint16_t unitsPerInch)
        : placeable_(placeable), unitsPerInch_(unitsPerInch) {
        SetMapMode(placeable ? MmPlaceable : MmText);
    }

    // Once set, the failure flag stays set; no method clears it.
    bool Failed() const { return failed_; }
    bool WindowSet() const { return dc_.windowSet; }
    int64_t WindowWidth() const { return dc_.w; }
    int64_t WindowHeight() const { return dc_.h; }

    // Applies one mapping record; false when the record is not one.
    bool Apply(uint16_t function, const int16_t* p, size_t count) {
        // Checks the parameter count, and also answers false after any earlier failure, so a
        // failed mapping is not changed further.
        auto need = [&](size_t n) {
            if (count < n) failed_ = true;
            return !failed_;
        };
        switch (function) {
        case MetaSetMapMode:
            if (need(1)) SetMapMode(uint16_t(p[0]));
            return true;
        // Parameters are stored last-first: here and in each two-value record below, p[1] is x and
        // p[0] is y.
        case MetaSetWindowOrg:
            if (need(2)) dc_.ox = p[1], dc_.oy = p[0];
            return true;
        case MetaSetWindowExt:
            if (need(2)) {
                dc_.w = p[1], dc_.h = p[0];
                dc_.windowSet = true;
                Recompute();
            }
            return true;
        case MetaSetViewportOrg:
            // The origin is scaled by the pw and ph in effect when it is set, and is not rescaled
            // by a later change of mode or extent.
            if (need(2)) vpOx_ = p[1] * dc_.pw, vpOy_ = p[0] * dc_.ph;
            return true;
        case MetaSetViewportExt:
            if (need(2)) {
                vpW_ = p[1], vpH_ = p[0];
                Recompute();
            }
            return true;
        case MetaOffsetWindowOrg:
            if (need(2)) dc_.ox += p[1], dc_.oy += p[0];
            return true;
        case MetaOffsetViewportOrg:
            if (need(2)) vpOx_ += p[1] * dc_.pw, vpOy_ += p[0] * dc_.ph;
            return true;
        case MetaScaleWindowExt:
        case MetaScaleViewportExt:
            // p[3]/p[2] scales x and p[1]/p[0] scales y; a zero denominator fails before any
            // division. An extent of 1000 scaled by 3/2 becomes 1500.
            if (need(4)) {
                int64_t& w = function == MetaScaleWindowExt ? dc_.w : vpW_;
                int64_t& h = function == MetaScaleWindowExt ? dc_.h : vpH_;
                if (p[2] == 0 || p[0] == 0) {
                    failed_ = true;
                    return true;
                }
                w = Scaled(w, p[3], p[2]);
                h = Scaled(h, p[1], p[0]);
                Recompute();
            }
            return true;
        case MetaSaveDc:
            // A 257th save with no restore in between marks the mapping failed.
            if (saved_.size() >= MaxSavedStates) {
                failed_ = true;
                return true;
            }
            // Only dc_ is saved; the viewport members keep their current values.
            saved_.push_back(dc_);
            return true;
        case MetaRestoreDc:
            // A restore with nothing saved fails. The record's count parameter is not read: each
            // restore takes back exactly one state.
            if (saved_.empty()) {
                failed_ = true;
            } else {
                dc_ = saved_.back();
                saved_.pop_back();
            }
            return true;
        default:
            return false;
        }
    }

    // A logical point in libwmf's device units.
    void Map(int64_t x, int64_t y, double& dx, double& dy) {
        // In text mode with window origin (100, 50), the point (130, 70) maps to dx = 30 - vpOx_
        // and dy = 20 - vpOy_.
        double pw = 0, ph = 0;
        Scale(pw, ph);
        dx = double(x - dc_.ox) * pw - vpOx_;
        dy = double(y - dc_.oy) * ph - vpOy_;
    }

    // Device units per logical unit, signed as libwmf maps: the window over
    // the viewport in the scaled modes; in the fixed modes the mode's size,
    // turned round along an axis where the window's extent is negative.
    void Scale(double& pw, double& ph) {
        // The scaled modes work from the current extents and not from dc_.pw. A restored dc_
        // carries the pw it was saved with, but the viewport extents are not restored with it.
        pw = dc_.pw, ph = dc_.ph;
        if (ScaledMode()) {
            if (dc_.w == 0 || vpW_ == 0 || dc_.h == 0 || vpH_ == 0) {
                failed_ = true;
                return;
            }
            pw = double(vpW_) / double(dc_.w);
            ph = double(vpH_) / double(dc_.h);
            return;
        }
        // In twips, a window height of -2000 gives ph = -0.05, so y increases upward in device
        // units.
        if (dc_.w < 0) pw = -pw;
        if (dc_.h < 0) ph = -ph;
    }

    // Maps the window origin and its far corner; normalising keeps left < right when an extent is
    // negative.
    TRect Window() {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        Map(dc_.ox, dc_.oy, x1, y1);
        Map(dc_.ox + dc_.w, dc_.oy + dc_.h, x2, y2);
        return Normalised(x1, y1, x2, y2);
    }

private:
    // The state that SaveDc and RestoreDc keep: window origin and extent, the units per logical
    // unit, and the mode.
    struct TDc {
        int64_t ox = 0, oy = 0, w = 1024, h = 1024;
        double pw = 1, ph = 1;
        uint16_t mode = MmText;
        bool windowSet = false;
    };

    bool ScaledMode() const { return dc_.mode == MmIsotropic || dc_.mode == MmAnisotropic; }

    // libwmf scales in doubles and truncates into 32 bits; a result outside
    // them would be undefined there, so such a file is refused.
    int64_t Scaled(int64_t v, int64_t num, int64_t den) {
        // For -7 × 1 / 2, trunc gives -3. A magnitude at or beyond 2147483647 marks the mapping
        // failed and returns v unchanged.
        const double r = std::trunc(double(v) * double(num) / double(den));
        if (!(std::fabs(r) < 2147483647.0)) {
            failed_ = true;
            return v;
        }
        return int64_t(r);
    }

    // In the scaled modes, keeps dc_.pw and dc_.ph in step with the extents. A zero extent fails
    // instead of dividing by it, and the fixed modes keep their own sizes.
    void Recompute() {
        if (!ScaledMode()) return;
        if (dc_.w == 0 || vpW_ == 0 || dc_.h == 0 || vpH_ == 0) {
            failed_ = true;
            return;
        }
        dc_.pw = double(vpW_) / double(dc_.w);
        dc_.ph = double(vpH_) / double(dc_.h);
    }

    void SetMapMode(uint16_t mode) {
        // MmLoMetric's 0.1 mm becomes 0.1 × 72 / 25.4 ≈ 0.2835 points per unit.
        constexpr double PointsPerMm = 72.0 / 25.4;
        switch (mode) {
        case MmText:
            dc_.pw = dc_.ph = 1;
            break;
        case MmLoMetric:
            dc_.pw = dc_.ph = 0.1 * PointsPerMm;
            break;
        case MmHiMetric:
            dc_.pw = dc_.ph = 0.01 * PointsPerMm;
            break;
        case MmLoEnglish:
            dc_.pw = dc_.ph = 0.72;
            break;
        case MmHiEnglish:
            dc_.pw = dc_.ph = 0.072;
            break;
        case MmTwips:
            dc_.pw = dc_.ph = 0.05;
            break;
        case MmIsotropic:
        case MmAnisotropic:
            // libwmf recomputes under the mode it leaves.
            Recompute();
            break;
        default:
            // An unknown mode fails a non-placeable file and leaves its mode unchanged. A
            // placeable file takes its own units instead: at 1440 units per inch that is 0.05
            // points, the same as twips.
            if (!placeable_) {
                failed_ = true;
                return;
            }
            dc_.pw = dc_.ph = 72.0 / unitsPerInch_;
            mode = MmPlaceable;
            break;
        }
        // The mode is stored only after the switch, so Recompute in the scaled cases still sees
        // the previous mode. Going from text to anisotropic keeps pw at 1 until the next extent
        // record.
        dc_.mode = mode;
    }

    bool placeable_;
    uint16_t unitsPerInch_;
    bool failed_ = false;
    TDc dc_;
    std::vector<TDc> saved_;
    double vpOx_ = 0, vpOy_ = 0;
    int64_t vpW_ = 1024, vpH_ = 1024;
};

// offset is in bytes from the start of the file. words is the whole record's size in 16-bit words,
// counting its 3-word size and function header.
struct TWmfRecord {
    size_t offset;
    uint32_t words;
    uint16_t function;
};

// Walks the record chain up to EOF; false when a record leaves the file or
// there is no EOF.
template <typename F> bool WalkWmf(const uint8_t* data, size_t size, size_t first, F&& each) {
    size_t off = first;
    for (;;) {
        // Each record is checked to fit before off moves past it, so off never exceeds size and
        // this subtraction cannot wrap.
        if (size - off < 6) return false;
        const uint32_t words = U32(data + off);
        const uint16_t function = U16(data + off + 4);
        // The 64-bit product keeps a huge count from overflowing. A count below 3 cannot hold its
        // own header, and a count of 0 would never move off.
        if (words < 3 || uint64_t(words) * 2 > size - off) return false;
        each(TWmfRecord{off, words, function});
        off += size_t(words) * 2;
        // The EOF record is passed to each before the walk ends. A function-0 record longer than 3
        // words is walked past like any other.
        if (words == 3 && function == MetaEof) return true;
    }
}

} // namespace

bool ReadWmfLayout(const uint8_t* data, size_t size, TWmfLayout& layout) {
    // Cleared first, so a false return leaves none of an earlier call's values behind.
    layout = {};
    if (size < MetaHeaderSize) return false;
    uint16_t unitsPerInch = 0;
    int16_t box[4] = {};
    // A placeable header holds four int16 box coordinates and a units-per-inch count. A zero count
    // is refused, since the size and mapping are later divided by it.
    if (U32(data) == PlaceableKey) {
        if (size < PlaceableSize + MetaHeaderSize) return false;
        layout.placeable = true;
        for (int i = 0; i < 4; ++i)
            box[i] = int16_t(U16(data + 6 + 2 * i));
        unitsPerInch = U16(data + 14);
        if (unitsPerInch == 0) return false;
        layout.headerOffset = PlaceableSize;
    }
    const uint8_t* head = data + layout.headerOffset;
    const uint16_t type = U16(head);
    // The second field is the header's own size in words: 9 words is the 18 bytes of
    // MetaHeaderSize.
    if ((type != 1 && type != 2) || U16(head + 2) != 9) return false;

    TWmfMapping mapping(layout.placeable, unitsPerInch);
    bool drawn = false;
    std::vector<int16_t> params;
    // libwmf keeps every saved state and looks through all it holds at each
    // free, so its time grows with the square of the depth. It takes back one
    // state per restore whatever the count says: a restore of 255 states
    // after 255 saves leaves 254 of them. No real drawing nests deeply.
    int64_t savedDepth = 0;
    // Counts nesting over the whole file, while TWmfMapping only sees records up to the first
    // drawing record. 257 saves before their restores set tooDeep.
    bool tooDeep = false;
    const bool complete =
        WalkWmf(data, size, layout.headerOffset + MetaHeaderSize, [&](const TWmfRecord& r) {
            // On a complete walk, eofEnd ends at the EOF record, so bytes after it are left out.
            layout.maxRecordWords = std::max(layout.maxRecordWords, r.words);
            layout.eofEnd = r.offset + size_t(r.words) * 2;
            // Noted anywhere in the file, even after drawing begins, so PrepareWmf adds no
            // viewport to a file that sets its own.
            if (r.function == MetaSetViewportExt) layout.setsViewportExt = true;
            if (r.function == MetaSaveDc && ++savedDepth > int64_t(MaxSavedStates)) tooDeep = true;
            if (r.function == MetaRestoreDc && savedDepth > 0) --savedDepth;
            // The frame is the mapping in effect when drawing starts; mapping records after the
            // first drawing record, and EOF itself, are not applied.
            if (drawn || mapping.Failed() || r.function == MetaEof) return;
            // A record's parameters are the int16 words that follow its 3-word header.
            params.resize(r.words - 3);
            for (size_t i = 0; i < params.size(); ++i)
                params[i] = int16_t(U16(data + r.offset + 6 + 2 * i));
            if (!mapping.Apply(r.function, params.data(), params.size()) &&
                !NeitherDrawsNorMaps(r.function))
                drawn = true;
        });
    if (!complete || tooDeep || mapping.Failed()) return false;

    // The 64-bit difference holds a box from -32768 to 32767, which is 65535 wide and does not fit
    // in int16.
    const int64_t boxW = std::abs(int64_t(box[2]) - box[0]);
    const int64_t boxH = std::abs(int64_t(box[3]) - box[1]);
    if (mapping.WindowSet()) {
        layout.frame = mapping.Window();
    } else if (layout.placeable) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        mapping.Map(box[0], box[1], x1, y1);
        mapping.Map(box[2], box[3], x2, y2);
        layout.frame = Normalised(x1, y1, x2, y2);
    } else {
        // Neither: the frame is what the file draws, known only once libwmf
        // has scanned it, one pixel per logical unit.
        layout.drawnFrame = true;
        // The sign of each unit is dropped. This branch returns before size and viewport are set,
        // so both stay zero.
        mapping.Scale(layout.unitX, layout.unitY);
        layout.unitX = std::fabs(layout.unitX), layout.unitY = std::fabs(layout.unitY);
        return !mapping.Failed() && layout.unitX > 0 && layout.unitY > 0 &&
               std::isfinite(layout.unitX) && std::isfinite(layout.unitY);
    }
    if (mapping.Failed() || !ValidRect(layout.frame)) return false;

    // A viewport for the files that set none, in the device units of the
    // fixed modes (points for a placeable file, logical units for the
    // others), so that a window maps onto the same place in either.
    double viewportW = 0, viewportH = 0;
    // At 1440 units per inch, a 2880 × 1440 box gives a size of 192 × 96 pixels and a viewport of
    // 144 × 72 points.
    if (layout.placeable && boxW > 0 && boxH > 0) {
        layout.size = {double(boxW) * 96 / unitsPerInch, double(boxH) * 96 / unitsPerInch};
        viewportW = double(boxW) * 72 / unitsPerInch, viewportH = double(boxH) * 72 / unitsPerInch;
    } else if (mapping.WindowSet() && mapping.WindowWidth() != 0 && mapping.WindowHeight() != 0) {
        // No physical size: the window's proportions, 1024 pixels on the longer side.
        const double w = double(std::abs(mapping.WindowWidth()));
        const double h = double(std::abs(mapping.WindowHeight()));
        // A 2000 × -1000 window gives a scale of 0.512, a size of 1024 × 512 and a viewport of
        // 2000 × 1000.
        const double scale = 1024 / std::max(w, h);
        layout.size = {w * scale, h * scale};
        viewportW = w, viewportH = h;
    } else {
        // A placeable file with an empty box and no window has no size to give.
        return false;
    }
    if (!layout.setsViewportExt) {
        // Scales the longer side down to int16's 32767 if it is larger: 65535 × 100 becomes 32767
        // × 50. The clamp keeps a tiny side from rounding to 0.
        const double fit = std::min(1.0, 32767 / std::max(viewportW, viewportH));
        layout.viewportW = int16_t(std::clamp(std::lround(viewportW * fit), 1L, 32767L));
        layout.viewportH = int16_t(std::clamp(std::lround(viewportH * fit), 1L, 32767L));
    }
    return true;
}

std::vector<uint8_t> PrepareWmf(const uint8_t* data, const TWmfLayout& layout) {
    // The placeable and standard headers are copied unchanged; the records follow them.
    std::vector<uint8_t> out(data, data + layout.headerOffset + MetaHeaderSize);
    // The extra room covers the 10-byte viewport record inserted below.
    out.reserve(layout.eofEnd + 16);
    uint32_t maxWords = layout.maxRecordWords;
    if (layout.viewportW > 0 && layout.viewportH > 0) {
        // Set once, before anything, as the caller of a player sets it: every
        // window the file sets then maps onto the same place.
        uint8_t viewport[10];
        // 5 words, 10 bytes: the size, the function, then height before width, in the reversed
        // order that Apply reads.
        PutU32(viewport, 5);
        PutU16(viewport + 4, MetaSetViewportExt);
        PutU16(viewport + 6, uint16_t(layout.viewportH));
        PutU16(viewport + 8, uint16_t(layout.viewportW));
        out.insert(out.end(), viewport, viewport + sizeof viewport);
        maxWords = std::max<uint32_t>(maxWords, 5);
    }
    // The walk is bounded by eofEnd, so it copies records up to EOF and drops anything after. Its
    // result is not checked; the chain was already found complete by ReadWmfLayout on the same
    // data.
    WalkWmf(data, layout.eofEnd, layout.headerOffset + MetaHeaderSize, [&](const TWmfRecord& r) {
        out.insert(out.end(), data + r.offset, data + r.offset + size_t(r.words) * 2);
    });
    uint8_t* head = out.data() + layout.headerOffset;
    // The size is counted in words from the standard header, without the placeable header. The
    // largest-record field includes any inserted record.
    PutU32(head + 6, uint32_t((out.size() - layout.headerOffset) / 2));
    PutU32(head + 12, maxWords);
    return out;
}

// ---------------------------------------------------------------- EMF

namespace {

constexpr uint32_t EmrHeader = 1;
constexpr uint32_t EmrEof = 14;
constexpr uint32_t EmfSignature = 0x464D4520; // " EMF"
constexpr size_t EmfHeaderSize = 88;
constexpr double HundredthsMmPerInch = 2540;

} // namespace

bool ReadEmfLayout(const uint8_t* data, size_t size, TEmfLayout& layout) {
    layout = {};
    if (size < EmfHeaderSize) return false;
    const uint32_t headerSize = U32(data + 4);
    // The first record must be the header, with a size that is a multiple of 4, at least
    // EmfHeaderSize, within the data, and carrying the signature.
    if (U32(data) != EmrHeader || headerSize < EmfHeaderSize || headerSize % 4 != 0 ||
        headerSize > size || U32(data + 40) != EmfSignature)
        return false;

    size_t off = 0;
    // The walk starts at offset 0, so the header is the first record checked; a second header
    // record fails the file.
    for (;;) {
        if (size - off < 8) return false;
        const uint32_t type = U32(data + off);
        const uint32_t recordSize = U32(data + off + 4);
        if (recordSize < 8 || recordSize % 4 != 0 || recordSize > size - off) return false;
        if (off != 0 && type == EmrHeader) return false;
        off += recordSize;
        if (type == EmrEof) break;
    }
    layout.eofEnd = off;

    // The reference device's size in pixels and in millimetres; all must be positive so that sx
    // and sy are positive and finite.
    const int32_t devW = S32(data + 72), devH = S32(data + 76);
    const int32_t mmW = S32(data + 80), mmH = S32(data + 84);
    if (devW <= 0 || devH <= 0 || mmW <= 0 || mmH <= 0) return false;
    // Reference-device pixels per hundredth of a millimetre.
    const double sx = double(devW) / (double(mmW) * 100), sy = double(devH) / (double(mmH) * 100);

    const int64_t fl = S32(data + 24), ft = S32(data + 28), fr = S32(data + 32),
                  fb = S32(data + 36);
    const int64_t bl = S32(data + 8), bt = S32(data + 12), br = S32(data + 16), bb = S32(data + 20);
    if (fr > fl && fb > ft) {
        // The frame is in hundredths of a millimetre: 2540 wide is one inch, so 96 pixels. With
        // 1920 pixels over 508 mm, sx ≈ 0.0378 and that frame spans 96 device pixels.
        layout.size = {double(fr - fl) * 96 / HundredthsMmPerInch,
                       double(fb - ft) * 96 / HundredthsMmPerInch};
        layout.frame = {double(fl) * sx, double(ft) * sy, double(fr) * sx, double(fb) * sy};
    } else if (br >= bl && bb >= bt) {
        // The bounds are inclusive, in device pixels.
        layout.size = {double(br - bl + 1) / sx * 96 / HundredthsMmPerInch,
                       double(bb - bt + 1) / sy * 96 / HundredthsMmPerInch};
        // Bounds 0 to 99 give right = 100, 100 pixels wide; on the 1920-pixel, 508 mm device
        // above, that is also a size of 100 pixels.
        layout.frame = {double(bl), double(bt), double(br + 1), double(bb + 1)};
    } else {
        // The frame and the bounds are both empty.
        return false;
    }
    // The frame goes back into 32-bit bounds.
    constexpr double Reach = double(1 << 30);
    const TRect& f = layout.frame;
    // Below 2^30, the floors and the +1 in PrepareEmf stay inside int32.
    return ValidRect(f) && std::fabs(f.left) < Reach && std::fabs(f.top) < Reach &&
           std::fabs(f.right) < Reach && std::fabs(f.bottom) < Reach;
}

std::vector<uint8_t> PrepareEmf(const uint8_t* data, const TEmfLayout& layout, TRect& bounds) {
    // Records past the EOF are dropped, and EmfPadding zero bytes follow the copy.
    std::vector<uint8_t> out(data, data + layout.eofEnd);
    out.resize(out.size() + EmfPadding, 0);
    const TRect& f = layout.frame;
    // Floors each edge, keeping right and bottom at least one past left and top: a frame from 5.2
    // to 5.9 becomes 5 to 6.
    const int32_t left = int32_t(std::floor(f.left)), top = int32_t(std::floor(f.top));
    const int32_t right = std::max(left + 1, int32_t(std::floor(f.right)));
    const int32_t bottom = std::max(top + 1, int32_t(std::floor(f.bottom)));
    // The uint32 cast keeps a negative coordinate's two's-complement bits, which S32 reads back as
    // the same value.
    PutU32(out.data() + 8, uint32_t(left));
    PutU32(out.data() + 12, uint32_t(top));
    PutU32(out.data() + 16, uint32_t(right));
    PutU32(out.data() + 20, uint32_t(bottom));
    // The same integers written into the header; RenderEmf's Document offsets the view box by
    // their corner.
    bounds = {double(left), double(top), double(right), double(bottom)};
    return out;
}

} // namespace plat::imageio::metafile::detail
