#include "imageio/TiffReader.h"

#include "imageio/JpegReader.h"
#include "imageio/ReaderSupport.h"
#include "numbers/Exceptions.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <tiffio.h>

namespace plat::imageio {

namespace {

struct TTiffJob {
    TPictureStream* in = nullptr;
    char message[512] = ""; // the first error the library reported; no allocation in a callback
    bool lostBlocks = false;
};

TTiffJob& JobOf(thandle_t handle) {
    return *static_cast<TTiffJob*>(handle);
}

void KeepFirst(TTiffJob& job, const char* text) {
    // The library puts the (empty) file name in front of some texts.
    const char* start = std::strncmp(text, ": ", 2) == 0 ? text + 2 : text;
    if (job.message[0] == 0) std::snprintf(job.message, sizeof job.message, "%s", start);
}

// Per-file handlers: keep the first error, drop warnings. Returning 1 stops the
// library from passing the message on to its process-wide handlers.
int ErrorHandler(TIFF*, void* user, const char*, const char* format, va_list args) {
    char text[sizeof TTiffJob::message];
    std::vsnprintf(text, sizeof text, format, args);
    KeepFirst(*static_cast<TTiffJob*>(user), text);
    return 1;
}
// JPEG data inside the file that ends early only draws a warning from libjpeg,
// which fills the rest with grey: that is an error here. libjpeg passes on
// only the first warning of each strip, so a harmless one would hide the
// damage after it: inside a TIFF every corrupt-data warning counts.
int WarningHandler(TIFF*, void* user, const char* module, const char* format, va_list args) {
    // The codecs of new-style and old-style JPEG data name themselves apart.
    if (!module || (std::strcmp(module, "JPEGLib") != 0 && std::strcmp(module, "LibJpeg") != 0))
        return 1;
    char text[sizeof TTiffJob::message];
    std::vsnprintf(text, sizeof text, format, args);
    if (!JpegWarningLosesBlocks(text) && std::strncmp(text, "Corrupt JPEG data:", 18) != 0)
        return 1;
    TTiffJob& job = *static_cast<TTiffJob*>(user);
    job.lostBlocks = true;
    KeepFirst(job, text);
    return 1;
}

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
    if (size <= 0) return 0;
    return tmsize_t(JobOf(handle).in->Read(buffer, size_t(size)));
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
    return 0;
}
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    TPictureStream& in = *JobOf(handle).in;
    int64_t base = 0;
    if (whence == SEEK_CUR) base = in.Position();
    if (whence == SEEK_END) base = in.Size();
    // Offsets past the end of the file are refused rather than wrapped.
    if (offset > toff_t(INT64_MAX) - toff_t(base)) return toff_t(-1);
    const int64_t pos = base + int64_t(offset);
    return in.Seek(pos) ? toff_t(pos) : toff_t(-1);
}
int CloseProc(thandle_t) {
    return 0;
}
toff_t SizeProc(thandle_t handle) {
    return toff_t(JobOf(handle).in->Size());
}
int MapProc(thandle_t, void**, toff_t*) {
    return 0;
}
void UnmapProc(thandle_t, void*, toff_t) {}

[[noreturn]] void Fail(const TTiffJob& job, const char* otherwise = "cannot read the picture") {
    throw EInvalidGraphic(std::string("TIFF error: ") + (job.message[0] ? job.message : otherwise));
}

// A strip or tile that decodes to more than this, and to more than
// MaxExpansion times the bytes the file holds for it, is first decoded in parts
// of growing size, each from its start, until a quarter of it decodes: a file
// whose data ends early then fails after touching a few times what it holds,
// never a whole claimed strip. Others are read at once: they cost at most that
// many times their bytes.
constexpr tmsize_t FirstPart = tmsize_t(4) << 20;
constexpr int64_t MaxExpansion = 16;
// Parts end on whole rows, a multiple of any vertical subsampling.
constexpr uint32_t RowStep = 16;

