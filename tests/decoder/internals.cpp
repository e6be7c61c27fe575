// The decoder's private stages reached by including its source; the test
// binary therefore does not link quorlen_decoder.
#include "jpeg.cpp"

#include "support.h"

int Test_DecodeSymbol(const JPEG_HuffmanTable* table, uint32_t bitsData, uint32_t* bitsLeft) {
    return JPEG_DecodeSymbol(table, bitsData, *bitsLeft);
}

void Test_IDCT_Columns(int32_t* zz) { JPEG_IDCT_Columns(zz, 8); }

void Test_IDCT_Rows(const int32_t* zz, int8_t* chunk, int chunkStride) { JPEG_IDCT_Rows(zz, chunk, chunkStride); }

int Test_DecodeCoefficients(int32_t* dcLast, int32_t* zz, const int32_t* quant,
                            const JPEG_HuffmanTable* dcTable, const JPEG_HuffmanTable* acTable,
                            const uint8_t** dataBase, uint32_t* bitsLeft, uint32_t* bitsData,
                            const uint8_t* end) {
    return JPEG_DecodeCoefficients(dcLast, zz, quant, dcTable, acTable, dataBase, bitsLeft, bitsData, JPEG_ToZigZag,
                                   end);
}

void Test_ConvertBlock(const int8_t* YBlock, const int8_t* CbBlock, const int8_t* CrBlock, int YHorzStep,
                       int YVertStep, int CbHorzStep, int CbVertStep, int CrHorzStep,
                       int CrVertStep, int mcuWidth, int mcuHeight, char M211, volatile uint16_t* out,
                       int outStride) {
    JPEG_McuLayout layout = {{const_cast<int8_t*>(YBlock), const_cast<int8_t*>(CbBlock), const_cast<int8_t*>(CrBlock)},
                             {YHorzStep, CbHorzStep, CrHorzStep},
                             {YVertStep, CbVertStep, CrVertStep},
                             mcuWidth,
                             mcuHeight,
                             M211};
    JPEG_ConvertBlock(&layout, out, outStride, JPEG_ComponentRange);
}
