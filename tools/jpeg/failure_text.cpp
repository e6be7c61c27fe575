/*
 * Turns a decoder's failure reason into an English phrase for a person to read. One switch maps
 * each named reason to its text, and a value that matches no case falls through to a general
 * refusal at the end. Several texts say whether a limit belongs to JPEG_DecompressImage or to the
 * view, since the two accept different files.
 */
#include "failure_text.h"

// The frames each entry reads, for the reasons that name a frame type: one
// place to change when an entry reads more.
#define FRAMES_READ \
    "JPEG_DecompressImage reads baseline frames (SOF0), the view baseline, extended and progressive ones (SOF1, SOF2)"

// Each return is a string literal: never null, valid until the program ends, and not for the
// caller to free.
const char* failureText(JPEG_Failure failure) {
    switch (failure) {
        case JPEG_Failure_None: break;
        case JPEG_Failure_Truncated: return "the file is truncated: the data ends inside a segment or the picture";
        case JPEG_Failure_Progressive:
            return "progressive JPEG is read by the view only: JPEG_DecompressImage reads baseline frames (SOF0)";
        case JPEG_Failure_Arithmetic: return "arithmetic-coded JPEG is not supported (Huffman coding only)";
        case JPEG_Failure_UnsupportedFrame:
            // The macro is a literal, so the compiler joins the three pieces into one string.
            return "a frame type that is not read: lossless and hierarchical JPEG never are (" FRAMES_READ ")";
        case JPEG_Failure_NoFrame: return "the scan comes before any frame header";
        case JPEG_Failure_SixteenBitTables:
            return "16-bit quantisation tables are not supported by JPEG_DecompressImage (the view reads them; "
                   "cjpeg -baseline writes 8-bit ones)";
        case JPEG_Failure_TooManyComponents: return "more than four components";
        case JPEG_Failure_BadTableId:
            return "a table id above 3, a quantisation table of neither 8- nor 16-bit entries, or a third Huffman "
                   "table of one kind (JPEG_DecompressImage keeps two of each, the view four)";
        case JPEG_Failure_BadHuffmanTable: return "a corrupt Huffman table";
        case JPEG_Failure_UndefinedTable: return "the picture uses a table that no segment defines";
        case JPEG_Failure_Sampling:
            // By this rule a factor of 3 passes only beside a 4: 4 and 3 are accepted, 3 and 1 are
            // not.
            return "unsupported sampling factors (each must be 1 to 4, and the largest 1, 2 or 4)";
        // For example, 2x2 luma with two 1x1 chroma components takes 4 + 1 + 1 = 6 blocks, and 4x2
        // luma takes exactly ten.
        case JPEG_Failure_TooManyBlocks: return "beyond ten blocks per MCU: the sampling factors need more than ten 8x8 blocks";
        case JPEG_Failure_ScanComponents:
            return "the scan's components do not match the frame's: a component twice or one the frame lacks, or, "
                   "for JPEG_DecompressImage, a scan without every component";
        case JPEG_Failure_EmptyFrame: return "the frame has a width or height of 0 (DNL is not supported)";
        case JPEG_Failure_Damaged: return "the entropy-coded data is damaged";
        // Here an end marker was found too soon, whereas in a truncated file the bytes themselves
        // run out.
        case JPEG_Failure_EarlyEnd: return "the picture ends (EOI) before its last MCU";
        case JPEG_Failure_BadView:
            return "a bad view: pitch below the width, a scale other than 1, 2, 4 or 8, a negative origin or size, "
                   "no output, or an area whose last pixel lies more than 2^31 - 1 pixels past the output";
        case JPEG_Failure_Precision: return "12-bit samples are not supported (8-bit only)";
        // A reader that returns -1 leads here; one that returns 0 has reached the end of its data,
        // which counts as a file cut short.
        case JPEG_Failure_ReadError: return "the file could not be read to its end (a read error)";
        // Asking for the facts after the view gives this reason too, not only a second view.
        case JPEG_Failure_StreamUsed: return "the stream was already decoded";
        case JPEG_Failure_BadScan:
            return "a bad scan header: a spectral band outside 0-63 or reversed, DC and AC in one scan, an AC scan of "
                   "several components, or a bad successive-approximation bit position";
        case JPEG_Failure_ScanOrder:
            return "a scan out of order: coefficients sent twice, refined at a bit position never sent, or AC before DC";
        case JPEG_Failure_TooManyScans: return "more scans than the decoder reads (JPEG_ScanLimit in jpeg.h)";
        case JPEG_Failure_NoMemory: return "the coefficient memory lent to the decoder is missing, misaligned or too small";
        case JPEG_Failure_MemoryOverflow: return "the picture needs more coefficient memory than 32 bits can count";
    }
    // Reached by JPEG_Failure_None and by values outside the enumeration.
    return "the decoder refused the file";
}

#undef FRAMES_READ
