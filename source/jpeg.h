// Quorlen's JPEG decoder: JPEG files into 16-bit pixels (bits 0-4 red, 5-9
// green, 10-14 blue, bit 15 set). Freestanding code: no heap, no exceptions,
// no library calls.
//
// Entries, each declared below with what it needs:
// - JPEG_DecompressImage (JPEG_Decoder_DecompressImage with the caller's
//   record): a file in memory at full size, in whole MCUs, into a raster
//   whose pitch is its width.
// - JPEG_ReadInfo, JPEG_FitScale, JPEG_DecodeView: the picture's facts from
//   its headers, the scale that fits an area, and the view: any window of
//   the picture at 1/1, 1/2, 1/4 or 1/8 into an output area of any pitch.
// - JPEG_Stream_Open, JPEG_Stream_ReadInfo, JPEG_Stream_DecodeView: the facts
//   and the view for a file that the caller's reader hands over in pieces.
//
// What JPEG_DecompressImage reads: baseline sequential DCT (SOF0),
// Huffman-coded, 8-bit samples, 8-bit quantisation tables, at most two DC
// and two AC Huffman tables, one scan holding every frame component, at
// most four components, at most ten 8x8 blocks per MCU, sampling factors 1,
// 2 or 4 (3 only below the largest), restart intervals. Component 1 is Y, 2
// is Cb, 3 is Cr. The view reads these and more: extended sequential frames
// (SOF1) with 8-bit samples, 16-bit quantisation tables, four Huffman tables
// of each kind, and, in coefficient memory the caller lends, sequential
// frames of several scans and progressive frames (SOF2); it takes the
// components by their position in the frame (the first is Y, the second Cb,
// the third Cr, a fourth is decoded but not shown). For both a missing Cb
// or Cr reads as neutral chroma, and chroma is enlarged by repeating
// samples. No entry reads arithmetic-coded, lossless or hierarchical
// frames, 12-bit samples, DNL, or more than JPEG_ScanLimit scans.
//
// Failure contract: every function that can fail returns 1 for success and
// 0 for failure, with the reason as a JPEG_Failure (in
// JPEG_Decoder::failure, or through the entry's `failure` argument, which
// may be null). No entry reads before `data` or at or after `data + length`
// (through a reader: beyond the bytes it gave), nor writes outside its
// output area or beyond the memory lent to it. Headers that an entry does not read, and a
// view record it refuses, are refused before any pixel is written. Damage
// found while decoding (a code that matches nothing, a run past the block's
// end, bits needed from beyond the end of the data, an EOI before the last
// MCU) stops decoding with 0 and leaves the pixels already written (a
// progressive picture: see JPEG_DecodeView). The decoder prints nothing.
//
// Memory: every entry keeps its state on the caller's stack (`make bench`
// prints what one call of each takes on the ARM9, and its code size), plus
// what the caller lends: the data, which must stay in place for the call;
// for a reader, a JPEG_Stream record and a buffer (see the reader's part
// at the end); for a progressive or multi-scan frame, coefficient memory
// through the JPEG_View (JPEG_Info::coefficientBytes says how much).
#pragma once
#include <cstddef>
#include <cstdint>

// Markers that the header scan names, with their ITU-T T.81 codes.
enum JPEG_Marker : uint32_t {
    JPEG_Marker_APP0 = 0xFFE0,
    JPEG_Marker_APP1,
    JPEG_Marker_APP2,
    JPEG_Marker_APP3,
    JPEG_Marker_APP4,
    JPEG_Marker_APP5,
    JPEG_Marker_APP6,
    JPEG_Marker_APP7,
    JPEG_Marker_APP8,
    JPEG_Marker_APP9,
    JPEG_Marker_APP10,
    JPEG_Marker_APP11,
    JPEG_Marker_APP12,
    JPEG_Marker_APP13,
    JPEG_Marker_APP14,
    JPEG_Marker_APP15,
    JPEG_Marker_COM = 0xFFFE,
    JPEG_Marker_DHT = 0xFFC4,
    JPEG_Marker_DQT = 0xFFDB,
    JPEG_Marker_DRI = 0xFFDD,
    JPEG_Marker_EOI = 0xFFD9,
    JPEG_Marker_SOF0 = 0xFFC0,
    JPEG_Marker_SOF1,
    JPEG_Marker_SOF2,
    JPEG_Marker_SOI = 0xFFD8,
    JPEG_Marker_SOS = 0xFFDA,
};

