#pragma once
// Our own BMP reader: 1, 4, 8, 16, 24 and 32 bits per pixel, RLE4 and RLE8,
// bit-field masks, rows either way up, core (12-byte) and 40, 52, 56, 108 and
// 124-byte headers.

#include "bitmap/Bitmap32.h"
#include "imageio/PictureStream.h"

namespace plat::imageio {

// Reads the whole file into out. An uncompressed 32-bit picture keeps its
// fourth byte as alpha, a 32-bit picture with an alpha mask its masked alpha;
// everything else gets alpha 255. Raises EInvalidGraphic ("Bitmap image is not
// valid") for a damaged file, EReadError when the pixel data is cut short and
// EOutOfMemory for a size that cannot be held.
void ReadBmp(TPictureStream& in, TBitmap32& out);

} // namespace plat::imageio
