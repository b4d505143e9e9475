#pragma once
// The worked example: 6 x 3 pixels, white but for a black second column and a
// mid grey (128) in the middle of the third. At 60 mm wide (10 mm a pixel),
// depth 2 and minimum thickness 0,25 its relief is known point by point.

#include "bitmap/Bitmap32.h"

#include <array>
#include <cstdint>

inline constexpr int WorkedExampleWidth = 6;
inline constexpr int WorkedExampleHeight = 3;

// The grey of each pixel, row by row from the top.
extern const std::array<uint8_t, WorkedExampleWidth * WorkedExampleHeight> WorkedExampleGreys;

plat::TBitmap32 WorkedExample();
