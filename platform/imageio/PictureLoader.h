#pragma once
// Reads a picture file into a working bitmap.

#include "bitmap/Bitmap32.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace plat {

// Bounds of one reading, for a picture that is only glanced at (a dialog's
// preview); the defaults bound nothing beyond the readers' own limits.
struct TLoadLimits {
    // A picture that declares more pixels raises EOutOfMemory before anything
    // of its size is allocated; 0: the readers' own limit.
    int64_t MaxPixels = 0;
    // Bytes a decoding library may take for its own buffers; 0: its own limit.
    int64_t MaxLibraryMemory = 0;
    // A JPEG may be decoded at 1/2, 1/4 or 1/8 of its size, as long as its
    // longer side stays at least this; 0: at its own size.
    int ShrinkTo = 0;
    // Once it turns true the reading gives up as soon as it can, with an error.
    const std::atomic<bool>* Abandoned = nullptr;
};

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
//   EOutOfMemory     a picture too large to hold, or past limits.MaxPixels
void LoadFromFile(TBitmap32& target, const std::string& path, const TLoadLimits& limits = {});

// The text after the last point of the file's name (not of a folder), as written;
// empty when the name has no point.
std::string FileExtension(const std::string& path);

} // namespace plat
