/*
 * Loads a picture file by looking at its first bytes and its extension, then handing the stream to
 * the matching reader. LoadFromFile sets tighter reader limits on this thread for the length of
 * one reading. It decodes into a fresh bitmap, turns std::bad_alloc into EOutOfMemory, and swaps
 * the result into target only after the reader returns.
 */
#include "imageio/PictureLoader.h"

#include "imageio/BmpReader.h"
#include "imageio/IcoReader.h"
#include "imageio/JpegReader.h"
#include "imageio/MetafileReader.h"
#include "imageio/PictureStream.h"
#include "imageio/PngReader.h"
#include "imageio/ReaderSupport.h"
#include "imageio/TiffReader.h"
#include "numbers/Exceptions.h"

#include <algorithm>
#include <cctype>
#include <new>

namespace plat {

namespace {

// Every file but a metafile is at least this long: the size of a BMP's two headers.
constexpr size_t HeadSize = 54;

// Each byte passes through unsigned char, so bytes above 127 never reach tolower as negative
// values.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

void ReadPicture(imageio::TPictureStream& in, const std::string& path, TBitmap32& picture) {
    unsigned char head[HeadSize];
    // Readers get the stream positioned after these bytes; ReadMetafile reads the whole file
    // whatever the position, and the PNG and TIFF readers seek back to 0 themselves.
    const size_t got = in.Read(head, HeadSize);
    // Testing got first keeps a file of 0 or 1 bytes from being judged on bytes never read.
    const bool bitmap = got >= 2 && head[0] == 'B' && head[1] == 'M';
    const std::string ext = FileExtension(path);
    const std::string kind = Lower(ext);
    // A metafile may be shorter than a BMP's headers; one beginning with "BM"
    // cannot be a metafile, and stays a BMP cut short.
    if (!bitmap && kind == "emf")
        return imageio::ReadMetafile(in, imageio::metafile::TKind::Emf, picture);
    if (!bitmap && kind == "wmf")
        return imageio::ReadMetafile(in, imageio::metafile::TKind::Wmf, picture);

    // A 40-byte file named a.png stops here with EReadError, as does a short file with an unknown
    // extension.
    if (got != HeadSize) throw EReadError();
    // "BM" wins over the name: a file named a.jpg that begins with "BM" is read as a BMP.
    if (bitmap) return imageio::ReadBmp(in, picture);
    if (kind == "jpg" || kind == "jpeg") return imageio::ReadJpeg(in, picture);
    if (kind == "png") return imageio::ReadPng(in, picture);
    if (kind == "tif" || kind == "tiff") return imageio::ReadTiff(in, picture);
    if (kind == "ico") return imageio::ReadIcon(in, picture);
    if (kind == "bmp") return imageio::ReadBmp(in, picture);
    // The message keeps the extension as written, so "x.GIF" reports ".GIF".
    throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
}

} // namespace

// The dot must follow the last separator: "d.x/name" gives nameStart 3 and dot 1, so the result is
// empty. "a.tar.gz" gives "gz", and "name." gives an empty string.
std::string FileExtension(const std::string& path) {
#ifdef _WIN32
    const size_t nameStart = path.find_last_of("/\\:");
#else
    const size_t nameStart = path.find_last_of('/');
#endif
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (nameStart != std::string::npos && dot < nameStart)) return {};
    return path.substr(dot + 1);
}

void LoadFromFile(TBitmap32& target, const std::string& path, const TLoadLimits& limits) {
    // Starts from the limits already in force on this thread and overrides only positive values;
    // TThreadReaderLimits then clamps them so they can only tighten.
    imageio::TReaderLimits bounds = imageio::ReaderLimits();
    if (limits.MaxPixels > 0) bounds.MaxPixels = limits.MaxPixels;
    if (limits.MaxLibraryMemory > 0) bounds.MaxLibraryMemory = limits.MaxLibraryMemory;
    bounds.ShrinkTo = limits.ShrinkTo;
    bounds.Abandoned = limits.Abandoned;
    // Restores the outer limits when this function leaves, by return or by exception.
    const imageio::TThreadReaderLimits scope(bounds);
    TBitmap32 picture;
    // Only bad_alloc is translated; every other error passes through unchanged, and the partly
    // read picture is dropped.
    try {
        imageio::TPictureStream in(path);
        ReadPicture(in, path, picture);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    // Only a complete picture replaces the old one.
    target.Swap(picture);
    target.Changed();
}

} // namespace plat
