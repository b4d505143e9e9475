// libFuzzer target: arbitrary bytes as the metafile player's answer, decoded
// as the loader decodes what arrives through the pipe. The first byte sets the
// size of the pieces the rest arrives in. Only crashes, leaks and sanitizer
// reports count; every error raised is a correct answer.
#include "imageio/MetafileReader.h"
#include "imageio/ReaderSupport.h"
#include "numbers/Exceptions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

class TPieces : public plat::imageio::TByteSource {
public:
    TPieces(const uint8_t* data, size_t size, size_t piece)
        : data_(data), size_(size), piece_(piece) {}
    size_t Read(void* buffer, size_t count) override {
        const size_t n = std::min({count, piece_, size_ - at_});
        if (n) std::memcpy(buffer, data_ + at_, n);
        at_ += n;
        return n;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t piece_;
    size_t at_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Sizes past this are refused as for a picture; below it the decoding runs.
    plat::imageio::SetReaderLimits({int64_t(1) << 22, int64_t(64) << 20});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = data[0] == 0 ? size : data[0];
    TPieces in(data + 1, size - 1, piece);
    plat::TBitmap32 picture;
    try {
        plat::imageio::DecodePlayerAnswer(in, picture);
    } catch (const plat::Exception&) {
        // Raised errors are the loader's answer to a bad player.
    }
    return 0;
}
