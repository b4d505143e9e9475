#include "imageio/BmpReader.h"

#include "imageio/ReaderSupport.h"
#include "numbers/Exceptions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

namespace plat::imageio {

namespace {

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t BI_ALPHABITFIELDS = 6;

constexpr int FileHeaderSize = 14;
constexpr int CoreHeaderSize = 12;
constexpr int InfoHeaderSize = 40;

[[noreturn]] void Invalid() {
    throw EInvalidGraphic("Bitmap image is not valid");
}

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct TChannel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // False for a mask whose bits are not one run.
    bool Set(uint32_t m) {
        mask = m;
        if (m == 0) return true;
        shift = std::countr_zero(m);
        bits = std::popcount(m);
        uint32_t run = m >> shift;
        return (run & (run + 1)) == 0;
    }
    uint8_t Get(uint32_t pixel) const {
        uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) return uint8_t(v >> (bits - 8));
        uint32_t max = (1u << bits) - 1;
        return uint8_t((v * 255 + max / 2) / max);
    }
};

struct TBmpHeader {
    int64_t fileSize = 0;
    int64_t pixelOffset = 0;
    uint32_t headerSize = 0;
    bool core = false;
    int64_t width = 0;
    int64_t height = 0; // always positive
    bool topDown = false;
    int bpp = 0;
    uint32_t compression = BI_RGB;
    uint32_t colorsUsed = 0;
    TChannel red, green, blue, alpha;
    bool useAlpha = false; // alpha taken from the pixels
    bool icon = false;     // an icon's image: no file header, mask rows after the colour rows
    std::vector<TColor32> palette;
};

bool BitsAllowed(const TBmpHeader& h) {
    switch (h.compression) {
    case BI_RGB:
        if (h.core) return h.bpp == 1 || h.bpp == 4 || h.bpp == 8 || h.bpp == 24;
        return h.bpp == 1 || h.bpp == 4 || h.bpp == 8 || h.bpp == 16 || h.bpp == 24 || h.bpp == 32;
    case BI_RLE8:
        return h.bpp == 8;
    case BI_RLE4:
        return h.bpp == 4;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        return h.bpp == 16 || h.bpp == 32;
    default:
        return false; // JPEG and PNG inside a BMP, OS/2 Huffman and the like
    }
}

void SetMasks(TBmpHeader& h, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    if (!h.red.Set(r) || !h.green.Set(g) || !h.blue.Set(b) || !h.alpha.Set(a)) Invalid();
    if (r == 0 || g == 0 || b == 0) Invalid();
    if ((r & g) || (r & b) || (g & b) || (a & (r | g | b))) Invalid();
    if (h.bpp == 16 && ((r | g | b | a) >> 16)) Invalid();
    h.useAlpha = h.bpp == 32 && a != 0;
}

