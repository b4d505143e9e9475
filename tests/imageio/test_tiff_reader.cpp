/*
 * Writes a small RGBA picture and large generated patterns as TIFF files of several layouts and
 * compressions, reads sample files made by other tools, and loads each through LoadOutcome into a
 * TBitmap32, comparing pixels with the source. Other tests damage files by editing bytes directly;
 * two local helpers walk the first directory of a little-endian file to halve a part's byte count
 * or to move its only strip to the file's end. Every refusal must surface as text starting with
 * the TIFF error prefix.
 */
#include "LoadOutcome.h"
#include "PictureFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <tiffio.h>

using namespace plat;
using picfiles::Bytes;
using picfiles::TiffKind;

namespace {

// Pixels in rows of three, RGBA: the second is fully transparent, the third at alpha 128 and the
// fifth, black, at alpha 64, which over white gives 255 × (255 − 64) / 255 = 191.
const picfiles::TRgbaPicture picture{3, 2, {255, 0,   0,  255, 0, 255, 0, 0,  0,  0,  255, 128,
                                            200, 100, 50, 255, 0, 0,   0, 64, 10, 20, 30,  255}};

TEST(TiffReader, StoredFormsDecodeOpaqueOnWhite) {
    const std::vector<TColor32> opaque = {Color32(255, 0, 0), Color32(0, 255, 0),
                                          Color32(0, 0, 255), Color32(200, 100, 50),
                                          Color32(0, 0, 0),   Color32(10, 20, 30)};
    // Half-transparent parts blend with white (within the library's rounding).
    const std::vector<TColor32> blended = {Color32(255, 0, 0),     clWhite32,
                                           Color32(127, 127, 255), Color32(200, 100, 50),
                                           Color32(191, 191, 191), Color32(10, 20, 30)};
    const std::vector<TColor32> grey = {Color32(255, 255, 255), Color32(0, 0, 0),
                                        Color32(0, 0, 0),       Color32(200, 200, 200),
                                        Color32(0, 0, 0),       Color32(10, 10, 10)};
    const std::tuple<TiffKind, const char*, std::vector<TColor32>> kinds[] = {
        {TiffKind::Rgb, "RGB", opaque},
        {TiffKind::RgbLzw, "RGB LZW", opaque},
        {TiffKind::Gray, "grey", grey},
        {TiffKind::RgbaUnassociated, "RGBA", blended},
    };
    picfiles::TTempDir dir;
    for (const auto& [kind, what, want] : kinds) {
        TBitmap32 b;
        ASSERT_EQ(LoadOutcome(dir.Write("k.tif", picfiles::MakeTiff(picture, kind)), b), "ok")
            << what;
        ASSERT_EQ(b.Width(), 3);
        ASSERT_EQ(b.Height(), 2);
        // Each channel may differ by one from the expected value to allow for the library's
        // rounding, but alpha must come out exactly 255.
        for (int i = 0; i < 6; ++i) {
            const TColor32 got = b.Pixel(i % 3, i / 3), w = want[size_t(i)];
            EXPECT_NEAR(RedComponent(got), RedComponent(w), 1) << what << " pixel " << i;
            EXPECT_NEAR(GreenComponent(got), GreenComponent(w), 1) << what << " pixel " << i;
            EXPECT_NEAR(BlueComponent(got), BlueComponent(w), 1) << what << " pixel " << i;
            EXPECT_EQ(AlphaComponent(got), 255) << what << " pixel " << i;
        }
    }
}

// Rows must come out top first: 0 and 16 in row 0, 32 and 48 in row 1.
TEST(TiffReader, HandWrittenDirectoryReadsRowsTopFirst) {
    picfiles::TTempDir dir;
    TBitmap32 b;
    ASSERT_EQ(LoadOutcome(dir.Write("h.tif", picfiles::MakeTiffHeader(2, 2)), b), "ok");
    EXPECT_EQ(b.Pixel(0, 0), Color32(0, 0, 0));
    EXPECT_EQ(b.Pixel(1, 0), Color32(16, 16, 16));
    EXPECT_EQ(b.Pixel(0, 1), Color32(32, 32, 32));
    EXPECT_EQ(b.Pixel(1, 1), Color32(48, 48, 48));
}

TEST(TiffReader, DamagedFilesGiveTheLibrarysText) {
    const Bytes good = picfiles::MakeTiff(picture, TiffKind::Rgb);
    Bytes badMagic = good;
    // Bytes 2 and 3 hold the version number 42 that follows the byte order mark; changing one of
    // them makes the file no TIFF.
    badMagic[2] = 0x99;
    Bytes cutStrips = picfiles::MakeTiffHeader(4, 4);
    cutStrips.resize(cutStrips.size() - 10);
    Bytes noDirectory = good;
    // Bytes 4 to 7 hold the little-endian offset of the first directory; setting the low three to
    // F0 FF FF points it at least 16777200 bytes in, far past the end of this small file.
    noDirectory[4] = 0xF0, noDirectory[5] = 0xFF, noDirectory[6] = 0xFF;
    picfiles::TTempDir dir;
    for (const auto& [what, bytes] : {std::pair{"bad magic number", badMagic},
                                      {"strips cut short", cutStrips},
                                      {"directory past the end", noDirectory}}) {
        const std::string outcome = LoadOutcome(dir.Write("d.tif", bytes));
        EXPECT_EQ(outcome.rfind("EInvalidGraphic: TIFF error: ", 0), 0u) << what << ": " << outcome;
        // More than five characters must follow the prefix, so an empty or near-empty library
        // message fails.
        EXPECT_GT(outcome.size(), std::string("EInvalidGraphic: TIFF error: ").size() + 5) << what;
    }
}

// Lossless files made from one photograph by ImageMagick and tiffcp
// (samples/make-samples.sh): every pixel is the photograph's.
TEST(TiffReader, FilesOfOtherWritersShowTheirPhotographExactly) {
    const picfiles::TRgbaPicture rose = picfiles::ReadPpm(picfiles::SamplePath("rose.ppm"));
    for (const char* name : {"strips.tif", "lzw.tif", "deflate.tif", "packbits.tif", "tiles.tif",
                             "planes.tif", "rgb16.tif"}) {
        TBitmap32 b;
        ASSERT_EQ(LoadOutcome(picfiles::SamplePath(name), b), "ok") << name;
        ASSERT_EQ(b.Width(), rose.width) << name;
        ASSERT_EQ(b.Height(), rose.height) << name;
        int wrong = 0;
        for (int y = 0; y < rose.height; ++y)
            for (int x = 0; x < rose.width; ++x) {
                // Four bytes per source pixel, row by row; only red, green and blue are compared.
                const uint8_t* w = &rose.rgba[size_t(y * rose.width + x) * 4];
                wrong += b.Pixel(x, y) != Color32(w[0], w[1], w[2]);
            }
        EXPECT_EQ(wrong, 0) << name;
    }
}

// Flat bands of rows crossed by thin stripes that differ from row to row: a
// row or a tile out of place shows, and the whole compresses well.
picfiles::TRgbaPicture Pattern(int width, int height) {
    picfiles::TRgbaPicture p{width, height, {}};
    p.rgba.reserve(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The column test wins where both match: x = 386, y = 10 gives red 386 / 193 × 9 = 18,
            // green 255, blue 10; off the stripes, y = 100 gives the band colour 12, 2, 200.
            // Values above 255 wrap through the uint8_t casts.
            if (x % 193 == 0)
                p.rgba.insert(p.rgba.end(), {uint8_t(x / 193 * 9), 255, uint8_t(y), 255});
            else if (y % 89 == 0)
                p.rgba.insert(p.rgba.end(), {uint8_t(x), uint8_t(x / 3), 0, 255});
            else
                p.rgba.insert(p.rgba.end(), {uint8_t(y / 8), uint8_t(y / 40), 200, 255});
        }
    return p;
}

// Strips and tiles of several megabytes held in far fewer bytes are checked
// part by part before the picture is read; whole ones still open and ones whose
// data ends early do not. A plain strip is read at once.
TEST(TiffReader, LargeStripsAndTilesOpenWholeOrNotAtAll) {
    // 1300 × 1200 pixels are 4,680,000 bytes of RGB, so one strip holds several megabytes before
    // compression.
    const picfiles::TRgbaPicture picture = Pattern(1300, 1200);
    const struct {
        const char* what;
        uint32_t rowsPerStrip, tileSide;
        uint16_t compression;
        // Fraction handed to MakeTiffOfParts; every case with less than 1 is expected not to open.
        double share;
        bool opens;
    } cases[] = {
        {"one LZW strip", 1200, 0, COMPRESSION_LZW, 1, true},
        {"one Deflate strip", 1200, 0, COMPRESSION_ADOBE_DEFLATE, 1, true},
        {"one plain strip", 1200, 0, COMPRESSION_NONE, 1, true},
        {"a large and a small strip", 1100, 0, COMPRESSION_LZW, 1, true},
        {"tiles cut by the edges", 0, 1280, COMPRESSION_LZW, 1, true},
        {"LZW strip, data for 3/4 of it", 1200, 0, COMPRESSION_LZW, 0.75, false},
        {"Deflate strip, data for 1/10 of it", 1200, 0, COMPRESSION_ADOBE_DEFLATE, 0.1, false},
        {"tile, data for 3/4 of it", 0, 1280, COMPRESSION_LZW, 0.75, false},
    };
    picfiles::TTempDir dir;
    for (const auto& c : cases) {
        const Bytes bytes =
            picfiles::MakeTiffOfParts(picture, c.rowsPerStrip, c.tileSide, c.compression, c.share);
        // The plain strip is skipped, as uncompressed it is far above the limit. The limit, 1300 ×
        // 1200 × 3 / 16 = 292,500 bytes, keeps compressed files small beside the megabytes they
        // decode to.
        if (c.compression != COMPRESSION_NONE) {
            EXPECT_LT(bytes.size(), size_t(picture.width * picture.height * 3 / 16))
                << c.what << ": too large for the check in parts";
        }
        const std::string path = dir.Write("l.tif", bytes);
        TBitmap32 b;
        const std::string outcome = LoadOutcome(path, b);
        if (!c.opens) {
            EXPECT_EQ(outcome.rfind("EInvalidGraphic: TIFF error: ", 0), 0u)
                << c.what << ": " << outcome;
            // A refused file needs only the prefix; its pixels are not checked.
            continue;
        }
        ASSERT_EQ(outcome, "ok") << c.what;
        ASSERT_EQ(b.Width(), picture.width);
        ASSERT_EQ(b.Height(), picture.height);
        int wrong = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const uint8_t* w = &picture.rgba[size_t(y * picture.width + x) * 4];
                wrong += b.Pixel(x, y) != Color32(w[0], w[1], w[2]);
            }
        EXPECT_EQ(wrong, 0) << c.what;
    }
}

