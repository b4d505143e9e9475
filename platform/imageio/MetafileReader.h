#pragma once
// Windows metafiles (EMF, WMF). The decoding libraries are not safe against
// damaged files, so each metafile is played by the metafile player, a child
// process started for it under limits; only its answer is read here.

#include "bitmap/Bitmap32.h"
#include "imageio/PictureStream.h"
#include "imageio/metafile/MetafileRender.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat::imageio {

// Sanitizer builds reserve terabytes of address space for their shadow memory,
// so they cannot run under an address space limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool ShadowMemoryBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
inline constexpr bool ShadowMemoryBuild = true;
#else
inline constexpr bool ShadowMemoryBuild = false;
#endif
#else
inline constexpr bool ShadowMemoryBuild = false;
#endif

// How the player is run.
struct TMetafilePlayer {
    // Empty: the player beside the running executable.
    std::string Path;
    // Wall clock, from the start of the player to its exit.
    int64_t TimeoutMs = 20000;
    // Processor time (RLIMIT_CPU).
    int CpuSeconds = 10;
    // Address space (RLIMIT_AS); 0 leaves it unlimited. The largest picture
    // takes 64 MiB, the drawing libraries a canvas of the same size and
    // librsvg one more for each group it draws apart: the player peaks at
    // about 200 MiB for the largest WMF.
    int64_t AddressSpace = ShadowMemoryBuild ? 0 : int64_t(1) << 30;
    // Pixels of the largest picture played, never more than the picture
    // readers' limit; a metafile whose frame is larger is refused at once.
    int64_t MaxPixels = metafile::MaxPlayedPixels;
};

TMetafilePlayer MetafilePlayer();
// Tests point the loader at a built player or a stand-in, with short limits.
void SetMetafilePlayer(const TMetafilePlayer& player);
// Path of the player run when Path is empty.
std::string MetafilePlayerBesideExecutable();

// Plays the metafile of in (the whole file, whatever the stream's position)
// into out: white with alpha 0 where nothing is painted. Raises
//   EInvalidGraphic "Metafile is not valid" for a file the player refuses, and
//                   for a player that crashes, runs out of time or of one of
//                   its limits, exits with an error or answers outside the
//                   protocol;
//   EOutOfMemory    for a picture too large to hold, or larger than the
//                   player plays (refused before it draws);
//   EInvalidGraphic "Cannot run the metafile player ..." when the player
//                   cannot be started (a fault of the installation).
// out is only changed on success. maxPixels lowers the player's pixel limit
// for this call (a thumbnail, say); a larger picture is EOutOfMemory.
void ReadMetafile(TPictureStream& in, metafile::TKind kind, TBitmap32& out,
                  int64_t maxPixels = INT64_MAX);

// Where the bytes of the player's answer come from.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    // Up to count bytes, at least one; 0 only at the end. May raise.
    virtual size_t Read(void* buffer, size_t count) = 0;
    // True when nothing follows; may read a byte. May raise.
    virtual bool AtEnd() {
        uint8_t more;
        return Read(&more, 1) == 0;
    }
};

// Decodes one whole answer of the player: header, pixels, then the end. The
// size is checked against the picture limits and maxPixels before anything
// is allocated. Raises as ReadMetafile; out is only changed on success.
void DecodePlayerAnswer(TByteSource& in, TBitmap32& out, int64_t maxPixels = INT64_MAX);

} // namespace plat::imageio
