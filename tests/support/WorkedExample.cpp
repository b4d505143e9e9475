/*
 * Builds the worked-example bitmap, giving each pixel its table grey in all three colour channels,
 * reading the table row by row.
 */
#include "WorkedExample.h"

const std::array<uint8_t, WorkedExampleWidth* WorkedExampleHeight> WorkedExampleGreys = {
    255, 0, 255, 255, 255, 255, //
    255, 0, 128, 255, 255, 255, //
    255, 0, 255, 255, 255, 255};

plat::TBitmap32 WorkedExample() {
    plat::TBitmap32 b(WorkedExampleWidth, WorkedExampleHeight);
    for (int r = 0; r < WorkedExampleHeight; ++r)
        for (int c = 0; c < WorkedExampleWidth; ++c) {
            const uint8_t g = WorkedExampleGreys[size_t(r * WorkedExampleWidth + c)];
            b.SetPixel(c, r, plat::Color32(g, g, g));
        }
    return b;
}