// Why a call returned 0; a tool turns the code into words.
enum JPEG_Failure : uint8_t {
    JPEG_Failure_None,
    JPEG_Failure_Truncated,          // the data ends before SOS or inside a segment, or decoding needed bits beyond it
    JPEG_Failure_Progressive,        // SOF2, to JPEG_DecompressImage (the view reads it)
    JPEG_Failure_Arithmetic,         // SOF9-SOF11, SOF13-SOF15: arithmetic-coded
    JPEG_Failure_UnsupportedFrame,   // SOF1, SOF3, SOF5-SOF7: extended, lossless, hierarchical
    JPEG_Failure_NoFrame,            // SOS without a frame header before it
    JPEG_Failure_SixteenBitTables,   // a DQT table with 16-bit entries, to JPEG_DecompressImage
    JPEG_Failure_TooManyComponents,  // more than four components in the frame or the scan
    JPEG_Failure_BadTableId,         // a slot or id above 3, or (JPEG_DecompressImage) a third Huffman table of a kind
    JPEG_Failure_BadHuffmanTable,    // counts adding up past 255, or an overfull code length
    JPEG_Failure_UndefinedTable,     // a Huffman or quantisation table that no segment defined
    JPEG_Failure_Sampling,           // a sampling factor outside 1-4, or a largest factor of 3
    JPEG_Failure_TooManyBlocks,      // more than ten blocks per MCU, default chroma areas counted
    JPEG_Failure_ScanComponents,     // a repeated selector, or frame and scan components that do not pair up
    JPEG_Failure_EmptyFrame,         // width or height 0 (DNL is not read)
    JPEG_Failure_Damaged,            // a code that matches nothing, a run past position 63
    JPEG_Failure_EarlyEnd,           // an EOI where a restart is due while MCUs remain
    JPEG_Failure_BadView,            // a JPEG_View that JPEG_DecodeView refuses (see there)
    JPEG_Failure_Precision,          // samples of other than 8 bits (12-bit extended or progressive)
    JPEG_Failure_ReadError,          // the caller's reader failed before the bytes the decode needed
    JPEG_Failure_StreamUsed,         // a JPEG_Stream whose scan was decoded, read again
    JPEG_Failure_BadScan,            // a scan header its frame forbids: Ss > Se, Se > 63, a DC scan with Se != 0, ...
    JPEG_Failure_ScanOrder,          // a scan that sends coefficients out of turn: again, or refining bits never sent
    JPEG_Failure_TooManyScans,       // more than JPEG_ScanLimit scans
    JPEG_Failure_NoMemory,           // lent coefficient memory that is missing, misaligned or too small
    JPEG_Failure_MemoryOverflow,     // a picture whose coefficient memory would not fit 32 bits
};

struct JPEG_FrameHeader_Component {
    uint8_t selector;    // component identifier Ci
    uint8_t horzFactor;  // horizontal sampling factor Hi
    uint8_t vertFactor;  // vertical sampling factor Vi
    uint8_t quantTable;  // quantisation table slot Tqi
};

struct JPEG_FrameHeader {
    JPEG_Marker marker;                         // the start-of-frame marker that began it
    int32_t encoding;                           // 0 Huffman (0xFFC0-0xFFC7), 1 arithmetic
    uint8_t differential;                       // 1 for SOF5-SOF7 and SOF13-SOF15
    uint8_t precision;                          // sample precision P in bits, as stored
    uint16_t height;                            // number of lines Y
    uint16_t width;                             // samples per line X
    JPEG_FrameHeader_Component componentList[4];  // in stored order
    int32_t componentCount;                     // Nf, as stored
};

struct JPEG_ScanHeader_Component {
    uint8_t selector;  // Csj, the selector of one frame component
    uint8_t dcTable;   // DC Huffman table slot Tdj
    uint8_t acTable;   // AC Huffman table slot Taj
};