// The first strip's or tile's byte count, halved: the JPEG data in it then ends early.
Bytes WithHalfTheFirstPart(Bytes b) {
    // Reads little-endian values, b[at] being the low byte; the file must be in that byte order
    // for the offsets read here to mean anything.
    auto u16 = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const size_t directory = u32(4);
    for (uint32_t i = 0, n = u16(directory); i < n; ++i) {
        // Each directory entry is 12 bytes after the 2-byte entry count: tag, type, count, then
        // the value or its offset.
        const size_t entry = directory + 2 + 12 * i;
        const uint32_t tag = u16(entry);
        if (tag != TIFFTAG_STRIPBYTECOUNTS && tag != TIFFTAG_TILEBYTECOUNTS) continue;
        EXPECT_EQ(u16(entry + 2), 4u); // one LONG, held in the entry
        EXPECT_EQ(u32(entry + 4), 1u);
        // Halved and written back low byte first: a count of 60000 becomes 30000. Only the first
        // byte-count entry found is changed before returning.
        const uint32_t half = u32(entry + 8) / 2;
        for (int k = 0; k < 4; ++k)
            b[entry + 8 + size_t(k)] = uint8_t(half >> (8 * k));
        return b;
    }
    ADD_FAILURE() << "no byte counts";
    return b;
}

