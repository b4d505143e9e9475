#pragma once
// JPEG pictures through libjpeg(-turbo).

#include "bitmap/Bitmap32.h"
#include "imageio/PictureStream.h"

namespace plat::imageio {

// Reads the whole file into out, opaque. Raises EInvalidGraphic ("JPEG error #n",
// n the library's message code) for a damaged or cut-short file and
// EOutOfMemory for a size or a memory need past the limits.
void ReadJpeg(TPictureStream& in, TBitmap32& out);

} // namespace plat::imageio
