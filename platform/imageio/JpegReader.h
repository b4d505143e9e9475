#pragma once
// JPEG pictures through libjpeg(-turbo).

#include "bitmap/Bitmap32.h"
#include "imageio/PictureStream.h"

namespace plat::imageio {

// Reads the whole file into out, opaque. Raises EInvalidGraphic ("JPEG error #n",
// n the library's message code) for a damaged or cut-short file, one whose data
// stops early before its end marker included, and EOutOfMemory for a size or a
// memory need past the limits.
void ReadJpeg(TPictureStream& in, TBitmap32& out);

// True when text is a warning of libjpeg that blocks could not be read (their
// data ended early or was lost): it fills them with grey and goes on. For
// readers of files that hold JPEG data, such as TIFF.
bool JpegWarningLosesBlocks(const char* text);

} // namespace plat::imageio
