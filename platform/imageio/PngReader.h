#pragma once
// PNG pictures through libpng.

#include "bitmap/Bitmap32.h"
#include "imageio/PictureStream.h"

namespace plat::imageio {

// Reads the whole file into out, put onto opaque white. Raises EInvalidGraphic
// ("PNG error: " and the library's text) for a damaged or cut-short file and
// EOutOfMemory for a size past the limits.
void ReadPng(TPictureStream& in, TBitmap32& out);

// The same, keeping each pixel's own alpha; fully transparent pixels become
// 0x00000000. Icons hold pictures read this way.
void ReadPngWithAlpha(TPictureStream& in, TBitmap32& out);

} // namespace plat::imageio
