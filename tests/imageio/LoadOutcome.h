#pragma once
// What loading a file gives, as one comparable text: "ok" or the error's kind
// and message.

#include "bitmap/Bitmap32.h"
#include "imageio/PictureLoader.h"
#include "numbers/Exceptions.h"

#include "ChildProcess.h"
#include "ResidentMemory.h"

#include <cstdio>
#include <string>

inline std::string LoadOutcome(const std::string& path, plat::TBitmap32& target) {
    try {
        plat::LoadFromFile(target, path);
        return "ok";
    } catch (const plat::EFOpenError& e) {
        return "EFOpenError: " + e.Message();
    } catch (const plat::EReadError& e) {
        return "EReadError: " + e.Message();
    } catch (const plat::EInvalidGraphic& e) {
        return "EInvalidGraphic: " + e.Message();
    } catch (const plat::EOutOfMemory& e) {
        return "EOutOfMemory: " + e.Message();
    } catch (const std::exception& e) {
        return std::string("unexpected: ") + e.what();
    }
}

inline std::string LoadOutcome(const std::string& path) {
    plat::TBitmap32 target;
    return LoadOutcome(path, target);
}

inline const char* const BmpInvalid = "EInvalidGraphic: Bitmap image is not valid";
inline const char* const ReadError = "EReadError: Stream read error";
inline const char* const OutOfMemory = "EOutOfMemory: Out of memory";

struct TMeasuredLoad {
    std::string outcome;
    long peakGrowthKB = -1; // resident memory at its peak, above where it was before
};

// Loads path in a child process of its own, so that what this process holds
// and has held does not count.
inline TMeasuredLoad LoadInChild(const std::string& path) {
    const ChildOutcome run = RunChildForText([&] {
        // Start the peak afresh where the kernel allows it.
        if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        const long before = StatusKilobytes("VmRSS");
        std::string report = LoadOutcome(path);
        const long peak = StatusKilobytes("VmHWM");
        return report + "\n" + std::to_string(before < 0 || peak < 0 ? -1 : peak - before);
    });
    const size_t newline = run.text.rfind('\n');
    if (run.kind != ChildOutcome::Passed || newline == std::string::npos)
        return {"child failed: " + run.text};
    return {run.text.substr(0, newline), std::stol(run.text.substr(newline + 1))};
}
