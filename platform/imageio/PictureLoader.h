#pragma once
// Reads a picture file into a working bitmap.

#include "bitmap/Bitmap32.h"

#include <string>

namespace plat {

// Replaces target with the picture of the file at path (UTF-8). A file that
// begins with "BM" is read as a BMP whatever its name; otherwise the extension
// (any letter case) chooses: jpg/jpeg, png, tif/tiff, ico, emf/wmf, bmp. JPEG,
// PNG and TIFF pictures are put onto opaque white; an uncompressed 32-bit BMP
// keeps its fourth byte as alpha; icons keep their transparency (see ReadIcon);
// metafiles are played onto white, alpha 0 where unpainted (see ReadMetafile).
// On any failure raises the matching error and leaves target unchanged:
//   EFOpenError      the file cannot be opened
//   EReadError       a file under 54 bytes (a metafile may be shorter, unless
//                    it begins with "BM"), or BMP pixel data cut short
//   EInvalidGraphic  "Unknown picture file extension (.%s)", or the reader's own
//                    message for a damaged file
//   EOutOfMemory     a picture too large to hold
void LoadFromFile(TBitmap32& target, const std::string& path);

// The text after the last point of the file's name (not of a folder), as written;
// empty when the name has no point.
std::string FileExtension(const std::string& path);

} // namespace plat
