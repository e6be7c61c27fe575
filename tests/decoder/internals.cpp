// The decoder's private stages reached by including its source; the test
// binary therefore does not link quorlen_decoder.
#include "jpeg.cpp"

#include "support.h"

#include <algorithm>

// Does the table lookup that precedes JPEG_SymbolOf, so a test can decode one symbol from a bit
// buffer it fills itself.
int Test_DecodeSymbol(const JPEG_DecodeTable* table, uint32_t bitsData, uint32_t* bitsLeft) {
    // The unread bits are the low ones of bitsData, and the next eight are wanted. With 20 left
    // the shift is 12, giving bits 19 to 12. At least 8 must be left, or the unsigned subtraction
    // wraps and the shift is invalid.
    uint32_t x = (bitsData >> (*bitsLeft - 8)) & 0xFF;
    return JPEG_SymbolOf(table, table->look[x], x, bitsData, *bitsLeft);
}

// Transforms in place: source and destination are the same block.
void Test_IDCT_Columns(int32_t* zz) { JPEG_IDCT_Columns<8>(zz, zz, 8); }

void Test_IDCT_Rows(const int32_t* zz, int8_t* chunk, int chunkStride) { JPEG_IDCT_Rows<8>(zz, 8, chunk, chunkStride); }

int Test_DecodeCoefficients(int32_t* dcLast, int32_t* zz, const int32_t* quant, int byPlacement,
                            const JPEG_DecodeTable* dcTable, const JPEG_DecodeTable* acTable,
                            const uint8_t** dataBase, uint32_t* bitsLeft, uint32_t* bitsData, const uint8_t* end) {
    // Without a placement, the coefficients go straight into the caller's block in natural order.
    if (!byPlacement)
        return JPEG_DecodeCoefficients(dcLast, zz, JPEG_PlaceByZigZag(quant), dcTable, acTable, dataBase, bitsLeft,
                                       bitsData, end);
    // The image loop's blocks are in column order: the block goes in and
    // comes out, and the shape comes out, in natural order.
    JPEG_Placement placement;
    JPEG_Placement_Make(&placement, quant);
    int32_t block[64];
    // The old contents are carried over too, so entries that decoding does not touch return to the
    // caller unchanged.
    for (uint32_t n = 0; n < 64; n++) block[JPEG_ColumnOrder(n)] = zz[n];
    int shape = JPEG_DecodeCoefficients(dcLast, block, JPEG_PlaceBy(&placement), dcTable, acTable, dataBase,
                                        bitsLeft, bitsData, end);
    for (uint32_t n = 0; n < 64; n++) zz[n] = block[JPEG_ColumnOrder(n)];
    // The low six bits of a shape are a position, which needs the same reordering as the block.
    // Swapping row and column twice gives back the index, so one mapping serves both directions. A
    // result of 0 is passed on as it is.
    return shape ? JPEG_Shape(JPEG_ColumnOrder(uint32_t(shape) & 63)) : 0;
}

// Defined here because deleting needs the complete type, which the included source provides.
void DecodeTableDeleter::operator()(JPEG_DecodeTable* table) const { delete table; }

DecodeTable Test_ReadDecodeTable(const uint8_t* counts, const uint8_t* end, int kind, JPEG_Failure* failure) {
    DecodeTable table(new JPEG_DecodeTable);
    // On failure the table is freed and the caller gets an empty handle, with the reason in
    // failure.
    if (!JPEG_DecodeTable_Read(table.get(), counts, end, JPEG_TableKind(kind), failure)) table.reset();
    return table;
}

void Test_ConvertBlock(const int8_t* YBlock, const int8_t* CbBlock, const int8_t* CrBlock, int YHorzStep,
                       int YVertStep, int CbHorzStep, int CbVertStep, int CrHorzStep,
                       int CrVertStep, int mcuWidth, int mcuHeight, char M211, volatile uint16_t* out,
                       int outStride) {
    // The fast path reads Cr right after Cb, as the decoder lays out an
    // MCU: its planes are copied back to back.
    alignas(8) int8_t mcu[256 + 64 + 64];
    // The Y plane must hold 256 bytes, four blocks of 64; Cb then starts at 256 and Cr at 320.
    // Otherwise the caller's planes are used directly.
    if (M211) {
        std::copy(YBlock, YBlock + 256, mcu);
        std::copy(CbBlock, CbBlock + 64, mcu + 256);
        std::copy(CrBlock, CrBlock + 64, mcu + 320);
        YBlock = mcu, CbBlock = mcu + 256, CrBlock = mcu + 320;
    }
    JPEG_McuLayout layout = {{const_cast<int8_t*>(YBlock), const_cast<int8_t*>(CbBlock), const_cast<int8_t*>(CrBlock)},
                             {YHorzStep, CbHorzStep, CrHorzStep},
                             {YVertStep, CbVertStep, CrVertStep},
                             mcuWidth,
                             mcuHeight,
                             M211,
                             0};
    JPEG_ConvertBlock(&layout, out, outStride);
}

int Test_ShapeColumns(int shape) { return JPEG_ShapeColumns(shape); }

int Test_ShapeRows(int shape) { return JPEG_ShapeRows(shape); }

void Test_TransformBlock(int32_t* zz, uint32_t positions, int size, int saturate, int8_t* chunk, int chunkStride) {
    JPEG_TransformBlock(zz, JPEG_Shape(positions), size, saturate, chunk, chunkStride);
}

// Unlike Test_TransformBlock, this expects both the block and the positions in column order.
void Test_TransformInColumnOrder(int32_t* zz, uint32_t positions, int8_t* chunk, int chunkStride) {
    JPEG_TransformFull<true>(zz, JPEG_Shape(positions), chunk, chunkStride);
}


int Test_ViewLayout(const JPEG_FrameHeader* frame, int scaleShift, int* blockSize, int* horzStep, int* vertStep) {
    // Zeroed so that the largest factors can build up from 0 in the loop.
    JPEG_ScanPlan plan{};
    plan.count = frame->componentCount;
    for (int f = 0; f < frame->componentCount; f++) {
        const JPEG_FrameHeader_Component* fc = &frame->componentList[f];
        // A lone component counts as 1x1 whatever it declares, so its MCU is a single block.
        plan.components[f].horzFactor = plan.count == 1 ? 1 : fc->horzFactor;
        plan.components[f].vertFactor = plan.count == 1 ? 1 : fc->vertFactor;
        // Components 0 to 2 are taken as Y, Cb and Cr; a fourth has no role and is not selected.
        plan.components[f].role = f < 3 ? f : -1;
        if (f < 3) plan.selected[f] = fc;
        plan.horzMax = std::max(plan.horzMax, plan.components[f].horzFactor);
        plan.vertMax = std::max(plan.vertMax, plan.components[f].vertFactor);
    }
    // Room for ten blocks of 64 bytes. It ends with this call, so only the steps are copied out,
    // not the layout's pointers.
    int8_t blockBase[640];
    JPEG_McuLayout layout;
    JPEG_Failure failure;
    // A refused layout returns 0 with the step arrays unwritten, and the reason is not passed on.
    if (!JPEG_LayOutMcu<true>(&layout, &plan, blockBase, scaleShift, blockSize, &failure)) return 0;
    for (int i = 0; i < 3; i++) {
        horzStep[i] = layout.horzStep[i];
        vertStep[i] = layout.vertStep[i];
    }
    return 1;
}