struct JPEG_ScanHeader {
    JPEG_ScanHeader_Component componentList[4];  // in stored order
    int32_t componentCount;                      // Ns, as stored
    uint8_t spectralStart;                       // Ss
    uint8_t spectralEnd;                         // Se
    uint8_t successiveApproximationBitPositionHigh;  // Ah
    uint8_t successiveApproximationBitPositionLow;   // Al
};

// Everything the headers tell, filled by JPEG_Decoder_ReadHeaders (and by the
// view's and the stream's header reading).
struct JPEG_Decoder {
    const uint8_t* acTables[4];  // per AC slot: its 16 counts (in the data or JPEG_Stream::keptTables), or null
    const uint8_t* dcTables[4];  // the same for DC slots
    int32_t quantTables[4][64];  // per slot: stored value x JPEG_AANScaleFactor[natural position], zigzag order
    uint32_t restartInterval;    // MCUs between restart markers; 0 = none
    JPEG_FrameHeader frame;      // the frame header
    JPEG_ScanHeader scan;        // the header of the scan read last
    const uint8_t* dataEnd;      // one past the last byte of the data
    JPEG_Failure failure;        // why the last call returned 0
    uint8_t quantTablesDefined;  // bit n set once a DQT segment filled slot n
};

// The decoding form of one Huffman table.
struct JPEG_HuffmanTable {
    const uint8_t* huffval;  // symbol values in the data, in code order
    int32_t maxcode[16];     // [l - 1]: largest code of length l, or -1
    int32_t valptr[16];      // [l - 1]: symbol index of code c of length l is valptr + c (offset from huffval)
    uint8_t look_nbits[256];  // code length (1-8) that the next 8 bits begin with, or 0
    uint8_t look_sym[256];    // its symbol, where look_nbits is non-zero
};

extern const uint8_t JPEG_ToZigZag[64];         // zigzag position -> natural row-major position
extern const int32_t JPEG_AANScaleFactor[64];   // IDCT prescale per natural position, 8 fraction bits
extern const uint8_t JPEG_ComponentRange[96];   // min(max(i - 32, 0), 31), indexed from entry 32

// 1 if the data begins with the SOI marker (as far as `length` bytes show).
int JPEG_Match(const uint8_t* data, int length);

// Reads the marker segments from the start of the file up to the first SOS;
// `end` is one past the data's last byte. On 1 the cursor is at the first
// entropy-coded byte; on 0 it is unchanged and `failure` says why.
int JPEG_Decoder_ReadHeaders(JPEG_Decoder* decoder, const uint8_t** dataBase, const uint8_t* end);

// Segment readers: the cursor at the segment's length field; they read
// nothing at or after `end` and leave the cursor after what they read.
// `marker` is the start-of-frame marker that began the segment.
int JPEG_FrameHeader_Read(JPEG_FrameHeader* frame, const uint8_t** dataBase, const uint8_t* end,
                          JPEG_Marker marker, JPEG_Failure* failure);
int JPEG_ScanHeader_Read(JPEG_ScanHeader* scan, const uint8_t** dataBase, const uint8_t* end,
                         JPEG_Failure* failure);

// The cursor at a table's 16 counts: steps over the table.
int JPEG_HuffmanTable_Skip(const uint8_t** dataBase, const uint8_t* end, JPEG_Failure* failure);

// The cursor at a table's 16 counts: builds its decoding form, leaves the
// cursor after its symbol values.
int JPEG_HuffmanTable_Read(JPEG_HuffmanTable* huffmanTable, const uint8_t** dataBase,
                           const uint8_t* end, JPEG_Failure* failure);

// Transforms one block of prescaled coefficients (natural order, changed in
// place) into 8x8 half-scale samples (pixel - 128) / 2, rows `chunkStride` apart.
void JPEG_IDCT(int32_t* zz, int8_t* chunk, int chunkStride);

// Decodes the scan after JPEG_Decoder_ReadHeaders (the cursor where it left
// it) into `out`, a raster of outWidth x outHeight pixels whose pitch is
// outWidth.
int JPEG_Decoder_ReadImage(JPEG_Decoder* decoder, const uint8_t** dataBase, volatile uint16_t* out,
                           int outWidth, int outHeight);

