#pragma once
// What the metafile player writes to its standard output: a fixed header, then
// width x height pixels, 4 bytes each (B, G, R, A), row 0 first. Every field is
// little-endian.
//
// The player runs as `player emf|wmf [max-pixels]`, with the whole file on its
// standard input (read from offset 0, whatever the descriptor's position). It
// prints nothing else, and exits with 0 once its answer is written.

#include "imageio/LittleEndian.h"

#include <cstdint>
#include <cstring>

namespace plat::imageio::metafile {

inline constexpr char PlayerMagic[4] = {'S', 'V', 'M', 'F'};

enum class TPlayerStatus : uint32_t {
    Ok = 0,       // the pixels follow
    Invalid = 1,  // the file is not a metafile that can be played; nothing follows
    TooLarge = 2, // width and height are the size claimed; nothing follows
};

// magic[4], status, width, height: 16 bytes.
inline constexpr int PlayerHeaderSize = 16;

// Larger files are not metafiles the player reads.
inline constexpr int64_t PlayerMaxInput = int64_t(256) << 20;

struct TPlayerHeader {
    uint32_t status = 0; // a TPlayerStatus, unchecked
    uint32_t width = 0;
    uint32_t height = 0;
};

inline void EncodePlayerHeader(const TPlayerHeader& header, uint8_t* out) {
    std::memcpy(out, PlayerMagic, 4);
    const uint32_t fields[3] = {header.status, header.width, header.height};
    for (int f = 0; f < 3; ++f)
        for (int k = 0; k < 4; ++k)
            out[4 + 4 * f + k] = uint8_t(fields[f] >> (8 * k));
}

// False when the magic is wrong.
inline bool DecodePlayerHeader(const uint8_t* in, TPlayerHeader& header) {
    if (std::memcmp(in, PlayerMagic, 4) != 0) return false;
    header = {U32(in + 4), U32(in + 8), U32(in + 12)};
    return true;
}

} // namespace plat::imageio::metafile
