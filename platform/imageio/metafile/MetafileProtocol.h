#pragma once
// What the metafile player writes to its standard output: a fixed header, then
// width x height pixels, 4 bytes each (B, G, R, A), row 0 first. Every field is
// little-endian.

#include <cstdint>

namespace plat::imageio::metafile {

inline constexpr char PlayerMagic[4] = {'S', 'V', 'M', 'F'};

enum class TPlayerStatus : uint32_t {
    Ok = 0,       // the pixels follow
    Invalid = 1,  // the file is not a metafile that can be played; nothing follows
    TooLarge = 2, // width and height are the size claimed; nothing follows
};

// magic[4], status, width, height: 16 bytes.
inline constexpr int PlayerHeaderSize = 16;

} // namespace plat::imageio::metafile
