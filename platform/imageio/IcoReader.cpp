/*
 * Reads an icon file by first checking its directory and choosing one entry (ChooseEntry), then
 * handing that entry's bytes to ReadEntry. ReadEntry decodes the entry either as PNG or as an icon
 * DIB followed by its 1-bit mask. It then merges the mask and the alpha into one bitmap, which is
 * swapped into out.
 */
#include "imageio/IcoReader.h"

#include "imageio/BmpReader.h"
#include "imageio/PngReader.h"
#include "imageio/ReaderSupport.h"
#include "numbers/Exceptions.h"

#include <algorithm>
#include <vector>

namespace plat::imageio {

namespace {

constexpr int DirHeaderSize = 6;
constexpr int EntrySize = 16;
constexpr uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

[[noreturn]] void Invalid() {
    throw EInvalidGraphic("Icon image is not valid");
}

struct TEntry {
    int64_t pixels = 0;
    int bits = 0;
    int64_t offset = 0;
    int64_t size = 0;
};

// Smallest bit count whose range covers the colour count, capped at 8. For example, 3 gives 2 (2 <
// 3, then 4 ≥ 3), 16 gives 4, and 0 gives 0.
int BitsFromColours(unsigned colours) {
    int bits = 0;
    while (bits < 8 && (1u << bits) < colours)
        ++bits;
    return bits;
}

// Checks the directory and every entry, and picks the one to show.
TEntry ChooseEntry(TPictureStream& in) {
    const int64_t fileSize = in.Size();
    uint8_t head[DirHeaderSize];
    if (!in.Seek(0) || in.Read(head, sizeof head) != sizeof head) Invalid();
    if (U16(head) != 0 || U16(head + 2) != 1) Invalid();
    const int count = U16(head + 4);
    if (count == 0) Invalid();
    const int64_t dirEnd = DirHeaderSize + int64_t(count) * EntrySize;
    if (dirEnd > fileSize) Invalid();
    std::vector<uint8_t> dir(size_t(count) * EntrySize);
    if (in.Read(dir.data(), dir.size()) != dir.size()) Invalid();

    TEntry best;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = &dir[size_t(i) * EntrySize];
        TEntry entry;
        // A stored width or height of 0 stands for 256.
        const int64_t w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
        entry.pixels = w * h;
        // A stored bit count of 0 falls back to the palette size in byte 2.
        entry.bits = U16(e + 6) ? U16(e + 6) : BitsFromColours(e[2]);
        entry.size = U32(e + 8);
        entry.offset = U32(e + 12);
        // The entry's data must start after the directory and fit in the file. Comparing against
        // fileSize - offset, after offset ≤ fileSize is known, cannot overflow.
        if (entry.size == 0 || entry.offset < dirEnd || entry.offset > fileSize ||
            entry.size > fileSize - entry.offset)
            Invalid();
        // The first entry always starts as best. Ties on both pixels and bits keep the earlier
        // entry.
        if (i == 0 || entry.pixels > best.pixels ||
            (entry.pixels == best.pixels && entry.bits > best.bits))
            best = entry;
    }
    return best;
}

// Reads the 1-bit mask rows into transparent (1 where the mask is set), top row first.
void ReadMask(TPictureStream& in, int64_t offset, int width, int height,
              std::vector<uint8_t>& transparent) {
    // Mask rows are padded to 32 bits; a width of 20 gives (20+31)/32*4 = 4 bytes.
    const size_t stride = (size_t(width) + 31) / 32 * 4;
    if (!in.Seek(offset)) Invalid();
    std::vector<uint8_t> row(stride);
    transparent.assign(size_t(width) * size_t(height), 0);
    for (int i = 0; i < height; ++i) {
        if (in.Read(row.data(), stride) != stride) Invalid();
        // Rows are stored bottom first, so stored row i fills output row height-1-i.
        uint8_t* t = &transparent[size_t(height - 1 - i) * size_t(width)];
        for (int x = 0; x < width; ++x)
            t[x] = (row[size_t(x >> 3)] >> (7 - (x & 7))) & 1;
    }
}

void ReadEntry(TPictureStream& in, TBitmap32& out) {
    uint8_t signature[sizeof PngSignature];
    const bool png = in.Read(signature, sizeof signature) == sizeof signature &&
                     std::equal(signature, signature + sizeof signature, PngSignature);
    TBitmap32 colour;
    std::vector<uint8_t> transparent;
    if (png) {
        ReadPngWithAlpha(in, colour);
        transparent.resize(size_t(colour.PixelCount()));
        for (size_t i = 0; i < transparent.size(); ++i)
            transparent[i] = AlphaComponent(colour.Bits()[i]) == 0;
    } else {
        const TIconDib dib = ReadIconDib(in, colour);
        ReadMask(in, dib.MaskOffset, colour.Width(), colour.Height(), transparent);
    }

    TColor32* p = colour.Bits();
    bool anyVisible = false;
    // The scan stops at the first pixel that is unmasked and has non-zero alpha.
    for (size_t i = 0; i < transparent.size() && !anyVisible; ++i)
        anyVisible = !transparent[i] && AlphaComponent(p[i]) != 0;
    if (anyVisible) {
        // Onto transparent black.
        for (size_t i = 0; i < transparent.size(); ++i)
            if (transparent[i] || AlphaComponent(p[i]) == 0) p[i] = 0;
    } else {
        // 32-bit colour without an alpha channel: white where the mask is
        // transparent, the colour made opaque elsewhere.
        for (size_t i = 0; i < transparent.size(); ++i)
            p[i] = transparent[i] ? 0x00FFFFFFu : p[i] | 0xFF000000u;
    }
    out.Swap(colour);
}

} // namespace

void ReadIcon(TPictureStream& in, TBitmap32& out) {
    const TEntry entry = ChooseEntry(in);
    try {
        in.SetWindow(entry.offset, entry.size);
        ReadEntry(in, out);
    } catch (const EInvalidGraphic&) {
        Invalid();
    } catch (const EReadError&) {
        Invalid();
    }
}

} // namespace plat::imageio