// The whole file with the caller's record, so that `decoder->failure` and
// `decoder->frame` can be read afterwards.
int JPEG_Decoder_DecompressImage(JPEG_Decoder* decoder, const uint8_t* data, uint32_t length,
                                 volatile uint16_t* out, int outWidth, int outHeight);

// The whole file: `length` bytes at `data` into `out`, a raster of outWidth x
// outHeight pixels whose pitch is outWidth. Pixels are written one MCU at a
// time, and only MCUs lying wholly inside the output area are written; the
// rest of it is left untouched. Huffman tables are read where they lie in
// the data.
int JPEG_DecompressImage(const uint8_t* data, uint32_t length, volatile uint16_t* out, int outWidth,
                         int outHeight);

// ---------------------------------------------------------------------------
// The picture's facts, and a view: any part of the picture at 1/1, 1/2, 1/4
// or 1/8 scale into any output area. They read the frames listed at the top
// of this file (16-bit quantisation tables are what libjpeg writes for 8-bit
// data whenever an entry exceeds 255).

enum JPEG_FrameType : uint8_t {
    JPEG_FrameType_Baseline,     // SOF0
    JPEG_FrameType_Extended,     // SOF1, 8-bit samples
    JPEG_FrameType_Progressive,  // SOF2
    JPEG_FrameType_Unsupported,  // any other frame; JPEG_Info::unsupported says why
};

struct JPEG_Info {                         // the picture's facts, from the headers alone
    uint16_t width, height;                // X and Y of the frame
    uint8_t componentCount;                // Nf
    uint8_t horzFactor[4], vertFactor[4];  // Hi and Vi, in frame order (0 past componentCount)
    JPEG_FrameType frameType;
    JPEG_Failure unsupported;              // why the view cannot decode this frame, or JPEG_Failure_None
    uint16_t restartInterval;              // MCUs between restart markers, 0 = none
    uint8_t orientation;                   // EXIF orientation 1-8, 0 when absent
    // Bytes of coefficient memory that JPEG_DecodeView needs lent at 1/1,
    // 1/2, 1/4 and 1/8 (index log2 of the scale): 0 for a frame it decodes
    // without (one scan of every component), UINT32_MAX where the size would
    // not fit 32 bits (JPEG_Failure_MemoryOverflow). Only for a frame the
    // view decodes (unsupported == JPEG_Failure_None), 0 otherwise.
    uint32_t coefficientBytes[4];
};

// Reads the headers from the start of the file up to the first SOS; no
// pixel is touched and nothing at or after data + length is read. Returns 1
// when they could be read, even for a frame the view cannot decode (see
// frameType and unsupported, which names the reason JPEG_DecodeView would
// give for the frame itself: its type, its precision, a width or height of
// 0, its sampling factors or its blocks per MCU); 0 and *failure otherwise.
// The orientation is that of the first APP1 segment that starts "Exif\0\0":
// tag 0x0112 of IFD0 (no other IFD is read), a SHORT of count 1; any other
// type or count, a value outside 1-8, or an entry beyond the segment reads
// as absent. `failure` may be null.
int JPEG_ReadInfo(const uint8_t* data, uint32_t length, JPEG_Info* info, JPEG_Failure* failure);

// The smallest N of 1, 2, 4, 8 with ceil(width/N) <= areaWidth and
// ceil(height/N) <= areaHeight, for a picture of width x height pixels and
// an area of areaWidth x areaHeight; 8 when none fits.
int JPEG_FitScale(int width, int height, int areaWidth, int areaHeight);

struct JPEG_View {
    volatile uint16_t* out;  // the output's first pixel
    int32_t pitch;           // pixels from one output row to the next, >= width
    int32_t width, height;   // the output area in pixels
    int32_t scale;           // the denominator N: 1, 2, 4 or 8
    int32_t x, y;            // the window's origin, in pixels of the scaled picture
    void* memory = nullptr;  // coefficient memory lent for a progressive or multi-scan frame, 4-byte aligned, or null
    uint32_t memorySize = 0;  // its bytes: at least JPEG_Info::coefficientBytes at this scale
};

