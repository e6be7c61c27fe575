// The decoder is being written; until then every call refuses its input.
#include "jpeg.h"

const uint8_t JPEG_ToZigZag[64] = {};
const int32_t JPEG_AANScaleFactor[64] = {};
const uint8_t JPEG_ComponentRange[96] = {};

int JPEG_Match(const uint8_t*, int) { return 0; }
int JPEG_Decoder_ReadHeaders(JPEG_Decoder*, const uint8_t**, const uint8_t*) { return 0; }
int JPEG_FrameHeader_Read(JPEG_FrameHeader*, const uint8_t**, const uint8_t*, JPEG_Marker, JPEG_Failure*) { return 0; }
int JPEG_ScanHeader_Read(JPEG_ScanHeader*, const uint8_t**, const uint8_t*, JPEG_Failure*) { return 0; }
int JPEG_HuffmanTable_Skip(const uint8_t**, const uint8_t*, JPEG_Failure*) { return 0; }
int JPEG_HuffmanTable_Read(JPEG_HuffmanTable*, const uint8_t**, const uint8_t*, JPEG_Failure*) { return 0; }
void JPEG_IDCT(int32_t*, int8_t*, int) {}
int JPEG_Decoder_ReadImage(JPEG_Decoder*, const uint8_t**, volatile uint16_t*, int, int) { return 0; }
int JPEG_Decoder_DecompressImage(JPEG_Decoder* decoder, const uint8_t*, uint32_t, volatile uint16_t*, int, int) {
    decoder->failure = JPEG_Failure_Truncated;
    return 0;
}
int JPEG_DecompressImage(const uint8_t*, uint32_t, volatile uint16_t*, int, int) { return 0; }
