// Our decoder against libjpeg-turbo on arbitrary bytes: a file that
// libjpeg-turbo decodes without a single warning, and that lies inside our
// decoder's model, must not be refused. This is the other half of "returns 0
// for what it cannot decode": it must return 1 for what it can.
//
// Our model is narrower than libjpeg-turbo's in ways that are chosen, and
// those files are left out before the comparison: other frame types, more
// than one scan, a largest sampling factor of 3, more than ten blocks with
// the default chroma areas counted, a third distinct Huffman table of a
// kind, repeated component ids, and DAC or DNL segments, which the header
// scan does not step over by their length. Three refusals are accepted
// because libjpeg-turbo does not see them as faults: Damaged (it decodes DC
// sizes 12-15 and runs past position 63 silently), UndefinedTable (it falls
// back on the standard Huffman tables) and SixteenBitTables.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "jpeg.h"

namespace {

constexpr unsigned long kMaxPixels = 512 * 512;  // keeps each run short

[[noreturn]] void fail(const char* what, JPEG_Failure reason) {
    std::fprintf(stderr, "reference fuzz: %s (our reason %d)\n", what, static_cast<int>(reason));
    std::abort();
}

struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf escape;
    int warnings = 0;
};

void onError(j_common_ptr info) { std::longjmp(reinterpret_cast<Errors*>(info->err)->escape, 1); }

void onMessage(j_common_ptr info, int level) {
    if (level < 0) ++reinterpret_cast<Errors*>(info->err)->warnings;
}

void silent(j_common_ptr) {}

// What libjpeg-turbo saw in the header, for the model checks.
struct Seen {
    bool cleanDecode = false;
    bool insideModel = false;
    unsigned width = 0, height = 0;
};

bool insideModel(const jpeg_decompress_struct& info) {
    if (info.progressive_mode || info.arith_code || info.data_precision != 8) return false;
    if (info.num_components < 1 || info.num_components > 4 || info.comps_in_scan != info.num_components)
        return false;
    int horzMax = 0, vertMax = 0;
    int areas[3] = {0, 1, 1};  // blocks of the Y, Cb and Cr areas; a missing chroma keeps one
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& comp = info.comp_info[c];
        for (int d = 0; d < c; ++d)
            if (info.comp_info[d].component_id == comp.component_id) return false;
        int h = info.num_components == 1 ? 1 : comp.h_samp_factor;
        int v = info.num_components == 1 ? 1 : comp.v_samp_factor;
        if (h > horzMax) horzMax = h;
        if (v > vertMax) vertMax = v;
        if (comp.component_id >= 1 && comp.component_id <= 3) areas[comp.component_id - 1] = h * v;
    }
    if (horzMax == 3 || vertMax == 3 || areas[0] + areas[1] + areas[2] > 10) return false;
    int dcIds = 0, acIds = 0;  // bit sets
    for (int c = 0; c < info.comps_in_scan; ++c) {
        dcIds |= 1 << info.cur_comp_info[c]->dc_tbl_no;
        acIds |= 1 << info.cur_comp_info[c]->ac_tbl_no;
    }
    return __builtin_popcount(static_cast<unsigned>(dcIds)) <= 2 &&
           __builtin_popcount(static_cast<unsigned>(acIds)) <= 2;
}

Seen decodeWithLibjpeg(const uint8_t* data, size_t size) {
    Seen seen;
    jpeg_decompress_struct info;
    Errors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = onError;
    errors.manager.emit_message = onMessage;
    errors.manager.output_message = silent;
    jpeg_create_decompress(&info);
    std::vector<JSAMPLE> row;
    if (setjmp(errors.escape) == 0) {
        jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
        jpeg_read_header(&info, TRUE);
        seen.width = info.image_width;
        seen.height = info.image_height;
        seen.insideModel = insideModel(info) &&
                           static_cast<unsigned long>(info.image_width) * info.image_height <= kMaxPixels;
        if (seen.insideModel && errors.warnings == 0) {
            jpeg_start_decompress(&info);
            row.resize(static_cast<size_t>(info.output_width) * static_cast<size_t>(info.output_components));
            while (info.output_scanline < info.output_height) {
                JSAMPROW rows[1] = {row.data()};
                jpeg_read_scanlines(&info, rows, 1);
            }
            jpeg_finish_decompress(&info);
            seen.cleanDecode = errors.warnings == 0;
        }
    }
    jpeg_destroy_decompress(&info);
    return seen;
}

// DAC and DNL segments before the scan: our header scan reads their bodies
// in two-byte steps, as it does for every marker it does not handle.
bool hasSegmentsScannedInSteps(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 1 < size; ++i)
        if (data[i] == 0xFF && (data[i + 1] == 0xCC || data[i + 1] == 0xDC)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    std::unique_ptr<uint8_t[]> data(new uint8_t[size]);
    if (size > 0) std::memcpy(data.get(), input, size);
    if (hasSegmentsScannedInSteps(data.get(), size)) return 0;
    Seen seen = decodeWithLibjpeg(data.get(), size);
    if (!seen.cleanDecode) return 0;

    std::vector<uint16_t> out(static_cast<size_t>(seen.width) * seen.height);
    JPEG_Decoder decoder;
    if (JPEG_Decoder_DecompressImage(&decoder, data.get(), static_cast<uint32_t>(size), out.data(),
                                     static_cast<int>(seen.width), static_cast<int>(seen.height)))
        return 0;
    switch (decoder.failure) {
        case JPEG_Failure_Damaged:
        case JPEG_Failure_UndefinedTable:
        case JPEG_Failure_SixteenBitTables: return 0;
        default: fail("refused a picture that libjpeg-turbo decoded cleanly", decoder.failure);
    }
}
