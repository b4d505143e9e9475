// Writes the fuzzing seed corpus: small files of each kind the loader reads,
// one folder per extension. Usage: imageio_make_seed_corpus <corpus folder>
#include "PictureFiles.h"

#include <filesystem>
#include <iostream>

using namespace picfiles;

namespace {

// Gradient of w×h RGBA pixels. For the 5 by 4 sample, channels stay below 256 (x*40 at most 160,
// y*60 at most 180). Alpha alternates 100 and 255 by column, so both translucent and opaque pixels
// appear.
TRgbaPicture Sample(int w, int h) {
    TRgbaPicture p{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.rgba.insert(p.rgba.end(), {uint8_t(x * 40), uint8_t(y * 60), uint8_t(255 - x * 30),
                                         uint8_t(x % 2 ? 255 : 100)});
    return p;
}

TBmp Base(int32_t w, int32_t h, uint16_t bpp, Bytes pixels) {
    TBmp b;
    b.width = w, b.height = h, b.bpp = bpp, b.pixels = std::move(pixels);
    return b;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <corpus folder>\n";
        return 2;
    }
    const std::filesystem::path root = argv[1];
    auto put = [&](const char* kind, const std::string& name, const Bytes& bytes) {
        std::filesystem::create_directories(root / kind);
        WriteFile((root / kind / name).string(), bytes);
    };

    // Four-entry palette shared by the paletted 3 by 2 seeds, with colorsUsed 4 so only these
    // entries are written.
    const std::vector<uint32_t> pal = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    auto paletted = [&](uint16_t bpp, uint32_t compression, Bytes pixels) {
        TBmp b = Base(3, 2, bpp, std::move(pixels));
        b.compression = compression, b.palette = pal, b.colorsUsed = 4;
        return b;
    };
    // Rows are padded to 4 bytes. 0x60 gives indices 0,1,1 and 0xA0 gives 1,0,1.
    TBmp b1 = Base(3, 2, 1, {0x60, 0, 0, 0, 0xA0, 0, 0, 0});
    b1.palette = {0, 0xFFFFFF};
    put("bmp", "1bit.bmp", MakeBmp(b1));
    put("bmp", "4bit.bmp", MakeBmp(paletted(4, 0, {0x12, 0x30, 0, 0, 0x01, 0x20, 0, 0})));
    put("bmp", "8bit.bmp", MakeBmp(paletted(8, 0, {3, 2, 1, 0, 0, 1, 2, 0})));
    // RLE8 stream: absolute run of 3 padded to an even length, end of line, a one-pixel run of
    // index 2, a delta of (1,0), end of picture.
    put("bmp", "rle8.bmp",
        MakeBmp(paletted(8, 1, {0, 3, 3, 2, 1, 0, 0, 0, 1, 2, 0, 2, 1, 0, 0, 1})));
    // RLE4 stream: a run of 3 alternating indices 1 and 2, end of line, an absolute run of three
    // nibbles in two bytes, end of picture.
    put("bmp", "rle4.bmp", MakeBmp(paletted(4, 2, {3, 0x12, 0, 0, 0, 3, 0x01, 0x20, 0, 1})));
    // Little-endian 5-5-5 words: 0x7FFF, 0x7C00, 0x03E0, 0x001F, two per 4-byte row.
    put("bmp", "16bit.bmp", MakeBmp(Base(2, 2, 16, {0xFF, 0x7F, 0, 0x7C, 0xE0, 0x03, 0x1F, 0})));
    TBmp b565 = Base(2, 1, 16, {0x00, 0xF8, 0xE0, 0x07});
    // Bit fields with three masks written after the 40-byte header: 5-6-5 for 0xF800 then 0x07E0.
    b565.compression = 3, b565.maskBytes = 12;
    b565.masks[0] = 0xF800, b565.masks[1] = 0x07E0, b565.masks[2] = 0x1F;
    put("bmp", "565.bmp", MakeBmp(b565));
    // Negative height stores rows top first. Rows of 6 bytes are padded to 8.
    put("bmp", "24bit.bmp",
        MakeBmp(Base(2, -2, 24, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0})));
    put("bmp", "32bit.bmp", MakeBmp(Base(2, 1, 32, {1, 2, 3, 0x80, 4, 5, 6, 0})));
    TBmp v5 = Base(1, 1, 32, {1, 2, 3, 4});
    v5.headerSize = 124, v5.compression = 3;
    v5.masks[0] = 0xFF0000, v5.masks[1] = 0xFF00, v5.masks[2] = 0xFF, v5.masks[3] = 0xFF000000;
    put("bmp", "v5.bmp", MakeBmp(v5));
    // A 12-byte header has no colour count, so the palette is padded to all 256 entries.
    TBmp core = paletted(8, 0, {3, 2, 1, 0, 0, 1, 2, 0});
    core.headerSize = 12;
    core.palette.resize(256, 0x808080);
    put("bmp", "core.bmp", MakeBmp(core));

    const TRgbaPicture picture = Sample(5, 4);
    put("jpg", "baseline.jpg", MakeJpeg(picture, JpegKind::Baseline));
    put("jpg", "progressive.jpg", MakeJpeg(picture, JpegKind::Progressive));
    put("jpg", "gray.jpg", MakeJpeg(picture, JpegKind::Gray));
    put("jpg", "cmyk.jpg", MakeJpeg(picture, JpegKind::AdobeCmyk));

    put("png", "rgba.png", MakePng(picture, PngKind::Rgba));
    put("png", "interlaced.png", MakePng(picture, PngKind::RgbaInterlaced));
    put("png", "palette.png", MakePng(picture, PngKind::Palette));
    put("png", "gray1.png", MakePng(picture, PngKind::Gray1));
    put("png", "grayalpha.png", MakePng(picture, PngKind::GrayAlpha));
    put("png", "rgb16.png", MakePng(picture, PngKind::Rgb16));

    put("tif", "rgb.tif", MakeTiff(picture, TiffKind::Rgb));
    put("tif", "rgba.tif", MakeTiff(picture, TiffKind::RgbaUnassociated));
    put("tif", "lzw.tif", MakeTiff(picture, TiffKind::RgbLzw));
    put("tif", "gray.tif", MakeTiff(picture, TiffKind::Gray));
    put("tif", "handmade.tif", MakeTiffHeader(4, 4));

    // Icon DIBs take an AND mask after the pixels, one 4-byte row per pixel row. The 32-bit image
    // varies its fourth byte across pixels.
    TBmp i32 = Base(2, 2, 32, {1, 2, 3, 0, 4, 5, 6, 128, 7, 8, 9, 255, 10, 11, 12, 255});
    put("ico", "32bit.ico", MakeIco({{2, 2, 32, MakeIconDib(i32, {0x40, 0, 0, 0, 0, 0, 0, 0})}}));
    TBmp i8 = paletted(8, 0, {3, 2, 1, 0, 0, 1, 2, 0});
    TBmp i1 = Base(3, 2, 1, {0x60, 0, 0, 0, 0xA0, 0, 0, 0});
    i1.palette = {0, 0xFFFFFF};
    const Bytes mask = {0x20, 0, 0, 0, 0x80, 0, 0, 0};
    // One icon holding 1-bit and 8-bit images that share a mask; the last icon embeds a PNG
    // instead of a DIB.
    put("ico", "two.ico",
        MakeIco({{3, 2, 1, MakeIconDib(i1, mask)}, {3, 2, 8, MakeIconDib(i8, mask)}}));
    put("ico", "png.ico", MakeIco({{5, 4, 32, MakePng(picture, PngKind::Rgba)}}));
    return 0;
}
