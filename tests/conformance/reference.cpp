/*
 * Runs libjpeg over a JPEG held in memory and copies out either its quantised coefficients or its
 * decoded pixels. Both public functions wrap their work in a lambda and pass it to
 * withDecompressor, which creates the decompressor, sets up the error jump and destroys the
 * decompressor on success and failure alike. A fatal libjpeg error leaves the work through longjmp
 * and comes back to the caller as false with libjpeg's message.
 */
#include "reference.h"

// jpeglib.h needs size_t and FILE declared first.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

namespace reference {
namespace {

// libjpeg reports errors through a callback that must not return; it jumps
// back to the call that started the work.
struct ErrorJump {
    // Must stay the first member: libjpeg holds a pointer to the manager alone, and jumpBack casts
    // it back to the whole ErrorJump.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// The text is formatted before the jump, while the error's code and parameters are still in the
// manager. The 1 makes setjmp return a second time, as nonzero.
void jumpBack(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorJump*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Kept apart from the callers so that no local of theirs changes after setjmp.
bool readCoefficientsInto(jpeg_decompress_struct& info, const std::vector<uint8_t>& file, Coefficients& out) {
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    // Decodes the entropy coding of the whole file without any inverse transform. The arrays
    // belong to `info`, so the blocks are copied out before jpeg_finish_decompress releases them.
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
    out.width = static_cast<int>(info.image_width);
    out.height = static_cast<int>(info.image_height);
    out.horzMax = info.max_h_samp_factor;
    out.vertMax = info.max_v_samp_factor;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& source = info.comp_info[c];
        Component component;
        component.selector = source.component_id;
        component.horzFactor = source.h_samp_factor;
        component.vertFactor = source.v_samp_factor;
        // These counts leave out the blocks that only pad the last MCUs: a 70x46 4:2:0 picture has
        // 9x6 blocks of Y, not 10x6, and 5x3 of each chroma component.
        component.widthInBlocks = static_cast<int>(source.width_in_blocks);
        component.heightInBlocks = static_cast<int>(source.height_in_blocks);
        for (int k = 0; k < 64; ++k) component.quant[k] = source.quant_table->quantval[k];
        for (int row = 0; row < component.heightInBlocks; ++row) {
            // Asks for one block row, read-only (FALSE), so blockRow has the single index 0.
            JBLOCKARRAY blockRow = (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info), arrays[c],
                                                                   static_cast<JDIMENSION>(row), 1, FALSE);
            for (int col = 0; col < component.widthInBlocks; ++col) {
                std::array<int16_t, 64> block;
                for (int k = 0; k < 64; ++k) block[k] = blockRow[0][col][k];
                component.blocks.push_back(block);
            }
        }
        out.components.push_back(std::move(component));
    }
    jpeg_finish_decompress(&info);
    return true;
}

bool decodePixelsInto(jpeg_decompress_struct& info, const std::vector<uint8_t>& file, Transform transform,
                      int scaleDenominator, Pixels& out) {
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    // The settings from here to jpeg_start_decompress must stay between the two calls: reading the
    // header resets them to defaults, and starting fixes the output size from them.
    info.dct_method = transform == Transform::Fast ? JDCT_IFAST : JDCT_ISLOW;
    info.do_fancy_upsampling = FALSE;
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned int>(scaleDenominator);
    info.out_color_space = info.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.channels = info.output_components;
    // A 70-pixel RGB row takes 210 bytes, so row 2 starts at byte 420.
    size_t rowBytes = static_cast<size_t>(out.width) * static_cast<size_t>(out.channels);
    out.samples.assign(rowBytes * static_cast<size_t>(out.height), 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &out.samples[info.output_scanline * rowBytes];
        // Writes straight into `samples` and advances output_scanline, which ends the loop.
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

template <typename Work>
bool withDecompressor(Work work, std::string& error) {
    jpeg_decompress_struct info;
    ErrorJump errors;
    info.err = jpeg_std_error(&errors.manager);
    // Replaces the default handler, which would exit the process. Warnings do not come this way:
    // data that ends early can still give a result and true.
    errors.manager.error_exit = jumpBack;
    jpeg_create_decompress(&info);
    if (setjmp(errors.jump)) {
        error = errors.message;
        jpeg_destroy_decompress(&info);
        return false;
    }
    work(info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

// Components are appended, so `out` should start empty; after a failure it may be partly filled.
bool readCoefficients(const std::vector<uint8_t>& file, Coefficients& out, std::string& error) {
    return withDecompressor([&](jpeg_decompress_struct& info) { readCoefficientsInto(info, file, out); }, error);
}

bool decodePixels(const std::vector<uint8_t>& file, Transform transform, Pixels& out, std::string& error,
                  int scaleDenominator) {
    return withDecompressor(
        [&](jpeg_decompress_struct& info) { decodePixelsInto(info, file, transform, scaleDenominator, out); }, error);
}

}  // namespace reference
