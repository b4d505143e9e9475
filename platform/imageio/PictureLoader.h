#pragma once
// Reads a picture file into a working bitmap.

#include "bitmap/Bitmap32.h"

#include <string>

namespace plat {

// Replaces target with the picture of the file at path (UTF-8). On any failure
// raises the matching error and leaves target unchanged.
void LoadFromFile(TBitmap32& target, const std::string& path);

} // namespace plat