// Reads and checks the info header at headerStart and the tables after it.
// An icon's image has no file header: its pixels follow the colour table,
// and its height covers the colour rows and the mask rows. Raises
// EOutOfMemory for sizes past the limits before anything of that size is
// allocated.
void ReadInfoHeader(TPictureStream& in, int64_t headerStart, TBmpHeader& h) {
    h.fileSize = in.Size();
    uint8_t hs[4];
    if (!in.Seek(headerStart) || in.Read(hs, sizeof hs) != sizeof hs) Invalid();
    h.headerSize = U32(hs);
    switch (h.headerSize) {
    case CoreHeaderSize:
    case InfoHeaderSize:
    case 52:
    case 56:
    case 108:
    case 124:
        break;
    default:
        Invalid();
    }
    if (h.icon && h.headerSize == CoreHeaderSize) Invalid();
    const int64_t headerEnd = headerStart + int64_t(h.headerSize);
    if (headerEnd > h.fileSize) Invalid();
    std::array<uint8_t, 124> ih{};
    in.ReadBuffer(ih.data() + 4, h.headerSize - 4);

    int planes;
    h.core = h.headerSize == CoreHeaderSize;
    if (h.core) {
        h.width = U16(&ih[4]);
        h.height = U16(&ih[6]);
        planes = U16(&ih[8]);
        h.bpp = U16(&ih[10]);
    } else {
        h.width = int32_t(U32(&ih[4]));
        int64_t height = int32_t(U32(&ih[8])); // INT_MIN stays representable
        h.topDown = height < 0;
        h.height = h.topDown ? -height : height;
        planes = U16(&ih[12]);
        h.bpp = U16(&ih[14]);
        h.compression = U32(&ih[16]);
        h.colorsUsed = U32(&ih[32]);
    }
    if (planes != 1 || !BitsAllowed(h)) Invalid();
    if (h.width <= 0 || h.height == 0) Invalid();
    if (h.icon) {
        if (h.compression != BI_RGB || h.bpp == 16 || h.topDown) Invalid();
        h.height /= 2;
        if (h.height == 0) Invalid();
    }
    const bool rle = h.compression == BI_RLE8 || h.compression == BI_RLE4;
    if (rle && h.topDown) Invalid();
    CheckPictureSize(h.width, h.height);

    // Bit-field masks sit inside the newer headers, or right after a 40-byte one.
    int64_t tableStart = headerEnd;
    if (h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS) {
        const bool withAlpha = h.compression == BI_ALPHABITFIELDS;
        uint8_t m[16] = {};
        if (h.headerSize == InfoHeaderSize) {
            const size_t n = withAlpha ? 16 : 12;
            if (tableStart + int64_t(n) > h.fileSize) Invalid();
            in.ReadBuffer(m, n);
            tableStart += int64_t(n);
        } else {
            std::copy(ih.begin() + 40, ih.begin() + (h.headerSize >= 56 ? 56 : 52), m);
        }
        SetMasks(h, U32(m), U32(m + 4), U32(m + 8), U32(m + 12));
    } else if (h.bpp == 16) {
        SetMasks(h, 0x7C00, 0x03E0, 0x001F, 0);
    }

    if (h.icon) {
        // Deeper images may still carry a table of colorsUsed entries.
        const int64_t entries =
            h.colorsUsed || h.bpp > 8 ? int64_t(h.colorsUsed) : int64_t(1) << h.bpp;
        if (entries > 256) Invalid();
        h.pixelOffset = tableStart + 4 * entries;
    }
    if (h.pixelOffset < tableStart || h.pixelOffset > h.fileSize) Invalid();

    if (h.bpp <= 8) {
        const int64_t entrySize = h.core ? 3 : 4;
        int64_t count = int64_t(1) << h.bpp;
        if (!h.core && h.colorsUsed != 0) {
            if (h.colorsUsed > 256) Invalid();
            count = h.colorsUsed;
        }
        // Writers that store a shorter palette say so through the pixel offset.
        count = std::min(count, (h.pixelOffset - tableStart) / entrySize);
        std::vector<uint8_t> raw(size_t(count * entrySize));
        in.ReadBuffer(raw.data(), raw.size());
        h.palette.resize(size_t(count));
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t* e = &raw[size_t(i * entrySize)];
            h.palette[size_t(i)] = Color32(e[2], e[1], e[0]);
        }
    }
}

TBmpHeader ReadHeader(TPictureStream& in) {
    TBmpHeader h;
    uint8_t fh[FileHeaderSize];
    if (!in.Seek(0) || in.Read(fh, sizeof fh) != sizeof fh) Invalid();
    if (fh[0] != 'B' || fh[1] != 'M') Invalid();
    h.pixelOffset = U32(fh + 10);
    ReadInfoHeader(in, FileHeaderSize, h);
    return h;
}

TColor32 PaletteColor(const TBmpHeader& h, unsigned index) {
    if (index >= h.palette.size()) Invalid();
    return h.palette[index];
}

void DecodeRow(const TBmpHeader& h, const uint8_t* src, TColor32* dst) {
    const int64_t w = h.width;
    switch (h.bpp) {
    case 1:
        for (int64_t x = 0; x < w; ++x)
            dst[x] = PaletteColor(h, (src[x >> 3] >> (7 - (x & 7))) & 1);
        break;
    case 4:
        for (int64_t x = 0; x < w; ++x)
            dst[x] = PaletteColor(h, (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F);
        break;
    case 8:
        for (int64_t x = 0; x < w; ++x)
            dst[x] = PaletteColor(h, src[x]);
        break;
    case 16:
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t p = U16(src + 2 * x);
            dst[x] = Color32(h.red.Get(p), h.green.Get(p), h.blue.Get(p));
        }
        break;
    case 24:
        for (int64_t x = 0; x < w; ++x) {
            const uint8_t* p = src + 3 * x;
            dst[x] = Color32(p[2], p[1], p[0]);
        }
        break;
    case 32:
        if (h.compression == BI_RGB) {
            // Stored bytes as they are, the fourth one as alpha.
            for (int64_t x = 0; x < w; ++x) {
                const uint8_t* p = src + 4 * x;
                dst[x] = Color32(p[2], p[1], p[0], p[3]);
            }
        } else {
            for (int64_t x = 0; x < w; ++x) {
                const uint32_t p = U32(src + 4 * x);
                dst[x] = Color32(h.red.Get(p), h.green.Get(p), h.blue.Get(p),
                                 h.useAlpha ? h.alpha.Get(p) : 255);
            }
        }
        break;
    }
}

void ReadUncompressed(TPictureStream& in, const TBmpHeader& h, TBitmap32& out) {
    const int64_t stride = (h.width * h.bpp + 31) / 32 * 4;
    // Never trust the stored image size; the rows must all be in the file.
    if (h.pixelOffset + stride * h.height > h.fileSize) throw EReadError();
    // Every row is written as it is read.
    out.SetSizeUnfilled(int(h.width), int(h.height));
    if (!in.Seek(h.pixelOffset)) throw EReadError();
    std::vector<uint8_t> row(static_cast<size_t>(stride));
    for (int64_t i = 0; i < h.height; ++i) {
        in.ReadBuffer(row.data(), row.size());
        const int64_t y = h.topDown ? i : h.height - 1 - i;
        DecodeRow(h, row.data(), out.ScanLine(int(y)));
    }
}

