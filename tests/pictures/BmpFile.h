/*
 * Builds a whole 24-bit BMP file in a byte vector and writes it in one go. WriteBmp uses the
 * little-endian Put16/Put32 helpers to lay down the 14-byte file header and the 40-byte info
 * header, which is why the pixel data starts at offset 54. The padded pixel rows follow, bottom
 * row first.
 */
#pragma once
// Small BMP files written by the tests: 24 bits per pixel, bottom-up rows.

#include "bitmap/Bitmap32.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace testing_bmp {

// Low byte first, the order in which every BMP header field is stored.
inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Writes the picture's colours; alpha is not stored.
inline void WriteBmp(const std::string& path, const plat::TBitmap32& picture) {
    const int w = picture.Width(), h = picture.Height();
    // Each row is padded to a multiple of 4 bytes. For width 5, the 15 bytes of colour become (15
    // + 3) & ~3 = 16.
    const uint32_t stride = (uint32_t(w) * 3 + 3) & ~3u;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + stride * uint32_t(h));
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, uint32_t(w));
    Put32(out, uint32_t(h));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, stride * uint32_t(h));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    // BMP rows run bottom-up, so the file's first row is the picture's last. Each pixel is stored
    // as blue, green, red.
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const plat::TColor32 c = picture.Pixel(x, y);
            out.push_back(plat::BlueComponent(c));
            out.push_back(plat::GreenComponent(c));
            out.push_back(plat::RedComponent(c));
        }
        for (uint32_t pad = uint32_t(w) * 3; pad < stride; ++pad)
            out.push_back(0);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

} // namespace testing_bmp
