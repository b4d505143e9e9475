#pragma once
// Little-endian fields, as the Windows file formats and the metafile player's
// answer store them.

#include <cstdint>

namespace plat::imageio {

constexpr uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
constexpr uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace plat::imageio
