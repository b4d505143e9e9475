#include "imageio/PngReader.h"

#include "imageio/ReaderSupport.h"
#include "numbers/Exceptions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include <png.h>

namespace plat::imageio {

namespace {

constexpr int64_t MaxChunkBytes = int64_t(16) << 20;

// What the library's callbacks touch: plain values only, so a longjmp out of
// the library skips no destructor.
struct TPngJob {
    png_structp png;
    png_infop info;
    TPictureStream* in;
    char message[256];
};
static_assert(std::is_trivially_destructible_v<TPngJob>);

// libpng's error callback must not return: keep the text, jump back to the
// decoding step. Warnings are dropped; nothing is printed.
void ErrorCallback(png_structp png, png_const_charp message) {
    auto* job = static_cast<TPngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", message ? message : "");
    png_longjmp(png, 1);
}
void WarningCallback(png_structp, png_const_charp) {}

void ReadCallback(png_structp png, png_bytep data, size_t length) {
    auto* job = static_cast<TPngJob*>(png_get_io_ptr(png));
    if (job->in->Read(data, length) != length) png_error(png, "Unexpected end of file");
}

// The two steps that run the library; they return false on error.
bool DecodeHeader(TPngJob& job) {
    if (setjmp(png_jmpbuf(job.png))) return false;
    png_set_read_fn(job.png, &job, ReadCallback);
    png_set_user_limits(job.png, TBitmap32::MaxSide, TBitmap32::MaxSide);
    // Ancillary chunks (profiles, compressed text) never need more; this also
    // bounds what their decompression may take.
    png_set_chunk_malloc_max(job.png, png_alloc_size_t(std::min<int64_t>(
                                          ReaderLimits().MaxLibraryMemory, MaxChunkBytes)));
    png_set_chunk_cache_max(job.png, 128);
    png_read_info(job.png, job.info);

    // Whatever is stored becomes 8-bit blue, green, red, alpha.
    const int type = png_get_color_type(job.png, job.info);
    const int depth = png_get_bit_depth(job.png, job.info);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(job.png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(job.png);
    if (png_get_valid(job.png, job.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(job.png);
    if (depth == 16) png_set_scale_16(job.png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(job.png);
    png_set_filler(job.png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(job.png);
    png_set_interlace_handling(job.png);
    png_read_update_info(job.png, job.info);
    return true;
}

bool DecodePixels(TPngJob& job, png_bytepp rows) {
    if (setjmp(png_jmpbuf(job.png))) return false;
    // What follows the last row is not needed for the picture.
    png_read_image(job.png, rows);
    return true;
}

class TPngGuard {
public:
    explicit TPngGuard(TPngJob& job) : job_(job) {}
    ~TPngGuard() { png_destroy_read_struct(&job_.png, &job_.info, nullptr); }
    TPngGuard(const TPngGuard&) = delete;
    TPngGuard& operator=(const TPngGuard&) = delete;

private:
    TPngJob& job_;
};

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// A size past the limits is refused from the header bytes, before the library
// allocates anything.
void CheckHeaderSize(TPictureStream& in) {
    uint8_t head[24];
    if (in.Read(head, sizeof head) != sizeof head) return;
    if (png_sig_cmp(head, 0, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return;
    CheckPictureSize(BigEndian32(head + 16), BigEndian32(head + 20));
}

// Leaves the pixels as the library wrote them: blue, green, red, alpha bytes.
void Decode(TPictureStream& in, TBitmap32& out) {
    if (!in.Seek(0)) throw EReadError();
    CheckHeaderSize(in);
    if (!in.Seek(0)) throw EReadError();

    auto job = std::make_unique<TPngJob>();
    job->in = &in;
    job->png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, job.get(), ErrorCallback, WarningCallback);
    if (!job->png) throw EOutOfMemory();
    TPngGuard guard(*job);
    job->info = png_create_info_struct(job->png);
    if (!job->info) throw EOutOfMemory();

    if (!DecodeHeader(*job)) throw EInvalidGraphic(std::string("PNG error: ") + job->message);
    const png_uint_32 width = png_get_image_width(job->png, job->info);
    const png_uint_32 height = png_get_image_height(job->png, job->info);
    CheckPictureSize(width, height);
    if (png_get_rowbytes(job->png, job->info) != size_t(width) * 4)
        throw EInvalidGraphic("PNG error: unsupported pixel format");
    // The library writes every pixel of each row it decodes, interlaced or not.
    out.SetSizeUnfilled(int(width), int(height));
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(out.ScanLine(int(y)));
    if (!DecodePixels(*job, rows.data()))
        throw EInvalidGraphic(std::string("PNG error: ") + job->message);
}

} // namespace

void ReadPng(TPictureStream& in, TBitmap32& out) {
    Decode(in, out);
    TColor32* pixel = out.Bits();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pixel);
    for (int64_t i = 0, n = out.PixelCount(); i < n; ++i, bytes += 4)
        pixel[i] = ColorOverWhite(bytes[2], bytes[1], bytes[0], bytes[3]);
}

void ReadPngWithAlpha(TPictureStream& in, TBitmap32& out) {
    Decode(in, out);
    TColor32* pixel = out.Bits();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pixel);
    for (int64_t i = 0, n = out.PixelCount(); i < n; ++i, bytes += 4)
        pixel[i] = bytes[3] ? Color32(bytes[2], bytes[1], bytes[0], bytes[3]) : TColor32(0);
}

} // namespace plat::imageio
