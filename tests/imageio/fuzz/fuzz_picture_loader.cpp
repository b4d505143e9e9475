// libFuzzer target: arbitrary bytes, saved under one extension, go through the
// picture loader. Only crashes, leaks and sanitizer reports count; every
// error the loader raises is a correct answer.
//
// The extension comes from SORAVEL_FUZZ_EXT (jpg, png, tif, ico, emf, wmf, bmp,
// or anything else for a name no reader claims); scripts/fuzz runs one session
// per extension. Metafiles go to the metafile player of the same build.
#include "imageio/MetafileReader.h"
#include "imageio/PictureLoader.h"
#include "imageio/ReaderSupport.h"
#include "numbers/Exceptions.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
std::filesystem::path inputDir;
std::string inputPath;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* ext = std::getenv("SORAVEL_FUZZ_EXT");
    const std::string name = std::string("input.") + (ext && *ext ? ext : "bmp");
    inputDir =
        std::filesystem::temp_directory_path() / ("soravel-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(inputDir);
    inputPath = (inputDir / name).string();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(inputDir, ignored);
    });
    // Keep each run on the decoding logic: pictures of a gigabyte are legal but
    // only make the fuzzer slow.
    plat::imageio::SetReaderLimits({int64_t(1) << 22, int64_t(64) << 20});
    // A sanitized player is slow; these bounds stay under the fuzzer's own timeout.
    plat::imageio::TMetafilePlayer player;
    player.Path = METAFILE_PLAYER_FILE;
    player.TimeoutMs = 10000;
    player.CpuSeconds = 5;
    plat::imageio::SetMetafilePlayer(player);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(inputPath.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    plat::TBitmap32 picture;
    try {
        plat::LoadFromFile(picture, inputPath);
    } catch (const plat::Exception&) {
        // Raised errors are the loader's answer to bad input.
    }
    // Anything else escaping (std::exception included) is a fault: let it crash.
    return 0;
}
