// Our decoder against libjpeg-turbo on arbitrary bytes: a file that
// libjpeg-turbo decodes without a single warning, and that lies inside our
// decoder's model, must not be refused. This is the other half of "returns 0
// for what it cannot decode": it must return 1 for what it can.
//
// Our model is narrower than libjpeg-turbo's in ways that are chosen, and
// those files are left out before the comparison: frames other than SOF0, more
// than one scan, a largest sampling factor of 3, more than ten blocks with
// the default chroma areas counted, a third distinct Huffman table of a
// kind, repeated component ids, and DAC or DNL segments, which the header
// scan does not step over by their length. Some refusals are accepted
// because libjpeg-turbo does not see them as faults: Damaged (it decodes DC
// sizes 12-15 and runs past position 63 silently, and drops stray bytes
// before an RST marker), Truncated or EarlyEnd in a picture with restart
// markers (the stray bytes again: ours then reads the marker as data and can
// run off the end or onto the EOI), UndefinedTable (it falls back on the standard Huffman tables),
// SixteenBitTables, and any refusal of a scan whose entropy data holds fill
// bytes (0xFF 0xFF), which libjpeg-turbo skips and ours reads as data.
//
// Where both decode a Y or a Y, Cb, Cr picture (ids 1, 2, 3) without restart
// markers, whose every block keeps its samples inside 1..255 (checked on
// libjpeg-turbo's coefficients), the pixels that ours writes must match libjpeg-turbo's, with
// chroma replicated as ours does, within kTolerance in each 5-bit channel:
// the fixed-point transform and conversion floor where libjpeg-turbo rounds,
// but a block in the wrong place, a wrong table or a wrong upsampling are far
// outside it.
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
constexpr int kTolerance = 3;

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

// A decompressor whose errors jump to errors.escape and whose warnings are
// counted, not printed.
void createQuietDecompressor(jpeg_decompress_struct& info, Errors& errors) {
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = onError;
    errors.manager.emit_message = onMessage;
    errors.manager.output_message = silent;
    jpeg_create_decompress(&info);
}

// What libjpeg-turbo saw in the header, for the model checks.
struct Seen {
    bool cleanDecode = false;
    bool insideModel = false;
    unsigned width = 0, height = 0;
    bool comparable = false;  // Y or Y, Cb, Cr with ids 1, 2, 3, in that order
    std::vector<JSAMPLE> rgb;  // the picture, 3 bytes a pixel, when comparable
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
    createQuietDecompressor(info, errors);
    if (setjmp(errors.escape) == 0) {
        jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
        jpeg_read_header(&info, TRUE);
        seen.width = info.image_width;
        seen.height = info.image_height;
        seen.insideModel = insideModel(info) &&
                           static_cast<unsigned long>(info.image_width) * info.image_height <= kMaxPixels;
        if (seen.insideModel && errors.warnings == 0) {
            seen.comparable = (info.num_components == 1 && info.comp_info[0].component_id == 1) ||
                              (info.num_components == 3 && info.jpeg_color_space == JCS_YCbCr &&
                               info.comp_info[0].component_id == 1 && info.comp_info[1].component_id == 2 &&
                               info.comp_info[2].component_id == 3);
            info.out_color_space = JCS_RGB;
            info.do_fancy_upsampling = FALSE;  // chroma replicated, as ours does
            info.dct_method = JDCT_ISLOW;
            jpeg_start_decompress(&info);
            const size_t pitch = static_cast<size_t>(info.output_width) * 3;
            seen.rgb.resize(pitch * info.output_height);
            while (info.output_scanline < info.output_height) {
                JSAMPROW rows[1] = {seen.rgb.data() + pitch * info.output_scanline};
                jpeg_read_scanlines(&info, rows, 1);
            }
            jpeg_finish_decompress(&info);
            seen.cleanDecode = errors.warnings == 0;
        }
    }
    jpeg_destroy_decompress(&info);
    return seen;
}

