/*
 * Builds BMP files in memory with picfiles::MakeBmp, writes them into a temporary folder and loads
 * them through LoadOutcome. One table lists stored forms with the exact pixels each must decode
 * to, top row first. The other lists damaged files with the outcome name the loader must report.
 * Both tables feed parameterised tests whose names come from CamelName of each case's name.
 */
#include "LoadOutcome.h"
#include "PictureFiles.h"
#include "TestNames.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

using namespace plat;
using picfiles::Bytes;
using picfiles::TBmp;

namespace {

// Six colours matching palette entries 0..5, so index 0 is red: RLE pixels that are skipped or
// never written decode as red.
constexpr TColor32 R = Color32(255, 0, 0), G = Color32(0, 255, 0), B = Color32(0, 0, 255),
                   W = Color32(255, 255, 255), K = Color32(0, 0, 0), Y = Color32(255, 255, 0);
// Palette of most cases: indices 0..5 are R, G, B, W, K, Y.
const std::vector<uint32_t> six = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0xFFFF00};

TBmp Bmp(int32_t width, int32_t height, uint16_t bpp, Bytes pixels) {
    TBmp b;
    b.width = width;
    b.height = height;
    b.bpp = bpp;
    b.pixels = std::move(pixels);
    return b;
}
// 3 by 2 paletted file with the six-entry palette and colorsUsed 6.
TBmp Paletted(uint16_t bpp, uint32_t compression, Bytes pixels) {
    TBmp b = Bmp(3, 2, bpp, std::move(pixels));
    b.compression = compression;
    b.palette = six;
    b.colorsUsed = 6;
    return b;
}
TBmp WithHeader(TBmp b, uint32_t headerSize) {
    b.headerSize = headerSize;
    return b;
}
// Compression 6 when four masks follow a 40-byte header (maskBytes 16), otherwise 3. maskBytes 0
// is for headers long enough to hold the masks themselves, paired with WithHeader.
TBmp Fields(TBmp b, uint32_t r, uint32_t g, uint32_t bl, uint32_t a, int maskBytes) {
    b.compression = maskBytes == 16 ? 6 : 3;
    b.masks[0] = r, b.masks[1] = g, b.masks[2] = bl, b.masks[3] = a;
    b.maskBytes = maskBytes;
    return b;
}

// pixels is row-major, width×height entries, compared against what the loader yields.
struct VariantCase {
    const char* name;
    TBmp bmp;
    int width, height;
    std::vector<TColor32> pixels; // top row first
};

