#pragma once
// Windows icon files: the largest of the stored images, as a DIB or a PNG.

#include "bitmap/Bitmap32.h"
#include "imageio/PictureStream.h"

namespace plat::imageio {

// Reads the image with the most pixels (then the most bits per pixel, then the
// first) into out, drawn onto transparent black: transparent pixels are
// 0x00000000, the others keep their colour and alpha (255 for images without
// alpha). An icon whose every pixel then has alpha 0 is drawn again onto white:
// alpha 0 where its mask is transparent, its colour with alpha 255 elsewhere.
// Raises EInvalidGraphic ("Icon image is not valid") for a damaged or cut-short
// file and EOutOfMemory for a size that cannot be held.
void ReadIcon(TPictureStream& in, TBitmap32& out);

} // namespace plat::imageio
