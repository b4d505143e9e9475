#pragma once
// Picture files made for the tests: BMP and icon bytes written by hand, PNG, JPEG and
// TIFF written by their own libraries.

#include "TempFolder.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace picfiles {

using Bytes = std::vector<uint8_t>;

// Little-endian byte writer.
struct TWriter {
    Bytes bytes;
    TWriter& U8(unsigned v) {
        bytes.push_back(uint8_t(v));
        return *this;
    }
    TWriter& U16(unsigned v) { return U8(v & 0xFF).U8(v >> 8); }
    TWriter& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    TWriter& Raw(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
};

// Everything a BMP's headers can say. Offsets and the file size are filled in
// unless given.
struct TBmp {
    uint32_t headerSize = 40;
    int32_t width = 1;
    int32_t height = 1;
    uint16_t planes = 1;
    uint16_t bpp = 24;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    // Red, green, blue, alpha: inside the header from 52 bytes on, after a
    // 40-byte header when maskBytes says so (12 or 16).
    uint32_t masks[4] = {0, 0, 0, 0};
    int maskBytes = 0;
    std::vector<uint32_t> palette; // 0x00RRGGBB
    Bytes pixels;                  // rows as stored, padding included
    int64_t pixelOffset = -1;      // -1: right after the palette
};
Bytes MakeBmp(const TBmp& bmp);
// An RLE8 BMP of side x side pixels whose data ends at once: a file of about
// 1 KB that declares a whole picture of its background.
Bytes MakeEmptyRleBmp(int side);

// An icon's image: bmp's headers without the file header and with the stored
// height doubled, bmp.pixels as the colour rows, then the mask rows as stored
// (1 bit a pixel, bottom row first, each row padded to 4 bytes).
Bytes MakeIconDib(TBmp bmp, const Bytes& mask);

// One entry of an icon's directory. Offset and size are filled in unless given.
struct TIcoEntry {
    uint8_t width = 1; // 0 stands for 256
    uint8_t height = 1;
    uint16_t bpp = 32;
    Bytes image;
    int64_t offset = -1;
    int64_t size = -1;
};
// An icon file: the directory, then the images one after the other.
Bytes MakeIco(const std::vector<TIcoEntry>& entries);

// 8-bit RGBA pixels, rows top to bottom.
struct TRgbaPicture {
    int width = 0;
    int height = 0;
    Bytes rgba;
};

enum class PngKind { Rgba, Rgb, Palette, Gray1, GrayAlpha, Rgb16, RgbaInterlaced };
// The picture stored as the given kind (palette, gray kinds: from red and alpha).
Bytes MakePng(const TRgbaPicture& picture, PngKind kind);

// A PNG whose header claims width x height RGBA pixels, followed by one complete
// but tiny zlib stream: far too little data for the rows it claims.
Bytes MakePngClaiming(uint32_t width, uint32_t height);

// An 8-bit RGBA PNG made one row at a time: row(y, rgba) fills row y's
// 4 * width bytes. Stored unfiltered, so rows that repeat compress well and a
// picture of a gigabyte takes one row of memory to write.
Bytes MakePngByRows(int width, int height, const std::function<void(int, uint8_t*)>& row);

enum class JpegKind { Baseline, Progressive, Gray, AdobeCmyk };
// Stored at quality 100 without subsampling; alpha is ignored. AdobeCmyk stores
// red, green and blue as inverted CMYK the way Photoshop does.
Bytes MakeJpeg(const TRgbaPicture& picture, JpegKind kind);

enum class TiffKind { Rgb, RgbaUnassociated, RgbLzw, Gray };
Bytes MakeTiff(const TRgbaPicture& picture, TiffKind kind);

// The picture as 8-bit RGB in strips of rowsPerStrip rows or, when tileSide is
// not 0, in square tiles of that side (a multiple of 16), with the given compression.
// Only the first share of the first strip's or tile's bytes is stored, so a share
// below 1 leaves it with data that ends early.
Bytes MakeTiffOfParts(const TRgbaPicture& picture, uint32_t rowsPerStrip, uint32_t tileSide,
                      uint16_t compression, double share = 1);

// A TIFF header and one directory, written by hand, for sizes libtiff would not write.
Bytes MakeTiffHeader(uint32_t width, uint32_t height);

// Written by hand: an 8-bit RGB picture of width x height in one LZW strip that
// holds a single pixel. 126 bytes.
Bytes MakeLzwTiffClaiming(uint32_t width, uint32_t height);

// A folder of its own for one test, removed at the end.
class TTempDir {
public:
    std::string Path(const std::string& name) const { return (folder_.Path() / name).string(); }
    // Writes bytes to name and returns its path.
    std::string Write(const std::string& name, const Bytes& bytes) const;

private:
    TempFolder folder_;
};

void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);

// A file of the sample pictures checked in beside the tests (see samples/).
std::string SamplePath(const std::string& name);
// A binary PPM (P6, maxval 255) as opaque RGBA.
TRgbaPicture ReadPpm(const std::string& path);

} // namespace picfiles