// 3 x 2 pictures in every stored form; rows are stored bottom row first
// unless the height is negative.
const VariantCase variants[] = {
    {"1 bit", [] {
         // Bottom row first: 0x60 is 0,1,1, giving K W W at the bottom; 0xA0 is 1,0,1, giving W K
         // W at the top.
         TBmp b = Bmp(3, 2, 1, {0x60, 0, 0, 0, 0xA0, 0, 0, 0});
         b.palette = {0x000000, 0xFFFFFF};
         return b;
     }(), 3, 2, {W, K, W, K, W, W}},
    {"4 bits", Paletted(4, 0, {0x34, 0x50, 0, 0, 0x01, 0x20, 0, 0}), 3, 2, {R, G, B, W, K, Y}},
    {"8 bits", Paletted(8, 0, {3, 4, 5, 0, 0, 1, 2, 0}), 3, 2, {R, G, B, W, K, Y}},
    {"8 bits, palette shortened by the pixel offset", [] {
         TBmp b = Paletted(8, 0, {3, 4, 5, 0, 0, 1, 2, 0});
         b.colorsUsed = 0; // says 256 entries; the offset leaves room for six
         return b;
     }(), 3, 2, {R, G, B, W, K, Y}},
    {"RLE8 absolute run, runs, end marks",
     Paletted(8, 1, {0, 3, 3, 4, 5, 0, 0, 0, 2, 0, 1, 2, 0, 0, 0, 1}), 3, 2, {R, R, B, W, K, Y}},
    {"RLE8 delta; skipped pixels take entry 0",
     Paletted(8, 1, {1, 5, 0, 2, 1, 1, 1, 1, 0, 1}), 3, 2, {R, R, G, Y, R, R}},
    {"RLE8 delta over a whole row; skipped rows take entry 0", [] {
         // One Y pixel at the bottom left, then a delta of (0,2) to x 1 of the top row for one G.
         // All other pixels are entry 0, red.
         TBmp b = Paletted(8, 1, {1, 5, 0, 2, 0, 2, 1, 1, 0, 1});
         b.height = 3;
         return b;
     }(), 3, 3, {R, G, R, R, R, R, Y, R, R}},
    {"RLE8 end of picture in the bottom row; rows above take entry 0", [] {
         // A two-pixel G run, then end of picture while still in the bottom row.
         TBmp b = Paletted(8, 1, {2, 1, 0, 1});
         b.height = 3;
         return b;
     }(), 3, 3, {R, R, R, R, R, R, G, G, R}},
    {"RLE8 without end marks after the last row", Paletted(8, 1, {3, 1, 0, 0, 3, 2}), 3, 2,
     {B, B, B, G, G, G}},
    {"RLE4 run and absolute run", Paletted(4, 2, {3, 0x34, 0, 0, 0, 3, 0x01, 0x20, 0, 1}), 3, 2,
     {R, G, B, W, K, W}},
    {"RLE4 odd absolute run padded", [] {
         // Absolute run of 5 nibbles in 3 bytes plus one pad byte to reach an even length, then
         // end of picture.
         TBmp b = Paletted(4, 2, {0, 5, 0x01, 0x23, 0x40, 0, 0, 1});
         b.width = 5, b.height = 1;
         return b;
     }(), 5, 1, {R, G, B, W, K}},
    {"16 bits 5-5-5",
     Bmp(3, 2, 16, {0xFF, 0x7F, 0, 0, 0xE0, 0x7F, 0, 0, 0x00, 0x7C, 0xE0, 0x03, 0x1F, 0, 0, 0}), 3,
     2, {R, G, B, W, K, Y}},
    {"16 bits 5-5-5 middle grey", Bmp(1, 1, 16, {0x10, 0x42, 0, 0}), 1, 1,
     {Color32(132, 132, 132)}},
    {"16 bits 5-6-5 masks after a 40-byte header",
     Fields(Bmp(3, 2, 16, {0xFF, 0xFF, 0, 0, 0xE0, 0xFF, 0, 0, 0x00, 0xF8, 0xE0, 0x07, 0x1F, 0, 0,
                           0}),
            0xF800, 0x07E0, 0x001F, 0, 12),
     3, 2, {R, G, B, W, K, Y}},
    {"16 bits 5-6-5 masks in a 52-byte header",
     WithHeader(Fields(Bmp(2, 1, 16, {0x00, 0xF8, 0x20, 0x00}), 0xF800, 0x07E0, 0x001F, 0, 0), 52),
     2, 1, {R, Color32(0, 4, 0)}},
    {"24 bits bottom-up",
     Bmp(3, 2, 24, {255, 255, 255, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 0, 255, 0, 255, 0, 255, 0, 0,
                    0, 0, 0}),
     3, 2, {R, G, B, W, K, Y}},
    {"24 bits top-down",
     Bmp(3, -2, 24, {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 255,
                     0, 0, 0}),
     3, 2, {R, G, B, W, K, Y}},
    {"24 bits, 108-byte header", WithHeader(Bmp(1, 1, 24, {1, 2, 3, 0}), 108), 1, 1,
     {Color32(3, 2, 1)}},
    {"32 bits uncompressed keeps the fourth byte as alpha",
     Bmp(2, 1, 32, {0, 0, 255, 0x80, 0x10, 0x20, 0x30, 0x00}), 2, 1,
     {Color32(255, 0, 0, 0x80), Color32(0x30, 0x20, 0x10, 0)}},
    {"32 bits uncompressed, 124-byte header, alpha kept",
     WithHeader(Bmp(1, 1, 32, {1, 2, 3, 4}), 124), 1, 1, {Color32(3, 2, 1, 4)}},
    {"32 bits masks without alpha: alpha 255",
     Fields(Bmp(1, 1, 32, {1, 2, 3, 0x12}), 0xFF0000, 0xFF00, 0xFF, 0, 12), 1, 1,
     {Color32(3, 2, 1)}},
    {"32 bits masks with alpha, 124-byte header",
     WithHeader(Fields(Bmp(1, 1, 32, {1, 2, 3, 0x40}), 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0), 124),
     1, 1, {Color32(3, 2, 1, 0x40)}},
    {"32 bits masks with alpha, 56-byte header",
     WithHeader(Fields(Bmp(1, 1, 32, {0x40, 3, 2, 1}), 0xFF00, 0xFF0000, 0xFF000000, 0xFF, 0), 56),
     1, 1, {Color32(3, 2, 1, 0x40)}},
    {"32 bits alpha masks after a 40-byte header",
     Fields(Bmp(1, 1, 32, {1, 2, 3, 0x40}), 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 16), 1, 1,
     {Color32(3, 2, 1, 0x40)}},
    {"32 bits 10-10-10 colour, 2-bit alpha",
     // red 1023, green 512, blue 0, alpha 2 of 3
     WithHeader(Fields(Bmp(1, 1, 32, {0x00, 0x00, 0xF8, 0xBF}), 0x3FF00000, 0x000FFC00, 0x3FF,
                       0xC0000000, 0),
                124),
     1, 1, {Color32(255, 128, 0, 170)}},
    {"core header, 8 bits, 3-byte palette entries", [] {
         TBmp b = Paletted(8, 0, {3, 4, 5, 0, 0, 1, 2, 0});
         b.headerSize = 12;
         b.palette.resize(256, 0x808080);
         return b;
     }(), 3, 2, {R, G, B, W, K, Y}},
};