// The file's only strip replaced by what make() gives of it, appended at the end.
Bytes WithTheStripMadeOver(Bytes b, const std::function<Bytes(const Bytes&)>& make) {
    auto u16 = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b[at + size_t(k)] = uint8_t(v >> (8 * k));
    };
    const size_t directory = u32(4);
    size_t offsetEntry = 0, countEntry = 0;
    for (uint32_t i = 0, n = u16(directory); i < n; ++i) {
        const size_t entry = directory + 2 + 12 * i;
        if (u16(entry) == TIFFTAG_STRIPOFFSETS) offsetEntry = entry;
        if (u16(entry) == TIFFTAG_STRIPBYTECOUNTS) countEntry = entry;
    }
    EXPECT_TRUE(offsetEntry && countEntry);
    EXPECT_EQ(u32(offsetEntry + 4), 1u); // one strip, its values held in the entries
    const size_t at = u32(offsetEntry + 8), count = u32(countEntry + 8);
    // Slices the strip out by the offset and count held in the entries, then lets make() rebuild
    // it.
    const Bytes strip = make(Bytes(b.begin() + long(at), b.begin() + long(at + count)));
    // The old strip bytes stay in the file, unused; the entries are pointed at the new copy placed
    // at the file's old end.
    put32(offsetEntry + 8, uint32_t(b.size()));
    put32(countEntry + 8, uint32_t(strip.size()));
    b.insert(b.end(), strip.begin(), strip.end());
    return b;
}

