#pragma once
// Where a picture is painted, on a coarse grid, to compare a played metafile
// with libwmf's own converter's picture of it (masks made by
// metafiles/make-masks.py).

#include "bitmap/Bitmap32.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace mfmasks {

// Painted cells ('#'), empty ones ('.') and, in a played picture's mask, cells
// that lie outside it ('?'), row by row.
struct TMask {
    int cols = 0, rows = 0;
    std::vector<std::string> cells;

    char At(int c, int r) const { return cells[size_t(r)][size_t(c)]; }
};

// An empty mask (no rows) when the file is missing or damaged.
inline TMask ReadMask(const std::string& path) {
    TMask m;
    std::ifstream in(path);
    if (!(in >> m.cols >> m.rows) || m.cols <= 0 || m.rows <= 0) return {};
    std::string line;
    while (int(m.cells.size()) < m.rows && in >> line) {
        if (int(line.size()) != m.cols) return {};
        m.cells.push_back(line);
    }
    if (int(m.cells.size()) != m.rows) return {};
    return m;
}

// Painted is what is not white: the converter's picture cannot tell white
// paint from the white it starts from.
inline bool Painted(plat::TColor32 c) {
    return (c & 0x00FFFFFFu) != 0x00FFFFFFu;
}

// Where another picture lies on a played one, in fractions of its width and height.
struct TPlace {
    double left = 0, top = 0, right = 1, bottom = 1;
};

// The mask of the part of `b` at `place`, on a grid of cols x rows.
inline TMask MaskOf(const plat::TBitmap32& b, int cols, int rows, const TPlace& place = {}) {
    TMask m;
    m.cols = cols, m.rows = rows;
    const double w = b.Width(), h = b.Height();
    for (int row = 0; row < rows; ++row) {
        const double fy0 = place.top + (place.bottom - place.top) * row / rows;
        const double fy1 = place.top + (place.bottom - place.top) * (row + 1) / rows;
        std::string line;
        for (int col = 0; col < cols; ++col) {
            const double fx0 = place.left + (place.right - place.left) * col / cols;
            const double fx1 = place.left + (place.right - place.left) * (col + 1) / cols;
            if ((fx0 + fx1) / 2 < 0 || (fx0 + fx1) / 2 > 1 || (fy0 + fy1) / 2 < 0 ||
                (fy0 + fy1) / 2 > 1) {
                line += '?';
                continue;
            }
            const int x0 = std::clamp(int(std::floor(fx0 * w)), 0, b.Width() - 1);
            const int x1 = std::clamp(int(std::floor(fx1 * w)), x0 + 1, b.Width());
            const int y0 = std::clamp(int(std::floor(fy0 * h)), 0, b.Height() - 1);
            const int y1 = std::clamp(int(std::floor(fy1 * h)), y0 + 1, b.Height());
            bool any = false;
            for (int y = y0; y < y1 && !any; ++y)
                for (int x = x0; x < x1 && !any; ++x)
                    any = Painted(b.Pixel(x, y));
            line += any ? '#' : '.';
        }
        m.cells.push_back(line);
    }
    return m;
}

// The share of the cells both masks show on which they agree. With
// `tolerant`, a cell also agrees when each mask has the other's state within
// one cell of it, so that an edge a pixel to either side of a cell boundary
// does not count.
inline double Agreement(const TMask& a, const TMask& b, bool tolerant = true) {
    if (a.cols != b.cols || a.rows != b.rows || a.cols == 0 || a.rows == 0) return 0;
    auto near = [](const TMask& m, int c, int r, char state) {
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                const int cc = c + dc, rr = r + dr;
                if (cc >= 0 && rr >= 0 && cc < m.cols && rr < m.rows && m.At(cc, rr) == state)
                    return true;
            }
        return false;
    };
    int agree = 0, shown = 0;
    for (int r = 0; r < a.rows; ++r)
        for (int c = 0; c < a.cols; ++c) {
            const char sa = a.At(c, r), sb = b.At(c, r);
            if (sa == '?' || sb == '?') continue;
            ++shown;
            agree += sa == sb || (tolerant && near(b, c, r, sa) && near(a, c, r, sb));
        }
    return shown ? double(agree) / shown : 0;
}

} // namespace mfmasks