// True when every block of the picture keeps its samples inside 1..255: the
// DC term's offset and the largest swing that the AC terms can add, |F| / 4
// each, stay within 127 (F the dequantised coefficient). Then neither
// decoder clamps a sample or wraps one, and the two must agree.
bool samplesStayInRange(const uint8_t* data, size_t size) {
    jpeg_decompress_struct info;
    Errors errors;
    createQuietDecompressor(info, errors);
    bool inRange = false;
    if (setjmp(errors.escape) == 0) {
        jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
        jpeg_read_header(&info, TRUE);
        jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
        inRange = true;
        for (int c = 0; c < info.num_components && inRange; ++c) {
            const jpeg_component_info& comp = info.comp_info[c];
            const UINT16* q = comp.quant_table->quantval;  // natural order, as the blocks
            for (JDIMENSION by = 0; by < comp.height_in_blocks && inRange; ++by) {
                JBLOCKARRAY rows = (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info),
                                                                     arrays[c], by, 1, FALSE);
                for (JDIMENSION bx = 0; bx < comp.width_in_blocks && inRange; ++bx) {
                    const JCOEF* block = rows[0][bx];
                    long swing = std::labs(static_cast<long>(block[0]) * q[0]) * 2;  // F00 / 8, times 4
                    for (int k = 1; k < DCTSIZE2; ++k) swing += std::labs(static_cast<long>(block[k]) * q[k]);
                    inRange = swing <= 4 * 127;
                }
            }
        }
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return inRange;
}

void comparePixels(const Seen& seen, const std::vector<uint16_t>& out, const uint8_t* data, size_t size) {
    if (!seen.comparable || !samplesStayInRange(data, size)) return;
    for (size_t i = 0; i < out.size(); ++i) {
        uint16_t pixel = out[i];
        if (pixel == 0) continue;  // an MCU across the picture's edge: not written
        for (int channel = 0; channel < 3; ++channel) {
            int ours = pixel >> (5 * channel) & 31;
            int theirs = seen.rgb[3 * i + channel] >> 3;
            if (std::abs(ours - theirs) > kTolerance) {
                std::fprintf(stderr, "pixel %zu channel %d: ours %d, libjpeg-turbo %d\n", i, channel, ours, theirs);
                fail("pixels differ from libjpeg-turbo's", JPEG_Failure_None);
            }
        }
    }
}

// The start-of-frame marker before the first SOS, walking the segments by
// their lengths as libjpeg-turbo does (the file decoded without a warning, so
// its segments are well formed up to there); 0 if there is none.
unsigned frameMarker(const uint8_t* data, size_t size) {
    size_t i = 2;
    while (i + 1 < size) {
        if (data[i] != 0xFF) return 0;
        while (i + 1 < size && data[i + 1] == 0xFF) ++i;  // fill bytes
        if (i + 1 >= size) return 0;
        unsigned marker = data[i + 1];
        i += 2;
        if (marker == 0xDA) return 0;
        bool standalone = marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return 0xFF00 | marker;
        if (!standalone) {
            if (i + 1 >= size) return 0;
            i += static_cast<size_t>(data[i] << 8 | data[i + 1]);
        }
    }
    return 0;
}

// Fill bytes (0xFF 0xFF) in the entropy data after the first SOS segment.
bool hasFillInScan(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 3 < size; ++i) {
        if (data[i] == 0xFF && data[i + 1] == 0xDA) {
            for (size_t j = i + 2 + static_cast<size_t>(data[i + 2] << 8 | data[i + 3]); j + 1 < size; ++j)
                if (data[j] == 0xFF && data[j + 1] == 0xFF) return true;
            return false;
        }
    }
    return false;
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
    // Only SOF0 frames: libjpeg-turbo also reads 8-bit SOF1 frames, which ours refuses.
    if (!seen.cleanDecode || frameMarker(data.get(), size) != 0xFFC0) return 0;

    std::vector<uint16_t> out(static_cast<size_t>(seen.width) * seen.height);
    JPEG_Decoder decoder;
    // Fill bytes in the scan put our bits out of step with libjpeg-turbo's:
    // whatever ours then does is the known difference.
    if (hasFillInScan(data.get(), size)) return 0;
    if (JPEG_Decoder_DecompressImage(&decoder, data.get(), static_cast<uint32_t>(size), out.data(),
                                     static_cast<int>(seen.width), static_cast<int>(seen.height))) {
        // With restart markers, stray bytes before one can also slip our bits
        // silently; the pixels are compared only without them.
        if (decoder.restartInterval == 0) comparePixels(seen, out, data.get(), size);
        return 0;
    }
    switch (decoder.failure) {
        case JPEG_Failure_Damaged:
        case JPEG_Failure_UndefinedTable:
        case JPEG_Failure_SixteenBitTables: return 0;
        case JPEG_Failure_Truncated:
        case JPEG_Failure_EarlyEnd:
            if (decoder.restartInterval != 0) return 0;
            [[fallthrough]];
        default: fail("refused a picture that libjpeg-turbo decoded cleanly", decoder.failure);
    }
}