// Buffered bytes of the run-length data, up to the end of the file.
class TByteSource {
public:
    explicit TByteSource(TPictureStream& in) : in_(in) {}
    bool Next(uint8_t& b) {
        if (pos_ == len_) {
            len_ = in_.Read(buffer_.data(), buffer_.size());
            pos_ = 0;
            if (len_ == 0) return false;
        }
        b = buffer_[pos_++];
        return true;
    }

private:
    TPictureStream& in_;
    std::array<uint8_t, 4096> buffer_;
    size_t pos_ = 0;
    size_t len_ = 0;
};

// The rows of a run-length picture, written bottom row first. Pixels the data
// skips take palette entry 0, as a zeroed index buffer would. Each row is filled
// just before the data first reaches it and the rest at the end, so that a short
// file claiming a large picture costs little.
class TRleRows {
public:
    TRleRows(const TBmpHeader& h, TBitmap32& out)
        : out_(out), width_(h.width), height_(h.height),
          skipped_(h.palette.empty() ? clBlack32 : h.palette[0]) {
        out.SetSizeUnfilled(int(width_), int(height_));
    }
    // Row y counted from the bottom, filled with entry 0 the first time.
    TColor32* Row(int64_t y) {
        FillTo(y);
        return out_.ScanLine(int(height_ - 1 - y));
    }
    void FillRest() { FillTo(height_ - 1); }

private:
    void FillTo(int64_t y) {
        for (; filled_ <= y && filled_ < height_; ++filled_) {
            TColor32* line = out_.ScanLine(int(height_ - 1 - filled_));
            std::fill(line, line + width_, skipped_);
        }
    }

    TBitmap32& out_;
    int64_t width_, height_;
    TColor32 skipped_;
    int64_t filled_ = 0; // rows filled, counted from the bottom
};

void DecodeRle(TPictureStream& in, const TBmpHeader& h, TRleRows& rows) {
    const int64_t w = h.width, height = h.height;
    if (!in.Seek(h.pixelOffset)) throw EReadError();
    TByteSource src(in);
    const bool four = h.compression == BI_RLE4;
    int64_t x = 0, y = 0; // y counts rows from the bottom
    auto put = [&](unsigned index) { rows.Row(y)[x++] = PaletteColor(h, index); };
    auto next = [&]() {
        uint8_t b;
        if (!src.Next(b)) {
            // The end-of-picture mark may be missing once every row is complete.
            if (y >= height || (y == height - 1 && x == w)) return -1;
            throw EReadError();
        }
        return int(b);
    };
    for (;;) {
        const int count = next();
        if (count < 0) return;
        const int value = next();
        if (value < 0) return;
        if (count > 0) {
            if (y >= height || x + count > w) Invalid();
            for (int i = 0; i < count; ++i)
                put(four ? ((i & 1) ? value & 0x0F : value >> 4) : unsigned(value));
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            if (++y > height) Invalid();
            break;
        case 1: // end of picture
            return;
        case 2: { // delta
            const int dx = next();
            if (dx < 0) return;
            const int dy = next();
            if (dy < 0) return;
            x += dx;
            y += dy;
            if (x > w || y > height || (y == height && x > 0)) Invalid();
            break;
        }
        default: { // absolute run of `value` pixels, padded to 16 bits
            if (y >= height || x + value > w) Invalid();
            const int bytes = four ? (value + 1) / 2 : value;
            int b = 0;
            for (int i = 0; i < value; ++i) {
                if (!four || (i & 1) == 0) {
                    b = next();
                    if (b < 0) return;
                }
                put(four ? ((i & 1) ? b & 0x0F : b >> 4) : unsigned(b));
            }
            if ((bytes & 1) && next() < 0) return;
            break;
        }
        }
    }
}

void ReadRle(TPictureStream& in, const TBmpHeader& h, TBitmap32& out) {
    TRleRows rows(h, out);
    DecodeRle(in, h, rows);
    rows.FillRest();
}

} // namespace

void ReadBmp(TPictureStream& in, TBitmap32& out) {
    const TBmpHeader h = ReadHeader(in);
    if (h.compression == BI_RLE8 || h.compression == BI_RLE4)
        ReadRle(in, h, out);
    else
        ReadUncompressed(in, h, out);
}

TIconDib ReadIconDib(TPictureStream& in, TBitmap32& colour) {
    TBmpHeader h;
    h.icon = true;
    ReadInfoHeader(in, 0, h);
    ReadUncompressed(in, h, colour);
    return {h.bpp, h.pixelOffset + (h.width * h.bpp + 31) / 32 * 4 * h.height};
}

} // namespace plat::imageio
