/*
 * Builds picture files in memory as byte vectors for the image tests. BMP and icon files are
 * written field by field with TWriter; MakeIconDib reuses MakeBmp and drops its 14-byte file
 * header, and MakeIco packs such images behind a directory. PNG and JPEG come from libpng and
 * libjpeg writing straight into memory, while TIFF goes through libtiff into a file in a TTempDir
 * and is read back before that folder goes away. Some PNG and TIFF files are assembled by hand so
 * that their headers claim far more pixels than the data holds.
 */
#include "PictureFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

namespace picfiles {

// The body holds the info header, any masks, the palette, padding and the pixels. The 14-byte file
// header is prepended last because it needs the body's size. A 12-byte core header uses 16-bit
// sizes and 3-byte palette entries.
Bytes MakeBmp(const TBmp& bmp) {
    const bool core = bmp.headerSize == 12;
    TWriter body;
    if (core) {
        body.U32(12)
            .U16(uint16_t(bmp.width))
            .U16(uint16_t(bmp.height))
            .U16(bmp.planes)
            .U16(bmp.bpp);
    } else {
        // The image-size field is taken from pixels.size(), padding included. 2835 pixels per
        // metre on both axes is about 72 dpi.
        body.U32(bmp.headerSize)
            .U32(uint32_t(bmp.width))
            .U32(uint32_t(bmp.height))
            .U16(bmp.planes)
            .U16(bmp.bpp)
            .U32(bmp.compression)
            .U32(uint32_t(bmp.pixels.size()))
            .U32(2835)
            .U32(2835)
            .U32(bmp.colorsUsed)
            .U32(0);
        // Masks sit inside headers of 52 or 56 bytes. Zeros then pad the header up to headerSize.
        // After that, maskBytes / 4 masks follow it, so maskBytes 12 with a 40-byte header appends
        // red, green and blue.
        if (bmp.headerSize >= 52) body.U32(bmp.masks[0]).U32(bmp.masks[1]).U32(bmp.masks[2]);
        if (bmp.headerSize >= 56) body.U32(bmp.masks[3]);
        while (body.bytes.size() < bmp.headerSize)
            body.U8(0);
        for (int i = 0; i < bmp.maskBytes / 4; ++i)
            body.U32(bmp.masks[i]);
    }
    // Entries are stored blue, green, red: 0x112233 becomes 33 22 11, plus a zero byte unless the
    // header is core.
    for (uint32_t c : bmp.palette) {
        body.U8(c & 0xFF).U8((c >> 8) & 0xFF).U8((c >> 16) & 0xFF);
        if (!core) body.U8(0);
    }
    // Pixels land right after the palette unless pixelOffset is larger, in which case zeros fill
    // the gap. For a 40-byte header and 2 palette entries, natural = 14 + 40 + 8 = 62. An offset
    // smaller than natural adds no padding, so the header then points before the pixels.
    const int64_t natural = 14 + int64_t(body.bytes.size());
    const int64_t offset = bmp.pixelOffset >= 0 ? bmp.pixelOffset : natural;
    while (14 + int64_t(body.bytes.size()) < offset)
        body.U8(0);
    body.Raw(bmp.pixels);

    TWriter file;
    file.U8('B').U8('M').U32(uint32_t(14 + body.bytes.size())).U32(0).U32(uint32_t(offset));
    file.Raw(body.bytes);
    return file.bytes;
}

// The pixel data 0, 1 is the RLE end-of-bitmap escape, so no pixel is ever set. The 256 white
// palette entries make up most of the file's size.
Bytes MakeEmptyRleBmp(int side) {
    TBmp bmp;
    bmp.width = bmp.height = side;
    bmp.bpp = 8;
    bmp.compression = 1;
    bmp.palette.assign(256, 0xFFFFFF);
    bmp.pixels = {0, 1};
    return MakeBmp(bmp);
}

// An icon's DIB height counts the colour rows plus the mask rows, hence the doubling. The mask
// bytes follow the colour pixels directly.
Bytes MakeIconDib(TBmp bmp, const Bytes& mask) {
    bmp.height *= 2;
    Bytes dib = MakeBmp(bmp);
    dib.erase(dib.begin(), dib.begin() + 14);
    dib.insert(dib.end(), mask.begin(), mask.end());
    return dib;
}

// The directory is reserved 0, type 1 and the entry count, followed by 16 bytes per entry, so the
// first image starts at 6 + 16n: 38 for two entries. next advances by each image's real size, so
// an overridden offset or size does not move later entries.
Bytes MakeIco(const std::vector<TIcoEntry>& entries) {
    TWriter file;
    file.U16(0).U16(1).U16(unsigned(entries.size()));
    int64_t next = 6 + 16 * int64_t(entries.size());
    for (const TIcoEntry& e : entries) {
        const int64_t offset = e.offset >= 0 ? e.offset : next;
        const int64_t size = e.size >= 0 ? e.size : int64_t(e.image.size());
        next += int64_t(e.image.size());
        // The colour-count byte is 1 << bpp kept to one byte: 4 bits gives 16, while 8 bits (256)
        // and anything above 8 give 0.
        file.U8(e.width).U8(e.height).U8(e.bpp <= 8 ? (1u << e.bpp) & 0xFF : 0).U8(0);
        file.U16(1).U16(e.bpp).U32(uint32_t(size)).U32(uint32_t(offset));
    }
    for (const TIcoEntry& e : entries)
        file.Raw(e.image);
    return file.bytes;
}

namespace {

// PngWrite appends each block libpng emits to the Bytes handed over through png_set_write_fn.
// PngQuiet is passed as the warning callback, so warnings print nothing.
void PngWrite(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void PngFlush(png_structp) {}
void PngQuiet(png_structp, png_const_charp) {}

} // namespace

// Every row is first built in the byte layout of the chosen kind. The colour type and depth are
// set inside the pixel loop, so an empty picture keeps the RGBA defaults.
Bytes MakePng(const TRgbaPicture& picture, PngKind kind) {
    const int w = picture.width, h = picture.height;
    int type = PNG_COLOR_TYPE_RGB_ALPHA, depth = 8, channels = 4;
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    std::map<uint32_t, int> indexOf;
    std::vector<Bytes> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        Bytes& row = rows[size_t(y)];
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &picture.rgba[size_t((y * w + x) * 4)];
            switch (kind) {
            case PngKind::Rgba:
            case PngKind::RgbaInterlaced:
                row.insert(row.end(), p, p + 4);
                break;
            case PngKind::Rgb:
                type = PNG_COLOR_TYPE_RGB, channels = 3;
                row.insert(row.end(), p, p + 3);
                break;
            case PngKind::Rgb16:
                type = PNG_COLOR_TYPE_RGB, depth = 16, channels = 3;
                // Each 8-bit value is repeated in both bytes, so 0xAB becomes 0xABAB, which is
                // value × 257 and keeps 0 and 255 at the ends of the 16-bit range.
                for (int c = 0; c < 3; ++c)
                    row.insert(row.end(), {p[c], p[c]});
                break;
            case PngKind::GrayAlpha:
                type = PNG_COLOR_TYPE_GRAY_ALPHA, channels = 2;
                row.insert(row.end(), {p[0], p[3]});
                break;
            case PngKind::Gray1:
                type = PNG_COLOR_TYPE_GRAY, depth = 1, channels = 1;
                // Eight pixels share a byte, with the first pixel in the high bit. Pixel x = 9
                // sets 0x40 in byte 1, and a red value of 128 or more counts as white.
                if (x % 8 == 0) row.push_back(0);
                if (p[0] >= 128) row.back() |= uint8_t(0x80 >> (x % 8));
                break;
            case PngKind::Palette: {
                type = PNG_COLOR_TYPE_PALETTE, channels = 1;
                // The key includes alpha, so one colour at two alphas gets two entries. Indices
                // follow first-seen order, and tRNS carries the alpha for each entry.
                const uint32_t key = uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
                auto [it, added] = indexOf.try_emplace(key, int(palette.size()));
                if (added) {
                    palette.push_back({p[0], p[1], p[2]});
                    alphas.push_back(p[3]);
                }
                row.push_back(uint8_t(it->second));
                break;
            }
            }
        }
    }
    (void)channels;
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, PngQuiet);
    // Writing fails only on a fault of this code: libpng then aborts.
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), depth, type,
                 kind == PngKind::RgbaInterlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // PLTE and tRNS have to be set before png_write_info writes the header chunks.
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    }
    png_write_info(png, info);
    // png_write_image takes one pointer per row and runs the Adam7 passes itself when interlacing.
    std::vector<png_bytep> pointers;
    for (Bytes& row : rows)
        pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

