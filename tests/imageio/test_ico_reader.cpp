/*
 * Checks the icon reader by writing generated .ico files to a temporary folder and loading them
 * into a 32-bit bitmap. Small builders describe a DIB, wrap it with its AND mask into an icon
 * image, and put that image into an icon directory of one or more entries. A table of cases then
 * pairs each file with its expected pixels, top row first. Further tests expect four things:
 * damaged headers give the icon error and leave the target as it was, oversized dimensions give
 * out of memory, hostile sizes are refused, and a BMP's content wins over an .ico name.
 */
#include "LoadOutcome.h"
#include "PictureFiles.h"
#include "TestNames.h"

#include <gtest/gtest.h>

using namespace plat;
using picfiles::Bytes;
using picfiles::TBmp;
using picfiles::TIcoEntry;

namespace {

const TColor32 Clear = 0x00000000u;
const TColor32 WhiteClear = 0x00FFFFFFu;
const char* const IconInvalid = "EInvalidGraphic: Icon image is not valid";

// Sets only size, depth, pixels and palette. colorsUsed follows the palette size, so an empty
// palette gives 0.
TBmp Dib(int32_t w, int32_t h, uint16_t bpp, Bytes pixels, std::vector<uint32_t> palette = {}) {
    TBmp b;
    b.width = w, b.height = h, b.bpp = bpp, b.pixels = std::move(pixels);
    b.palette = std::move(palette);
    b.colorsUsed = uint32_t(b.palette.size());
    return b;
}

// The directory always says 2 x 2, yet Palette8 and Mono1 expect 3 x 2 and 9 x 2, so the size read
// comes from the image's own header.
Bytes Ico(const Bytes& image, uint16_t bpp = 32) {
    return picfiles::MakeIco({{2, 2, bpp, image}});
}

// 32 bits: the bytes blue, green, red, alpha; rows bottom first.
Bytes Alpha32() {
    // Mask rows are bottom first too. Bottom mask byte 0x40 marks the second pixel, which is
    // expected Clear though its alpha is 200. The first pixel is Clear for its alpha 0, and the
    // top row stays as stored.
    return Ico(picfiles::MakeIconDib(Dib(2, 2, 32,
                                         {90, 80, 70, 0, 3, 2, 1, 200, // bottom row
                                          30, 20, 10, 255, 60, 50, 40, 128}),
                                     {0x40, 0, 0, 0, 0x00, 0, 0, 0}));
}

// The same colours with every alpha byte 0: drawn again from the mask.
Bytes NoAlpha32() {
    // Mask 0x80 marks the bottom-left pixel, which is expected as WhiteClear rather than its
    // stored colour. The other bottom pixel comes out opaque Color32(1, 2, 3).
    return Ico(picfiles::MakeIconDib(Dib(2, 2, 32,
                                         {90, 80, 70, 0, 3, 2, 1, 0, //
                                          30, 20, 10, 0, 60, 50, 40, 0}),
                                     {0x80, 0, 0, 0, 0x00, 0, 0, 0}));
}

// Three pixels a row, so both the colour and the mask rows carry padding.
Bytes Palette8() {
    // Each row is padded to 4 bytes. Bottom indices 2, 1, 0 give blue, green, and Clear under mask
    // 0x20. Top indices 0, 1, 2 give red, Clear under mask 0x40, and blue.
    return Ico(picfiles::MakeIconDib(
                   Dib(3, 2, 8, {2, 1, 0, 0, 0, 1, 2, 0}, {0xFF0000, 0x00FF00, 0x0000FF}),
                   {0x20, 0, 0, 0, 0x40, 0, 0, 0}),
               8);
}

// Nine pixels a row: the mask's second byte counts.
Bytes Mono1() {
    // The top row, 0xAA 0x80, alternates white and black and ends with a white ninth pixel. The
    // bottom row is all black; its mask 0xFF hides the first eight pixels, so only the ninth stays
    // black.
    return Ico(
        picfiles::MakeIconDib(Dib(9, 2, 1, {0, 0, 0, 0, 0xAA, 0x80, 0, 0}, {0x000000, 0xFFFFFF}),
                              {0xFF, 0x00, 0, 0, 0x00, 0x00, 0, 0}),
        1);
}

Bytes PngEntry() {
    // The first pixel has alpha 0, so it is expected as Clear with its red dropped; the
    // half-transparent blue keeps its 128.
    const picfiles::TRgbaPicture p{3, 1, {255, 0, 0, 0, /**/ 0, 0, 255, 128, /**/ 10, 20, 30, 255}};
    return Ico(picfiles::MakePng(p, picfiles::PngKind::Rgba));
}

// A 1x1 opaque image of one colour.
Bytes Dot(uint8_t r, uint8_t g, uint8_t b) {
    return picfiles::MakeIconDib(Dib(1, 1, 32, {b, g, r, 255}), {0, 0, 0, 0});
}

// Equal pixel counts (0 stands for 256) go to the deeper entry, then the first.
Bytes TiesByDepth() {
    // Pixel counts are 64, then 256 x 1 = 256 at 4 bits, then 256 twice at 32 bits. The deeper,
    // earlier 16 x 16 entry is expected, which is the blue one.
    return picfiles::MakeIco({{8, 8, 32, Dot(255, 0, 0)},
                              {0, 1, 4, Dot(0, 255, 0)},
                              {16, 16, 32, Dot(0, 0, 255)},
                              {16, 16, 32, Dot(9, 9, 9)}});
}

// 256 x 256 beats 255 x 255 whatever the depth.
Bytes LargestWins() {
    // The 0 x 0 entry means 256 x 256, which is 65536 pixels against 65025, so the 8-bit green
    // entry wins.
    return picfiles::MakeIco({{255, 255, 32, Dot(255, 0, 0)}, {0, 0, 8, Dot(0, 255, 0)}});
}

// One row of the parameterised test: a label, the file name to write, the builder of its bytes,
// and the expected size and colours.
struct IconCase {
    const char* what;
    const char* name;
    Bytes (*content)();
    int width, height;
    std::vector<TColor32> pixels; // rows top first
};

const IconCase iconCases[] = {
    {"32 bits with alpha",
     "a.ico",
     Alpha32,
     2,
     2,
     {Color32(10, 20, 30), Color32(40, 50, 60, 128), Clear, Clear}},
    {"32 bits, all alpha 0, with a mask",
     "b.ico",
     NoAlpha32,
     2,
     2,
     {Color32(10, 20, 30), Color32(40, 50, 60), WhiteClear, Color32(1, 2, 3)}},
    {"8-bit palette with a mask",
     "c.ico",
     Palette8,
     3,
     2,
     {Color32(255, 0, 0), Clear, Color32(0, 0, 255), Color32(0, 0, 255), Color32(0, 255, 0),
      Clear}},
    {"1 bit",
     "d.ico",
     Mono1,
     9,
     2,
     {clWhite32, clBlack32, clWhite32, clBlack32, clWhite32, clBlack32, clWhite32, clBlack32,
      clWhite32, Clear, Clear, Clear, Clear, Clear, Clear, Clear, Clear, clBlack32}},
    {"PNG image keeps its alpha",
     "e.ico",
     PngEntry,
     3,
     1,
     {Clear, Color32(0, 0, 255, 128), Color32(10, 20, 30)}},
    {"ties by depth, then the first", "f.ico", TiesByDepth, 1, 1, {Color32(0, 0, 255)}},
    {"largest entry", "g.ico", LargestWins, 1, 1, {Color32(0, 255, 0)}},
    {"extension in capitals",
     "x.ICO",
     Alpha32,
     2,
     2,
     {Color32(10, 20, 30), Color32(40, 50, 60, 128), Clear, Clear}},
};

// Lets gtest show a case by its label rather than by its raw fields.
void PrintTo(const IconCase& c, std::ostream* os) {
    *os << c.what;
}

class IconPictures : public testing::TestWithParam<IconCase> {};

TEST_P(IconPictures, DrawnOntoTransparentBlack) {
    const IconCase& c = GetParam();
    picfiles::TTempDir dir;
    TBitmap32 b;
    ASSERT_EQ(LoadOutcome(dir.Write(c.name, c.content()), b), "ok");
    ASSERT_EQ(b.Width(), c.width);
    ASSERT_EQ(b.Height(), c.height);
    // Pixel i is read at x = i % width, y = i / width, matching the top-row-first order of pixels.
    for (int i = 0; i < c.width * c.height; ++i)
        EXPECT_EQ(b.Pixel(i % c.width, i / c.width), c.pixels[size_t(i)])
            << std::hex << "pixel " << std::dec << i;
}

// Each test name is the case label passed through CamelName.
INSTANTIATE_TEST_SUITE_P(IcoReader, IconPictures, testing::ValuesIn(iconCases),
                         [](const auto& info) { return CamelName(info.param.what); });

TEST(IcoReader, DamagedIconsAreNotValid) {
    const Bytes dot = Dot(1, 2, 3);
    // Zero-fills a file to at least 54 bytes so it is not simply too short; longer files stay as
    // they are.
    auto padded = [](Bytes b) {
        b.resize(std::max<size_t>(b.size(), 54), 0);
        return b;
    };
    // Builds a valid one-entry 1 x 1 icon and lets the case damage its header. Bytes 0, 2 and 4
    // are the reserved word, the type and the entry count.
    auto with = [&](auto change) {
        Bytes b = picfiles::MakeIco({{1, 1, 32, dot}});
        change(b);
        return b;
    };
    TBmp twoPlanes = Dib(1, 1, 32, {1, 2, 3, 255});
    twoPlanes.planes = 2;
    TBmp core = Dib(1, 1, 24, {1, 2, 3, 0});
    core.headerSize = 12;
    TBmp rle = Dib(1, 1, 8, {1, 0}, {0, 0xFFFFFF});
    rle.compression = 1;
    TBmp topDown = Dib(1, -1, 32, {1, 2, 3, 255});
    TBmp badIndex = Dib(1, 1, 8, {5, 0, 0, 0}, {0, 0xFFFFFF});
    Bytes badPng = PngEntry();
    // The 22 skips the 6-byte icon header and one 16-byte entry. The 29 skips the PNG signature,
    // the chunk length, the chunk type and the 13 header data bytes.
    badPng[22 + 29] ^= 0xFF; // the PNG header chunk's check sum

    // The two numbers after an image set the entry's offset and size by hand. Even an entry that
    // would not be chosen makes the whole file invalid when it points past the end.
    const std::pair<const char*, Bytes> cases[] = {
        {"offset past the end", picfiles::MakeIco({{1, 1, 32, dot, 1000}})},
        {"size past the end", picfiles::MakeIco({{1, 1, 32, dot, -1, 49}})},
        {"offset inside the directory", picfiles::MakeIco({{1, 1, 32, dot, 10}})},
        {"size 0", padded(picfiles::MakeIco({{1, 1, 32, dot, -1, 0}}))},
        {"no entries", padded(with([](Bytes& b) { b[4] = 0; }))},
        {"reserved not 0", with([](Bytes& b) { b[0] = 1; })},
        {"a cursor", with([](Bytes& b) { b[2] = 2; })},
        {"more entries than the file holds", with([](Bytes& b) { b[4] = 5; })},
        {"an unused entry past the end",
         picfiles::MakeIco({{1, 1, 32, dot}, {1, 1, 8, dot, 0x7FFFFFFF}})},
        {"mask cut short", picfiles::MakeIco({{1, 1, 32, dot, -1, int64_t(dot.size()) - 1}})},
        {"colour rows cut short", picfiles::MakeIco({{1, 1, 32, dot, -1, 42}})},
        {"two planes",
         padded(picfiles::MakeIco({{1, 1, 32, picfiles::MakeIconDib(twoPlanes, {0, 0, 0, 0})}}))},
        {"core header",
         padded(picfiles::MakeIco({{1, 1, 24, picfiles::MakeIconDib(core, {0, 0, 0, 0})}}))},
        {"compressed", picfiles::MakeIco({{1, 1, 8, picfiles::MakeIconDib(rle, {0, 0, 0, 0})}})},
        {"top-down rows",
         picfiles::MakeIco({{1, 1, 32, picfiles::MakeIconDib(topDown, {0, 0, 0, 0})}})},
        {"palette index outside the palette",
         picfiles::MakeIco({{1, 1, 8, picfiles::MakeIconDib(badIndex, {0, 0, 0, 0})}})},
        {"damaged PNG image", badPng},
    };
    picfiles::TTempDir dir;
    for (const auto& [what, bytes] : cases) {
        TBitmap32 b;
        // The 3 x 3 target must keep its width after every failure, so a refused file leaves it
        // untouched.
        b.SetSize(3, 3);
        EXPECT_EQ(LoadOutcome(dir.Write("i.ico", bytes), b), IconInvalid) << what;
        EXPECT_EQ(b.Width(), 3) << what;
    }
}

TEST(IcoReader, HostileSizesAreOutOfMemory) {
    // A 60000 x 60000 image at 32 bits with no pixel data must be refused as out of memory, not as
    // invalid for its missing rows.
    TBmp huge = Dib(60000, 60000, 32, {});
    const Bytes dib = picfiles::MakeIconDib(huge, Bytes(16, 0));
    picfiles::TRgbaPicture one{1, 1, {0, 0, 0, 255}};
    Bytes png = picfiles::MakePng(one, picfiles::PngKind::Rgba);
    // Width and height in the header chunk; the check sum no longer matters.
    png[16] = png[20] = 0;
    // Bytes 16 to 19 and 20 to 23 hold the big-endian width and height. With 1 in the last byte,
    // each becomes 0x00F00001.
    png[17] = png[21] = 0xF0;
    picfiles::TTempDir dir;
    EXPECT_EQ(LoadOutcome(dir.Write("h.ico", picfiles::MakeIco({{0, 0, 32, dib}}))), OutOfMemory);
    EXPECT_EQ(LoadOutcome(dir.Write("p.ico", picfiles::MakeIco({{0, 0, 32, png}}))), OutOfMemory);
}

// The file's content picks the reader, not its .ico extension.
TEST(IcoReader, ABmpNamedIcoIsStillABmp) {
    picfiles::TTempDir dir;
    TBitmap32 b;
    ASSERT_EQ(
        LoadOutcome(dir.Write("i.ico", picfiles::MakeBmp(Dib(2, 1, 24, {1, 2, 3, 4, 5, 6, 0, 0}))),
                    b),
        "ok");
    // 24-bit pixels are stored blue, green, red, so bytes 1, 2, 3 read as Color32(3, 2, 1). The
    // two zeros pad the 6-byte row to 8.
    EXPECT_EQ(b.Pixel(0, 0), Color32(3, 2, 1));
}

} // namespace
