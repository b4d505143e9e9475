#pragma once
// TIFF pictures through libtiff; the first picture of the file is read.

#include "bitmap/Bitmap32.h"
#include "imageio/PictureStream.h"

namespace plat::imageio {

// Reads the first picture of the file into out, put onto opaque white. Raises
// EInvalidGraphic ("TIFF error: " and the library's text) for a damaged file or
// one it cannot decode, and EOutOfMemory for a size past the limits.
void ReadTiff(TPictureStream& in, TBitmap32& out);

} // namespace plat::imageio