void PrintTo(const VariantCase& c, std::ostream* os) {
    *os << c.name;
}

class BmpVariants : public testing::TestWithParam<VariantCase> {};

// LoadOutcome yields "ok" on success; the size is checked before the pixels are indexed.
TEST_P(BmpVariants, DecodeToKnownPixels) {
    const VariantCase& c = GetParam();
    picfiles::TTempDir dir;
    TBitmap32 b;
    ASSERT_EQ(LoadOutcome(dir.Write("v.bmp", picfiles::MakeBmp(c.bmp)), b), "ok");
    ASSERT_EQ(b.Width(), c.width);
    ASSERT_EQ(b.Height(), c.height);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            EXPECT_EQ(b.Pixel(x, y), c.pixels[size_t(y * c.width + x)])
                << std::hex << "at " << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(Bmp, BmpVariants, testing::ValuesIn(variants),
                         [](const testing::TestParamInfo<VariantCase>& info) {
                             return CamelName(info.param.name);
                         });

// 3 by 2 at 24 bits: 9-byte rows padded to 12, so 24 bytes exactly. Each damage case changes one
// thing from here.
TBmp Good() {
    return Bmp(3, 2, 24, Bytes(24, 0x55));
}

struct DamageCase {
    const char* name;
    std::function<Bytes()> file;
    const char* outcome;
};

Bytes Changed(std::function<void(TBmp&)> change) {
    TBmp b = Good();
    change(b);
    return picfiles::MakeBmp(b);
}
// Overwrites bytes at a file offset. Offset 14 is the header size field after the 14-byte file
// header, and 10 is the pixel offset field.
Bytes Patched(Bytes bytes, size_t at, std::initializer_list<uint8_t> with) {
    std::copy(with.begin(), with.end(), bytes.begin() + std::ptrdiff_t(at));
    return bytes;
}

const DamageCase damages[] = {
    {"planes not 1", [] { return Changed([](TBmp& b) { b.planes = 2; }); }, BmpInvalid},
    {"bits per pixel 7", [] { return Changed([](TBmp& b) { b.bpp = 7; }); }, BmpInvalid},
    {"JPEG inside", [] { return Changed([](TBmp& b) { b.compression = 4; }); }, BmpInvalid},
    {"RLE8 at 4 bits",
     [] {
         return picfiles::MakeBmp(Paletted(4, 1, {0, 1}));
     },
     BmpInvalid},
    {"bit fields at 24 bits", [] { return Changed([](TBmp& b) { b.compression = 3; }); },
     BmpInvalid},
    {"width 0", [] { return Changed([](TBmp& b) { b.width = 0; }); }, BmpInvalid},
    {"negative width", [] { return Changed([](TBmp& b) { b.width = -3; }); }, BmpInvalid},
    {"height 0", [] { return Changed([](TBmp& b) { b.height = 0; }); }, BmpInvalid},
    {"header size 30", [] { return Changed([](TBmp& b) { b.headerSize = 30; }); }, BmpInvalid},
    {"header longer than the file", [] { return Patched(picfiles::MakeBmp(Good()), 14, {124}); },
     BmpInvalid},
    {"core header with 16 bits",
     [] { return Changed([](TBmp& b) { b.headerSize = 12, b.bpp = 16, b.pixels.resize(40); }); },
     BmpInvalid},
    {"pixel offset past the end",
     [] {
         // Little-endian 1000, well past the end of this small file.
         return Patched(picfiles::MakeBmp(Good()), 10, {0xE8, 0x03});
     },
     BmpInvalid},
    {"pixel offset inside the header", [] { return Changed([](TBmp& b) { b.pixelOffset = 20; }); },
     BmpInvalid},
    {"palette over 256 entries",
     [] {
         TBmp b = Paletted(8, 0, {0, 1, 2, 0, 0, 1, 2, 0});
         b.colorsUsed = 300;
         return picfiles::MakeBmp(b);
     },
     BmpInvalid},
    {"index past the palette",
     [] {
         // Index 6 in a palette of entries 0..5.
         return picfiles::MakeBmp(Paletted(8, 0, {0, 1, 6, 0, 0, 1, 2, 0}));
     },
     BmpInvalid},
    {"1-bit index past a one-entry palette",
     [] {
         // 0x20 sets the bit of x 2, index 1, but the palette has only entry 0.
         TBmp b = Bmp(3, 2, 1, {0x20, 0, 0, 0, 0, 0, 0, 0});
         b.palette = {0xFFFFFF};
         b.colorsUsed = 1;
         return picfiles::MakeBmp(b);
     },
     BmpInvalid},
    {"overlapping masks",
     [] {
         // 0x0FE0 shares bits 11..0 range with 0xF800 at bit 11.
         return picfiles::MakeBmp(Fields(Bmp(1, 1, 16, {0, 0, 0, 0}), 0xF800, 0x0FE0, 0x1F, 0, 12));
     },
     BmpInvalid},
    {"alpha mask over a colour",
     [] {
         return picfiles::MakeBmp(
             Fields(Bmp(1, 1, 32, {0, 0, 0, 0}), 0xFF0000, 0xFF00, 0xFF, 0xFF, 16));
     },
     BmpInvalid},
    {"empty mask",
     [] {
         return picfiles::MakeBmp(Fields(Bmp(1, 1, 16, {0, 0, 0, 0}), 0xF800, 0, 0x1F, 0, 12));
     },
     BmpInvalid},
    {"mask in pieces",
     [] {
         // 0xA800 has gaps between its set bits.
         return picfiles::MakeBmp(Fields(Bmp(1, 1, 16, {0, 0, 0, 0}), 0xA800, 0x07E0, 0x1F, 0, 12));
     },
     BmpInvalid},
    {"16-bit mask past 16 bits",
     [] {
         return picfiles::MakeBmp(
             Fields(Bmp(1, 1, 16, {0, 0, 0, 0}), 0xF8000, 0x07E0, 0x1F, 0, 12));
     },
     BmpInvalid},
    {"masks after the header cut off",
     // a 40-byte header saying bit fields, and the file ends there
     [] { return picfiles::MakeBmp(Fields(Bmp(1, 1, 16, {}), 0xF800, 0x07E0, 0x1F, 0, 0)); },
     BmpInvalid},
    {"RLE run past the row end",
     [] {
         // A run of 4 in a row 3 pixels wide.
         return picfiles::MakeBmp(Paletted(8, 1, {4, 1, 0, 1}));
     },
     BmpInvalid},
    {"RLE absolute run past the row end",
     [] {
         // One pixel, then an absolute run of 3 starting at x 1.
         return picfiles::MakeBmp(Paletted(8, 1, {1, 1, 0, 3, 1, 1, 1, 0, 0, 1}));
     },
     BmpInvalid},
    {"RLE delta past the row end",
     [] {
         return picfiles::MakeBmp(Paletted(8, 1, {0, 2, 4, 0, 0, 1}));
     },
     BmpInvalid},
    {"RLE delta below the last row",
     [] {
         // A delta of 3 rows from the bottom row of a 2-row picture.
         return picfiles::MakeBmp(Paletted(8, 1, {0, 2, 0, 3, 0, 1}));
     },
     BmpInvalid},
    {"RLE lines past the last row",
     [] {
         // Three end-of-line marks move to a third row, then a run is written there.
         return picfiles::MakeBmp(Paletted(8, 1, {0, 0, 0, 0, 0, 0, 1, 1}));
     },
     BmpInvalid},
    {"RLE top-down",
     [] {
         TBmp b = Paletted(8, 1, {0, 1});
         b.height = -2;
         return picfiles::MakeBmp(b);
     },
     BmpInvalid},
    {"RLE data cut short",
     [] {
         // The second row gets two of its three pixels and the data ends without any end mark: a
         // read error, unlike the variant where both rows are full.
         return picfiles::MakeBmp(Paletted(8, 1, {3, 1, 0, 0, 2, 1}));
     },
     ReadError},
    {"RLE absolute run cut short",
     [] {
         return picfiles::MakeBmp(Paletted(8, 1, {3, 1, 0, 0, 0, 3, 1}));
     },
     ReadError},
    {"rows cut short", [] { return Changed([](TBmp& b) { b.pixels.resize(20); }); }, ReadError},
    {"width past the largest side",
     [] { return Changed([](TBmp& b) { b.width = 65536, b.height = 1; }); }, OutOfMemory},
    {"height INT_MIN", [] { return Changed([](TBmp& b) { b.height = INT_MIN; }); }, OutOfMemory},
    {"width INT_MAX", [] { return Changed([](TBmp& b) { b.width = INT_MAX; }); }, OutOfMemory},
    {"more pixels than can be held",
     [] { return Changed([](TBmp& b) { b.width = 20000, b.height = 20000; }); }, OutOfMemory},
    {"RLE more pixels than can be held",
     [] {
         // 65535 by 4097 is 268,496,895 pixels. The file must be refused from its header alone,
         // although its RLE data is two bytes.
         TBmp b = Paletted(8, 1, {0, 1});
         b.width = 65535, b.height = 4097;
         return picfiles::MakeBmp(b);
     },
     OutOfMemory},
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

class BmpDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(BmpDamage, FailsWithItsMessage) {
    picfiles::TTempDir dir;
    EXPECT_EQ(LoadOutcome(dir.Write("d.bmp", GetParam().file())), GetParam().outcome)
        << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Bmp, BmpDamage, testing::ValuesIn(damages),
                         [](const testing::TestParamInfo<DamageCase>& info) {
                             return CamelName(info.param.name);
                         });

} // namespace