// Decodes the picture at 1/scale, ceil(X/N) x ceil(Y/N) pixels, and writes
// the part of it whose top-left corner is (x, y) into the output area:
// output pixel (i, j) is scaled pixel (x + i, y + j), written wherever the
// scaled picture has that pixel, MCUs cut by an edge included; the rest of
// the output, and the pixels between its rows, are left untouched. Below
// 1/1 each block gives 4x4, 2x2 or 1x1 samples, each the average of the
// samples the full transform would give there, held to the sample range.
// MCUs outside the window are entropy-decoded only, and decoding stops after
// the window's last MCU: the data after it is not read.
//
// Refused with 0 and JPEG_Failure_BadView before anything is read: a pitch
// smaller than the width, a scale other than 1, 2, 4 or 8, a negative x, y,
// width or height, a null `out` with a non-empty area, or an area whose last
// pixel lies more than INT32_MAX pixels after `out`. Then the headers as
// JPEG_ReadInfo reads them, and what the view does not decode, with the
// failure reasons of JPEG_DecompressImage, JPEG_Failure_Precision and, for
// progressive and multi-scan frames, those of the next paragraph. An
// output of width or height 0, or a window that starts beyond the scaled
// picture, writes nothing and returns 1 once the headers are accepted.
//
// For a picture whose components are 1, 2 and 3 in that order, whose width
// and height are multiples of the MCU size and no larger than the output,
// at scale 1, origin (0, 0) and pitch equal to the width, the output is bit
// for bit that of JPEG_DecompressImage.
//
// Progressive frames (SOF2, every scan order T.81 allows) and sequential
// frames of several scans are read whole into coefficient memory that the
// caller lends through the view (JPEG_Info::coefficientBytes says how much
// at each scale; nothing else is allocated), then dequantised, transformed
// and converted exactly as a one-scan frame with the same coefficients is.
// Memory that is null, not 4-byte aligned or smaller than needed is refused
// with JPEG_Failure_NoMemory before anything is written. The decoder clears
// the bytes it needs before the first scan; on return they hold, component
// after component in frame order, the blocks of the MCU grid row by row,
// each its 64 quantised coefficients (int16_t, natural order), except that
// at 1/8 a component the view shows one sample a block from (and a fourth
// component, never shown, at every scale) keeps only its DC term, one
// int16_t a block, and its AC scans are stepped over. A scan that is refused
// or damaged, data that ends early, or more scans than JPEG_ScanLimit, stop
// the reading of scans: the picture is then written from every block whose
// bits all came from the data (the MCU in which a scan failed keeps what it
// held before that scan) and the call returns 0 with the reason; only a
// refusal before the first scan's data writes nothing. Through a reader
// (JPEG_Stream_DecodeView below) the same, each byte read once.
int JPEG_DecodeView(const uint8_t* data, uint32_t length, const JPEG_View* view, JPEG_Failure* failure);


// ---------------------------------------------------------------------------
// Reading through the caller's reader: pictures larger than memory.
//
// JPEG_Stream_ReadInfo and JPEG_Stream_DecodeView are the facts reader and
// the view for a file that a reader hands over a few bytes at a time, into a
// buffer of the caller's of any size from 1 byte. Each byte is read once,
// front to back, and nothing is kept whole: the headers up to the first SOS
// go into a JPEG_Stream of the caller's, from which the view goes on with
// the scan, so that a forward-only reader (a file on a flash card) is read
// once for the facts and the picture together:
//
//     JPEG_Stream stream;                          // static, or on the heap: not on the stack
//     JPEG_Stream_Open(&stream, &reader, buffer, sizeof buffer);
//     JPEG_Stream_ReadInfo(&stream, &info, &why);  // optional: the headers, read once
//     ... choose view.scale and the window from info ...
//     JPEG_Stream_DecodeView(&stream, &view, &why);  // the scan, where the headers ended
//
// With the data in memory, JPEG_ReadInfo and JPEG_DecodeView each start from
// the beginning of the data, through the same code (a source over the block).
//
// Memory: the JPEG_Stream, lent by the caller (static, or on the heap),
// holds the headers, the source's state and the bytes of every Huffman
// table that a DHT segment defines (4 DC and 4 AC slots of 16 counts and up
// to 255 symbols), kept until the scan builds its tables from them; too
// large for the DS's small stack (`make bench` prints sizeof(JPEG_Stream)
// and the stack of a JPEG_Stream_DecodeView call, to which the reader's
// function adds its own). The buffer may be as small as 1 byte; 512 bytes,
// a flash card's sector, or a few KiB keep reader calls rare.
//
// A read error: the data ends where the error is. The decoder goes on with
// the bytes it holds, stops at the first MCU that needs more, and never
// calls the reader again; the call returns 0 with JPEG_Failure_ReadError
// whenever the decode needed a byte from the failed read on (data cut
// short, or a scan that looks damaged once bits past the end were taken
// into it), and the pixels written are
// exactly those that the view writes for the data cut at that point. A
// reader that returns more than it was asked for has failed too. The end of
// the data (0) before the decode is done gives the reasons that data cut
// short in memory gives.

