#include "imageio/JpegReader.h"

#include "imageio/ReaderSupport.h"
#include "numbers/Exceptions.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <jpeglib.h>
// jpeglib.h first: jerror.h needs its types.
#include <jerror.h>

namespace plat::imageio {

namespace {

// Real progressive files have a few dozen scans at most; each scan costs a pass
// over the whole picture, so a file made of thousands of them is refused.
constexpr int MaxScans = 500;

// Everything the library's callbacks touch. It holds only C structs and
// plain values, so a longjmp out of the library skips no destructor.
struct TJpegJob {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    jpeg_source_mgr src;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    TPictureStream* in;
    bool started;
    unsigned scanned; // one bit for each component that some scan has held
    JOCTET buffer[16384];
};
static_assert(std::is_trivially_destructible_v<TJpegJob>);

TJpegJob& JobOf(j_common_ptr cinfo) {
    return *static_cast<TJpegJob*>(cinfo->client_data);
}

// The library must never end the program nor print: errors jump back to the
// decoding step, which reports failure to its caller; messages are dropped.
void ErrorExit(j_common_ptr cinfo) {
    std::longjmp(JobOf(cinfo).jump, 1);
}
void OutputMessage(j_common_ptr) {}

// Warnings after which the library fills the blocks it could not read with
// grey and goes on: the picture is not whole. Extraneous bytes before a marker,
// which cameras write, and the other warnings leave every block read.
constexpr int BlockLosses[] = {JWRN_HIT_MARKER, JWRN_JPEG_EOF, JWRN_MUST_RESYNC, JWRN_HUFF_BAD_CODE,
                               JWRN_ARITH_BAD_CODE};

bool LosesBlocks(int code) {
    for (int loss : BlockLosses)
        if (code == loss) return true;
    return false;
}

void EmitMessage(j_common_ptr cinfo, int level) {
    const int code = cinfo->err->msg_code;
    if (level >= 0 || !LosesBlocks(code)) return;
    // Data that stops early inside the file is answered as a file that stops early.
    if (code == JWRN_HIT_MARKER || code == JWRN_JPEG_EOF) cinfo->err->msg_code = JERR_INPUT_EOF;
    std::longjmp(JobOf(cinfo).jump, 1);
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    TJpegJob& job = JobOf(reinterpret_cast<j_common_ptr>(cinfo));
    const size_t n = job.in->Read(job.buffer, sizeof job.buffer);
    // A cut-short file is damaged; it is not padded out with grey.
    if (n == 0) ERREXIT(cinfo, job.started ? JERR_INPUT_EOF : JERR_INPUT_EMPTY);
    job.started = true;
    job.src.next_input_byte = job.buffer;
    job.src.bytes_in_buffer = n;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    jpeg_source_mgr& src = *cinfo->src;
    if (count <= 0) return;
    while (size_t(count) > src.bytes_in_buffer) {
        count -= long(src.bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    src.next_input_byte += count;
    src.bytes_in_buffer -= size_t(count);
}

// Runs before every step of input, so it sees each scan once its header is read.
void ProgressMonitor(j_common_ptr common) {
    // Nobody waits for this picture any more; the error is never shown.
    if (ReadingAbandoned()) ERREXIT(common, JERR_INPUT_EOF);
    if (!common->is_decompressor) return;
    const j_decompress_ptr cinfo = reinterpret_cast<j_decompress_ptr>(common);
    if (cinfo->input_scan_number > MaxScans) ERREXIT(cinfo, JERR_BAD_PROGRESSION);
    TJpegJob& job = JobOf(common);
    for (int i = 0; i < cinfo->comps_in_scan; ++i)
        job.scanned |= 1u << cinfo->cur_comp_info[i]->component_index;
}

// A file of several scans that ends, marker and all, before some component's
// first scan (or, progressive, before its first coarse pass) has no data for
// it; the library would show it grey. Called once the whole file is read.
bool EveryComponentRead(const TJpegJob& job) {
    const jpeg_decompress_struct& c = job.cinfo;
    for (int ci = 0; ci < c.num_components; ++ci)
        if (c.progressive_mode ? c.coef_bits[ci][0] < 0 : !(job.scanned >> ci & 1u)) return false;
    return true;
}

void Prepare(TJpegJob& job, TPictureStream& in) {
    job.in = &in;
    job.cinfo.err = jpeg_std_error(&job.err);
    job.err.error_exit = ErrorExit;
    job.err.output_message = OutputMessage;
    job.err.emit_message = EmitMessage;
    job.cinfo.client_data = &job;
    job.src.init_source = InitSource;
    job.src.fill_input_buffer = FillInputBuffer;
    job.src.skip_input_data = SkipInputData;
    job.src.resync_to_restart = jpeg_resync_to_restart;
    job.src.term_source = TermSource;
    job.progress.progress_monitor = ProgressMonitor;
}

// The two steps that run the library. Their frames hold nothing that needs
// destroying, so jumping back into them is safe; they return false on error.
bool DecodeHeader(TJpegJob& job) {
    if (setjmp(job.jump)) return false;
    jpeg_create_decompress(&job.cinfo);
    job.cinfo.src = &job.src;
    job.cinfo.progress = &job.progress;
    job.cinfo.mem->max_memory_to_use = long(ReaderLimits().MaxLibraryMemory);
    jpeg_read_header(&job.cinfo, TRUE);
    const J_COLOR_SPACE space = job.cinfo.jpeg_color_space;
    job.cinfo.out_color_space = space == JCS_CMYK || space == JCS_YCCK ? JCS_CMYK : JCS_EXT_BGRA;
    // A thumbnail needs no more: the library then decodes a fraction of the pixels.
    const JDIMENSION shrinkTo = JDIMENSION(std::max(ReaderLimits().ShrinkTo, 0));
    const JDIMENSION longer = std::max(job.cinfo.image_width, job.cinfo.image_height);
    while (shrinkTo > 0 && job.cinfo.scale_denom < 8 &&
           longer / (job.cinfo.scale_denom * 2) >= shrinkTo)
        job.cinfo.scale_denom *= 2;
    jpeg_calc_output_dimensions(&job.cinfo);
    return true;
}

// Decodes the first row into row: a file whose data stops in it (a few bytes
// claiming a huge picture) fails before the picture is allocated.
bool DecodeFirstRow(TJpegJob& job, uint8_t* row) {
    if (setjmp(job.jump)) return false;
    jpeg_start_decompress(&job.cinfo);
    // Several scans are all read by now; one scan holds every component.
    if (jpeg_has_multiple_scans(&job.cinfo) && !EveryComponentRead(job)) {
        job.err.msg_code = JERR_INPUT_EOF;
        return false;
    }
    JSAMPROW rows[] = {row};
    jpeg_read_scanlines(&job.cinfo, rows, 1);
    return true;
}

bool DecodeOtherRows(TJpegJob& job, uint8_t* pixels) {
    if (setjmp(job.jump)) return false;
    while (job.cinfo.output_scanline < job.cinfo.output_height) {
        JSAMPROW row = pixels + size_t(job.cinfo.output_scanline) * job.cinfo.output_width * 4;
        jpeg_read_scanlines(&job.cinfo, &row, 1);
    }
    jpeg_finish_decompress(&job.cinfo);
    return true;
}

[[noreturn]] void Fail(const TJpegJob& job) {
    const int code = job.err.msg_code;
    if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE || code == JERR_IMAGE_TOO_BIG)
        throw EOutOfMemory();
    throw EInvalidGraphic("JPEG error #" + std::to_string(code));
}

class TJpegGuard {
public:
    explicit TJpegGuard(TJpegJob& job) : job_(job) {}
    ~TJpegGuard() { jpeg_destroy_decompress(&job_.cinfo); }
    TJpegGuard(const TJpegGuard&) = delete;
    TJpegGuard& operator=(const TJpegGuard&) = delete;

private:
    TJpegJob& job_;
};

} // namespace

bool JpegWarningLosesBlocks(const char* text) {
    jpeg_error_mgr err;
    jpeg_std_error(&err);
    const std::string_view warning = text;
    for (int code : BlockLosses) {
        // A text with values compares up to the first of them.
        const std::string_view message = err.jpeg_message_table[code];
        const size_t values = message.find('%');
        if (values == std::string_view::npos
                ? warning == message
                : warning.substr(0, values) == message.substr(0, values))
            return true;
    }
    return false;
}

void ReadJpeg(TPictureStream& in, TBitmap32& out) {
    if (!in.Seek(0)) throw EReadError();
    auto job = std::make_unique<TJpegJob>(); // zeroed: destroying it before creation is safe
    Prepare(*job, in);
    TJpegGuard guard(*job);
    if (!DecodeHeader(*job)) Fail(*job);
    const jpeg_decompress_struct& c = job->cinfo;
    if (c.output_components != 4)
        throw EInvalidGraphic("JPEG error #" + std::to_string(JERR_CONVERSION_NOTIMPL));
    CheckPictureSize(c.output_width, c.output_height);
    const size_t rowBytes = size_t(c.output_width) * 4;
    std::vector<uint8_t> firstRow(rowBytes);
    if (!DecodeFirstRow(*job, firstRow.data())) Fail(*job);
    // Every row is written as it is decoded.
    out.SetSizeUnfilled(int(c.output_width), int(c.output_height));
    uint8_t* bytes = reinterpret_cast<uint8_t*>(out.Bits());
    std::memcpy(bytes, firstRow.data(), rowBytes);
    if (!DecodeOtherRows(*job, bytes)) Fail(*job);

    const bool cmyk = c.out_color_space == JCS_CMYK;
    // Photoshop writes CMYK inverted and says so in its Adobe marker.
    const bool inverted = c.saw_Adobe_marker;
    TColor32* pixel = out.Bits();
    for (int64_t i = 0, n = out.PixelCount(); i < n; ++i, bytes += 4) {
        if (!cmyk) {
            pixel[i] = Color32(bytes[2], bytes[1], bytes[0]);
            continue;
        }
        int cyan = bytes[0], magenta = bytes[1], yellow = bytes[2], black = bytes[3];
        if (!inverted) {
            cyan = 255 - cyan;
            magenta = 255 - magenta;
            yellow = 255 - yellow;
            black = 255 - black;
        }
        pixel[i] =
            Color32(uint8_t((cyan * black + 127) / 255), uint8_t((magenta * black + 127) / 255),
                    uint8_t((yellow * black + 127) / 255));
    }
}

} // namespace plat::imageio
