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

// The image of an icon: an info header (40 bytes or longer) at the start of
// in, without a file header, the palette, the colour rows and then the rows of
// the 1-bit mask, bottom row first, the stored height counting both. Reads the
// colour rows into colour (the fourth byte as alpha at 32 bits, alpha 255
// otherwise); raises what ReadBmp raises.
struct TIconDib {
    int BitsPerPixel;
    int64_t MaskOffset; // where the mask rows begin in in
};
TIconDib ReadIconDib(TPictureStream& in, TBitmap32& colour);

} // namespace plat::imageio