// libjpeg inside the file only warns when a strip's data ends early and fills
// the rest with grey: such a file is as damaged as any other cut one.
TEST(TiffReader, JpegDataThatEndsEarlyIsDamaged) {
    const picfiles::TRgbaPicture rose = picfiles::ReadPpm(picfiles::SamplePath("rose.ppm"));
    const picfiles::TRgbaPicture large = Pattern(1300, 1200);
    const Bytes small = picfiles::MakeTiffOfParts(rose, 46, 0, COMPRESSION_JPEG);
    const Bytes tiled = picfiles::MakeTiffOfParts(large, 0, 1312, COMPRESSION_JPEG);
    picfiles::TTempDir dir;
    TBitmap32 b;
    // The whole file must open before its cut copy means anything; JPEG is lossy, so the
    // comparison below is an average, not pixel for pixel.
    ASSERT_EQ(LoadOutcome(dir.Write("whole.tif", small), b), "ok");
    double difference = 0;
    for (int y = 0; y < rose.height; ++y)
        for (int x = 0; x < rose.width; ++x) {
            const uint8_t* w = &rose.rgba[size_t(y * rose.width + x) * 4];
            const TColor32 g = b.Pixel(x, y);
            difference += std::abs(RedComponent(g) - w[0]) + std::abs(GreenComponent(g) - w[1]) +
                          std::abs(BlueComponent(g) - w[2]);
        }
    // Mean absolute difference per channel, over all pixels and three channels, must stay below
    // 12.
    EXPECT_LT(difference / (3.0 * rose.width * rose.height), 12);
    ASSERT_EQ(LoadOutcome(dir.Write("tiled.tif", tiled), b), "ok");

    const std::string lost = "EInvalidGraphic: TIFF error: Premature end of JPEG file";
    EXPECT_EQ(LoadOutcome(dir.Write("cut.tif", WithHalfTheFirstPart(small))), lost);
    // A tile of several megabytes: refused in its first part.
    EXPECT_EQ(LoadOutcome(dir.Write("cut-tile.tif", WithHalfTheFirstPart(tiled))), lost);

    // libjpeg passes on a strip's first warning only: stray bytes after the
    // start marker must not hide that the data then stops early.
    const Bytes one = picfiles::MakeTiffOfParts(rose, rose.height, 0, COMPRESSION_JPEG);
    ASSERT_EQ(LoadOutcome(dir.Write("one.tif", one), b), "ok");
    // The rebuilt strip is the start marker, three zero bytes, the first half of the rest of the
    // data, and an end marker FF D9: the zeros give the first warning, the early end a second.
    const Bytes hidden = WithTheStripMadeOver(one, [](const Bytes& strip) {
        Bytes made(strip.begin(), strip.begin() + 2); // the start marker
        made.insert(made.end(), 3, uint8_t(0));
        made.insert(made.end(), strip.begin() + 2, strip.begin() + long(strip.size() / 2));
        made.push_back(0xFF);
        made.push_back(0xD9);
        return made;
    });
    // Only the prefix is compared: the test requires a refusal, whichever problem its text names.
    EXPECT_EQ(LoadOutcome(dir.Write("hidden.tif", hidden)).rfind("EInvalidGraphic: TIFF error:", 0),
              0u);
}

} // namespace
