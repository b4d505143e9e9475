#pragma once
// What loading a file gives, as one comparable text: "ok" or the error's kind
// and message.

#include "bitmap/Bitmap32.h"
#include "imageio/PictureLoader.h"
#include "numbers/Exceptions.h"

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