// Decodes the first rows of strip or tile index (rows in all), four times as
// many each time, until at least a quarter is decoded; false when the data ends early.
bool PartsDecode(TIFF* tif, const TTiffJob& job, bool tiled, uint32_t index, uint32_t rows) {
    auto bytesOf = [&](uint32_t n) {
        return tiled ? TIFFVTileSize(tif, n) : TIFFVStripSize(tif, n);
    };
    const tmsize_t whole = bytesOf(rows);
    // Past the library's limit the read itself fails before it allocates.
    if (whole <= FirstPart || whole > ReaderLimits().MaxLibraryMemory) return true;
    const uint64_t offset = TIFFGetStrileOffset(tif, index), fileSize = uint64_t(job.in->Size());
    const uint64_t held =
        offset < fileSize ? std::min(TIFFGetStrileByteCount(tif, index), fileSize - offset) : 0;
    if (held >= uint64_t(whole / MaxExpansion)) return true;
    const uint32_t first =
        uint32_t(std::max<int64_t>(int64_t(rows) * FirstPart / whole / RowStep, 1)) * RowStep;
    if (first >= rows) return true;
    uint32_t last = first;
    while (last < rows / 4 && last * 4 < rows)
        last *= 4;
    // One buffer for all parts: its pages are touched only as far as decoding goes.
    const std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(bytesOf(last))]);
    for (uint32_t n = first; n <= last && n < rows; n *= 4) {
        const tmsize_t size = bytesOf(n);
        const tmsize_t got = tiled ? TIFFReadEncodedTile(tif, index, buffer.get(), size)
                                   : TIFFReadEncodedStrip(tif, index, buffer.get(), size);
        if (got != size || job.lostBlocks) return false;
    }
    return true;
}

// Runs PartsDecode over every strip or tile of the picture, every plane included.
bool DataPresent(TIFF* tif, const TTiffJob& job, uint32_t height) {
    if (TIFFIsTiled(tif)) {
        uint32_t tileRows = 0;
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileRows);
        for (uint32_t t = 0, n = TIFFNumberOfTiles(tif); t < n; ++t)
            if (!PartsDecode(tif, job, true, t, tileRows)) return false;
        return true;
    }
    uint32_t stripRows = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &stripRows);
    stripRows = std::clamp<uint32_t>(stripRows, 1, height);
    const uint32_t perPlane = (height - 1) / stripRows + 1;
    for (uint32_t s = 0, n = TIFFNumberOfStrips(tif); s < n; ++s) {
        const uint32_t top = s % perPlane * stripRows;
        if (!PartsDecode(tif, job, false, s, std::min(stripRows, height - top))) return false;
    }
    return true;
}

struct TOptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
struct TTiffClose {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

} // namespace

void ReadTiff(TPictureStream& in, TBitmap32& out) {
    // Messages without a file to route them by must not reach the terminal either.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
    if (!in.Seek(0)) throw EReadError();

    TTiffJob job;
    job.in = &in;
    std::unique_ptr<TIFFOpenOptions, TOptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) throw EOutOfMemory();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(ReaderLimits().MaxLibraryMemory));
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), ErrorHandler, &job);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), WarningHandler, &job);
    // "m": no memory mapping; the client procedures read the stream.
    std::unique_ptr<TIFF, TTiffClose> tif(TIFFClientOpenExt("", "rm", &job, ReadProc, WriteProc,
                                                            SeekProc, CloseProc, SizeProc, MapProc,
                                                            UnmapProc, options.get()));
    if (!tif) Fail(job);

    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height))
        Fail(job);
    if (width == 0 || height == 0) Fail(job, "the picture has no pixels");
    CheckPictureSize(width, height);
    char reason[1024] = "";
    if (!TIFFRGBAImageOK(tif.get(), reason)) Fail(job, reason);
    if (!DataPresent(tif.get(), job, height)) Fail(job);
    // The library writes the whole picture, band by band as it decodes, when it
    // succeeds: 32-bit values, red in the low byte, alpha premultiplied.
    out.SetSizeUnfilled(int(width), int(height));
    if (!TIFFReadRGBAImageOriented(tif.get(), width, height, out.Bits(), ORIENTATION_TOPLEFT, 1) ||
        job.lostBlocks)
        Fail(job);

    TColor32* pixel = out.Bits();
    for (int64_t i = 0, n = out.PixelCount(); i < n; ++i) {
        const uint32_t p = pixel[i];
        const int lift = 255 - int(TIFFGetA(p));
        auto onWhite = [lift](uint32_t c) { return uint8_t(std::min<int>(int(c) + lift, 255)); };
        pixel[i] = Color32(onWhite(TIFFGetR(p)), onWhite(TIFFGetG(p)), onWhite(TIFFGetB(p)));
    }
}

} // namespace plat::imageio