void PutBigEndian32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

// The CRC covers the type and the data but not the length, which is why start is taken after the
// length is written.
void PutPngChunk(Bytes& out, const char* type, const Bytes& data) {
    PutBigEndian32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

} // namespace

// IHDR declares 8-bit RGBA with no interlace. The IDAT holds a complete zlib stream of 16 zero
// bytes, while a row 1000 pixels wide alone needs 4001 bytes.
Bytes MakePngClaiming(uint32_t width, uint32_t height) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBigEndian32(header, width);
    PutBigEndian32(header, height);
    header.insert(header.end(), {8, PNG_COLOR_TYPE_RGB_ALPHA, 0, 0, 0});
    PutPngChunk(out, "IHDR", header);
    const Bytes raw(16, 0); // the filter byte and a few pixels of the first row
    Bytes packed(compressBound(uLong(raw.size())));
    uLongf packedSize = uLongf(packed.size());
    if (compress(packed.data(), &packedSize, raw.data(), uLong(raw.size())) != Z_OK)
        throw std::runtime_error("cannot compress");
    packed.resize(packedSize);
    PutPngChunk(out, "IDAT", packed);
    PutPngChunk(out, "IEND", {});
    return out;
}

// One row buffer is reused for every row and keeps the previous row's bytes, so the callback must
// fill all 4 * width of them. Compression level 1 keeps very large pictures quick to write.
Bytes MakePngByRows(int width, int height, const std::function<void(int, uint8_t*)>& row) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, PngQuiet);
    // Writing fails only on a fault of this code: libpng then aborts.
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    Bytes pixels(size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        row(y, pixels.data());
        png_write_row(png, pixels.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The standard libjpeg error manager ends the program on an error instead of returning.
// jpeg_mem_dest allocates the output buffer, which is copied into Bytes and then freed.
Bytes MakeJpeg(const TRgbaPicture& picture, JpegKind kind) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(picture.width);
    c.image_height = JDIMENSION(picture.height);
    const bool gray = kind == JpegKind::Gray, cmyk = kind == JpegKind::AdobeCmyk;
    c.input_components = gray ? 1 : cmyk ? 4 : 3;
    c.in_color_space = gray ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    if (cmyk) jpeg_set_colorspace(&c, JCS_CMYK);
    jpeg_set_quality(&c, 100, TRUE);
    // jpeg_set_defaults sets its own sampling factors, so they are overwritten only after it.
    // Setting 1 everywhere means no chroma subsampling.
    for (int i = 0; i < c.num_components; ++i) {
        c.comp_info[i].h_samp_factor = 1;
        c.comp_info[i].v_samp_factor = 1;
    }
    if (kind == JpegKind::Progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    Bytes row(size_t(picture.width * c.input_components));
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and picks the source
    // row. Gray takes red, the colour kinds take the first three bytes, and alpha is never read.
    while (c.next_scanline < c.image_height) {
        const uint8_t* p = &picture.rgba[size_t(c.next_scanline) * size_t(picture.width) * 4];
        for (int x = 0; x < picture.width; ++x, p += 4) {
            if (gray) row[size_t(x)] = p[0];
            for (int k = 0; !gray && k < 3; ++k)
                row[size_t(x * c.input_components + k)] = p[k];
            if (cmyk) row[size_t(x * 4 + 3)] = 255; // inverted: no black ink
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return out;
}

// Passing null handlers keeps libtiff from printing. Samples are the first samples of each RGBA
// pixel: red alone for gray, three for RGB and LZW, all four with alpha.
Bytes MakeTiff(const TRgbaPicture& picture, TiffKind kind) {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TTempDir dir;
    const std::string path = dir.Path("picture.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) throw std::runtime_error("cannot write " + path);
    const bool gray = kind == TiffKind::Gray, alpha = kind == TiffKind::RgbaUnassociated;
    const uint16_t samples = gray ? 1 : alpha ? 4 : 3;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(picture.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(picture.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION,
                 kind == TiffKind::RgbLzw ? COMPRESSION_LZW : COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(1));
    // Without EXTRASAMPLES the fourth sample would carry no meaning; this marks it as unassociated
    // alpha.
    if (alpha) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    Bytes row(size_t(picture.width * samples));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x)
            for (int k = 0; k < samples; ++k)
                row[size_t(x * samples + k)] =
                    picture.rgba[size_t((y * picture.width + x) * 4 + k)];
        TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
    TIFFClose(tif);
    // The file is read back while dir still exists, since the folder is removed when dir is
    // destroyed on return.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes MakeTiffOfParts(const TRgbaPicture& picture, uint32_t rowsPerStrip, uint32_t tileSide,
                      uint16_t compression, double share) {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TTempDir dir;
    const std::string path = dir.Path("picture.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) throw std::runtime_error("cannot write " + path);
    const auto width = uint32_t(picture.width), height = uint32_t(picture.height);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    // Positions outside the picture read as black, which fills the parts of edge tiles that extend
    // past the width or height.
    auto rgb = [&](uint32_t x, uint32_t y, uint8_t* to) {
        for (uint32_t k = 0; k < 3; ++k)
            to[k] = x < width && y < height ? picture.rgba[(size_t(y) * width + x) * 4 + k] : 0;
    };
    if (tileSide == 0) {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        // The last strip may be shorter: a height of 10 in strips of 4 gives 4, 4 and 2 rows.
        for (uint32_t top = 0, strip = 0; top < height; top += rowsPerStrip, ++strip) {
            const uint32_t rows = std::min(rowsPerStrip, height - top);
            Bytes data(size_t(width) * rows * 3);
            for (uint32_t y = 0; y < rows; ++y)
                for (uint32_t x = 0; x < width; ++x)
                    rgb(x, top + y, &data[(size_t(y) * width + x) * 3]);
            // share cuts only the first strip's bytes. With a width of 8, 4 rows and share 0.5, 96
            // bytes shrink to 48 handed to the encoder.
            const double part = strip == 0 ? share : 1;
            TIFFWriteEncodedStrip(tif, strip, data.data(), tmsize_t(double(data.size()) * part));
        }
    } else {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, tileSide);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, tileSide);
        // One buffer serves every tile because each tile rewrites all of its bytes, padding
        // included.
        Bytes data(size_t(tileSide) * tileSide * 3);
        for (uint32_t top = 0; top < height; top += tileSide)
            for (uint32_t left = 0; left < width; left += tileSide) {
                for (uint32_t y = 0; y < tileSide; ++y)
                    for (uint32_t x = 0; x < tileSide; ++x)
                        rgb(left + x, top + y, &data[(size_t(y) * tileSide + x) * 3]);
                const double part = top == 0 && left == 0 ? share : 1;
                TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, left, top, 0, 0), data.data(),
                                     tmsize_t(double(data.size()) * part));
            }
    }
    TIFFClose(tif);
    return ReadFile(path);
}

// A little-endian header with its directory at 8 holds nine 12-byte entries in ascending tag
// order, then a zero next-directory link. dataOffset is 8 + 2 + 108 + 4 = 122, and 4 LZW bytes
// bring the total to 126.
Bytes MakeLzwTiffClaiming(uint32_t width, uint32_t height) {
    TWriter t;
    const int entries = 9;
    const uint32_t dataOffset = 8 + 2 + entries * 12 + 4;
    // Nine-bit codes, first bit highest: clear (256), the byte 0, end of data (257).
    const Bytes lzw = {0x80, 0x00, 0x20, 0x20};
    t.U8('I').U8('I').U16(42).U32(8).U16(entries);
    auto entry = [&](unsigned tag, unsigned type, uint32_t value) {
        // Type 4 is LONG and type 3 is SHORT, and a count of 1 keeps each value inside the entry
        // itself.
        t.U16(tag).U16(type).U32(1).U32(value); // SHORT values sit in the low half
    };
    entry(256, 4, width);
    entry(257, 4, height);
    entry(258, 3, 8); // one value stands for all three samples
    // 259 = 5 is LZW, 262 = 2 is RGB, 277 = 3 gives three samples, and one strip covers the whole
    // height.
    entry(259, 3, 5);
    entry(262, 3, 2);
    entry(273, 4, dataOffset);
    entry(277, 3, 3);
    entry(278, 4, height);
    entry(279, 4, uint32_t(lzw.size()));
    t.U32(0);
    return t.Raw(lzw).bytes;
}

// Same layout, but uncompressed (259 = 1), gray with zero as black (262 = 1) and one sample per
// pixel. The byte count claims width × height, capped to 32 bits, while at most 16 ramp bytes 0,
// 16, …, 240 are stored, so only pictures of 16 pixels or fewer are complete.
Bytes MakeTiffHeader(uint32_t width, uint32_t height) {
    TWriter t;
    const int entries = 9;
    const uint32_t dataOffset = 8 + 2 + entries * 12 + 4;
    const uint64_t pixels = uint64_t(width) * height;
    const uint32_t stored = uint32_t(std::min<uint64_t>(pixels, 16));
    t.U8('I').U8('I').U16(42).U32(8).U16(entries);
    auto entry = [&](unsigned tag, unsigned type, uint32_t value) {
        t.U16(tag).U16(type).U32(1).U32(value); // SHORT values sit in the low half
    };
    entry(256, 4, width);
    entry(257, 4, height);
    entry(258, 3, 8);
    entry(259, 3, 1);
    entry(262, 3, 1);
    entry(273, 4, dataOffset);
    entry(277, 3, 1);
    entry(278, 4, height);
    entry(279, 4, uint32_t(std::min<uint64_t>(pixels, 0xFFFFFFFFu)));
    t.U32(0);
    for (uint32_t i = 0; i < stored; ++i)
        t.U8(i * 16);
    return t.bytes;
}

std::string TTempDir::Write(const std::string& name, const Bytes& bytes) const {
    const std::string path = Path(name);
    WriteFile(path, bytes);
    return path;
}

// The file is truncated first, and failure is checked once after the write.
void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Opening at the end lets tellg give the size before seeking back to read.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + path);
    Bytes bytes(size_t(in.tellg()));
    in.seekg(0).read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!in) throw std::runtime_error("cannot read " + path);
    return bytes;
}

std::string SamplePath(const std::string& name) {
    return std::string(PICTURE_SAMPLES_DIR) + "/" + name;
}

// The header is read as whitespace-separated tokens, so a header with # comment lines fails the
// checks. Every pixel gets alpha 255, and a short file is caught only by the stream check after
// the loop.
TRgbaPicture ReadPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    TRgbaPicture p;
    in >> magic >> p.width >> p.height >> maxval;
    in.get(); // the one white-space character before the pixels
    if (!in || magic != "P6" || maxval != 255 || p.width <= 0 || p.height <= 0)
        throw std::runtime_error("not a binary PPM: " + path);
    for (int i = 0; i < p.width * p.height; ++i) {
        uint8_t rgb[3];
        in.read(reinterpret_cast<char*>(rgb), 3);
        p.rgba.insert(p.rgba.end(), {rgb[0], rgb[1], rgb[2], 255});
    }
    if (!in) throw std::runtime_error("PPM cut short: " + path);
    return p;
}

} // namespace picfiles