struct JPEG_Reader {
    // Fills buffer[0 .. size) (size >= 1, never more than the caller's
    // buffer holds) with the next bytes of the file and returns how many it
    // gave, 1 to size; 0 at the end of the data; a negative value for a read
    // error. Called again only after it returned more than 0.
    int32_t (*read)(void* context, uint8_t* buffer, uint32_t size);
    void* context;  // handed to read as it is
};

// Where the decoder takes its bytes from: the data in memory as one block,
// or the reader's bytes in the caller's buffer. Bytes given back (at a
// restart marker) are read again from `given` before the buffer's.
struct JPEG_Source {
    const uint8_t* data;        // the next byte
    const uint8_t* end;         // one past the last byte held
    JPEG_Reader reader;         // reader.read is null for data in memory
    uint8_t* buffer;            // the caller's buffer, bufferSize bytes
    uint32_t bufferSize;        // its bytes; 0 for data in memory
    const uint8_t* resumeData;  // while `given` is read: where the buffer's bytes go on, else null
    const uint8_t* resumeEnd;   // and where they end
    uint8_t ended;              // 1 once no byte is to come: memory, or the reader gave 0 or failed
    uint8_t readError;          // 1 once the reader failed
    uint8_t given[8];           // bytes given back
};

struct JPEG_Stream {
    JPEG_Decoder decoder;             // the headers, once read
    JPEG_Source source;               // where the bytes come from
    uint8_t orientation;              // the EXIF orientation, once the headers are read
    uint8_t state;                    // 0 opened, 1 headers read, 2 spent (scan decoded, or the headers failed)
    JPEG_Failure failure;             // why the headers failed, in state 2
    uint8_t keptTables[8][16 + 255];  // DC slots 0-3, then AC slots 0-3: counts, then symbols
};

// Readies `stream` to read through `reader` into buffer[0 .. bufferSize)
// (bufferSize >= 1: with 0, or a null reader function, the data reads as
// empty). Reads nothing. The stream holds a copy of the reader
// record; the buffer must stay for the stream's life.
void JPEG_Stream_Open(JPEG_Stream* stream, const JPEG_Reader* reader, uint8_t* buffer, uint32_t bufferSize);

// JPEG_ReadInfo through the stream: reads the headers up to the first SOS
// (the first call only; a later call gives the same answer without reading).
int JPEG_Stream_ReadInfo(JPEG_Stream* stream, JPEG_Info* info, JPEG_Failure* failure);

// JPEG_DecodeView through the stream: reads the headers first unless
// JPEG_Stream_ReadInfo did, then the scans from where they ended. Once per
// stream: a second call returns 0 with JPEG_Failure_StreamUsed (open the
// file again); after headers that failed, it returns their reason. The view
// record is checked before anything is read.
int JPEG_Stream_DecodeView(JPEG_Stream* stream, const JPEG_View* view, JPEG_Failure* failure);

// The most scans a frame may have. T.81 sets no limit; each scan is a pass
// over every block of its components, so a file of thousands of near-empty
// scans would take minutes on the DS. libjpeg's own scripts use at most 10
// scans, and finer scripts rarely reach 30.
enum { JPEG_ScanLimit = 100 };
