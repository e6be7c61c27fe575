// Quorlen's JPEG decoder. The data flows through this file in order:
// headers -> Huffman tables -> coefficients -> inverse DCT -> samples ->
// pixels, one stage per banner below.
//
// Words: a component is one colour channel (Y, Cb, Cr); a block is 8x8
// samples of one component; an MCU is the group of blocks of every component
// that covers one rectangle of the picture; a scan position is the index of
// a component in the scan header. A factor is a sampling factor as the frame
// header stores it, 1-4 (Hi, Vi); horzMax and vertMax are the largest factors,
// still factors: the MCU is 8 x horzMax by 8 x vertMax pixels. An 8.8 step
// is a plane's samples per output pixel x 256, so 256 reads one sample per
// pixel and 128 repeats each sample twice. `zz` names a block's 64
// coefficients, which are held in natural (row-major) order, not zigzag
// order; only the quantisation tables stay in zigzag order, as stored.
//
// Two families of entries share these stages: JPEG_DecompressImage, and
// the view's (the facts reader, the view, the stream entries and the
// progressive and multi-scan decoding in lent memory, at the end). What
// differs between them is a template argument or a stage of its own, and the
// stages both call in a loop are inlined into each (always_inline), so that
// each entry's code is compiled for it alone: a program that calls one links
// none of the other's, and JPEG_DecompressImage's loop is what it would be
// without the view.
//
// Wrapping arithmetic: crafted data overflows the DC predictor, the
// dequantisation products and the transform's sums. Their two's-complement
// wrap is part of the result, so those sums and products are formed in
// uint32_t and converted back, which gives the same bits without the undefined
// behaviour of signed overflow. Shifts of negative values are arithmetic.
#include "jpeg.h"

// Every refusal of input goes through here, so that each one reads the same:
// `return JPEG_Refuse(failure, JPEG_Failure_...);`. The one exception is the
// block decoder on the hot path, which returns a plain 0 on damage and
// leaves the reason to its caller.
static int JPEG_Refuse(JPEG_Failure* failure, JPEG_Failure why) {
    *failure = why;
    return 0;
}

// Hides a value from the optimiser: after this the compiler knows nothing
// of it, and emits no instruction for it. Used where what GCC would make of
// the known value is slower on the ARM9 (a pointer rebuilt from the stack
// pointer, a constant reloaded, byte stores merged into a wide one) or is a
// call to memset, which the decoder does not link.
template <typename T> static inline __attribute__((always_inline)) void JPEG_Hide(T& value) {
    __asm__("" : "+r"(value));
}

// A 0 that the optimiser takes for a value of this iteration of a loop over
// `cursor`: it is then made where it is stored, in one instruction, rather
// than kept in a register across the loop, which may push a value of the
// loop onto the stack.
template <typename T> static inline __attribute__((always_inline)) uint32_t JPEG_ZeroAt(const T* cursor) {
    uint32_t zero = 0;
    __asm__("" : "+r"(zero) : "r"(cursor));
    return zero;
}

// Sets the 64 entries of a block to 0, as eight interleaved runs: a plain
// loop would become a call to memset, and the decoder calls no library.
template <typename T> static inline void JPEG_ClearBlock(T* block) {
    for (int i = 0; i < 8; i++)
        for (int k = 0; k < 64; k += 8) block[i + k] = 0;
}

static uint32_t JPEG_Read16(const uint8_t* data) { return uint32_t(data[0]) << 8 | data[1]; }

// ---------------------------------------------------------------------------
// Constant tables

const uint8_t JPEG_ToZigZag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// floor(256 s(u) s(v)), s(0) = 1, s(k) = sqrt(2) cos(k pi / 16); truncated, not rounded.
const int32_t JPEG_AANScaleFactor[64] = {
    256, 355, 334, 301, 256, 201, 138, 70,
    355, 492, 463, 417, 355, 278, 192, 97,
    334, 463, 437, 393, 334, 262, 181, 92,
    301, 417, 393, 353, 301, 236, 162, 83,
    256, 355, 334, 301, 256, 201, 138, 70,
    201, 278, 262, 236, 201, 158, 108, 55,
    138, 192, 181, 162, 138, 108, 74,  38,
    70,  97,  92,  83,  70,  55,  38,  19,
};

const uint8_t JPEG_ComponentRange[96] = {
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
    31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31,
    31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31,
};

// ---------------------------------------------------------------------------
// Stream and headers

int JPEG_Match(const uint8_t* data, int length) {
    if (length <= 0 || data[0] != 0xFF) return 0;
    return length == 1 || data[1] == 0xD8;
}

int JPEG_FrameHeader_Read(JPEG_FrameHeader* frame, const uint8_t** dataBase, const uint8_t* end,
                          JPEG_Marker marker, JPEG_Failure* failure) {
    const uint8_t* data = *dataBase;
    if (end - data < 8) return JPEG_Refuse(failure, JPEG_Failure_Truncated);
    int count = data[7];
    // More than four components are refused: the list has four entries.
    if (count > 4) return JPEG_Refuse(failure, JPEG_Failure_TooManyComponents);
    if (end - data < 8 + 3 * count) return JPEG_Refuse(failure, JPEG_Failure_Truncated);
    uint32_t type = marker - 0xFFC0u;
    frame->marker = marker;
    frame->encoding = type > 7;
    frame->differential = type <= 15 && (type & 4) && (type & 3);
    frame->precision = data[2];
    frame->height = uint16_t(JPEG_Read16(data + 3));
    frame->width = uint16_t(JPEG_Read16(data + 5));
    frame->componentCount = count;
    data += 8;
    for (int i = 0; i < count; i++, data += 3) {
        JPEG_FrameHeader_Component* component = &frame->componentList[i];
        component->selector = data[0];
        component->horzFactor = uint8_t(data[1] >> 4);
        component->vertFactor = uint8_t(data[1] & 15);
        component->quantTable = data[2];
    }
    *dataBase = data;
    return 1;
}

int JPEG_ScanHeader_Read(JPEG_ScanHeader* scan, const uint8_t** dataBase, const uint8_t* end,
                         JPEG_Failure* failure) {
    const uint8_t* data = *dataBase;
    if (end - data < 3) return JPEG_Refuse(failure, JPEG_Failure_Truncated);
    int count = data[2];
    // More than four components are refused: the list has four entries.
    if (count > 4) return JPEG_Refuse(failure, JPEG_Failure_TooManyComponents);
    if (end - data < 6 + 2 * count) return JPEG_Refuse(failure, JPEG_Failure_Truncated);
    scan->componentCount = count;
    data += 3;
    for (int i = 0; i < count; i++, data += 2) {
        JPEG_ScanHeader_Component* component = &scan->componentList[i];
        component->selector = data[0];
        component->dcTable = uint8_t(data[1] >> 4);
        component->acTable = uint8_t(data[1] & 15);
    }
    scan->spectralStart = data[0];
    scan->spectralEnd = data[1];
    scan->successiveApproximationBitPositionHigh = uint8_t(data[2] >> 4);
    scan->successiveApproximationBitPositionLow = uint8_t(data[2] & 15);
    *dataBase = data + 3;
    return 1;
}

int JPEG_HuffmanTable_Skip(const uint8_t** dataBase, const uint8_t* end, JPEG_Failure* failure) {
    const uint8_t* data = *dataBase;
    if (end - data < 16) return JPEG_Refuse(failure, JPEG_Failure_Truncated);
    int total = 0;
    for (int l = 0; l < 16; l++) total += data[l];
    if (end - data - 16 < total) return JPEG_Refuse(failure, JPEG_Failure_Truncated);
    *dataBase = data + 16 + total;
    return 1;
}

// Where a DHT or DQT segment claims to end, but never beyond the data.
static const uint8_t* JPEG_SegmentEnd(const uint8_t* data,  // the segment's length field
                                      const uint8_t* end) {
    uint32_t length = JPEG_Read16(data);
    return length <= uint32_t(end - data) ? data + length : end;
}

// Why a frame of another type than SOF0 is not read.
static JPEG_Failure JPEG_FrameFailure(uint32_t frameMarker) {  // 0xFFC1-0xFFCF
    if (frameMarker == 0xFFC2) return JPEG_Failure_Progressive;
    if (frameMarker >= 0xFFC9) return JPEG_Failure_Arithmetic;
    return JPEG_Failure_UnsupportedFrame;
}

// A DHT segment: each table's place in the data recorded by class and slot,
// its decoding form built only when a scan uses it.
static inline __attribute__((always_inline)) int JPEG_ReadHuffmanSegment(
    JPEG_Decoder* decoder,
    const uint8_t** dataBase,  // at the length field; left after the last table
    const uint8_t* end, JPEG_Failure* failure) {
    const uint8_t* data = *dataBase;
    const uint8_t* segmentEnd = JPEG_SegmentEnd(data, end);
    data += 2;
    while (data < segmentEnd) {
        uint32_t pair = *data++;
        uint32_t slot = pair & 15;
        // Slots above 3 are refused: the record has four of each kind.
        if (slot > 3) return JPEG_Refuse(failure, JPEG_Failure_BadTableId);
        if (pair >> 4) decoder->acTables[slot] = data;
        else decoder->dcTables[slot] = data;
        if (!JPEG_HuffmanTable_Skip(&data, end, failure)) return 0;
    }
    *dataBase = data;
    return 1;
}

// One quantisation table stored with the transform's prescale folded in, by
// the natural position of each zigzag entry, so that dequantising is the
// only multiply.
static inline void JPEG_StoreQuantTable(JPEG_Decoder* decoder, uint32_t slot,  // 0-3
                                        uint32_t precision,                    // Pq: 0 for 8-bit entries, 1 for 16-bit
                                        const uint8_t* entries) {              // 64 << precision bytes, zigzag order
    int32_t* quant = decoder->quantTables[slot];
    for (int k = 0; k < 64; k++) {
        int32_t value = precision ? int32_t(JPEG_Read16(entries + 2 * k)) : entries[k];
        quant[k] = value * JPEG_AANScaleFactor[JPEG_ToZigZag[k]];
    }
    decoder->quantTablesDefined = uint8_t(decoder->quantTablesDefined | 1u << slot);
}

// A DQT segment of 8-bit tables; 16-bit entries are refused.
static int JPEG_ReadQuantSegment(JPEG_Decoder* decoder,
                                 const uint8_t** dataBase,  // at the length field; left after the last table
                                 const uint8_t* end, JPEG_Failure* failure) {
    const uint8_t* data = *dataBase;
    const uint8_t* segmentEnd = JPEG_SegmentEnd(data, end);
    data += 2;
    while (data < segmentEnd) {
        uint32_t pair = *data++;
        uint32_t slot = pair & 15;
        // 16-bit entries do not occur in 8-bit baseline data: refused.
        if (pair >> 4) return JPEG_Refuse(failure, JPEG_Failure_SixteenBitTables);
        if (slot > 3) return JPEG_Refuse(failure, JPEG_Failure_BadTableId);
        if (end - data < 64) return JPEG_Refuse(failure, JPEG_Failure_Truncated);
        JPEG_StoreQuantTable(decoder, slot, 0, data);
        data += 64;
    }
    *dataBase = data;
    return 1;
}

// The marker segments from the start of the file up to the first SOS, for
// JPEG_Decoder_ReadHeaders: SOF0 only, 8-bit tables. The view and the facts
// reader read theirs through a source (JPEG_ReadSourceHeaders below).
static inline __attribute__((always_inline)) int JPEG_ReadMarkers(
    JPEG_Decoder* decoder,
    const uint8_t** dataBase,  // at the SOI; on 1 left at the first entropy-coded byte
    const uint8_t* end) {      // one past the data's last byte
    JPEG_Failure* failure = &decoder->failure;
    decoder->restartInterval = 0;
    decoder->dataEnd = end;
    decoder->failure = JPEG_Failure_None;
    // Cleared so that the image loop can refuse a table that no segment defined.
    decoder->quantTablesDefined = 0;
    for (int slot = 0; slot < 4; slot++) decoder->acTables[slot] = decoder->dcTables[slot] = nullptr;
    int frameRead = 0;

    const uint8_t* data = *dataBase;
    if (end - data < 2) return JPEG_Refuse(failure, JPEG_Failure_Truncated);
    data += 2;  // the SOI marker, not tested
    for (;;) {
        if (end - data < 2) return JPEG_Refuse(failure, JPEG_Failure_Truncated);
        uint32_t v = JPEG_Read16(data);
        // A fill byte before a marker: step one byte, so that a marker after
        // any number of fill bytes is found.
        if (v == 0xFFFF) {
            data += 1;
            continue;
        }
        data += 2;
        if (v - 0xFFC0u > 62) continue;
        // Every marker that matters has a length field or more after it, and
        // no SOS can follow in fewer than two bytes.
        if (end - data < 2) return JPEG_Refuse(failure, JPEG_Failure_Truncated);
        if (v == JPEG_Marker_SOF0) {
            if (!JPEG_FrameHeader_Read(&decoder->frame, &data, end, JPEG_Marker_SOF0, failure))
                return 0;
            frameRead = 1;
        } else if (v == JPEG_Marker_DHT) {
            if (!JPEG_ReadHuffmanSegment(decoder, &data, end, failure)) return 0;
        } else if (v <= 0xFFCF && v != 0xFFC8 && v != 0xFFCC) {
            // Another frame type (JPG and DAC excepted) would reach SOS without
            // a frame header read: refused here, where the reason is known.
            return JPEG_Refuse(failure, JPEG_FrameFailure(v));
        } else if (v == JPEG_Marker_DQT) {
            if (!JPEG_ReadQuantSegment(decoder, &data, end, failure)) return 0;
        } else if (v == JPEG_Marker_DRI) {
            // The length field is not read: the interval is always 2 bytes after it.
            if (end - data < 4) return JPEG_Refuse(failure, JPEG_Failure_Truncated);
            decoder->restartInterval = JPEG_Read16(data + 2);
            data += 4;
        } else if (v == JPEG_Marker_SOS) {
            if (!frameRead) return JPEG_Refuse(failure, JPEG_Failure_NoFrame);
            if (!JPEG_ScanHeader_Read(&decoder->scan, &data, end, failure)) return 0;
            *dataBase = data;
            return 1;
        } else if ((v >= JPEG_Marker_APP0 && v <= JPEG_Marker_APP15) || v == JPEG_Marker_COM) {
            uint32_t length = JPEG_Read16(data);
            if (length > uint32_t(end - data)) return JPEG_Refuse(failure, JPEG_Failure_Truncated);
            data += length;
        }
        // Any other marker (RSTn, SOI, EOI, DNL, ...): only its two bytes are consumed.
    }
}

int JPEG_Decoder_ReadHeaders(JPEG_Decoder* decoder, const uint8_t** dataBase, const uint8_t* end) {
    return JPEG_ReadMarkers(decoder, dataBase, end);
}

// ---------------------------------------------------------------------------
// Reading through a source
//
// The view and the facts reader take their bytes from a JPEG_Source: the
// data in memory as one block that never refills, or the caller's reader
// into the caller's buffer, refilled whenever it is used up. The headers are
// read byte by byte, so that a segment, a marker or a table may straddle any
// refill; what the view needs of them later (the Huffman tables' bytes) is
// kept in the caller's JPEG_Stream, or read where it lies in memory.

// More bytes into data .. end: the bytes given back run out into the
// buffer's, or the reader fills the buffer. 0 once the data has ended.
__attribute__((noinline)) static int JPEG_Source_Fetch(JPEG_Source* source) {
    if (source->resumeData) {
        source->data = source->resumeData;
        source->end = source->resumeEnd;
        source->resumeData = nullptr;
        if (source->data < source->end) return 1;
    }
    if (source->ended) return 0;
    int32_t got = source->reader.read(source->reader.context, source->buffer, source->bufferSize);
    if (got <= 0 || uint32_t(got) > source->bufferSize) {
        // The end of the data, or a read error, which ends it there too.
        source->ended = 1;
        source->readError = got != 0;
        return 0;
    }
    source->data = source->buffer;
    source->end = source->buffer + got;
    return 1;
}

// The next byte, or -1 once the data has ended.
static inline int JPEG_Source_Byte(JPEG_Source* source) {
    if (source->data == source->end && !JPEG_Source_Fetch(source)) return -1;
    return *source->data++;
}

// 1 while another byte is to come (which may need a refill).
static int JPEG_Source_More(JPEG_Source* source) {
    return source->data < source->end || JPEG_Source_Fetch(source);
}

// Steps over `count` bytes, or copies them to `to` unless it is null; 0 when
// the data ends first.
static int JPEG_Source_Take(JPEG_Source* source, uint8_t* to, uint32_t count) {
    while (count) {
        if (source->data == source->end && !JPEG_Source_Fetch(source)) return 0;
        uint32_t run = uint32_t(source->end - source->data);
        if (run > count) run = count;
        if (to)
            for (uint32_t i = 0; i < run; i++) *to++ = source->data[i];
        source->data += run;
        count -= run;
    }
    return 1;
}

// The last `count` bytes taken (1-8) given back, to be read again next.
// Bytes given back while the given ones are being read are those just
// before the cursor there.
static void JPEG_Source_GiveBack(JPEG_Source* source, const uint8_t* bytes, uint32_t count) {
    if (source->resumeData) {
        source->data -= count;
        return;
    }
    for (uint32_t i = 0; i < count; i++) source->given[i] = bytes[i];
    source->resumeData = source->data;
    source->resumeEnd = source->end;
    source->data = source->given;
    source->end = source->given + count;
}

static void JPEG_Source_OpenMemory(JPEG_Source* source, const uint8_t* data, uint32_t length) {
    source->data = data;
    source->end = data + length;
    source->reader.read = nullptr;
    source->reader.context = nullptr;
    source->buffer = nullptr;
    source->bufferSize = 0;
    source->resumeData = source->resumeEnd = nullptr;
    source->ended = 1;
    source->readError = 0;
}

// The orientation tag of an EXIF segment's TIFF data, read front to back,
// 1-8, or 0 where it is absent or lies: the TIFF header's byte order, IFD0
// only, tag 0x0112 as a SHORT of count 1 whose value is the first two bytes
// of the value field. Nothing outside the segment is read. Returns 0 when
// the data ends inside the segment, 1 otherwise with *orientation set.
static int JPEG_ReadExifOrientation(JPEG_Source* source,
                                    uint32_t tiffSize,  // the segment's bytes after "Exif\0\0"
                                    int* orientation) {
    *orientation = 0;
    uint8_t header[8];
    if (tiffSize < 8) return JPEG_Source_Take(source, nullptr, tiffSize);
    if (!JPEG_Source_Take(source, header, 8)) return 0;
    uint32_t position = 8;  // of the next byte the source gives, from the TIFF header
    int little;
    if (header[0] == 'I' && header[1] == 'I') little = 1;
    else if (header[0] == 'M' && header[1] == 'M') little = 0;
    else return JPEG_Source_Take(source, nullptr, tiffSize - 8);
    // The `size` bytes at `offset` (never before one already passed, but
    // possibly inside the header), as a number in the TIFF's byte order.
    auto read = [&](uint32_t offset, int size, uint32_t* value) {
        *value = 0;
        for (int i = 0; i < size; i++, offset++) {
            uint8_t byte;
            if (offset < 8) {
                byte = header[offset];
            } else {
                if (!JPEG_Source_Take(source, nullptr, offset - position)) return 0;
                if (!JPEG_Source_Take(source, &byte, 1)) return 0;
                position = offset + 1;
            }
            *value = little ? *value | uint32_t(byte) << (8 * i) : *value << 8 | byte;
        }
        return 1;
    };
    uint32_t ifd = little ? uint32_t(header[4]) | uint32_t(header[5]) << 8 | uint32_t(header[6]) << 16 |
                                uint32_t(header[7]) << 24
                          : uint32_t(header[4]) << 24 | uint32_t(header[5]) << 16 | uint32_t(header[6]) << 8 | header[7];
    uint32_t count = 0;
    if (ifd <= tiffSize - 2) {
        if (!read(ifd, 2, &count)) return 0;
        uint32_t entry = ifd + 2;  // each entry: tag, type, count, value field; 12 bytes
        for (uint32_t i = 0; i < count && tiffSize - entry >= 12; i++, entry += 12) {
            uint32_t tag, type, number, value;
            if (!read(entry, 2, &tag)) return 0;
            if (tag != 0x0112) continue;
            if (!read(entry + 2, 2, &type) || !read(entry + 4, 4, &number) || !read(entry + 8, 2, &value)) return 0;
            if (type == 3 && number == 1 && value - 1 < 8) *orientation = int(value);
            break;
        }
    }
    return tiffSize > position ? JPEG_Source_Take(source, nullptr, tiffSize - position) : 1;
}

// Reads into to[have .. size) as far as the data goes: how many bytes `to`
// then holds.
static uint32_t JPEG_Source_ReadUpTo(JPEG_Source* source, uint8_t* to, uint32_t have, uint32_t size) {
    for (int byte; have < size && (byte = JPEG_Source_Byte(source)) >= 0;) to[have++] = uint8_t(byte);
    return have;
}

// A frame or scan header from its length field into `segment`: the bytes up
// to its component count, then as many as its list and the rest take, as
// far as the data goes. More than four components are not read on: the
// segment's reader refuses them from the count. Returns how many `segment`
// holds.
static uint32_t JPEG_Source_ReadListSegment(JPEG_Source* source,
                                            const uint8_t* field,  // the length field's two bytes, read
                                            uint8_t* segment,      // room for head + 4 x each + tail bytes
                                            uint32_t head,         // bytes up to and with the count
                                            uint32_t each,         // bytes per component of the list
                                            uint32_t tail) {       // bytes after the list
    segment[0] = field[0];
    segment[1] = field[1];
    uint32_t got = JPEG_Source_ReadUpTo(source, segment, 2, head);
    uint32_t count = segment[head - 1];
    if (got == head && count <= 4) got = JPEG_Source_ReadUpTo(source, segment, head, head + each * count + tail);
    return got;
}

// The marker segments from the start of the data up to the first SOS, read
// through `source` with the rules of the memory reader above for the view:
// every frame type's header (the caller judges the type), 16-bit
// quantisation tables, the EXIF orientation. The same checks in the same
// order give the same reasons; a segment that the data cuts short is
// JPEG_Failure_Truncated wherever the cut falls. On 1 the source is at the
// first entropy-coded byte.
//
// With `afterScan`, the segments between the scans of a multi-scan frame,
// from the marker that ended a scan: nothing that earlier segments set is
// reset, a frame header is stepped over, and an EOI returns 2.
static int JPEG_ReadSourceHeaders(JPEG_Decoder* decoder, JPEG_Source* source,
                                  uint8_t (*kept)[16 + 255],  // per DC slot then AC slot: where the tables' bytes are
                                                              // kept, or null to read them where they lie in memory
                                  int* orientation,           // the EXIF orientation 1-8, 0 when absent; may be null
                                  uint32_t afterScan = 0) {   // 0, or the marker (0xFFxx), already taken, that ended a scan
    JPEG_Failure* failure = &decoder->failure;
    if (!afterScan) {
        decoder->restartInterval = 0;
        decoder->dataEnd = kept ? &kept[7][16 + 255] : source->end;
        decoder->failure = JPEG_Failure_None;
        decoder->quantTablesDefined = 0;
        for (int slot = 0; slot < 4; slot++) decoder->acTables[slot] = decoder->dcTables[slot] = nullptr;
    }
    int exifOrientation = 0;
    if (!orientation) orientation = &exifOrientation;
    *orientation = 0;
    int exifSeen = 0;  // 1 once an APP1 segment that starts "Exif\0\0" was read
    int frameRead = afterScan != 0;

    // The two bytes the loop looks at, of which `have` are read.
    uint8_t window[2];
    int have = 0;
    // Fills the window; 0 when the data ends first.
    auto fill = [&]() {
        while (have < 2) {
            int byte = JPEG_Source_Byte(source);
            if (byte < 0) return 0;
            window[have++] = uint8_t(byte);
        }
        return 1;
    };
    if (afterScan) {
        window[0] = uint8_t(afterScan >> 8);
        window[1] = uint8_t(afterScan);
        have = 2;
    } else {
        if (!fill()) return JPEG_Refuse(failure, JPEG_Failure_Truncated);
        have = 0;  // the SOI marker, not tested
    }
    for (;;) {
        if (!fill()) return JPEG_Refuse(failure, JPEG_Failure_Truncated);
        uint32_t v = uint32_t(window[0]) << 8 | window[1];
        // A fill byte before a marker: step one byte.
        if (v == 0xFFFF) {
            window[0] = window[1];
            have = 1;
            continue;
        }
        have = 0;
        if (afterScan && v == JPEG_Marker_EOI) return 2;
        if (v - 0xFFC0u > 62) continue;
        // Every marker that matters has a length field or more after it.
        if (!fill()) return JPEG_Refuse(failure, JPEG_Failure_Truncated);
        uint32_t length = uint32_t(window[0]) << 8 | window[1];
        if (afterScan && v <= 0xFFCF && v != JPEG_Marker_DHT && v != 0xFFC8 && v != 0xFFCC) {
            // Another frame header: the frame is the first one's.
            if (length >= 2 && !JPEG_Source_Take(source, nullptr, length - 2))
                return JPEG_Refuse(failure, JPEG_Failure_Truncated);
        } else if (v <= 0xFFCF && v != JPEG_Marker_DHT && v != 0xFFC8 && v != 0xFFCC) {
            uint8_t segment[8 + 3 * 4];
            uint32_t got = JPEG_Source_ReadListSegment(source, window, segment, 8, 3, 0);
            const uint8_t* cursor = segment;
            if (!JPEG_FrameHeader_Read(&decoder->frame, &cursor, segment + got, JPEG_Marker(v), failure)) return 0;
            frameRead = 1;
        } else if (v == JPEG_Marker_DHT || v == JPEG_Marker_DQT) {
            // Tables start while the segment's length says so and the data goes on.
            for (uint32_t used = 2; used < length && JPEG_Source_More(source);) {
                uint32_t pair = uint32_t(JPEG_Source_Byte(source));
                uint32_t slot = pair & 15;
                if (v == JPEG_Marker_DHT) {
                    if (slot > 3) return JPEG_Refuse(failure, JPEG_Failure_BadTableId);
                    int ac = pair >> 4 != 0;
                    uint8_t counts[16];
                    const uint8_t* table = source->data;  // where the counts lie in memory
                    if (!JPEG_Source_Take(source, counts, 16)) return JPEG_Refuse(failure, JPEG_Failure_Truncated);
                    uint32_t total = 0;
                    for (int l = 0; l < 16; l++) total += counts[l];
                    uint8_t* keep = kept ? kept[4 * ac + slot] : nullptr;
                    if (keep) {
                        // Symbols past 255 are never read: the table builder refuses such counts.
                        for (int l = 0; l < 16; l++) keep[l] = counts[l];
                        uint32_t keptSymbols = total < 255 ? total : 255;
                        if (!JPEG_Source_Take(source, keep + 16, keptSymbols) ||
                            !JPEG_Source_Take(source, nullptr, total - keptSymbols))
                            return JPEG_Refuse(failure, JPEG_Failure_Truncated);
                        table = keep;
                    } else if (!JPEG_Source_Take(source, nullptr, total)) {
                        return JPEG_Refuse(failure, JPEG_Failure_Truncated);
                    }
                    (ac ? decoder->acTables : decoder->dcTables)[slot] = table;
                    used += 17 + total;
                } else {
                    uint32_t precision = pair >> 4;
                    if (slot > 3 || precision > 1) return JPEG_Refuse(failure, JPEG_Failure_BadTableId);
                    uint8_t entries[128];
                    if (!JPEG_Source_Take(source, entries, 64u << precision))
                        return JPEG_Refuse(failure, JPEG_Failure_Truncated);
                    JPEG_StoreQuantTable(decoder, slot, precision, entries);
                    used += 1 + (64u << precision);
                }
            }
        } else if (v == JPEG_Marker_DRI) {
            // The length field is not read: the interval is always 2 bytes after it.
            uint8_t interval[2];
            if (!JPEG_Source_Take(source, interval, 2)) return JPEG_Refuse(failure, JPEG_Failure_Truncated);
            decoder->restartInterval = JPEG_Read16(interval);
        } else if (v == JPEG_Marker_SOS) {
            if (!frameRead) return JPEG_Refuse(failure, JPEG_Failure_NoFrame);
            uint8_t segment[3 + 2 * 4 + 3];
            uint32_t got = JPEG_Source_ReadListSegment(source, window, segment, 3, 2, 3);
            const uint8_t* cursor = segment;
            return JPEG_ScanHeader_Read(&decoder->scan, &cursor, segment + got, failure);
        } else if ((v >= JPEG_Marker_APP0 && v <= JPEG_Marker_APP15) || v == JPEG_Marker_COM) {
            if (length < 2) {
                // The loop goes on from `length` bytes into the length field.
                if (length == 1) window[0] = window[1];
                have = 2 - int(length);
                continue;
            }
            uint32_t body = length - 2;
            if (v == JPEG_Marker_APP1 && !exifSeen && body >= 6) {
                uint8_t name[6];
                if (!JPEG_Source_Take(source, name, 6)) return JPEG_Refuse(failure, JPEG_Failure_Truncated);
                body -= 6;
                if (name[0] == 'E' && name[1] == 'x' && name[2] == 'i' && name[3] == 'f' && name[4] == 0 && name[5] == 0) {
                    exifSeen = 1;
                    if (!JPEG_ReadExifOrientation(source, body, orientation))
                        return JPEG_Refuse(failure, JPEG_Failure_Truncated);
                    body = 0;
                }
            }
            if (!JPEG_Source_Take(source, nullptr, body)) return JPEG_Refuse(failure, JPEG_Failure_Truncated);
        } else {
            // Any other marker (RSTn, SOI, EOI, DNL, ...): the two bytes after it are looked at next.
            have = 2;
        }
    }
}

// ---------------------------------------------------------------------------
// Huffman tables

// The checks of a table's counts before any code is made: 16 counts, a
// total of at most 255 symbols, and every symbol in the data. Returns the
// total, or -1 refused.
static int JPEG_CountCodes(const uint8_t* counts, const uint8_t* end, JPEG_Failure* failure) {
    if (end - counts < 16) return JPEG_Refuse(failure, JPEG_Failure_Truncated) - 1;
    uint32_t total = 0;
    for (int l = 0; l < 16; l++) total += counts[l];
    if (total > 255) return JPEG_Refuse(failure, JPEG_Failure_BadHuffmanTable) - 1;
    if (uint32_t(end - (counts + 16)) < total) return JPEG_Refuse(failure, JPEG_Failure_Truncated) - 1;
    return int(total);
}

// T.81's code generation (Annex C) done length by length, which gives the
// same codes as its HUFFSIZE/HUFFCODE lists without storing them: for each
// length l of 1-16, `length(l, code, p, n)` gets the length's first code,
// the index of its first symbol and its count n (perhaps 0). Refuses, with
// 0, a length whose codes would reach 2^l; the lengths before it are filled.
template <typename Length>
static inline __attribute__((always_inline)) int JPEG_MakeCodes(const uint8_t* counts, JPEG_Failure* failure,
                                                                Length length) {
    uint32_t code = 0;  // the next code of the current length
    uint32_t p = 0;     // index of the next symbol
    for (uint32_t l = 1; l <= 16; l++, code <<= 1) {
        uint32_t n = counts[l - 1];
        if (code + n > 1u << l) return JPEG_Refuse(failure, JPEG_Failure_BadHuffmanTable);
        length(l, code, p, n);
        p += n;
        code += n;
    }
    return 1;
}

int JPEG_HuffmanTable_Read(JPEG_HuffmanTable* huffmanTable, const uint8_t** dataBase,
                           const uint8_t* end, JPEG_Failure* failure) {
    const uint8_t* counts = *dataBase;
    int total = JPEG_CountCodes(counts, end, failure);
    if (total < 0) return 0;
    const uint8_t* huffval = counts + 16;
    huffmanTable->huffval = huffval;
    for (int x = 0; x < 256; x++) huffmanTable->look_nbits[x] = 0;
    if (!JPEG_MakeCodes(counts, failure, [huffmanTable, huffval](uint32_t l, uint32_t code, uint32_t p, uint32_t n) {
            if (n == 0) {
                huffmanTable->maxcode[l - 1] = -1;
                return;
            }
            huffmanTable->valptr[l - 1] = int32_t(p - code);
            huffmanTable->maxcode[l - 1] = int32_t(code + n - 1);
            if (l > 8) return;
            // Every 8-bit value that begins with the code resolves it at once.
            for (uint32_t i = 0; i < n; i++) {
                uint32_t lookbits = (code + i) << (8 - l);
                uint8_t symbol = huffval[p + i];
                for (uint32_t c = 0; c < 1u << (8 - l); c++) {
                    huffmanTable->look_nbits[lookbits + c] = uint8_t(l);
                    huffmanTable->look_sym[lookbits + c] = symbol;
                }
            }
        }))
        return 0;
    *dataBase = huffval + total;
    return 1;
}

// ---------------------------------------------------------------------------
// Coefficient decoding

// Adds two bytes to a buffer that holds fewer than 16 bits, from bytes
// known to be there (four, as each may be an 0xFF whose partner is stepped
// over): 16-31 bits, with no loop and no test of the count.
static inline __attribute__((always_inline)) void JPEG_RefillTwo(const uint8_t*& data, uint32_t& bitsLeft,
                                                                 uint32_t& bitsData) {
    // (b + 1) >> 8 is 1 for an 0xFF alone: its partner is stepped over
    // by an add, with no compare.
    uint32_t first = data[0];
    data += (first + 1) >> 8;
    uint32_t second = data[1];
    data += ((second + 1) >> 8) + 2;
    bitsData = (bitsData << 8 | first) << 8 | second;
    bitsLeft += 16;
}

// Tops up a bit buffer that holds fewer than 16 bits, which the symbol
// decoder needs: by two bytes while four remain (JPEG_RefillTwo), then byte
// by byte to 25-32 bits. The byte after every 0xFF is skipped (a stuffed
// 0x00, or a marker's second byte). Past the end the buffer takes zero
// bytes and the cursor moves as if it had read them, so that giving bytes
// back stays consistent; bits taken from there are caught by the image loop.
static inline void JPEG_Refill(const uint8_t*& data,  // the entropy-coded cursor
                               const uint8_t* end,    // one past the data's last byte
                               uint32_t& bitsLeft,    // bits of bitsData not yet used, 0-15
                               uint32_t& bitsData) {  // the bit buffer, unused bits at the bottom
    // Four bytes remain while the cursor is at most the end less four, a
    // bound that the block loop computes once (no data lies at address 0-3).
    if (__builtin_expect(uintptr_t(data) <= uintptr_t(end) - 4, 1)) {
        JPEG_RefillTwo(data, bitsLeft, bitsData);
        return;
    }
    while (bitsLeft <= 24) {
        uint32_t b = data < end ? *data : 0;
        data += b == 0xFF ? 2 : 1;
        bitsData = bitsData << 8 | b;
        bitsLeft += 8;
    }
}

// The symbol of a code of 9-16 bits whose first 8 bits are `x`, or -1 when
// none matches; the buffer holds at least 16 bits.
static inline int JPEG_DecodeLong(const int32_t* maxcode,  // [l - 9]: largest code of length l, or -1
                                  const int32_t* valptr,   // [l - 9]: valptr + code is the symbol's index
                                  const uint8_t* huffval, uint32_t x,
                                  uint32_t bitsData,     // the bit buffer
                                  uint32_t& bitsLeft) {  // its unused bits, reduced by the code's length
    int32_t code = int32_t(x);
    uint32_t position = bitsLeft - 8;
    for (int l = 9; l <= 16; l++) {
        position--;
        code = code << 1 | int32_t((bitsData >> position) & 1);
        if (code <= maxcode[l - 9]) {
            bitsLeft = position;
            return huffval[valptr[l - 9] + code];
        }
    }
    return -1;
}

// RECEIVE and EXTEND of T.81 for a size of 1-16 bits that the buffer holds;
// the result's bits as uint32_t, to be multiplied with wrap.
static inline uint32_t JPEG_ReceiveExtend(uint32_t bitsData,   // the bit buffer
                                          uint32_t& bitsLeft,  // its unused bits, reduced by `size`
                                          uint32_t size) {     // the value's size category, 1-16
    bitsLeft -= size;
    uint32_t mask = (1u << size) - 1;
    uint32_t v = (bitsData >> bitsLeft) & mask;
    // A value whose top bit is clear is negative: v - mask. Worked out
    // without a branch, since that bit is as good as random.
    uint32_t positive = uint32_t(int32_t((mask >> 1) - v) >> 31);  // all ones when the top bit is set
    return v - (mask & ~positive);
}

// The form of a table that the decoder decodes with, built from the same
// counts and symbols as JPEG_HuffmanTable: one entry per 8-bit prefix.
// Where the prefix holds a code and all of the value's bits after it, the
// entry gives the run, the value extended and the bits of both, so that the
// common short codes take one step; otherwise it gives the code's symbol
// and length, or nothing for a code of 9-16 bits, which the walk over
// maxcode and valptr finds.
struct JPEG_DecodeTable {
    int16_t look[256];       // JPEG_Look_... fields, or 0; first, which Thumb code reaches in fewer steps
    const uint8_t* huffval;  // symbol values in the data, in code order
    int32_t maxcode[8];      // [l - 9]: largest code of length l, or -1
    int32_t valptr[8];       // [l - 9]: symbol index of code c of length l is valptr + c
};

// The fields of a JPEG_DecodeTable entry.
enum : int32_t {
    JPEG_Look_Bits = 15,    // bits 0-3: the bits the entry resolves, 1-8; 0 for a longer code
    JPEG_Look_Whole = 16,   // bit 4: bits 5-8 hold the run, bits 9-15 the value (signed); else bits 5-12 the symbol
    JPEG_Look_ValueShift = 9,
};

// What the symbols of a table are, for its whole entries: a size alone
// (DC), run and size (AC), or neither, for a table whose every entry gives
// its symbol (the progressive decoders read the symbols themselves).
enum JPEG_TableKind { JPEG_TableKind_Dc, JPEG_TableKind_Ac, JPEG_TableKind_Symbols };

// Builds `table` from a table's counts (and its symbols after them), as
// JPEG_HuffmanTable_Read reads them, with the same refusals. The value of
// a whole entry has at most 6 bits, so that it fits in 7.
static int JPEG_DecodeTable_Read(JPEG_DecodeTable* table, const uint8_t* counts, const uint8_t* end,
                                 JPEG_TableKind kind, JPEG_Failure* failure) {
    if (JPEG_CountCodes(counts, end, failure) < 0) return 0;
    const uint8_t* huffval = counts + 16;
    table->huffval = huffval;
    // Canonical codes fill the prefixes from 0 up: those after the last
    // code of 8 bits or fewer begin a longer code, or none.
    uint32_t covered = 0;
    int ac = kind == JPEG_TableKind_Ac;
    int result = JPEG_MakeCodes(counts, failure, [table, huffval, kind, ac, &covered](uint32_t l, uint32_t code,
                                                                                     uint32_t p, uint32_t n) {
        if (l > 8) {
            table->valptr[l - 9] = int32_t(p - code);
            table->maxcode[l - 9] = n ? int32_t(code + n - 1) : -1;
            return;
        }
        covered = (code + n) << (8 - l);
        for (uint32_t i = 0; i < n; i++) {
            uint32_t symbol = huffval[p + i];
            uint32_t run = ac ? symbol >> 4 : 0, size = ac ? symbol & 15 : symbol;
            // Size-0 AC symbols end the block or skip 16: their own path.
            int whole = kind != JPEG_TableKind_Symbols && size <= 6 && l + size <= 8 && (size || !ac);
            uint32_t spare = 8 - l - size;  // the prefix's bits after the value, when whole
            for (uint32_t c = 0; c < 1u << (8 - l); c++) {
                uint32_t prefix = (code + i) << (8 - l) | c;
                uint32_t entry = symbol << 5 | l;
                if (whole) {
                    uint32_t unused = size;  // the value's bits are the prefix's last but `spare`
                    uint32_t value = size ? JPEG_ReceiveExtend(prefix >> spare, unused, size) : 0;
                    entry = value << JPEG_Look_ValueShift | run << 5 | JPEG_Look_Whole | (l + size);
                }
                table->look[prefix] = int16_t(entry);
            }
        }
    });
    for (uint32_t x = covered; x < 256; x++) table->look[x] = 0;
    return result;
}

// The symbol of an entry `look` that is not whole, for the prefix `x`: its
// own, or that of a code longer than 8 bits (JPEG_DecodeLong); -1 when no
// code matches.
static inline int JPEG_SymbolOf(const JPEG_DecodeTable* table, int32_t look, uint32_t x, uint32_t bitsData,
                                uint32_t& bitsLeft) {  // reduced by the code's length
    if (look) {
        bitsLeft -= uint32_t(look & JPEG_Look_Bits);
        return look >> 5;
    }
    return JPEG_DecodeLong(table->maxcode, table->valptr, table->huffval, x, bitsData, bitsLeft);
}

// A decoded block's shape: 64 (so that it is never 0) plus the OR of the
// positions written, whose low three bits OR the columns and high three
// the rows (in natural order; in column order the other way round). One
// more than either field is at least the largest column or row written,
// and the OR costs one operation per coefficient.
static inline int JPEG_Shape(uint32_t positions) { return int(positions) | 64; }

// The columns from the left outside which a block of that shape is zero, 1-8.
static inline int JPEG_ShapeColumns(int shape) { return (shape & 7) + 1; }

// The rows from the top outside which a block of that shape is zero, 1-8.
static inline int JPEG_ShapeRows(int shape) { return (shape >> 3 & 7) + 1; }

// A natural position's place in a block in column order, which holds the
// term of column u and row v at 8u + v where natural order holds it at
// 8v + u: each column's terms lie together, and the column pass reads them
// as the row pass reads a row. The shape of such a block (JPEG_Shape of the
// positions as stored) has its two fields swapped, and what clears a block
// by its shape (JPEG_ClearDecoded) serves either order.
static inline uint32_t JPEG_ColumnOrder(uint32_t natural) { return (natural & 7) << 3 | natural >> 3; }

// Where each coefficient of a block goes and what it is multiplied by, one
// word per zigzag position: the prescaled quantisation value times 64 plus
// the position in column order (JPEG_ColumnOrder), the image loop's. One
// load gives both, where the quantisation table and JPEG_ToZigZag take two,
// and the coefficient loop keeps one pointer less. The values
// JPEG_StoreQuantTable leaves are far within the 26 bits that remain.
struct JPEG_Placement {
    uint32_t entries[64];
};

static void JPEG_Placement_Make(JPEG_Placement* placement,
                                const int32_t* quant) {  // prescaled quantisation table, zigzag order
    for (int k = 0; k < 64; k++) placement->entries[k] = uint32_t(quant[k]) << 6 | JPEG_ColumnOrder(JPEG_ToZigZag[k]);
}

// The placers: each stores coefficient k of a block, `value` dequantised,
// at its position in `zz` and returns that position. This one by a
// JPEG_Placement, the image loop's, in column order.
static inline auto JPEG_PlaceBy(const JPEG_Placement* placement) {
    return [entries = placement->entries](int32_t* zz, uint32_t k, uint32_t value) {
        uint32_t entry = entries[k];
        uint32_t position = entry & 63;
        zz[position] = int32_t(value * (entry >> 6));
        return position;
    };
}

// This one by the prescaled quantisation table and JPEG_ToZigZag, for the
// paths that have no room for a JPEG_Placement.
static inline auto JPEG_PlaceByZigZag(const int32_t* quant) {  // prescaled, zigzag order
    return [quant](int32_t* zz, uint32_t k, uint32_t value) {
        uint32_t natural = JPEG_ToZigZag[k];
        zz[natural] = int32_t(value * uint32_t(quant[k]));
        return natural;
    };
}

// Decodes one block, dequantised, into `zz`, which arrives all zeros (the
// transforms leave it so, and the loops clear a block they do not show). Returns 0 on damage (a code
// that matches nothing, a DC size above 11, a coefficient or a ZRL past
// position 63), without writing outside `zz` or moving the cursor; the
// caller names the reason. Otherwise the block's shape (JPEG_Shape), which
// bounds its columns and its rows. `refill` tops up the buffer when it holds
// fewer than 16 bits: JPEG_Refill over memory (JPEG_DecodeCoefficients),
// JPEG_SourceRefill over a source.
template <typename Place, typename Refill>
static inline __attribute__((always_inline)) int JPEG_DecodeBlock(
    int32_t* dcLast,             // the component's DC predictor, updated
    int32_t* zz,                 // the block, in the placer's order
    Place place,                 // JPEG_PlaceBy or JPEG_PlaceByZigZag: dequantises into `zz`
    const JPEG_DecodeTable* dcTable, const JPEG_DecodeTable* acTable,
    const uint8_t** dataBase,    // the entropy-coded cursor, advanced
    uint32_t* bitsLeftBase,      // bits of bitsData not yet used
    uint32_t* bitsDataBase,      // the bit buffer, unused bits at the bottom
    Refill refill) {             // (data, bitsLeft, bitsData), each by reference
    // The block's address as a register, not an offset from the stack
    // pointer that Thumb code would rebuild for every store.
    JPEG_Hide(zz);
    // The cursor and both buffer words stay in registers for the whole block.
    const uint8_t* data = *dataBase;
    uint32_t bitsData = *bitsDataBase;
    // The loop keeps bitsLeft - 8, where the next 8 bits begin, which the
    // look-up shifts by: GCC would otherwise keep both and copy one into
    // the other for every coefficient.
    int32_t ahead = int32_t(*bitsLeftBase) - 8;  // -8 to 24
    uint32_t positions = 0;  // the OR of the positions written

    // The DC symbol and the AC symbols share one path (one copy of the
    // refill and of the symbol decoder): position 0 is the DC difference.
    const JPEG_DecodeTable* table = dcTable;
    // The position of the coefficient before the next, -1 at the start: the
    // test below then takes one comparison.
    for (int32_t last = -1;;) {
        if (ahead < 8) {
            uint32_t bitsLeft = uint32_t(ahead + 8);
            refill(data, bitsLeft, bitsData);
            ahead = int32_t(bitsLeft) - 8;
        }
        uint32_t x = (bitsData >> ahead) & 0xFF;
        int32_t look = table->look[x];
        uint32_t run = 0, value = 0;
        if (look & JPEG_Look_Whole) {
            ahead -= look & JPEG_Look_Bits;
            run = uint32_t(look >> 5) & 15;
            value = uint32_t(look >> JPEG_Look_ValueShift);
        } else {
            uint32_t bitsLeft = uint32_t(ahead + 8);
            int symbol = JPEG_SymbolOf(table, look, x, bitsData, bitsLeft);
            if (symbol < 0) return 0;
            uint32_t size = uint32_t(symbol);
            if (last >= 0) {
                run = size >> 4;
                size &= 15;
            } else if (size > 11) {
                return 0;  // DC sizes above 11 do not occur in 8-bit data
            }
            if (size) {
                // The code can leave fewer bits than the value has: refill then.
                if (bitsLeft < size) refill(data, bitsLeft, bitsData);
                value = JPEG_ReceiveExtend(bitsData, bitsLeft, size);
            } else if (last >= 0) {
                ahead = int32_t(bitsLeft) - 8;
                if (run != 15) break;  // EOB, and every other size-0 symbol but ZRL
                last += 16;
                if (last > 62) return 0;
                continue;
            }
            ahead = int32_t(bitsLeft) - 8;
        }
        uint32_t k = uint32_t(last + 1) + run;
        // One test on the common path, where an AC coefficient lies at 1-62:
        // the DC difference lies at 0 (its run is 0). The last position
        // fills the block, so no EOB follows it; anything past it is damage.
        if (__builtin_expect(uint32_t(last) + run >= 62, 0)) {
            if (k == 0) {
                value = uint32_t(*dcLast) + value;
                *dcLast = int32_t(value);
                table = acTable;
            } else if (k > 63) {
                return 0;
            } else {
                place(zz, 63, value);  // at 63 in either order
                positions |= 63;
                break;
            }
        }
        positions |= place(zz, k, value);
        last = int32_t(k);
    }
    *dataBase = data;
    *bitsLeftBase = uint32_t(ahead + 8);
    *bitsDataBase = bitsData;
    return JPEG_Shape(positions);
}

// JPEG_DecodeBlock for data in memory.
template <typename Place>
static inline __attribute__((always_inline)) int JPEG_DecodeCoefficients(
    int32_t* dcLast, int32_t* zz, Place place, const JPEG_DecodeTable* dcTable,
    const JPEG_DecodeTable* acTable, const uint8_t** dataBase, uint32_t* bitsLeftBase, uint32_t* bitsDataBase,
    const uint8_t* end) {  // one past the data's last byte
    return JPEG_DecodeBlock(dcLast, zz, place, dcTable, acTable, dataBase, bitsLeftBase, bitsDataBase,
                            [end](const uint8_t*& data, uint32_t& bitsLeft, uint32_t& bitsData) {
                                JPEG_Refill(data, end, bitsLeft, bitsData);
                            });
}

// The bit reader over a source, for the view and the facts reader's data.
// It keeps the bytes it has taken ahead in its buffer, each 0xFF with the
// byte after it that was skipped (a stuffed 0x00 or a marker's second
// byte), so that giving them back at a restart or at the end needs no
// re-read. The fast path skips a partner without keeping it: it still lies
// in the source's bytes, from `taken` on, until the slow path or a give-back
// keeps the partners of the bytes held (JPEG_SourceBits_Keep) before those
// bytes can go. Past the end of the data it takes zero bytes, as the bit
// reader over memory does, and counts them.
struct JPEG_SourceBits {
    JPEG_Source* source;
    const uint8_t* data;  // the source's cursor while the bit reader reads (the source's own is behind)
    const uint8_t* end;   // the source's end
    uint32_t bitsLeft;    // bits of bitsData not yet used, 0-32
    uint32_t bitsData;    // the bit buffer, unused bits at the bottom
    const uint8_t* taken; // where the fast path's bytes begin: from here to data, taken with no partner kept
    uint32_t partners;    // the bytes skipped after the last four 0xFF bytes taken before `taken`, the latest at the bottom
    uint32_t pastEnd;     // byte positions taken past the end of the data (zeros, or an 0xFF's missing partner), not given back
};

// An empty bit reader at the source's cursor.
static void JPEG_SourceBits_Open(JPEG_SourceBits* bits, JPEG_Source* source) {
    bits->source = source;
    bits->data = source->data;
    bits->end = source->end;
    bits->taken = source->data;
    bits->bitsLeft = bits->bitsData = bits->partners = bits->pastEnd = 0;
}

// Shifts into `partners`, oldest first, the partners of the held bytes that
// the fast path took, read where they still lie before the cursor, and
// moves `taken` to the cursor: done before the slow path or a give-back,
// after which those bytes may be gone.
static void JPEG_SourceBits_Keep(JPEG_SourceBits* bits) {
    uint32_t found = 0, count = 0;  // the partners, the latest at the bottom, and how many
    const uint8_t* at = bits->data;
    for (uint32_t i = 0; i < bits->bitsLeft >> 3; i++) {
        uint32_t byte = bits->bitsData >> (8 * i) & 0xFF;
        uint32_t size = byte == 0xFF ? 2 : 1;
        if (at - bits->taken < ptrdiff_t(size)) break;
        at -= size;
        if (size == 2) found |= uint32_t(at[1]) << (8 * count++);
    }
    for (uint32_t i = count; i-- > 0;) bits->partners = bits->partners << 8 | (found >> (8 * i) & 0xFF);
    bits->taken = bits->data;
}

// Tops the buffer up to 25-32 bits one byte at a time through the source:
// near the end of the source's bytes, or past the end of the data.
__attribute__((noinline)) static void JPEG_SourceBits_Fill(JPEG_SourceBits* bits) {
    JPEG_SourceBits_Keep(bits);
    JPEG_Source* source = bits->source;
    source->data = bits->data;
    while (bits->bitsLeft <= 24) {
        int byte = JPEG_Source_Byte(source);
        int partner = 0;
        if (byte < 0) {
            byte = 0;
            bits->pastEnd++;
        } else if (byte == 0xFF) {
            partner = JPEG_Source_Byte(source);
            if (partner < 0) {
                partner = 0;
                bits->pastEnd++;
            }
        }
        if (byte == 0xFF) bits->partners = bits->partners << 8 | uint32_t(partner);
        bits->bitsData = bits->bitsData << 8 | uint32_t(byte);
        bits->bitsLeft += 8;
    }
    bits->data = bits->taken = source->data;
    bits->end = source->end;
}

// The most bytes one block can take from the data, its bit buffer's
// lookahead included: 64 codes of 16 bits, each with a value of up to 15,
// and 4 bytes ahead, each byte perhaps an 0xFF with its partner.
constexpr ptrdiff_t JPEG_BlockBytesMax = 2 * ((64 * (16 + 15) + 7) / 8 + 4);

// Tops up a buffer that holds fewer than 16 bits, as over memory:
// two bytes take at most four from the source, so with four in hand no
// byte needs a test of its own; otherwise JPEG_SourceBits_Fill, byte by
// byte. An 0xFF's partner is stepped over and stays where it lies.
static inline __attribute__((always_inline)) void JPEG_SourceRefill(
    const uint8_t*& data,  // the cursor, advanced
    const uint8_t*& end,   // the end of the source's bytes, renewed by a refill
    uint32_t& bitsLeft, uint32_t& bitsData,
    JPEG_SourceBits* bits) {  // the partners, and where the slow path finds the rest
    if (__builtin_expect(end - data >= 4, 1)) {
        JPEG_RefillTwo(data, bitsLeft, bitsData);
        return;
    }
    bits->data = data;
    bits->bitsLeft = bitsLeft;
    bits->bitsData = bitsData;
    JPEG_SourceBits_Fill(bits);
    data = bits->data;
    end = bits->end;
    bitsLeft = bits->bitsLeft;
    bitsData = bits->bitsData;
}

// The bytes the bit reader holds whole, as the source gave them (an 0xFF
// with its partner), oldest first, into `raw`; returns how many (0-8), and
// in *pastEnd the positions past the end of the data that stay taken once
// they are given back.
static uint32_t JPEG_SourceBits_Held(JPEG_SourceBits* bits, uint8_t* raw, uint32_t* pastEnd) {
    JPEG_SourceBits_Keep(bits);
    uint32_t beyond = bits->pastEnd;  // positions past the end are the last ones taken
    uint8_t backwards[8];
    uint32_t count = 0, partners = bits->partners;
    for (uint32_t i = 0; i < bits->bitsLeft >> 3; i++) {
        uint32_t byte = bits->bitsData >> (8 * i) & 0xFF;
        if (byte == 0xFF) {
            // The held 0xFF bytes are the latest taken, and so are their partners.
            uint32_t partner = partners & 0xFF;
            partners >>= 8;
            if (beyond) beyond--;
            else backwards[count++] = uint8_t(partner);
            backwards[count++] = 0xFF;
        } else if (beyond) {
            beyond--;
        } else {
            backwards[count++] = uint8_t(byte);
        }
    }
    for (uint32_t i = 0; i < count; i++) raw[i] = backwards[count - 1 - i];
    *pastEnd = beyond;
    return count;
}

// 1 when bits were taken past the end of the data: positions past it stay
// taken after the bytes held are given back.
static int JPEG_SourceBits_PastEnd(JPEG_SourceBits* bits) {
    if (!bits->pastEnd) return 0;
    uint8_t raw[8];
    uint32_t pastEnd;
    JPEG_SourceBits_Held(bits, raw, &pastEnd);
    return pastEnd != 0;
}

// Gives the bytes held back to the source and empties the buffer: the
// source is then at the first byte whose bits were not used.
static void JPEG_SourceBits_GiveBack(JPEG_SourceBits* bits) {
    uint8_t raw[8];
    uint32_t count = JPEG_SourceBits_Held(bits, raw, &bits->pastEnd);
    bits->source->data = bits->data;
    if (count) JPEG_Source_GiveBack(bits->source, raw, count);
    bits->bitsLeft = bits->bitsData = bits->partners = 0;
}

// Sets the first `columns` columns of a block to 0, which after a decode, or
// after a pass in place over those columns (the reduced transforms), are the
// only ones that can hold anything. A block of more than four columns is
// cleared whole, row by row in address order, which main RAM takes faster
// than stores 32 bytes apart. The pointer is hidden (JPEG_Hide): seen as
// runs, the stores would become calls to memset. Out of line, which keeps
// the image loop smaller and is no slower.
__attribute__((noinline)) static void JPEG_ClearColumns(int32_t* zz,     // the block, natural order
                                                        int columns) {  // 1-8, from the left
    if (columns > 4) {
        for (int32_t *row = zz, *ez = zz + 64; row < ez; row += 8) {
            row[0] = 0;
            row[1] = 0;
            row[2] = 0;
            row[3] = 0;
            row[4] = 0;
            row[5] = 0;
            row[6] = 0;
            row[7] = 0;
            JPEG_Hide(row);
        }
        return;
    }
    for (int32_t *column = zz, *ez = zz + columns; column < ez; column++) {
        column[0] = column[8] = column[16] = column[24] = column[32] = column[40] = column[48] = column[56] = 0;
        JPEG_Hide(column);
    }
}

// Sets to 0 the first `columns` entries of a block's first row: all that a
// block of one row holds.
static inline void JPEG_ClearFirstRow(int32_t* zz,     // the block, natural order
                                      int columns) {  // 1-8, from the left
    for (int32_t *entry = zz, *ez = zz + columns; entry < ez; entry++) {
        *entry = 0;
        JPEG_Hide(entry);
    }
}

// Sets to 0 what the decoder wrote into a block of that shape when no pass
// has changed it since.
static void JPEG_ClearDecoded(int32_t* zz,  // the block, in either order (JPEG_ColumnOrder)
                              int shape) {  // JPEG_Shape
    if (JPEG_ShapeRows(shape) == 1) JPEG_ClearFirstRow(zz, JPEG_ShapeColumns(shape));
    else JPEG_ClearColumns(zz, JPEG_ShapeColumns(shape));
}

// ---------------------------------------------------------------------------
// Inverse DCT
//
// Fixed point. The Arai-Agui-Nakajima factorisation leaves a scale factor
// per coefficient, s(u) s(v) x 256; it is folded into the quantisation
// tables (JPEG_AANScaleFactor), so a coefficient arrives as
// F(u, v) x s(u) s(v) x 256: 8 fraction bits. Each 1-D pass then multiplies
// by the AAN constants below, themselves x 256 and truncated, each product
// shifted right by 8 at once, so a pass keeps the 8 fraction bits and adds
// a gain of 2 x sqrt(2) per direction: 8 in all.
// A flat block of pixel P therefore ends as 8 x 8 (P - 128) x 256 =
// 2048 (P - 128) per sample, and the final shift by 12 leaves the half-scale
// sample (P - 128) / 2. No rounding offset is added anywhere: every shift
// floors, which biases results slightly low. Coefficients of 8-bit data
// reach about 2^11 x 2^8 x 2^4 before the column pass, and its sums stay far
// inside 32 bits; crafted data can overflow, and then the sums wrap (uint32_t)
// and the final 8-bit store wraps too: a result of 130 is stored as -126.

// The AAN constants x 256, truncated, named by their values.
enum : uint32_t {
    JPEG_Times1_414 = 362,  // sqrt(2) = 1.414214
    JPEG_Times1_848 = 473,  // 2 cos(pi/8) = 1.847759
    JPEG_Times1_082 = 277,  // 2 (cos(pi/8) - cos(3pi/8)) = 1.082392
    JPEG_Times2_613 = 668,  // 2 (cos(pi/8) + cos(3pi/8)) = 2.613126
};

// x times an 8.8 constant, floored back to the scale of x.
static inline uint32_t JPEG_Multiply(uint32_t x, uint32_t constant) {
    return uint32_t(int32_t(x * constant) >> 8);
}

// The 8-point AAN inverse transform of one column or row: in(i) gives its
// i-th prescaled coefficient, out(i, v) takes its i-th output. The odd part
// goes first and leaves four values live while the even part loads its
// inputs, and each pair of outputs goes out as soon as it is known, so that
// few values are live at a time (Thumb code has eight low registers). Every
// input is read before the first output is taken, so a pass can work in
// place.
template <typename In, typename Out>
static inline __attribute__((always_inline)) void JPEG_Transform8(In in, Out out) {
    // Odd part.
    uint32_t v1 = in(1), v7 = in(7);
    uint32_t z11 = v1 + v7, z12 = v1 - v7;
    uint32_t v3 = in(3), v5 = in(5);
    uint32_t z13 = v5 + v3, z10 = v5 - v3;
    uint32_t tmp7 = z11 + z13;
    uint32_t tmp11 = JPEG_Multiply(z11 - z13, JPEG_Times1_414);
    uint32_t z5 = JPEG_Multiply(z10 + z12, JPEG_Times1_848);
    uint32_t tmp10 = JPEG_Multiply(z12, JPEG_Times1_082) - z5;
    // The sign goes in before the multiply: -(z10 x 2.613) would floor the other way.
    uint32_t tmp12 = JPEG_Multiply(0 - z10, JPEG_Times2_613) + z5;
    uint32_t tmp6 = tmp12 - tmp7;
    uint32_t tmp5 = tmp11 - tmp6;
    uint32_t tmp4 = tmp10 + tmp5;
    // Even part.
    uint32_t v2 = in(2), v6 = in(6);
    uint32_t e13 = v2 + v6;
    uint32_t e12 = JPEG_Multiply(v2 - v6, JPEG_Times1_414) - e13;
    uint32_t v0 = in(0), v4 = in(4);
    uint32_t e10 = v0 + v4, e11 = v0 - v4;
    uint32_t tmp0 = e10 + e13, tmp3 = e10 - e13;
    out(0, tmp0 + tmp7);
    out(7, tmp0 - tmp7);
    out(4, tmp3 + tmp4);
    out(3, tmp3 - tmp4);
    uint32_t tmp1 = e11 + e12, tmp2 = e11 - e12;
    out(1, tmp1 + tmp6);
    out(6, tmp1 - tmp6);
    out(2, tmp2 + tmp5);
    out(5, tmp2 - tmp5);
}

// Hides the eight terms of a row, or of a column in column order, at once
// (JPEG_Hide): each is then loaded before any is used after.
static inline __attribute__((always_inline)) void JPEG_HideRow(uint32_t (&v)[8]) {
    __asm__("" : "+r"(v[0]), "+r"(v[1]), "+r"(v[2]), "+r"(v[3]), "+r"(v[4]), "+r"(v[5]), "+r"(v[6]), "+r"(v[7]));
}

// Hides the first four terms of a row, or of a column in column order, and
// their address at once (JPEG_Hide).
template <typename T>
static inline __attribute__((always_inline)) void JPEG_HideRow(uint32_t (&v)[4], T*& row) {
    __asm__("" : "+r"(v[0]), "+r"(v[1]), "+r"(v[2]), "+r"(v[3]), "+r"(row));
}

// The first `columns` columns of `zz` into the same columns of `work`. Each
// column is set to 0 as it is read, so that the block is all zeros again
// for the next decode without a pass of its own. `work` may be `zz`: a
// column's outputs are stored after its inputs are read. `Rows` of 2 or 4
// says that the rows from there on are zero: the terms they would bring are
// left out at compile time, which changes no sum.
template <int Rows>
static void JPEG_IDCT_Columns(int32_t* zz,     // prescaled coefficients, natural order, left all zeros
                              int32_t* work,   // the column pass's outputs, natural order
                              int columns) {  // 1-8: the columns from the left to transform
    for (int32_t *column = zz, *ez = zz + columns; column < ez; column++, work++) {
        // Only the DC term set (the common case after quantisation): the
        // transform copies it to all eight outputs, so copy it directly. An
        // all-zero column thus gives zeros.
        int32_t ac = column[8];
        if (Rows > 2) ac |= column[16] | column[24];
        if (Rows > 4) ac |= column[32] | column[40] | column[48] | column[56];
        if (ac == 0) {
            int32_t dc = column[0];
            column[0] = 0;
            work[0] = work[8] = work[16] = work[24] = work[32] = work[40] = work[48] = work[56] = dc;
            continue;
        }
        JPEG_Transform8(
            [column](int i) -> uint32_t {
                if (i >= Rows) return 0;
                uint32_t v = uint32_t(column[8 * i]);
                column[8 * i] = 0;
                return v;
            },
            [work](int i, uint32_t v) { work[8 * i] = int32_t(v); });
    }
}

// The column pass over a block of that shape, without the rows it leaves zero.
static inline void JPEG_IDCT_ColumnsOf(int32_t* zz,     // prescaled coefficients, natural order, left all zeros
                                       int32_t* work,   // the column pass's outputs, natural order
                                       int shape,       // JPEG_Shape
                                       int columns) {  // 1-8: the columns of `work` to fill, at least the shape's
    if (JPEG_ShapeRows(shape) <= 4) JPEG_IDCT_Columns<4>(zz, work, columns);
    else JPEG_IDCT_Columns<8>(zz, work, columns);
}

// JPEG_IDCT_Columns for a block in column order (JPEG_ColumnOrder), where
// a column's terms lie together as a row's do. They are loaded whole before
// its transform starts (JPEG_HideRow), which ARM code does partly in
// multiple-register loads, and set to 0 once it is known which of them can
// be set: the first alone in a column of the DC term only. Out of line, as
// each pass of JPEG_TransformFull is, so that its registers are its own.
template <int Rows>
__attribute__((noinline)) static void JPEG_IDCT_ColumnsInOrder(
    int32_t* zz,     // prescaled coefficients, column order, left all zeros
    int32_t* work,   // the column pass's outputs, natural order
    int columns) {   // 1-8: the columns from the left to transform
    // A column of the DC term alone: the transform copies it to all eight
    // outputs, so copy it directly.
    auto flat = [](int32_t* column, int32_t* to, uint32_t dc) {
        column[0] = 0;
        to[0] = to[8] = to[16] = to[24] = to[32] = to[40] = to[48] = to[56] = int32_t(dc);
    };
    auto out = [&work](int i, uint32_t v) { work[8 * i] = int32_t(v); };
    for (int32_t *column = zz, *ez = zz + 8 * columns; column < ez; column += 8, work++) {
        if (Rows == 8) {
            uint32_t v[8] = {uint32_t(column[0]), uint32_t(column[1]), uint32_t(column[2]), uint32_t(column[3]),
                             uint32_t(column[4]), uint32_t(column[5]), uint32_t(column[6]), uint32_t(column[7])};
            JPEG_HideRow(v);
            if ((v[1] | v[2] | v[3] | v[4] | v[5] | v[6] | v[7]) == 0) {
                flat(column, work, v[0]);
                continue;
            }
            JPEG_Transform8([&v](int i) { return v[i]; }, out);
            // Eight stores in address order: a loop would stay a loop.
            uint32_t zero = JPEG_ZeroAt(work);
            column[0] = zero, column[1] = zero, column[2] = zero, column[3] = zero;
            column[4] = zero, column[5] = zero, column[6] = zero, column[7] = zero;
            continue;
        }
        uint32_t v[4] = {uint32_t(column[0]), uint32_t(column[1]), uint32_t(column[2]), uint32_t(column[3])};
        JPEG_HideRow(v, column);
        if ((v[1] | v[2] | v[3]) == 0) {
            flat(column, work, v[0]);
            continue;
        }
        column[0] = 0, column[1] = 0, column[2] = 0, column[3] = 0;
        JPEG_Transform8([&v](int i) { return i < 4 ? v[i] : 0u; }, out);
    }
}

// The final descale, then the low 8 bits kept: no rounding, no saturation.
static inline int8_t JPEG_Sample(uint32_t v) { return int8_t(int32_t(v) >> 12); }

// One sample stored, then its row pointer hidden (JPEG_Hide): the next
// store's address is no longer a known neighbour, so the eight byte stores
// of a row stay eight byte stores (one shift and one store each) rather than
// being merged into one wide store built from a mask, a shift and an OR per
// byte, as the host's compiler would.
static inline void JPEG_Store(int8_t*& chunk,  // the row's first sample
                              int i,          // the column, 0-7
                              uint32_t v) {   // the transform's output, 12 fraction bits over the sample
    chunk[i] = JPEG_Sample(v);
    JPEG_Hide(chunk);
}

// A word of samples, which may alias the int8_t planes it is stored into.
typedef uint32_t JPEG_SampleWord __attribute__((may_alias));

// Four copies of a transform output's sample, a word of them.
static inline uint32_t JPEG_FlatWord(uint32_t v) {  // the transform's output, 12 fraction bits over the sample
    return uint32_t(uint8_t(JPEG_Sample(v))) * 0x01010101u;
}

// Eight equal samples in a row as two word stores: the row is word-aligned.
static inline void JPEG_FillRow(int8_t* chunk,     // the row's first sample, word-aligned
                                uint32_t word) {   // JPEG_FlatWord of the sample
    JPEG_SampleWord* row = reinterpret_cast<JPEG_SampleWord*>(chunk);
    row[0] = word;
    row[1] = word;
}

// The first `rows` rows of a block whose columns are transformed, into
// half-scale samples. `Columns` of 2 or 4 says that the columns from there
// on are zero: the terms they would bring are left out at compile time,
// which changes no sum. Every row is transformed: a row of the first term
// alone, which the transform gives to all eight outputs, is left to
// JPEG_TransformFull, as only a block of one column has such rows but by
// chance.
template <int Columns>
static void JPEG_IDCT_Rows(const int32_t* zz,  // the block after JPEG_IDCT_Columns, natural order
                           int rows,           // 1-8, from the top
                           int8_t* chunk,      // the block's first sample in its plane
                           int chunkStride) {  // samples from one row of the plane to the next
    for (const int32_t* ez = zz + 8 * rows; zz < ez; zz += 8, chunk += chunkStride) {
        // A row of eight or four terms is loaded whole before its transform
        // starts (JPEG_HideRow), in address order: ARM code then takes most
        // of it in multiple-register loads (four terms only once the row's
        // address is hidden too), and Thumb code spills less. A row of two
        // keeps the plain form, which is faster in Thumb code.
        if (Columns == 8) {
            uint32_t v[8] = {uint32_t(zz[0]), uint32_t(zz[1]), uint32_t(zz[2]), uint32_t(zz[3]),
                             uint32_t(zz[4]), uint32_t(zz[5]), uint32_t(zz[6]), uint32_t(zz[7])};
            JPEG_HideRow(v);
            JPEG_Transform8([&v](int i) { return v[i]; }, [&chunk](int i, uint32_t x) { JPEG_Store(chunk, i, x); });
            continue;
        }
        if (Columns == 4) {
            uint32_t v[4] = {uint32_t(zz[0]), uint32_t(zz[1]), uint32_t(zz[2]), uint32_t(zz[3])};
            JPEG_HideRow(v, zz);
            JPEG_Transform8([&v](int i) { return i < 4 ? v[i] : 0u; },
                            [&chunk](int i, uint32_t x) { JPEG_Store(chunk, i, x); });
            continue;
        }
        JPEG_Transform8([zz](int i) { return i < Columns ? uint32_t(zz[i]) : 0u; },
                        [&chunk](int i, uint32_t v) { JPEG_Store(chunk, i, v); });
    }
}

void JPEG_IDCT(int32_t* zz, int8_t* chunk, int chunkStride) {
    JPEG_IDCT_Columns<8>(zz, zz, 8);
    JPEG_IDCT_Rows<8>(zz, 8, chunk, chunkStride);
}

// The row pass over the first `rows` rows, without the columns it leaves
// zero.
static inline void JPEG_IDCT_RowsOf(const int32_t* zz,  // the block after its column pass, natural order
                                    int columns,        // 2-8: the columns from the left that may be non-zero
                                    int rows,           // 1-8, from the top
                                    int8_t* chunk,      // the block's first sample in its plane
                                    int chunkStride) {  // samples from one row of the plane to the next
    if (columns == 2) JPEG_IDCT_Rows<2>(zz, rows, chunk, chunkStride);
    else if (columns <= 4) JPEG_IDCT_Rows<4>(zz, rows, chunk, chunkStride);
    else JPEG_IDCT_Rows<8>(zz, rows, chunk, chunkStride);
}

// The columns the row pass over a block of that many columns reads
// (JPEG_IDCT_RowsOf), which its column pass therefore fills.
static inline int JPEG_RowPassColumns(int columns) { return columns <= 2 ? columns : columns <= 4 ? 4 : 8; }

// One decoded block at full size into its 8x8 samples, with no pass that
// its shape makes idle, and the block left all zeros. A block of the first
// row alone (every DC-only one among them) needs no column pass: each
// column is flat, its first term in every row, so every row of samples is
// the first row's. A block of one column needs no row pass: each row is
// flat, the column's output at that row, a row of samples in two word
// stores. Other blocks take the passes that leave out the rows and columns
// beyond theirs. The column pass writes into a block of its own, so that
// clearing the coefficients takes only the columns it reads. `InColumnOrder`
// says that the block is in column order (JPEG_ColumnOrder), as the image
// loop decodes it; the view's blocks are in natural order. Out of line, so
// that its work block stays off its caller's stack.
template <bool InColumnOrder>
__attribute__((noinline)) static void JPEG_TransformFull(
    int32_t* zz,        // the block, left all zeros
    int shape,          // JPEG_Shape of the positions as stored
    int8_t* chunk,      // the block's first sample in its plane, word-aligned
    int chunkStride) {  // samples from one row of the plane to the next, a multiple of 4
    // In column order the shape's fields swap: its rows are the columns.
    int columns = InColumnOrder ? JPEG_ShapeRows(shape) : JPEG_ShapeColumns(shape);
    int rows = InColumnOrder ? JPEG_ShapeColumns(shape) : JPEG_ShapeRows(shape);
    if (rows == 1 && columns == 1) {
        // The word is formed once: the stores may alias `zz` for all the
        // compiler knows, so a read of it inside the loop is repeated.
        uint32_t word = JPEG_FlatWord(uint32_t(zz[0]));
        for (int row = 0; row < 8; row++, chunk += chunkStride) JPEG_FillRow(chunk, word);
        zz[0] = 0;
    } else if (rows == 1) {
        if (InColumnOrder) {
            // The first row's terms lie 8 apart: gathered, and cleared.
            int32_t first[8];
            for (int i = 0; i < 8; i++) {
                first[i] = zz[8 * i];
                zz[8 * i] = 0;
            }
            JPEG_IDCT_RowsOf(first, columns, 1, chunk, chunkStride);
        } else {
            JPEG_IDCT_RowsOf(zz, columns, 1, chunk, chunkStride);
            JPEG_ClearFirstRow(zz, columns);
        }
        const JPEG_SampleWord* top = reinterpret_cast<const JPEG_SampleWord*>(chunk);
        uint32_t left = top[0], right = top[1];
        for (int row = 1; row < 8; row++) {
            JPEG_SampleWord* samples = reinterpret_cast<JPEG_SampleWord*>(chunk += chunkStride);
            samples[0] = left;
            samples[1] = right;
        }
    } else {
        int32_t work[64];
        int filled = JPEG_RowPassColumns(columns);
        if (!InColumnOrder) JPEG_IDCT_ColumnsOf(zz, work, shape, filled);
        else if (rows <= 4) JPEG_IDCT_ColumnsInOrder<4>(zz, work, filled);
        else JPEG_IDCT_ColumnsInOrder<8>(zz, work, filled);
        if (columns == 1)
            for (int row = 0; row < 8; row++, chunk += chunkStride)
                JPEG_FillRow(chunk, JPEG_FlatWord(uint32_t(work[8 * row])));
        else
            JPEG_IDCT_RowsOf(work, columns, 8, chunk, chunkStride);
    }
}

// Reduced transforms, for the view below 1/1. With the prescaled
// coefficients G(u) = F(u) s(u), a full 1-D pass gives
//   y(n) = G(0) + sum over u = 1..7 of G(u) cos((2n + 1) u pi / 16) / cos(u pi / 16),
// and the average of two neighbours y(2i), y(2i + 1) is, since
// cos a + cos b = 2 cos((a + b) / 2) cos((a - b) / 2),
//   G(0) + sum over u of G(u) cos((2i + 1) u pi / 8),
// a 4-point transform in which G(4) drops out and G(8 - u) enters as -G(u).
// The average of four neighbours is likewise
//   G(0) + (G(1) - G(7)) cos(pi/4) cos(pi/8) - (G(3) - G(5)) cos(pi/4) cos(3pi/8),
// and of all eight, G(0): the DC term alone, the value a flat block has at
// every scale. The passes keep the full transform's scale (8 fraction bits,
// no gain on DC), so the same final shift by 12 gives half-scale samples;
// they saturate to -64..63, the half-scale range of 0..255, instead of
// wrapping.

// The reduced constants x 256, rounded.
enum : uint32_t {
    JPEG_Times0_707 = 181,  // cos(pi/4) = 0.707107
    JPEG_Times0_924 = 237,  // cos(pi/8) = 0.923880
    JPEG_Times0_383 = 98,   // cos(3pi/8) = 0.382683
    JPEG_Times0_653 = 167,  // cos(pi/4) cos(pi/8) = 0.653281
    JPEG_Times0_271 = 69,   // cos(pi/4) cos(3pi/8) = 0.270598
};

// The averages of pairs: the prescaled coefficients of a column or a row
// in (v4 drops out), the four outputs in v0-v3.
static inline void JPEG_Transform4(uint32_t& v0, uint32_t& v1, uint32_t& v2, uint32_t& v3, uint32_t v5,
                                   uint32_t v6, uint32_t v7) {
    uint32_t a1 = v1 - v7, a2 = v2 - v6, a3 = v3 - v5;
    uint32_t t = JPEG_Multiply(a2, JPEG_Times0_707);
    uint32_t e0 = v0 + t, e1 = v0 - t;
    uint32_t o0 = JPEG_Multiply(a1, JPEG_Times0_924) + JPEG_Multiply(a3, JPEG_Times0_383);
    uint32_t o1 = JPEG_Multiply(a1, JPEG_Times0_383) - JPEG_Multiply(a3, JPEG_Times0_924);
    v0 = e0 + o0;
    v3 = e0 - o0;
    v1 = e1 + o1;
    v2 = e1 - o1;
}

// The averages of fours: the odd coefficients and v0 in (the even ones drop
// out), the two outputs in v0 and v1.
static inline void JPEG_Transform2(uint32_t& v0, uint32_t& v1, uint32_t v3, uint32_t v5, uint32_t v7) {
    uint32_t odd = JPEG_Multiply(v1 - v7, JPEG_Times0_653) - JPEG_Multiply(v3 - v5, JPEG_Times0_271);
    v1 = v0 - odd;
    v0 = v0 + odd;
}

// A transform's output as a half-scale sample held to -64..63.
static inline int8_t JPEG_SaturatedSample(uint32_t v) {
    int32_t sample = int32_t(v) >> 12;
    return int8_t(sample < -64 ? -64 : sample > 63 ? 63 : sample);
}

// The column pass for `size` 4 or 2 outputs: the first `columns` columns,
// their outputs in the first `size` rows; the other columns are zero and
// stay so.
static void JPEG_ReducedColumns(int32_t* zz,     // prescaled coefficients, natural order, transformed in place
                                int columns,     // 1-8: the columns from the left that may be non-zero
                                int size) {      // 4 or 2
    for (int32_t *column = zz, *ez = zz + columns; column < ez; column++) {
        uint32_t v0 = uint32_t(column[0]), v1 = uint32_t(column[8]), v2 = uint32_t(column[16]);
        uint32_t v3 = uint32_t(column[24]), v5 = uint32_t(column[40]), v6 = uint32_t(column[48]);
        uint32_t v7 = uint32_t(column[56]);
        if (size == 4) {
            JPEG_Transform4(v0, v1, v2, v3, v5, v6, v7);
            column[16] = int32_t(v2);
            column[24] = int32_t(v3);
        } else {
            JPEG_Transform2(v0, v1, v3, v5, v7);
        }
        column[0] = int32_t(v0);
        column[8] = int32_t(v1);
    }
}

// The row pass for `size` 8, 4 or 2 outputs a row, over the first `size`
// rows, into saturated samples.
static void JPEG_ReducedRows(const int32_t* zz,  // the block after its column pass, natural order
                             int size,           // 8, 4 or 2
                             int8_t* chunk,      // the block's first sample in its plane
                             int chunkStride) {  // samples from one row of the plane to the next
    for (int row = 0; row < size; row++, zz += 8, chunk += chunkStride) {
        if (size == 8) {
            uint32_t v[8];
            if ((zz[1] | zz[2] | zz[3] | zz[4] | zz[5] | zz[6] | zz[7]) == 0)
                for (int i = 0; i < 8; i++) v[i] = uint32_t(zz[0]);
            else
                JPEG_Transform8([zz](int i) { return uint32_t(zz[i]); }, [&v](int i, uint32_t x) { v[i] = x; });
            for (int i = 0; i < 8; i++) chunk[i] = JPEG_SaturatedSample(v[i]);
            continue;
        }
        uint32_t v0 = uint32_t(zz[0]), v1 = uint32_t(zz[1]), v2 = uint32_t(zz[2]), v3 = uint32_t(zz[3]);
        uint32_t v5 = uint32_t(zz[5]), v6 = uint32_t(zz[6]), v7 = uint32_t(zz[7]);
        if (size == 4) {
            JPEG_Transform4(v0, v1, v2, v3, v5, v6, v7);
        } else {
            JPEG_Transform2(v0, v1, v3, v5, v7);
        }
        chunk[0] = JPEG_SaturatedSample(v0);
        chunk[1] = JPEG_SaturatedSample(v1);
        if (size == 2) continue;
        chunk[2] = JPEG_SaturatedSample(v2);
        chunk[3] = JPEG_SaturatedSample(v3);
    }
}

// One decoded block into 8x8 saturated samples, the block left all zeros.
// Out of line, so that its work block and JPEG_TransformFull's are never on
// the stack at once.
__attribute__((noinline)) static void JPEG_TransformSaturated(
    int32_t* zz,        // the block, natural order, left all zeros
    int shape,          // JPEG_Shape
    int8_t* chunk,      // the block's first sample in its plane
    int chunkStride) {  // samples from one row of the plane to the next
    int32_t work[64];
    JPEG_IDCT_ColumnsOf(zz, work, shape, 8);  // the row pass reads every column
    JPEG_ReducedRows(work, 8, chunk, chunkStride);
}

// One decoded block into `size` x `size` samples of its plane, the block
// left all zeros: the full transform at 1/1 (wrapping, as
// JPEG_DecompressImage's), the reduced ones below (saturating).
static void JPEG_TransformBlock(int32_t* zz,        // the block, natural order, left all zeros
                                int shape,          // JPEG_Shape
                                int size,           // samples a side: 8, 4, 2 or 1
                                int saturate,       // 1 below 1/1
                                int8_t* chunk,      // the block's first sample in its plane, word-aligned at 1/1
                                int chunkStride) {  // samples from one row of the plane to the next
    int columns = JPEG_ShapeColumns(shape);
    if (size == 1) {
        chunk[0] = JPEG_SaturatedSample(uint32_t(zz[0]));
        JPEG_ClearDecoded(zz, shape);
    } else if (saturate && columns == 1 && JPEG_ShapeRows(shape) == 1) {
        // The DC term alone, as most blocks are below 1/1: a flat block.
        int8_t sample = JPEG_SaturatedSample(uint32_t(zz[0]));
        for (int row = 0; row < size; row++, chunk += chunkStride)
            for (int i = 0; i < size; i++) chunk[i] = sample;
        zz[0] = 0;
    } else if (size == 8 && !saturate) {
        JPEG_TransformFull<false>(zz, shape, chunk, chunkStride);
    } else if (size == 8) {
        JPEG_TransformSaturated(zz, shape, chunk, chunkStride);
    } else {
        JPEG_ReducedColumns(zz, columns, size);
        JPEG_ReducedRows(zz, size, chunk, chunkStride);
        JPEG_ClearColumns(zz, columns);
    }
}



// ---------------------------------------------------------------------------
// Colour conversion

// The three channel sums of a pixel travel in one word: green at bit 0, red
// at 13, blue at 23, so that one multiply gives the luma to all three and one
// addition adds the chroma. A sum lies within -292..415 (a sample and a
// chroma term are each bounded), so a field reads 0..127 in the word exactly
// when its sum is 0..127, and then passes no borrow to the next: green has 12
// bits, red 10, blue the top 9, which only that test needs. Bit 12 holds a
// one (a green sum below 0 takes it, not red's field) that becomes the
// pixel's bit 15, and red lies as far below blue as its five bits do in a
// pixel (JPEG_Pack).
static const uint32_t JPEG_Opaque = 1u << 12;

// The offsets 63 of the three channels and the opaque bit, as one constant:
// Thumb code then adds them once rather than building each in a register.
static const uint32_t JPEG_ChromaOffsets = 63 + JPEG_Opaque + (63u << 13) + (63u << 23);

// Cr's two factors in one word, so that one multiply gives both products:
// red's (x 103, within 16 bits signed) in the low half, green's (x 183)
// above it. A sample's products are then cr x 103 sign-extended from the
// low half, and, for the upper one, the word's top byte is already the floor
// over 256: the low half moves it by less than 1/256, and the floor of
// cr x 183 / 256 sits at least that far above it except at cr = 0.
static const uint32_t JPEG_CrFactors = 103u + (183u << 16);

// The chroma terms of one Cb, Cr pair, shared by every pixel that uses them,
// each with the luma offset 63 folded in: a channel is its sum over 4 (the
// floor), held to 0..31, as JPEG_ComponentRange gives it from entry 32 on.
// From Cr's two parts: red's term and green's.
static inline uint32_t JPEG_TermsOf(int cb,             // a half-scale sample
                                    uint32_t red,       // Cr x 1.402
                                    uint32_t crGreen,   // Cr x 0.715
                                    uint32_t offsets) { // JPEG_ChromaOffsets, maybe from a register
    // 454 over 256 as 227 over 128, the same floor: Thumb code then moves
    // the multiplier into a register with one instruction.
    uint32_t blue = uint32_t((cb * 227) >> 7);        // Cb x 1.773
    // Green's two products are taken off one at a time, the running sum
    // hidden (JPEG_Hide) after each step: ARM code then folds each floor's
    // shift into its subtraction, and Thumb code keeps the output pointer
    // in a low register.
    uint32_t terms = offsets + (red << 13);
    JPEG_Hide(terms);
    terms -= crGreen;
    JPEG_Hide(terms);
    terms -= uint32_t((cb * 88) >> 8);   // Cb x 0.344
    JPEG_Hide(terms);
    return terms + (blue << 23);
}

// The chroma terms, Cr's products by shifts and adds. 359 over 256 as 256
// + 103: the product's whole part holds the sample itself.
static inline uint32_t JPEG_ChromaTerms(int cb, int cr) {  // half-scale samples
    return JPEG_TermsOf(cb, uint32_t(cr + ((cr * 103) >> 8)), uint32_t((cr * 183) >> 8), JPEG_ChromaOffsets);
}

// The chroma terms, Cr's two products from one multiply by JPEG_CrFactors,
// for a loop that holds it and the offsets in registers (a known constant
// is a literal load for every pair, and the general paths' code, short of
// registers, does better without the multiply).
static inline uint32_t JPEG_ChromaTerms(int cb, int cr,       // half-scale samples
                                        uint32_t offsets,     // JPEG_ChromaOffsets
                                        uint32_t crFactors) { // JPEG_CrFactors
    uint32_t crProducts = uint32_t(cr) * crFactors;
    return JPEG_TermsOf(cb, uint32_t(cr + (int32_t(crProducts << 16) >> 24)), uint32_t(int32_t(crProducts) >> 24),
                        offsets);
}

// The luma sample in each of the three fields.
static inline uint32_t JPEG_Splat(int y) { return uint32_t(y) * 0x802001u; }  // y: a half-scale sample

// Bits 7 and 8 of each field: all clear exactly when every sum is 0..127.
static const uint32_t JPEG_OutOfRange = 0xC0300180u;

// Bits 2-6 of each field, a channel's five bits when its sum is 0..127, and
// the opaque bit.
static const uint32_t JPEG_FiveBits = 0x3E0F907Cu;

// JPEG_FiveBits from JPEG_OutOfRange in a register with one shift, so that
// a loop short of registers holds one mask, not two: moved down by 7, the
// range bits mark each field's two lowest, and every other bit this keeps
// beyond JPEG_FiveBits is clear in an in-range sum, so that both masks give
// such a sum the same bits.
static inline uint32_t JPEG_FiveBitsOf(uint32_t outOfRange) { return ~(outOfRange >> 7); }

// The pixel from `bits`, the sums' JPEG_FiveBits alone: a copy 18 bits up
// puts green's five bits (2-6) at 20, between red's (15-19) and blue's
// (25-29), and the opaque bit at 30, clear of all three, so that one shift
// by 15 brings the four to bits 0, 5, 10 and 15.
static inline uint32_t JPEG_Pack(uint32_t bits) { return (bits | bits << 18) >> 15; }

// One pixel written. `out` is volatile for the callers' sake (it is often
// video memory), but the pixel goes out as a plain 16-bit store, which the
// memory takes just the same: GCC clears the upper half of the value before
// every volatile 16-bit store, one or two instructions a pixel. The output
// is only known to be 2-byte aligned, so the stores stay 16-bit.
static inline void JPEG_PutPixel(volatile uint16_t* out,  // where the pixel goes
                                 uint32_t pixel) {        // the pixel in bits 0-15, the rest ignored
    *const_cast<uint16_t*>(out) = uint16_t(pixel);
}

// One channel of a pixel whose sums are not all 0..127: the sum's bits 2-6,
// held to 0..31 (JPEG_ComponentRange's entries from 32 on).
static inline uint32_t JPEG_SaturatedChannel(int sum) { return uint32_t(sum < 0 ? 0 : sum > 127 ? 31 : sum >> 2); }

// The chroma terms of a pixel whose sums are not all 0..127, taken back
// from `chroma`, as blue's field cannot tell a high sum from a low one: the
// terms come out lowest first, so that each borrow is undone before the next
// field is read, blue's (-164..288) by its range.
struct JPEG_ChromaParts {
    int red, green, blue;
};
static inline JPEG_ChromaParts JPEG_PartsOf(uint32_t chroma) {  // JPEG_ChromaTerms of the pixel
    chroma -= JPEG_Opaque;
    int green = int32_t(chroma << 19) >> 19;
    chroma -= uint32_t(green);
    int red = int32_t(chroma << 9) >> 22;
    chroma -= uint32_t(red) << 13;
    int blue = int32_t(chroma) >> 23;
    if (blue < -164) blue += 512;
    return {red, green, blue};
}

// The pixel from its sums and chroma terms, each channel held to 0..31:
// the luma sample is the low field of the sums less the terms.
static inline uint32_t JPEG_SaturatedOf(uint32_t sums,                // the pixel's three channel sums
                                        uint32_t chroma,              // JPEG_ChromaTerms of the pixel
                                        const JPEG_ChromaParts& c) {  // JPEG_PartsOf(chroma)
    int y = int32_t((sums - chroma) << 19) >> 19;
    return 0x8000 | JPEG_SaturatedChannel(y + c.red) | JPEG_SaturatedChannel(y + c.green) << 5 |
           JPEG_SaturatedChannel(y + c.blue) << 10;
}

// Two neighbours that share their chroma, one or both with a sum outside
// 0..127, handed back (the left in the low word, the right above it) for
// the caller to store with its in-range pixels: one call for both keeps the
// cold path of every pair in the hot loops short, and the chroma terms are
// taken apart once.
__attribute__((noinline)) static uint64_t JPEG_SaturatedPair(uint32_t left,      // the left pixel's channel sums
                                                             uint32_t right,     // the right pixel's channel sums
                                                             uint32_t chroma) {  // JPEG_ChromaTerms of both
    JPEG_ChromaParts parts = JPEG_PartsOf(chroma);
    // One pixel's code serves both, the left's result held meanwhile: the
    // path is rare, and the code is smaller.
    uint32_t sums = left, leftPixel = 0;
    for (int pixels = 0;; pixels++) {
        uint32_t pixel = JPEG_SaturatedOf(sums, chroma, parts);
        if (pixels) return leftPixel | uint64_t(pixel) << 32;
        leftPixel = pixel, sums = right;
    }
}

// One pixel: the fast path packs it when its three sums are 0..127, where a
// sum's bits 2-6 are the channel; every other pixel (a channel at its floor
// or saturated) goes out of line.
static inline void JPEG_Pixel(volatile uint16_t* out,  // where the pixel goes
                              int y,                   // the half-scale luma sample
                              uint32_t chroma) {       // JPEG_ChromaTerms of the pixel's Cb and Cr
    uint32_t sums = JPEG_Splat(y) + chroma;
    // The saturated path is the pair's, the pixel twice: one such function
    // in the code, not two.
    if (__builtin_expect(sums & JPEG_OutOfRange, 0))
        JPEG_PutPixel(out, uint32_t(JPEG_SaturatedPair(sums, sums, chroma)));
    else JPEG_PutPixel(out, JPEG_Pack(sums & JPEG_FiveBits));
}

// Two neighbours that share their chroma, with one range test for both: the
// out-of-line path gives an in-range pixel what JPEG_Pack does.
static inline void JPEG_PixelPair(volatile uint16_t* out,  // the left pixel
                                  const int8_t* y,         // the two half-scale luma samples
                                  uint32_t chroma) {       // JPEG_ChromaTerms of their Cb and Cr
    uint32_t left = JPEG_Splat(y[0]) + chroma, right = JPEG_Splat(y[1]) + chroma;
    if (__builtin_expect((left | right) & JPEG_OutOfRange, 0)) {
        uint64_t pixels = JPEG_SaturatedPair(left, right, chroma);
        left = uint32_t(pixels), right = uint32_t(pixels >> 32);
    } else {
        left = JPEG_Pack(left & JPEG_FiveBits), right = JPEG_Pack(right & JPEG_FiveBits);
    }
    JPEG_PutPixel(out, left);
    JPEG_PutPixel(out + 1, right);
}

// Four pixels of a row, two chroma pairs' worth, stored back to back: video
// memory takes a store at the address just after the previous access's
// faster, and a load between two stores breaks that. No pixel is held
// across an out-of-line call (the first pair's come back from it; the
// second pair's path stores the first pair before its call), so that the
// 4:2:0 loop's values still fit the registers. The mask and the output
// pointer are hidden between uses: JPEG_FiveBitsOf then folds into each
// masking rather than taking a register, and the stores keep their order.
static inline __attribute__((always_inline)) void JPEG_PixelRun(
    volatile uint16_t*& out,   // the first pixel
    const int8_t* y,           // the four half-scale luma samples
    uint32_t leftChroma,       // JPEG_ChromaTerms of the first two
    uint32_t rightChroma,      // and of the last two
    uint32_t& outOfRange) {    // JPEG_OutOfRange from a register
    uint32_t p0 = JPEG_Splat(y[0]) + leftChroma, p1 = JPEG_Splat(y[1]) + leftChroma;
    if (__builtin_expect_with_probability((p0 | p1) & outOfRange, 0, 0.99)) {
        uint64_t pixels = JPEG_SaturatedPair(p0, p1, leftChroma);
        p0 = uint32_t(pixels), p1 = uint32_t(pixels >> 32);
    } else {
        p0 = JPEG_Pack(p0 & JPEG_FiveBitsOf(outOfRange));
        JPEG_Hide(outOfRange);
        p1 = JPEG_Pack(p1 & JPEG_FiveBitsOf(outOfRange));
        JPEG_Hide(outOfRange);
    }
    uint32_t p2 = JPEG_Splat(y[2]) + rightChroma, p3 = JPEG_Splat(y[3]) + rightChroma;
    if (__builtin_expect_with_probability((p2 | p3) & outOfRange, 0, 0.99)) {
        JPEG_PutPixel(out, p0);
        JPEG_PutPixel(out + 1, p1);
        uint64_t pixels = JPEG_SaturatedPair(p2, p3, rightChroma);
        JPEG_PutPixel(out + 2, uint32_t(pixels));
        JPEG_PutPixel(out + 3, uint32_t(pixels >> 32));
        return;
    }
    p2 = JPEG_Pack(p2 & JPEG_FiveBitsOf(outOfRange));
    JPEG_Hide(outOfRange);
    p3 = JPEG_Pack(p3 & JPEG_FiveBitsOf(outOfRange));
    JPEG_Hide(outOfRange);
    JPEG_PutPixel(out, p0);
    JPEG_Hide(out);
    JPEG_PutPixel(out + 1, p1);
    JPEG_Hide(out);
    JPEG_PutPixel(out + 2, p2);
    JPEG_Hide(out);
    JPEG_PutPixel(out + 3, p3);
}

// Where one MCU's samples lie and how conversion steps through them.
struct JPEG_McuLayout {
    int8_t* planes[3];             // the Y, Cb and Cr planes in the MCU buffer, back to back
    int horzStep[3], vertStep[3];  // 8.8 steps: a plane's samples per output pixel x 256
    int width, height;             // the MCU in output pixels
    char M211;                     // Y 2x2 over Cb and Cr 1x1 in a 16x16 MCU (Cr's plane then 64 bytes
                                   // past Cb's): the fast conversion
    char neutral;                  // no Cb nor Cr (greyscale): every pixel has the chroma terms of 0, 0
};

// The pixels (x0 .. x0 + width - 1, y0 .. y0 + height - 1) of an MCU through
// the general path, `out` at pixel (x0, y0). Inlined into each caller, so
// that JPEG_ConvertBlock's whole-MCU loop keeps its constants.
static inline __attribute__((always_inline)) void JPEG_ConvertRect(
    const JPEG_McuLayout* layout,
    int x0, int y0,          // the first pixel inside the MCU
    int width, int height,   // the pixels converted from there
    volatile uint16_t* out,  // where pixel (x0, y0) goes
    int outStride) {         // pixels from one output row to the next
    const int8_t* YBlock = layout->planes[0];
    const int8_t* CbBlock = layout->planes[1];
    const int8_t* CrBlock = layout->planes[2];
    int YHorzStep = layout->horzStep[0], YVertStep = layout->vertStep[0];
    int CbHorzStep = layout->horzStep[1], CbVertStep = layout->vertStep[1];
    int CrHorzStep = layout->horzStep[2], CrVertStep = layout->vertStep[2];
    int mcuWidth = layout->width;
    // The plane pitches, 8 x the factor at 1/1.
    int YPitch = (YHorzStep * mcuWidth) >> 8;
    int CbPitch = (CbHorzStep * mcuWidth) >> 8;
    int CrPitch = (CrHorzStep * mcuWidth) >> 8;
    for (int py = y0; py < y0 + height; py++, out += outStride) {
        const int8_t* YScan = YBlock + ((py * YVertStep) >> 8) * YPitch;
        const int8_t* CbScan = CbBlock + ((py * CbVertStep) >> 8) * CbPitch;
        const int8_t* CrScan = CrBlock + ((py * CrVertStep) >> 8) * CrPitch;
        if (YHorzStep == 256 && layout->neutral && !((x0 | width) & 1)) {
            // Greyscale: the chroma planes hold zeros, whose terms every pixel shares.
            const int8_t* YPair = YScan + x0;
            for (int px = 0; px < width; px += 2) JPEG_PixelPair(out + px, YPair + px, JPEG_ChromaTerms(0, 0));
            continue;
        }
        if (YHorzStep == 256 && CbHorzStep == 128 && CrHorzStep == 128 && !((x0 | width) & 1)) {
            // Chroma halved across (4:2:2 at 1/1): each chroma sample's terms
            // go to the pair of pixels that shares it.
            const int8_t* YPair = YScan + x0;
            const int8_t* CbPair = CbScan + (x0 >> 1);
            const int8_t* CrPair = CrScan + (x0 >> 1);
            for (int px = 0; px < width; px += 2)
                JPEG_PixelPair(out + px, YPair + px, JPEG_ChromaTerms(CbPair[px >> 1], CrPair[px >> 1]));
            continue;
        }
        // Running 8.8 sample positions: no multiply per pixel.
        int YSum = x0 * YHorzStep, CbSum = x0 * CbHorzStep, CrSum = x0 * CrHorzStep;
        for (int px = 0; px < width; px++) {
            uint32_t chroma = JPEG_ChromaTerms(CbScan[CbSum >> 8], CrScan[CrSum >> 8]);
            JPEG_Pixel(out + px, YScan[YSum >> 8], chroma);
            YSum += YHorzStep;
            CbSum += CbHorzStep;
            CrSum += CrHorzStep;
        }
    }
}

// A 4:2:0 MCU at 1/1: two neighbouring chroma samples' terms go to their
// eight pixels, four on each of two rows, while they are in registers.
// Apart from JPEG_ConvertBlock's other paths, so that its registers are not
// shared with theirs.
__attribute__((noinline)) static void JPEG_Convert420(const int8_t* YBlock,   // 16x16 luma samples
                                                      const int8_t* CbBlock,  // 8x8, 8-byte aligned, Cr's 8x8 next
                                                      volatile uint16_t* out,  // the MCU's first pixel
                                                      int outStride) {         // pixels from one row to the next
    // Cr is read at its fixed distance from Cb, so that one pointer steps
    // through both; as a constant it costs no register nor stack reload.
    const int CrOffset = 64;
    // Hidden, the range mask stays in a register; JPEG_PixelRun takes
    // JPEG_FiveBitsOf it afresh for each pixel, so that ARM code folds that
    // into the masking and no second register holds it.
    uint32_t outOfRange = JPEG_OutOfRange;
    JPEG_Hide(outOfRange);
    // Hidden, the offsets and Cr's factors stay in registers: known, they
    // are literal loads for every chroma pair.
    uint32_t offsets = JPEG_ChromaOffsets, crFactors = JPEG_CrFactors;
    JPEG_Hide(offsets);
    JPEG_Hide(crFactors);
    // Both row pointers step on from row to row: nothing is rebuilt from
    // the start of the MCU.
    volatile uint16_t* below = out + outStride;
    const ptrdiff_t rowSkip = 2 * outStride - 16;
    const int8_t* end = CbBlock + 64;
    do {
        // A row of Cb ends where the pointer is 8-byte aligned: no register
        // holds its bound.
        do {
            uint32_t left = JPEG_ChromaTerms(CbBlock[0], CbBlock[CrOffset], offsets, crFactors);
            uint32_t right = JPEG_ChromaTerms(CbBlock[1], CbBlock[CrOffset + 1], offsets, crFactors);
            JPEG_PixelRun(out, YBlock, left, right, outOfRange);
            JPEG_PixelRun(below, YBlock + 16, left, right, outOfRange);
            CbBlock += 2, YBlock += 4, out += 4, below += 4;
            // Hidden, the luma step stays here, in the path every step
            // takes, rather than joined to the row's skip in two branches.
            JPEG_Hide(YBlock);
        } while (uintptr_t(CbBlock) & 7);
        out += rowSkip, below += rowSkip, YBlock += 16;
    } while (CbBlock != end);
}

// Kept out of the image loop: on its own it has the registers to itself. The
// call costs nothing beside the 64 to 1024 pixels it writes.
__attribute__((noinline)) static void JPEG_ConvertBlock(const JPEG_McuLayout* layout,
                                                        volatile uint16_t* out,  // the MCU's first pixel
                                                        int outStride) {         // pixels from one row to the next
    if (layout->M211) JPEG_Convert420(layout->planes[0], layout->planes[1], out, outStride);
    else JPEG_ConvertRect(layout, 0, 0, layout->width, layout->height, out, outStride);
}

// The view's conversion of (part of) an MCU, `out` at pixel (x0, y0): the
// general path, or plain rows where every plane has a sample per pixel, as
// below 1/1 4:2:0 and 4:4:4 do.
__attribute__((noinline)) static void JPEG_ConvertPart(const JPEG_McuLayout* layout,
                                                       int x0, int y0,          // the first pixel inside the MCU
                                                       int width, int height,   // the pixels converted from there
                                                       volatile uint16_t* out,  // where pixel (x0, y0) goes
                                                       int outStride) {         // pixels from one output row to the next
    const int* horz = layout->horzStep;
    const int* vert = layout->vertStep;
    if (((horz[0] ^ 256) | (horz[1] ^ 256) | (horz[2] ^ 256) | (vert[0] ^ 256) | (vert[1] ^ 256) | (vert[2] ^ 256)) != 0) {
        JPEG_ConvertRect(layout, x0, y0, width, height, out, outStride);
        return;
    }
    int offset = y0 * layout->width + x0;
    const int8_t* YScan = layout->planes[0] + offset;
    const int8_t* CbScan = layout->planes[1] + offset;
    const int8_t* CrScan = layout->planes[2] + offset;
    for (int py = 0; py < height; py++, out += outStride) {
        for (int px = 0; px < width; px++)
            JPEG_Pixel(out + px, YScan[px], JPEG_ChromaTerms(CbScan[px], CrScan[px]));
        YScan += layout->width;
        CbScan += layout->width;
        CrScan += layout->width;
    }
}

// ---------------------------------------------------------------------------
// Image decoding loop

// Where the bytes not yet consumed begin: one byte back per whole byte the
// buffer still holds, two where that byte was a 0xFF (its partner was
// skipped with it). Bytes at or past the end were zeros fed in: one each.
// Out of line: it runs only at a restart, at the end, or once the data is used up.
__attribute__((noinline)) static const uint8_t* JPEG_GiveBack(const uint8_t* data,  // the cursor after the refills
                                                              uint32_t bitsLeft,   // bits the buffer still holds
                                                              const uint8_t* end) {
    for (uint32_t count = bitsLeft >> 3; count; count--)
        data -= data - 2 < end && data[-2] == 0xFF ? 2 : 1;
    return data;
}

// The bit reader's state, carried from block to block: the entropy-coded
// cursor and the buffer whose low `bitsLeft` bits are not yet used.
struct JPEG_BitReader {
    const uint8_t* data;
    uint32_t bitsLeft;
    uint32_t bitsData;
};

// What the MCU loop needs of one scan component.
struct JPEG_ScanComponent {
    const int32_t* quant;              // its frame component's prescaled table, zigzag order
    const JPEG_Placement* placement;   // the image loop's form of it (JPEG_PlaceComponents), or null
    const JPEG_DecodeTable* dcTable;
    const JPEG_DecodeTable* acTable;
    int8_t* area;                      // its plane in the MCU buffer, or null for a component that is decoded only
    int horzFactor, vertFactor;        // its blocks across and down one MCU: factors 1-4, both 1 in a one-component scan
    int role;                          // 0, 1, 2 for the plane it fills (Y, Cb, Cr), -1 for none
};

// The scan plan: for each scan position its frame component, tables and
// factors; the frame components shown as Y, Cb and Cr; the largest factors.
struct JPEG_ScanPlan {
    JPEG_ScanComponent components[4];               // by scan position
    const JPEG_FrameHeader_Component* selected[3];  // the Y, Cb and Cr frame components, null where absent
    int count;                                      // scan (and frame) components, 1-4
    int horzMax, vertMax;                           // the largest factors, 1, 2 or 4: factors, not pixels
};

// Gives a Huffman table id one of `Slots` slots of its kind, in order of
// first appearance, building the table when the id is new there. One more
// distinct id than there are slots is refused: baseline data has at most two
// tables of each kind, and the view takes the four that extended data may
// have, whatever its frame's type.
template <int Slots>
static int JPEG_TableSlot(const uint8_t* const* positions,  // per id: the table's counts in the data, or null
                          uint32_t id,                      // the id the scan names, 0-15 as stored
                          JPEG_TableKind kind,              // JPEG_TableKind_Dc or JPEG_TableKind_Ac
                          JPEG_DecodeTable* tableList,      // the built tables, one per slot
                          int* tableUse,                    // per slot: the id built there, or -1
                          const uint8_t* end, const JPEG_DecodeTable** table, JPEG_Failure* failure) {
    if (id > 3) return JPEG_Refuse(failure, JPEG_Failure_BadTableId);
    int slot = 0;
    while (slot < Slots && tableUse[slot] >= 0 && tableUse[slot] != int(id)) slot++;
    if (slot == Slots) return JPEG_Refuse(failure, JPEG_Failure_BadTableId);
    if (tableUse[slot] < 0) {
        if (!positions[id]) return JPEG_Refuse(failure, JPEG_Failure_UndefinedTable);
        if (!JPEG_DecodeTable_Read(&tableList[slot], positions[id], end, kind, failure)) return 0;
        tableUse[slot] = int(id);
    }
    *table = &tableList[slot];
    return 1;
}

// The scan plan, with every check of the frame and the scan that needs no
// MCU buffer: one scan that names every frame component once and nothing
// else, tables defined, factors 1-4 with a largest of 1, 2 or 4. Components
// are shown by their selector (1 is Y, 2 Cb, 3 Cr), or with `ByPosition` by
// their place in the frame (the first is Y, the second Cb, the third Cr).
template <bool ByPosition, int Slots>
static int JPEG_PlanScan(JPEG_ScanPlan* plan,
                         const JPEG_Decoder* decoder,     // after JPEG_Decoder_ReadHeaders
                         JPEG_DecodeTable* dcTableList,  // `Slots` tables of each kind (at most 4), built here
                         JPEG_DecodeTable* acTableList, JPEG_Failure* failure) {
    const JPEG_FrameHeader* frame = &decoder->frame;
    const JPEG_ScanHeader* scan = &decoder->scan;
    int componentCount = frame->componentCount;
    // Width or height 0 would need a DNL marker, which is not read.
    if (frame->width == 0 || frame->height == 0) return JPEG_Refuse(failure, JPEG_Failure_EmptyFrame);
    if (uint32_t(componentCount) > 4 || uint32_t(scan->componentCount) > 4)
        return JPEG_Refuse(failure, JPEG_Failure_TooManyComponents);
    if (scan->componentCount != componentCount) return JPEG_Refuse(failure, JPEG_Failure_ScanComponents);
    for (int c = 0; c < componentCount; c++)
        for (int d = 0; d < c; d++)
            if (scan->componentList[d].selector == scan->componentList[c].selector ||
                frame->componentList[d].selector == frame->componentList[c].selector)
                return JPEG_Refuse(failure, JPEG_Failure_ScanComponents);

    int dcTableUse[4], acTableUse[4];
    for (int slot = 0; slot < Slots; slot++) dcTableUse[slot] = acTableUse[slot] = -1;
    plan->count = componentCount;
    plan->selected[0] = plan->selected[1] = plan->selected[2] = nullptr;
    int horzMax = 0, vertMax = 0;
    for (int f = 0; f < componentCount; f++) {
        const JPEG_FrameHeader_Component* fc = &frame->componentList[f];
        int c = 0;
        while (c < componentCount && scan->componentList[c].selector != fc->selector) c++;
        if (c == componentCount) return JPEG_Refuse(failure, JPEG_Failure_ScanComponents);
        const JPEG_ScanHeader_Component* sc = &scan->componentList[c];
        JPEG_ScanComponent* component = &plan->components[c];
        // Slots in order of first appearance along the frame's list.
        if (!JPEG_TableSlot<Slots>(decoder->dcTables, sc->dcTable, JPEG_TableKind_Dc, dcTableList, dcTableUse, decoder->dataEnd,
                                   &component->dcTable, failure) ||
            !JPEG_TableSlot<Slots>(decoder->acTables, sc->acTable, JPEG_TableKind_Ac, acTableList, acTableUse, decoder->dataEnd,
                                   &component->acTable, failure))
            return 0;
        if (fc->quantTable > 3) return JPEG_Refuse(failure, JPEG_Failure_BadTableId);
        if (!(decoder->quantTablesDefined >> fc->quantTable & 1))
            return JPEG_Refuse(failure, JPEG_Failure_UndefinedTable);
        component->quant = decoder->quantTables[fc->quantTable];
        if (fc->horzFactor - 1u > 3 || fc->vertFactor - 1u > 3)
            return JPEG_Refuse(failure, JPEG_Failure_Sampling);
        // A scan of one component is not interleaved: its MCU is one block.
        component->horzFactor = componentCount == 1 ? 1 : fc->horzFactor;
        component->vertFactor = componentCount == 1 ? 1 : fc->vertFactor;
        if (component->horzFactor > horzMax) horzMax = component->horzFactor;
        if (component->vertFactor > vertMax) vertMax = component->vertFactor;
        component->area = nullptr;
        component->placement = nullptr;
        if constexpr (ByPosition) component->role = f < 3 ? f : -1;
        else component->role = fc->selector - 1u < 3 ? fc->selector - 1 : -1;
        if (component->role >= 0) plan->selected[component->role] = fc;
    }
    // No components gives an MCU of no size; 3 lies outside the shift scheme.
    if (horzMax == 0 || horzMax == 3 || vertMax == 3) return JPEG_Refuse(failure, JPEG_Failure_Sampling);
    plan->horzMax = horzMax;
    plan->vertMax = vertMax;
    return 1;
}

// The shift that turns a factor into its 8.8 step: 8, 7 or 6 for a largest
// factor `factorMax` of 1, 2 or 4.
static int JPEG_FactorShift(int factorMax) { return 8 - (factorMax >> 1); }

// log2 of a plane's samples per block over the luma's at 1/2^scaleShift:
// the largest k up to scaleShift for which 2^k x the plane's factors still
// divide the largest factors, which are powers of two.
static int JPEG_PlaneShift(int horzFactor, int vertFactor,  // the plane's factors, 0-4 (0: no Y)
                           int horzMax, int vertMax, int scaleShift) {
    auto divides = [](int factor, int factorMax) { return factor <= factorMax && !(factorMax & (factor - 1)); };
    int k = 0;
    while (k < scaleShift && divides(horzFactor << (k + 1), horzMax) && divides(vertFactor << (k + 1), vertMax)) k++;
    return k;
}

// The MCU layout over `blockBase`, 640 bytes, word-aligned, and each planned component's
// plane in it. The Y, Cb and Cr planes take their components' factors; a
// missing Y has none, a missing Cb or Cr a one-block plane of neutral chroma.
//
// With `Scaled`, the layout at 1/2^scaleShift: a block of luma gives
// 8 >> scaleShift samples a side, and a plane whose factors are a power of
// two 2^k below the largest in both directions gives 2^k times as many, up
// to 8, so that 4:2:0 chroma at 1/2 is transformed in full and repeated no
// more than luma is; the rest of the subsampling is repetition, as at 1/1.
template <bool Scaled>
static int JPEG_LayOutMcu(JPEG_McuLayout* layout,
                          JPEG_ScanPlan* plan,  // from JPEG_PlanScan; its components get their planes
                          int8_t* blockBase,    // the MCU buffer, 640 bytes, word-aligned
                          int scaleShift,       // with `Scaled`: 0-3 for 1/1 to 1/8
                          int* blockSize,       // with `Scaled`: per plane, its samples per block side, 1-8
                          JPEG_Failure* failure) {
    int single = plan->count == 1;
    int horzShift = JPEG_FactorShift(plan->horzMax), vertShift = JPEG_FactorShift(plan->vertMax);
    int8_t* plane = blockBase;
    int blocks = 0;
    for (int i = 0; i < 3; i++) {
        const JPEG_FrameHeader_Component* fc = plan->selected[i];
        int defaultFactor = i == 0 ? 0 : 1;
        int horzFactor = fc ? (single ? 1 : fc->horzFactor) : defaultFactor;  // 0-4
        int vertFactor = fc ? (single ? 1 : fc->vertFactor) : defaultFactor;
        int k = 0;  // log2 of the plane's samples per block over the luma's
        if constexpr (Scaled) {
            k = JPEG_PlaneShift(horzFactor, vertFactor, plan->horzMax, plan->vertMax, scaleShift);
            blockSize[i] = 8 >> scaleShift << k;
        }
        layout->planes[i] = plane;
        plane += (Scaled ? blockSize[i] * blockSize[i] : 64) * horzFactor * vertFactor;
        if constexpr (Scaled) blocks += horzFactor * vertFactor;
        layout->horzStep[i] = horzFactor << (horzShift + k);
        layout->vertStep[i] = vertFactor << (vertShift + k);
    }
    // The MCU buffer holds ten blocks, JPEG's limit per MCU.
    if ((Scaled ? blocks * 64 : plane - blockBase) > 640) return JPEG_Refuse(failure, JPEG_Failure_TooManyBlocks);
    // A missing Cb or Cr reads zeros (neutral) from its default plane;
    // planes of present components are rewritten for every MCU.
    for (int i = 1; i < 3; i++)
        if (!plan->selected[i]) JPEG_ClearBlock(layout->planes[i]);
    for (int c = 0; c < plan->count; c++) {
        JPEG_ScanComponent* component = &plan->components[c];
        if (component->role >= 0) component->area = layout->planes[component->role];
    }
    if constexpr (!Scaled) scaleShift = 0;
    layout->width = plan->horzMax * 8 >> scaleShift;
    layout->height = plan->vertMax * 8 >> scaleShift;
    // M211's conversion writes 16x16 pixels: an MCU of 1/1 only.
    layout->M211 = (!Scaled || scaleShift == 0) && layout->horzStep[0] == 256 && layout->vertStep[0] == 256 &&
                   layout->horzStep[1] == 128 && layout->vertStep[1] == 128 && layout->horzStep[2] == 128 &&
                   layout->vertStep[2] == 128;
    layout->neutral = !plan->selected[1] && !plan->selected[2];
    return 1;
}

// Gives each scan component a placement of its quantisation table, one per
// plane shown. A component that is decoded only has its coefficients
// cleared unseen, so any placement serves it, since all put coefficients in
// the same positions: Y's, or its own where no component is Y.
static void JPEG_PlaceComponents(JPEG_ScanPlan* plan,  // from JPEG_PlanScan
                                 JPEG_Placement* placements) {  // 3: for the Y, Cb and Cr planes
    for (int c = 0; c < plan->count; c++) {
        JPEG_ScanComponent* component = &plan->components[c];
        int slot = component->role >= 0 ? component->role : 0;
        if (component->role >= 0 || !plan->selected[0]) JPEG_Placement_Make(&placements[slot], component->quant);
        component->placement = &placements[slot];
    }
}

// One block of an MCU at 1/1: its component's scan position in bits 0-1,
// and from bit 2 the offset of its first sample in that component's plane
// (below 32 x 32). The MCU loop walks a list of them in the order of the
// data, with fewer values live than three nested loops keep.
typedef uint16_t JPEG_McuBlock;

// The blocks of an MCU into `blocks`, 64 (four components of up to 16
// blocks); returns their count.
static int JPEG_ListBlocks(const JPEG_ScanPlan* plan, JPEG_McuBlock* blocks) {
    int count = 0;
    for (int c = 0; c < plan->count; c++) {
        const JPEG_ScanComponent* component = &plan->components[c];
        int stride = component->horzFactor * 8;
        for (int cy = 0; cy < component->vertFactor * 8; cy += 8)
            for (int cx = 0; cx < stride; cx += 8) blocks[count++] = JPEG_McuBlock((cy * stride + cx) << 2 | c);
    }
    return count;
}

// One MCU: every block of every scan component decoded, and transformed into
// its plane where it has one, then the MCU converted into `out` (pitch
// `outStride`) unless `out` is null.
static inline int JPEG_DecodeMcu(const JPEG_ScanPlan* plan, const JPEG_McuLayout* layout,
                                 const JPEG_McuBlock* blocks, const JPEG_McuBlock* blocksEnd,  // JPEG_ListBlocks
                                 JPEG_BitReader* bits,
                                 int32_t* dcLast,         // the DC predictors, by scan position
                                 int32_t* zz,             // a cleared block, column order, left cleared
                                 volatile uint16_t* out,  // the MCU's first output pixel, or null
                                 int outStride,           // output pixels from one row to the next
                                 const uint8_t* end,      // one past the data's last byte
                                 JPEG_Failure* failure) {
    for (const JPEG_McuBlock* block = blocks; block < blocksEnd; block++) {
        int c = *block & 3;
        const JPEG_ScanComponent* component = &plan->components[c];
        int shape = JPEG_DecodeCoefficients(&dcLast[c], zz, JPEG_PlaceBy(component->placement),
                                            component->dcTable, component->acTable, &bits->data, &bits->bitsLeft,
                                            &bits->bitsData, end);
        if (!shape) return JPEG_Refuse(failure, JPEG_Failure_Damaged);
        if (component->area)
            JPEG_TransformFull<true>(zz, shape, component->area + (*block >> 2), component->horzFactor * 8);
        else
            JPEG_ClearDecoded(zz, shape);
    }
    // Bits taken from the zeros beyond the end: the data is cut short.
    if (bits->data > end && JPEG_GiveBack(bits->data, bits->bitsLeft, end) > end)
        return JPEG_Refuse(failure, JPEG_Failure_Truncated);
    if (out)
        JPEG_ConvertBlock(layout, out, outStride);
    return 1;
}

// The end of a restart interval: the bytes the buffer holds given back and
// any fill bytes stepped over. Returns 1 at an RSTn of any number, stepped
// over, with the buffer emptied and the predictors reset; 0 at an EOI, the
// cursor on it.
static inline __attribute__((always_inline)) int JPEG_Restart(JPEG_BitReader* bits,
                                                              int32_t* dcLast,  // the four DC predictors
                                                              const uint8_t* end) {
    const uint8_t* data = JPEG_GiveBack(bits->data, bits->bitsLeft, end);
    bits->bitsLeft = bits->bitsData = 0;
    while (end - data >= 3 && data[0] == 0xFF && data[1] == 0xFF) data++;
    if (end - data >= 2 && JPEG_Read16(data) == JPEG_Marker_EOI) {
        bits->data = data;
        return 0;
    }
    bits->data = data + 2;
    dcLast[0] = dcLast[1] = dcLast[2] = dcLast[3] = 0;
    return 1;
}

int JPEG_Decoder_ReadImage(JPEG_Decoder* decoder, const uint8_t** dataBase, volatile uint16_t* out,
                           int outWidth, int outHeight) {
    JPEG_Failure* failure = &decoder->failure;
    const uint8_t* end = decoder->dataEnd;

    // Set-up: everything is checked before the first pixel is written.
    JPEG_DecodeTable dcTableList[2], acTableList[2];
    JPEG_ScanPlan plan;
    if (!JPEG_PlanScan<false, 2>(&plan, decoder, dcTableList, acTableList, failure)) return 0;
    JPEG_Placement placements[3];
    JPEG_PlaceComponents(&plan, placements);
    alignas(8) int8_t blockBase[640];
    JPEG_McuLayout layout;
    if (!JPEG_LayOutMcu<false>(&layout, &plan, blockBase, 0, nullptr, failure)) return 0;

    JPEG_BitReader bits = {*dataBase, 0, 0};
    int32_t dcLast[4];
    dcLast[0] = dcLast[1] = dcLast[2] = dcLast[3] = 0;
    int32_t zz[64];
    JPEG_ClearColumns(zz, 8);
    JPEG_McuBlock blocks[64];
    const JPEG_McuBlock* blocksEnd = blocks + JPEG_ListBlocks(&plan, blocks);
    uint32_t restartInterval = decoder->restartInterval;
    int width = decoder->frame.width, height = decoder->frame.height;
    int mcuWidth = layout.width, mcuHeight = layout.height;

    for (int by = 0; by < height; by += mcuHeight) {
        for (int bx = 0; bx < width; bx += mcuWidth) {
            // Only MCUs lying wholly inside the output are written.
            volatile uint16_t* target = bx + mcuWidth <= outWidth && by + mcuHeight <= outHeight
                                            ? out + ptrdiff_t(by) * outWidth + bx
                                            : nullptr;
            if (!JPEG_DecodeMcu(&plan, &layout, blocks, blocksEnd, &bits, dcLast, zz, target, outWidth, end, failure))
                return 0;
            if (decoder->restartInterval != 0 && --restartInterval == 0) {
                restartInterval = decoder->restartInterval;
                if (!JPEG_Restart(&bits, dcLast, end)) {
                    // The normal end after the last MCU; before it, a picture cut short.
                    if (bx + mcuWidth < width || by + mcuHeight < height)
                        return JPEG_Refuse(failure, JPEG_Failure_EarlyEnd);
                    *dataBase = bits.data + 2;
                    return 1;
                }
            }
        }
    }
    const uint8_t* data = JPEG_GiveBack(bits.data, bits.bitsLeft, end) + 2;
    // The two bytes after the scan (EOI in a well-formed file), held to the data.
    *dataBase = data < end ? data : end;
    return 1;
}

int JPEG_Decoder_DecompressImage(JPEG_Decoder* decoder, const uint8_t* data, uint32_t length,
                                 volatile uint16_t* out, int outWidth, int outHeight) {
    const uint8_t* cursor = data;
    if (!JPEG_Decoder_ReadHeaders(decoder, &cursor, data + length)) return 0;
    return JPEG_Decoder_ReadImage(decoder, &cursor, out, outWidth, outHeight);
}

int JPEG_DecompressImage(const uint8_t* data, uint32_t length, volatile uint16_t* out, int outWidth,
                         int outHeight) {
    JPEG_Decoder decoder;
    return JPEG_Decoder_DecompressImage(&decoder, data, length, out, outWidth, outHeight);
}

// ---------------------------------------------------------------------------
// The picture's facts and the view

// Why the view cannot decode a frame whose header it has read, or
// JPEG_Failure_None: its type, its precision, and the checks of the frame
// that need no scan, in the order the view makes them.
static JPEG_Failure JPEG_ViewFrameFailure(const JPEG_FrameHeader* frame) {
    if (frame->marker - JPEG_Marker_SOF0 > 2) return JPEG_FrameFailure(frame->marker);
    if (frame->precision != 8) return JPEG_Failure_Precision;
    if (frame->width == 0 || frame->height == 0) return JPEG_Failure_EmptyFrame;
    int count = frame->componentCount;
    int horzMax = 0, vertMax = 0;
    int blocks = count < 3 ? 3 - count : 0;  // the one-block planes of a missing Cb or Cr
    for (int f = 0; f < count; f++) {
        const JPEG_FrameHeader_Component* fc = &frame->componentList[f];
        if (fc->horzFactor - 1u > 3 || fc->vertFactor - 1u > 3) return JPEG_Failure_Sampling;
        int horzFactor = count == 1 ? 1 : fc->horzFactor, vertFactor = count == 1 ? 1 : fc->vertFactor;
        if (horzFactor > horzMax) horzMax = horzFactor;
        if (vertFactor > vertMax) vertMax = vertFactor;
        if (f < 3) blocks += horzFactor * vertFactor;
    }
    if (horzMax == 0 || horzMax == 3 || vertMax == 3) return JPEG_Failure_Sampling;
    if (blocks > 10) return JPEG_Failure_TooManyBlocks;
    return JPEG_Failure_None;
}

// 1 when the frame's coefficients must be kept between scans: a progressive
// frame, or a sequential one whose first scan leaves components out.
static int JPEG_NeedsCoefficientMemory(const JPEG_Decoder* decoder) {
    return decoder->frame.marker == JPEG_Marker_SOF2 || decoder->scan.componentCount != decoder->frame.componentCount;
}

// Where each frame component's coefficients lie in the lent memory.
struct JPEG_CoefficientLayout {
    uint32_t offset[4];                     // bytes from the memory's start to the component's first block
    int32_t blocksAcross[4], blocksDown[4];  // its blocks in the MCU grid
    int32_t ownAcross[4], ownDown[4];        // the blocks its samples cover: what its one-component scans code
    uint8_t dcOnly[4];                      // 1: a block keeps its DC term alone (one int16_t)
    uint8_t horzFactor[4], vertFactor[4];   // its blocks across and down an MCU (1 in a one-component frame)
    int horzMax, vertMax;                   // the largest of those
    int mcusAcross, mcusDown;
    uint32_t size;                          // bytes in all
};

// The layout at 1/2^scaleShift of a frame that JPEG_ViewFrameFailure
// accepts; 0 when its size would not fit 32 bits.
static int JPEG_LayOutCoefficients(JPEG_CoefficientLayout* layout, const JPEG_FrameHeader* frame, int scaleShift) {
    int count = frame->componentCount;
    int horzMax = 1, vertMax = 1;
    for (int f = 0; f < count; f++) {
        layout->horzFactor[f] = count == 1 ? 1 : frame->componentList[f].horzFactor;
        layout->vertFactor[f] = count == 1 ? 1 : frame->componentList[f].vertFactor;
        if (layout->horzFactor[f] > horzMax) horzMax = layout->horzFactor[f];
        if (layout->vertFactor[f] > vertMax) vertMax = layout->vertFactor[f];
    }
    layout->horzMax = horzMax;
    layout->vertMax = vertMax;
    // The largest factors are 1, 2 or 4: every division is a shift.
    int horzShift = horzMax >> 1, vertShift = vertMax >> 1;
    layout->mcusAcross = (frame->width + (8 << horzShift) - 1) >> (3 + horzShift);
    layout->mcusDown = (frame->height + (8 << vertShift) - 1) >> (3 + vertShift);
    uint32_t size = 0;
    for (int f = 0; f < count; f++) {
        int h = layout->horzFactor[f], v = layout->vertFactor[f];
        layout->blocksAcross[f] = layout->mcusAcross * h;
        layout->blocksDown[f] = layout->mcusDown * v;
        // ceil(ceil(X h / horzMax) / 8), and the same down.
        layout->ownAcross[f] = (((frame->width * h + horzMax - 1) >> horzShift) + 7) >> 3;
        layout->ownDown[f] = (((frame->height * v + vertMax - 1) >> vertShift) + 7) >> 3;
        // Shown from one sample a block: at 1/8 where the plane is not
        // enlarged; never shown: a fourth component.
        layout->dcOnly[f] = f >= 3 || (scaleShift == 3 && JPEG_PlaneShift(h, v, horzMax, vertMax, 3) == 0);
        layout->offset[f] = size;
        uint32_t bytes;
        if (__builtin_mul_overflow(uint32_t(layout->blocksAcross[f]) * uint32_t(layout->blocksDown[f]),
                                   layout->dcOnly[f] ? 2u : 128u, &bytes) ||
            __builtin_add_overflow(size, bytes, &size))
            return 0;
    }
    layout->size = size;
    return 1;
}

// The picture's facts from headers that were read.
static void JPEG_FillInfo(const JPEG_Decoder* decoder, int orientation, JPEG_Info* info) {
    const JPEG_FrameHeader* frame = &decoder->frame;
    info->width = frame->width;
    info->height = frame->height;
    info->componentCount = uint8_t(frame->componentCount);
    for (int f = 0; f < 4; f++) {
        info->horzFactor[f] = f < frame->componentCount ? frame->componentList[f].horzFactor : 0;
        info->vertFactor[f] = f < frame->componentCount ? frame->componentList[f].vertFactor : 0;
    }
    info->unsupported = JPEG_ViewFrameFailure(frame);
    if (frame->marker == JPEG_Marker_SOF2) info->frameType = JPEG_FrameType_Progressive;
    else if (frame->marker - JPEG_Marker_SOF0 > 1 || frame->precision != 8) info->frameType = JPEG_FrameType_Unsupported;
    else if (frame->marker == JPEG_Marker_SOF1) info->frameType = JPEG_FrameType_Extended;
    else info->frameType = JPEG_FrameType_Baseline;
    info->restartInterval = uint16_t(decoder->restartInterval);
    info->orientation = uint8_t(orientation);
    for (int shift = 0; shift < 4; shift++) {
        JPEG_CoefficientLayout layout;
        if (info->unsupported != JPEG_Failure_None || !JPEG_NeedsCoefficientMemory(decoder))
            info->coefficientBytes[shift] = 0;
        else
            info->coefficientBytes[shift] = JPEG_LayOutCoefficients(&layout, frame, shift) ? layout.size : UINT32_MAX;
    }
}

int JPEG_ReadInfo(const uint8_t* data, uint32_t length, JPEG_Info* info, JPEG_Failure* failure) {
    JPEG_Decoder decoder;
    JPEG_Source source;
    JPEG_Source_OpenMemory(&source, data, length);
    int orientation;
    if (!JPEG_ReadSourceHeaders(&decoder, &source, nullptr, &orientation)) {
        if (failure) *failure = decoder.failure;
        return 0;
    }
    JPEG_FillInfo(&decoder, orientation, info);
    if (failure) *failure = JPEG_Failure_None;
    return 1;
}

int JPEG_FitScale(int width, int height, int areaWidth, int areaHeight) {
    for (int shift = 0; shift < 3; shift++) {
        int rest = (1 << shift) - 1;
        if ((width >> shift) + ((width & rest) != 0) <= areaWidth && (height >> shift) + ((height & rest) != 0) <= areaHeight)
            return 1 << shift;
    }
    return 8;
}

// 1 for a view record that JPEG_DecodeView accepts.
static int JPEG_ViewIsValid(const JPEG_View* view) {
    int32_t scale = view->scale;
    if (scale != 1 && scale != 2 && scale != 4 && scale != 8) return 0;
    if (view->width < 0 || view->height < 0 || view->x < 0 || view->y < 0 || view->pitch < view->width) return 0;
    if (view->width == 0 || view->height == 0) return 1;
    if (!view->out) return 0;
    // The last pixel's offset, which the output's addresses are formed from, within 32 bits.
    int32_t last;
    return !__builtin_mul_overflow(view->pitch, view->height - 1, &last) &&
           !__builtin_add_overflow(last, view->width - 1, &last);
}

// JPEG_DecodeBlock through JPEG_SourceRefill, for a block that may reach
// the end of the source's bytes. Out of line: the image loop's copy then
// calls nothing and keeps its cursor in a register.
__attribute__((noinline)) static int JPEG_DecodeSourceBlock(int32_t* dcLast, int32_t* zz,
                                                            const JPEG_ScanComponent* component,
                                                            JPEG_SourceBits* bits) {
    const uint8_t* end = bits->end;
    int shape = JPEG_DecodeBlock(dcLast, zz, JPEG_PlaceByZigZag(component->quant), component->dcTable,
                                 component->acTable, &bits->data, &bits->bitsLeft, &bits->bitsData,
                                 [&end, bits](const uint8_t*& data, uint32_t& bitsLeft, uint32_t& bitsData) {
                                     JPEG_SourceRefill(data, end, bitsLeft, bitsData, bits);
                                 });
    bits->end = end;
    return shape;
}

// One MCU for the view: every block decoded, and with `transform` set
// reduced into its plane where it has one.
static int JPEG_DecodeViewMcu(const JPEG_ScanPlan* plan,
                              const int* blockSize,  // per scan position: samples a block side, 1-8
                              int saturate,          // 1 below 1/1
                              JPEG_SourceBits* bits,
                              int32_t* dcLast,       // the DC predictors, by scan position
                              int32_t* zz,           // a cleared block, natural order, left cleared
                              int transform,         // 0 for an MCU outside the window: decoded only
                              JPEG_Failure* failure) {
    for (int c = 0; c < plan->count; c++) {
        const JPEG_ScanComponent* component = &plan->components[c];
        int size = blockSize[c];
        int stride = component->horzFactor * size;
        int8_t* area = transform ? component->area : nullptr;
        for (int by = 0; by < component->vertFactor; by++) {
            for (int bx = 0; bx < component->horzFactor; bx++) {
                // With a whole block's bytes in hand (in memory, every block
                // but those near the end), the refill tests nothing.
                int shape = bits->end - bits->data >= JPEG_BlockBytesMax
                                ? JPEG_DecodeBlock(&dcLast[c], zz, JPEG_PlaceByZigZag(component->quant),
                                                   component->dcTable, component->acTable, &bits->data,
                                                   &bits->bitsLeft, &bits->bitsData,
                                                   [](const uint8_t*& data, uint32_t& bitsLeft, uint32_t& bitsData) {
                                                       JPEG_RefillTwo(data, bitsLeft, bitsData);
                                                   })
                                : JPEG_DecodeSourceBlock(&dcLast[c], zz, component, bits);
                if (!shape) return JPEG_Refuse(failure, JPEG_Failure_Damaged);
                // Outside the window, whole columns: most such blocks are a
                // large photograph's, seldom of one row, so a test for one
                // row would cost more than it saves.
                if (area) JPEG_TransformBlock(zz, shape, size, saturate, area + (by * stride + bx) * size, stride);
                else JPEG_ClearColumns(zz, JPEG_ShapeColumns(shape));
            }
        }
    }
    // Bits taken from the zeros beyond the end: the data is cut short.
    if (bits->pastEnd && JPEG_SourceBits_PastEnd(bits)) return JPEG_Refuse(failure, JPEG_Failure_Truncated);
    return 1;
}

// The end of a restart interval through a source, as JPEG_Restart does it
// in memory: the bytes the buffer holds given back and any fill bytes
// stepped over. Returns 1 at an RSTn of any number (or whatever two bytes
// stand there), stepped over, with the buffer emptied and the predictors
// reset; 0 at an EOI, given back so that the source is on it.
static int JPEG_SourceBits_Restart(JPEG_SourceBits* bits,
                                   int32_t* dcLast) {  // the four DC predictors
    JPEG_SourceBits_GiveBack(bits);
    JPEG_Source* source = bits->source;
    // Two bytes are stepped over; those missing lie past the end.
    int first = bits->pastEnd ? -1 : JPEG_Source_Byte(source);
    int second = first < 0 ? -1 : JPEG_Source_Byte(source);
    if (first == 0xFF) {
        // 0xFF 0xFF with a byte after them: the first is a fill byte.
        for (int next; second == 0xFF && (next = JPEG_Source_Byte(source)) >= 0;) second = next;
        if (second == 0xD9) {
            static const uint8_t eoi[2] = {0xFF, 0xD9};
            JPEG_Source_GiveBack(source, eoi, 2);
            JPEG_SourceBits_Open(bits, source);
            return 0;
        }
    }
    uint32_t pastEnd = bits->pastEnd + uint32_t(first < 0) + uint32_t(second < 0);
    JPEG_SourceBits_Open(bits, source);
    bits->pastEnd = pastEnd;
    dcLast[0] = dcLast[1] = dcLast[2] = dcLast[3] = 0;
    return 1;
}

// The part of the scaled picture that a view shows, in MCUs.
struct JPEG_ViewWindow {
    int right, bottom;                               // one past the last scaled pixel shown, across and down
    int widthShift, heightShift;                     // log2 of the MCU's size in scaled pixels
    int mcusAcross;                                  // MCUs in a row of the frame
    int firstColumn, lastColumn, firstRow, lastRow;  // the MCUs that the output shows
};

// The window of `view` over the frame at 1/2^scaleShift with largest
// factors horzMax and vertMax (1, 2 or 4); 0 when the output shows nothing.
// Inlined: its record then lives in registers, which keeps the view's stack
// within its budget.
static inline __attribute__((always_inline)) int JPEG_PlaceWindow(JPEG_ViewWindow* window,
                                                                  const JPEG_FrameHeader* frame,
                                                                  const JPEG_View* view, int horzMax, int vertMax,
                                                                  int scaleShift) {
    int unit = (1 << scaleShift) - 1;
    int pictureWidth = (frame->width + unit) >> scaleShift, pictureHeight = (frame->height + unit) >> scaleShift;
    if (view->width == 0 || view->height == 0 || view->x >= pictureWidth || view->y >= pictureHeight) return 0;
    window->right = view->x + (view->width < pictureWidth - view->x ? view->width : pictureWidth - view->x);
    window->bottom = view->y + (view->height < pictureHeight - view->y ? view->height : pictureHeight - view->y);
    // MCUs in pixels of the scaled picture, powers of two.
    window->widthShift = 3 + (horzMax >> 1) - scaleShift;
    window->heightShift = 3 + (vertMax >> 1) - scaleShift;
    window->mcusAcross = (frame->width + (8 << (horzMax >> 1)) - 1) >> (window->widthShift + scaleShift);
    window->firstColumn = view->x >> window->widthShift;
    window->lastColumn = (window->right - 1) >> window->widthShift;
    window->firstRow = view->y >> window->heightShift;
    window->lastRow = (window->bottom - 1) >> window->heightShift;
    return 1;
}

// The MCU at (column, row), its planes filled, converted into the part of
// the output that it covers.
static inline __attribute__((always_inline)) void JPEG_ShowMcu(const JPEG_McuLayout* layout, const JPEG_ViewWindow* window, const JPEG_View* view,
                         int column, int row) {
    int mcuWidth = layout->width, mcuHeight = layout->height;
    int left = column << window->widthShift, top = row << window->heightShift;
    int x0 = left > view->x ? left : view->x, x1 = left + mcuWidth < window->right ? left + mcuWidth : window->right;
    int y0 = top > view->y ? top : view->y, y1 = top + mcuHeight < window->bottom ? top + mcuHeight : window->bottom;
    volatile uint16_t* target = view->out + ptrdiff_t(y0 - view->y) * view->pitch + (x0 - view->x);
    if (layout->M211 && x1 - x0 == mcuWidth && y1 - y0 == mcuHeight)
        JPEG_ConvertBlock(layout, target, view->pitch);
    else
        JPEG_ConvertPart(layout, x0 - left, y0 - top, x1 - x0, y1 - y0, target, view->pitch);
}

// The view's scan through `bits`, from the first entropy-coded byte.
static int JPEG_ViewScan(const JPEG_Decoder* decoder,  // from JPEG_ReadSourceHeaders, its frame accepted
                         JPEG_SourceBits* bits,         // empty, its source at the first entropy-coded byte
                         const JPEG_View* view,         // accepted by JPEG_ViewIsValid
                         JPEG_Failure* failure) {
    // Set-up: everything is checked before the first pixel is written.
    JPEG_DecodeTable dcTableList[4], acTableList[4];
    JPEG_ScanPlan plan;
    if (!JPEG_PlanScan<true, 4>(&plan, decoder, dcTableList, acTableList, failure)) return 0;
    int scaleShift = 0;
    while (1 << scaleShift < view->scale) scaleShift++;
    alignas(8) int8_t blockBase[640];
    JPEG_McuLayout layout;
    int planeBlockSize[3];
    if (!JPEG_LayOutMcu<true>(&layout, &plan, blockBase, scaleShift, planeBlockSize, failure)) return 0;
    int blockSize[4];
    for (int c = 0; c < plan.count; c++) {
        int role = plan.components[c].role;
        blockSize[c] = role >= 0 ? planeBlockSize[role] : 0;
    }

    JPEG_ViewWindow window;
    if (!JPEG_PlaceWindow(&window, &decoder->frame, view, plan.horzMax, plan.vertMax, scaleShift)) return 1;
    int firstColumn = window.firstColumn, lastColumn = window.lastColumn;
    int firstRow = window.firstRow, lastRow = window.lastRow, mcusAcross = window.mcusAcross;

    int32_t dcLast[4];
    dcLast[0] = dcLast[1] = dcLast[2] = dcLast[3] = 0;
    int32_t zz[64];
    JPEG_ClearColumns(zz, 8);
    uint32_t restartInterval = decoder->restartInterval;
    for (int row = 0; row <= lastRow; row++) {
        for (int column = 0; column < mcusAcross; column++) {
            int inside = row >= firstRow && column >= firstColumn && column <= lastColumn;
            if (!JPEG_DecodeViewMcu(&plan, blockSize, scaleShift != 0, bits, dcLast, zz, inside, failure))
                return 0;
            if (inside) JPEG_ShowMcu(&layout, &window, view, column, row);
            // Done after the last MCU the window needs.
            int last = row == lastRow && column == lastColumn;
            if (last) return 1;
            if (decoder->restartInterval != 0 && --restartInterval == 0) {
                restartInterval = decoder->restartInterval;
                // An EOI here, with MCUs that the window needs still to come: a picture cut short.
                if (!JPEG_SourceBits_Restart(bits, dcLast)) return JPEG_Refuse(failure, JPEG_Failure_EarlyEnd);
            }
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Progressive and multi-scan frames: the coefficients in the caller's memory
//
// Every scan is read into the lent memory first; the picture is then made
// from it MCU by MCU with the view's own transform and conversion.

// The bit reader of the multi-scan path, over the view's source: a byte at
// a time, a stuffed FF 00 read as FF, and any other marker ending the
// scan's data there: the marker is kept, and zero bytes follow it, counted,
// as they do past the end of the data, so that bits taken from beyond the
// scan's data are seen.
struct JPEG_ScanBits {
    JPEG_Source* source;
    uint32_t bitsLeft;  // bits of bitsData not yet used, 0-32
    uint32_t bitsData;  // the bit buffer, unused bits at the bottom
    uint32_t zeros;     // zero bytes fed in after the scan's data, the latest at the bottom of the buffer
    uint32_t marker;    // the marker that ended the data (0xFFxx, fill bytes before it stepped over), or 0
    uint8_t ended;      // 1 once the data itself has ended
};

static void JPEG_ScanBits_Open(JPEG_ScanBits* bits, JPEG_Source* source) {
    bits->source = source;
    bits->bitsLeft = bits->bitsData = bits->zeros = bits->marker = 0;
    bits->ended = 0;
}

// The next byte of the scan's data, or -1 once a marker or the data's end
// has ended it.
static int JPEG_ScanBits_Byte(JPEG_ScanBits* bits) {
    if (bits->marker || bits->ended) return -1;
    int byte = JPEG_Source_Byte(bits->source);
    if (byte == 0xFF) {
        int partner;
        do partner = JPEG_Source_Byte(bits->source);
        while (partner == 0xFF);
        if (partner > 0) bits->marker = 0xFF00u | uint32_t(partner);
        else if (partner < 0) byte = -1;
    }
    if (byte < 0) bits->ended = 1;
    return bits->marker ? -1 : byte;
}

// Tops the buffer up to 25-32 bits.
__attribute__((noinline)) static void JPEG_ScanBits_Fill(JPEG_ScanBits* bits, uint32_t& bitsLeft, uint32_t& bitsData) {
    while (bitsLeft <= 24) {
        int byte = JPEG_ScanBits_Byte(bits);
        if (byte < 0) {
            byte = 0;
            bits->zeros++;
        }
        bitsData = bitsData << 8 | uint32_t(byte);
        bitsLeft += 8;
    }
}

// 1 when bits were taken from the zeros after the scan's data.
static int JPEG_ScanBits_Overrun(const JPEG_ScanBits* bits) { return bits->zeros * 8 > bits->bitsLeft; }

// Empties the buffer and steps over the data to the next marker that is
// not RST0-RST7 (with `restarts`, an RSTn too stops it); 0 when the data
// ends first.
static int JPEG_ScanBits_SkipToMarker(JPEG_ScanBits* bits, int restarts) {
    bits->bitsLeft = bits->bitsData = bits->zeros = 0;
    for (;;) {
        while (JPEG_ScanBits_Byte(bits) >= 0) {
        }
        if (!bits->marker) return 0;
        if (restarts || bits->marker - 0xFFD0u > 7) return 1;
        bits->marker = 0;
    }
}

// The state that the blocks of one scan share.
struct JPEG_ScanReader {
    JPEG_ScanBits bits;
    uint32_t eobRun;      // blocks still to come of the current end-of-band run
    int32_t start, stop;  // Ss and Se
    int32_t low;          // Al: the point transform
};

// The next `count` bits (1-16) as an unsigned number.
static inline uint32_t JPEG_TakeBits(JPEG_ScanReader* scan, uint32_t count) {
    JPEG_ScanBits* bits = &scan->bits;
    if (bits->bitsLeft < count) JPEG_ScanBits_Fill(bits, bits->bitsLeft, bits->bitsData);
    bits->bitsLeft -= count;
    return (bits->bitsData >> bits->bitsLeft) & ((1u << count) - 1);
}

// The next symbol of `table`, or -1 when no code matches.
static inline int JPEG_TakeSymbol(JPEG_ScanReader* scan,
                                  const JPEG_DecodeTable* table) {  // JPEG_TableKind_Symbols: no whole entries
    JPEG_ScanBits* bits = &scan->bits;
    if (bits->bitsLeft < 16) JPEG_ScanBits_Fill(bits, bits->bitsLeft, bits->bitsData);
    uint32_t x = (bits->bitsData >> (bits->bitsLeft - 8)) & 0xFF;
    return JPEG_SymbolOf(table, table->look[x], x, bits->bitsData, bits->bitsLeft);
}

// A value of `size` bits (1-15), RECEIVE and EXTEND of T.81.
static inline uint32_t JPEG_TakeValue(JPEG_ScanReader* scan, uint32_t size) {
    JPEG_ScanBits* bits = &scan->bits;
    if (bits->bitsLeft < size) JPEG_ScanBits_Fill(bits, bits->bitsLeft, bits->bitsData);
    return JPEG_ReceiveExtend(bits->bitsData, bits->bitsLeft, size);
}

// A DC first scan's block: the difference added to the predictor, the DC
// term its value scaled by the point transform. 0 on damage.
static int JPEG_FirstDc(JPEG_ScanReader* scan, const JPEG_DecodeTable* table,
                        int32_t* dcLast,   // the component's predictor
                        int16_t* block) {  // the block's coefficients
    int size = JPEG_TakeSymbol(scan, table);
    if (size < 0 || size > 11) return 0;
    uint32_t value = uint32_t(*dcLast) + (size ? JPEG_TakeValue(scan, uint32_t(size)) : 0);
    *dcLast = int32_t(value);
    block[0] = int16_t(value << scan->low);
    return 1;
}

// The end-of-band run that symbol r/0 (r < 15) starts, this block included;
// 0 when it runs past the scan's last block.
static inline uint32_t JPEG_EobRun(JPEG_ScanReader* scan, uint32_t r,
                                   uint32_t blocksAfter) {  // blocks of the scan after this one
    uint32_t run = 1u << r;
    if (r) run += JPEG_TakeBits(scan, r);
    return run - 1 > blocksAfter ? 0 : run;
}

// An AC first scan's block: coefficients Ss..Se, or a block of the current
// end-of-band run. 0 on damage.
static int JPEG_FirstAc(JPEG_ScanReader* scan, const JPEG_DecodeTable* table, int16_t* block,
                        uint32_t blocksAfter) {  // blocks of the scan after this one
    if (scan->eobRun) {
        scan->eobRun--;
        return 1;
    }
    for (int k = scan->start; k <= scan->stop; k++) {
        int symbol = JPEG_TakeSymbol(scan, table);
        if (symbol < 0) return 0;
        uint32_t r = uint32_t(symbol) >> 4, size = uint32_t(symbol) & 15;
        if (size) {
            k += int(r);
            if (k > scan->stop) return 0;
            block[JPEG_ToZigZag[k]] = int16_t(JPEG_TakeValue(scan, size) << scan->low);
        } else if (r == 15) {
            k += 15;  // sixteen zeros, which must leave a coefficient of the band after them
            if (k >= scan->stop) return 0;
        } else {
            uint32_t run = JPEG_EobRun(scan, r, blocksAfter);
            if (!run) return 0;
            scan->eobRun = run - 1;
            break;
        }
    }
    return 1;
}

// One correction bit for a coefficient already non-zero: its magnitude
// gains the bit `bit` (1 << Al) unless it has it already.
static inline void JPEG_Correct(JPEG_ScanReader* scan, int16_t* coefficient, int32_t bit) {
    if (JPEG_TakeBits(scan, 1) && !(*coefficient & bit))
        *coefficient = int16_t(*coefficient >= 0 ? *coefficient + bit : *coefficient - bit);
}

// An AC refinement scan's block: new coefficients of magnitude 1 << Al in
// Ss..Se, each after its run of zero coefficients, with a correction bit
// for every non-zero coefficient passed on the way, and for the rest of the
// band in an end-of-band run. 0 on damage.
static int JPEG_RefineAc(JPEG_ScanReader* scan, const JPEG_DecodeTable* table, int16_t* block,
                         uint32_t blocksAfter) {  // blocks of the scan after this one
    int32_t bit = int32_t(1) << scan->low;
    int k = scan->start, stop = scan->stop;
    if (!scan->eobRun) {
        for (; k <= stop; k++) {
            int symbol = JPEG_TakeSymbol(scan, table);
            if (symbol < 0) return 0;
            int r = symbol >> 4, size = symbol & 15;
            int32_t value = 0;
            if (size) {
                if (size != 1) return 0;
                value = JPEG_TakeBits(scan, 1) ? bit : -bit;
            } else if (r != 15) {
                scan->eobRun = JPEG_EobRun(scan, uint32_t(r), blocksAfter);
                if (!scan->eobRun) return 0;
                break;
            }
            // r zero coefficients passed (sixteen for ZRL), then the new one's place.
            for (; k <= stop; k++) {
                int16_t* coefficient = &block[JPEG_ToZigZag[k]];
                if (*coefficient) JPEG_Correct(scan, coefficient, bit);
                else if (--r < 0) break;
            }
            if (value) {
                if (k > stop) return 0;
                block[JPEG_ToZigZag[k]] = int16_t(value);
            }
        }
    }
    if (scan->eobRun) {
        for (; k <= stop; k++) {
            int16_t* coefficient = &block[JPEG_ToZigZag[k]];
            if (*coefficient) JPEG_Correct(scan, coefficient, bit);
        }
        scan->eobRun--;
    }
    return 1;
}

// What the scans keep from one to the next, on the view's stack.
struct JPEG_ScanHistory {
    int16_t* memory;                   // the lent coefficient memory
    JPEG_CoefficientLayout layout;
    int32_t quant[4][64];              // per frame component: its prescaled table, natural order, from its first scan
    uint8_t sent[4][64];               // per frame component and zigzag position: Al of its last scan, 0xFF before any
};

// A block of frame component `f`: the one at (column, row) of its grid.
static inline int16_t* JPEG_CoefficientBlock(const JPEG_ScanHistory* history, int f, int column, int row) {
    const JPEG_CoefficientLayout* layout = &history->layout;
    int32_t index = row * layout->blocksAcross[f] + column;
    return history->memory + layout->offset[f] / 2 + (layout->dcOnly[f] ? index : index * 64);
}

// A pool of Huffman tables for one scan: a progressive scan uses at most
// four (DC tables only, or one AC table), a sequential one of at most three
// components (four would be a one-scan frame) six.
enum { JPEG_ScanTableCount = 6 };

// The table of class `kind` (0 DC, 1 AC) and id `id`, built in the pool the
// first time the scan names it: for the progressive decoders with no whole
// entries, for sequential blocks as the image loop has it.
static int JPEG_ScanTable(const JPEG_Decoder* decoder, JPEG_DecodeTable* pool,
                          int* poolKeys,  // per pool entry: kind * 4 + id, or -1 where unused
                          int kind, uint32_t id, int progressive, const JPEG_DecodeTable** table,
                          JPEG_Failure* failure) {
    if (id > 3) return JPEG_Refuse(failure, JPEG_Failure_BadTableId);
    int key = kind * 4 + int(id), slot = 0;
    while (slot < JPEG_ScanTableCount && poolKeys[slot] >= 0 && poolKeys[slot] != key) slot++;
    if (slot == JPEG_ScanTableCount) return JPEG_Refuse(failure, JPEG_Failure_BadTableId);
    if (poolKeys[slot] < 0) {
        const uint8_t* counts = kind ? decoder->acTables[id] : decoder->dcTables[id];
        if (!counts) return JPEG_Refuse(failure, JPEG_Failure_UndefinedTable);
        JPEG_TableKind form = progressive ? JPEG_TableKind_Symbols : kind ? JPEG_TableKind_Ac : JPEG_TableKind_Dc;
        if (!JPEG_DecodeTable_Read(&pool[slot], counts, decoder->dataEnd, form, failure)) return 0;
        poolKeys[slot] = key;
    }
    *table = &pool[slot];
    return 1;
}

// The scan header's checks, then its history noted: each coefficient's last
// point transform per component, and the quantisation table of a component
// at its first scan. Sets `frameIndex` per scan position. 0 with the reason.
static int JPEG_AcceptScan(const JPEG_Decoder* decoder, JPEG_ScanHistory* history, int* frameIndex,
                           JPEG_Failure* failure) {
    const JPEG_FrameHeader* frame = &decoder->frame;
    const JPEG_ScanHeader* scan = &decoder->scan;
    int count = scan->componentCount;
    if (count == 0) return JPEG_Refuse(failure, JPEG_Failure_ScanComponents);
    for (int c = 0; c < count; c++) {
        int f = 0;
        while (f < frame->componentCount && frame->componentList[f].selector != scan->componentList[c].selector) f++;
        if (f == frame->componentCount) return JPEG_Refuse(failure, JPEG_Failure_ScanComponents);
        for (int d = 0; d < c; d++)
            if (frameIndex[d] == f) return JPEG_Refuse(failure, JPEG_Failure_ScanComponents);
        frameIndex[c] = f;
    }
    // T.81's limit of ten blocks an MCU, which the frame's check leaves open
    // for a fourth component.
    int mcuBlocks = 0;
    for (int c = 0; c < count; c++)
        mcuBlocks += count == 1 ? 1 : history->layout.horzFactor[frameIndex[c]] * history->layout.vertFactor[frameIndex[c]];
    if (mcuBlocks > 10) return JPEG_Refuse(failure, JPEG_Failure_TooManyBlocks);
    int start = 0, stop = 63, high = 0, low = 0;
    if (frame->marker == JPEG_Marker_SOF2) {
        start = scan->spectralStart;
        stop = scan->spectralEnd;
        high = scan->successiveApproximationBitPositionHigh;
        low = scan->successiveApproximationBitPositionLow;
        if (stop > 63 || start > stop || (start == 0 && stop != 0) || (start > 0 && count != 1) || low > 13 ||
            (high && low != high - 1))
            return JPEG_Refuse(failure, JPEG_Failure_BadScan);
    }
    // Sequential scans send every coefficient once, as a first scan with no point transform.
    for (int c = 0; c < count; c++) {
        const uint8_t* sent = history->sent[frameIndex[c]];
        if (start > 0 && sent[0] == 0xFF) return JPEG_Refuse(failure, JPEG_Failure_ScanOrder);
        for (int k = start; k <= stop; k++)
            if (sent[k] != (high ? high : 0xFF)) return JPEG_Refuse(failure, JPEG_Failure_ScanOrder);
    }
    for (int c = 0; c < count; c++) {
        int f = frameIndex[c];
        uint8_t* sent = history->sent[f];
        int first = 1;
        for (int k = 0; k < 64; k++) first &= sent[k] == 0xFF;
        if (first) {
            // Its quantisation table as it stands now, in natural order.
            uint32_t slot = frame->componentList[f].quantTable;
            if (slot > 3) return JPEG_Refuse(failure, JPEG_Failure_BadTableId);
            if (!(decoder->quantTablesDefined >> slot & 1)) return JPEG_Refuse(failure, JPEG_Failure_UndefinedTable);
            for (int k = 0; k < 64; k++) history->quant[f][JPEG_ToZigZag[k]] = decoder->quantTables[slot][k];
        }
        for (int k = start; k <= stop; k++) sent[k] = uint8_t(low);
    }
    return 1;
}

// One scan, its header accepted, through `bits` (open at its first
// entropy-coded byte), which is left after the marker that ends it. 0 with
// the reason when its data is damaged or ends early; the MCU in which that
// happened keeps what it held before.
__attribute__((noinline)) static int JPEG_ReadScan(const JPEG_Decoder* decoder, JPEG_ScanHistory* history,
                                                   const int* frameIndex, JPEG_ScanBits* bits,
                                                   JPEG_Failure* failure) {
    const JPEG_ScanHeader* header = &decoder->scan;
    const JPEG_CoefficientLayout* layout = &history->layout;
    int progressive = decoder->frame.marker == JPEG_Marker_SOF2;
    int count = header->componentCount;
    JPEG_ScanReader scan;
    scan.bits = *bits;
    scan.eobRun = 0;
    scan.start = progressive ? header->spectralStart : 0;
    scan.stop = progressive ? header->spectralEnd : 63;
    scan.low = progressive ? header->successiveApproximationBitPositionLow : 0;
    int refine = progressive && header->successiveApproximationBitPositionHigh != 0;
    // AC scans of a component kept as DC terms: stepped over.
    if (scan.start > 0 && layout->dcOnly[frameIndex[0]]) {
        JPEG_ScanBits_SkipToMarker(bits, 0);
        return 1;
    }

    JPEG_DecodeTable pool[JPEG_ScanTableCount];
    int poolKeys[JPEG_ScanTableCount];
    for (int slot = 0; slot < JPEG_ScanTableCount; slot++) {
        poolKeys[slot] = -1;
        JPEG_Hide(slot);  // a loop, not a call to memset
    }
    const JPEG_DecodeTable *dcTables[4], *acTables[4];
    for (int c = 0; c < count; c++) {
        const JPEG_ScanHeader_Component* sc = &header->componentList[c];
        if (scan.start == 0 && !refine &&
            !JPEG_ScanTable(decoder, pool, poolKeys, 0, sc->dcTable, progressive, &dcTables[c], failure))
            return 0;
        if ((scan.start > 0 || !progressive) &&
            !JPEG_ScanTable(decoder, pool, poolKeys, 1, sc->acTable, progressive, &acTables[c], failure))
            return 0;
    }
    // Sequential blocks go through the one-scan block decoder, undequantised.
    auto refill = [&scan](const uint8_t*&, uint32_t& bitsLeft, uint32_t& bitsData) {
        JPEG_ScanBits_Fill(&scan.bits, bitsLeft, bitsData);
    };
    const uint8_t* unused = nullptr;  // the block decoder's cursor, which this reader keeps itself
    int32_t ones[64], zz[64];
    for (int k = 0; k < 64; k++) ones[k] = 1;
    JPEG_ClearColumns(zz, 8);

    // One component: its own blocks, one an MCU; several: the MCU grid.
    int single = count == 1;
    int unitsAcross = single ? layout->ownAcross[frameIndex[0]] : layout->mcusAcross;
    int unitsDown = single ? layout->ownDown[frameIndex[0]] : layout->mcusDown;
    uint32_t units = uint32_t(unitsAcross) * uint32_t(unitsDown);
    int32_t dcLast[4];
    dcLast[0] = dcLast[1] = dcLast[2] = dcLast[3] = 0;
    uint32_t restartInterval = decoder->restartInterval, restartsLeft = restartInterval;
    // The band of the unit's blocks before it was decoded, for refinement scans.
    int16_t before[64];
    int band = scan.stop - scan.start + 1;
    int column = 0, row = 0;  // the unit's place in its grid
    for (uint32_t unit = 0; unit < units; unit++) {
        int16_t* blocks[10];
        uint8_t dcOnly[10];
        int blockCount = 0;
        for (int c = 0; c < count; c++) {
            int f = frameIndex[c];
            int h = single ? 1 : layout->horzFactor[f], v = single ? 1 : layout->vertFactor[f];
            for (int by = 0; by < v; by++) {
                for (int bx = 0; bx < h; bx++) {
                    dcOnly[blockCount] = layout->dcOnly[f];
                    blocks[blockCount++] = JPEG_CoefficientBlock(history, f, column * h + bx, row * v + by);
                }
            }
        }
        if (refine)
            for (int b = 0; b < blockCount; b++)
                for (int k = 0; k < band; k++) before[b * band + k] = blocks[b][JPEG_ToZigZag[scan.start + k]];

        uint32_t blocksAfter = units - 1 - unit;
        int ok = 1;
        for (int c = 0, b = 0; c < count && ok; c++) {
            int f = frameIndex[c];
            int h = single ? 1 : layout->horzFactor[f], v = single ? 1 : layout->vertFactor[f];
            for (int n = 0; n < h * v && ok; n++, b++) {
                int16_t* block = blocks[b];
                if (!progressive) {
                    int shape = JPEG_DecodeBlock(&dcLast[c], zz, JPEG_PlaceByZigZag(ones), dcTables[c], acTables[c],
                                                 &unused, &scan.bits.bitsLeft, &scan.bits.bitsData, refill);
                    ok = shape != 0;
                    if (layout->dcOnly[f]) block[0] = int16_t(zz[0]);
                    else
                        for (int k = 0; k < 64; k++) block[k] = int16_t(zz[k]);
                    if (ok) JPEG_ClearDecoded(zz, shape);
                    else JPEG_ClearColumns(zz, 8);
                } else if (scan.start == 0) {
                    if (refine) {
                        if (JPEG_TakeBits(&scan, 1)) block[0] = int16_t(block[0] | 1 << scan.low);
                    } else {
                        ok = JPEG_FirstDc(&scan, dcTables[c], &dcLast[c], block);
                    }
                } else {
                    ok = refine ? JPEG_RefineAc(&scan, acTables[0], block, blocksAfter)
                                : JPEG_FirstAc(&scan, acTables[0], block, blocksAfter);
                }
            }
        }
        // Bits taken from beyond the scan's data: it ends early.
        int overrun = JPEG_ScanBits_Overrun(&scan.bits);
        if (!ok || overrun) {
            // The unit as it was: the band restored, or cleared after a first scan.
            for (int b = 0; b < blockCount; b++)
                for (int k = 0; k < (dcOnly[b] ? 1 : band); k++)
                    blocks[b][JPEG_ToZigZag[scan.start + k]] = refine ? before[b * band + k] : 0;
            *bits = scan.bits;
            return JPEG_Refuse(failure, overrun ? JPEG_Failure_Truncated : JPEG_Failure_Damaged);
        }
        if (restartInterval && --restartsLeft == 0 && unit + 1 < units) {
            restartsLeft = restartInterval;
            // At an RSTn of any number, the data goes on after it; at
            // another marker, or the data's end, the scan ends early.
            if (!JPEG_ScanBits_SkipToMarker(&scan.bits, 1) || scan.bits.marker - 0xFFD0u > 7) {
                *bits = scan.bits;
                return JPEG_Refuse(failure, JPEG_Failure_Truncated);
            }
            scan.bits.marker = 0;
            dcLast[0] = dcLast[1] = dcLast[2] = dcLast[3] = 0;
            scan.eobRun = 0;
        }
        if (++column == unitsAcross) {
            column = 0;
            row++;
        }
    }
    *bits = scan.bits;
    JPEG_ScanBits_SkipToMarker(bits, 0);
    return 1;
}

// Clears `count` 16-bit words. JPEG_Hide keeps the loop a loop rather than
// a call to memset.
static void JPEG_ClearWords(int16_t* words, uint32_t count) {
    if (count && (uintptr_t(words) & 2)) {
        *words++ = 0;
        count--;
    }
    uint32_t* pairs = reinterpret_cast<uint32_t*>(words);
    for (uint32_t* e = pairs + count / 2; pairs < e; pairs++) {
        *pairs = 0;
        JPEG_Hide(pairs);
    }
    if (count & 1) words[count - 1] = 0;
}

// The picture from the coefficients that the scans left: each MCU of the
// window dequantised, transformed at the view's scale and converted.
__attribute__((noinline)) static void JPEG_ShowCoefficients(const JPEG_Decoder* decoder,
                                                            const JPEG_ScanHistory* history,
                                                            const JPEG_View* view, int scaleShift) {
    const JPEG_FrameHeader* frame = &decoder->frame;
    const JPEG_CoefficientLayout* layout = &history->layout;
    JPEG_ScanPlan plan;
    plan.count = frame->componentCount;
    plan.selected[0] = plan.selected[1] = plan.selected[2] = nullptr;
    plan.horzMax = layout->horzMax;
    plan.vertMax = layout->vertMax;
    for (int f = 0; f < plan.count; f++) {
        JPEG_ScanComponent* component = &plan.components[f];
        component->quant = history->quant[f];
        component->dcTable = component->acTable = nullptr;
        component->area = nullptr;
        component->placement = nullptr;
        component->horzFactor = layout->horzFactor[f];
        component->vertFactor = layout->vertFactor[f];
        component->role = f < 3 ? f : -1;
        if (f < 3) plan.selected[f] = &frame->componentList[f];
    }
    alignas(8) int8_t blockBase[640];
    JPEG_McuLayout mcu;
    int blockSize[3];
    JPEG_Failure ignored;  // the frame's check has made sure the MCU fits
    if (!JPEG_LayOutMcu<true>(&mcu, &plan, blockBase, scaleShift, blockSize, &ignored)) return;
    JPEG_ViewWindow window;
    if (!JPEG_PlaceWindow(&window, frame, view, plan.horzMax, plan.vertMax, scaleShift)) return;
    int32_t zz[64];
    JPEG_ClearColumns(zz, 8);
    for (int row = window.firstRow; row <= window.lastRow; row++) {
        for (int column = window.firstColumn; column <= window.lastColumn; column++) {
            for (int f = 0; f < 3 && f < plan.count; f++) {
                const JPEG_ScanComponent* component = &plan.components[f];
                const int32_t* quant = component->quant;
                int size = blockSize[f];
                int h = component->horzFactor, v = component->vertFactor, stride = h * size;
                for (int by = 0; by < v; by++) {
                    for (int bx = 0; bx < h; bx++) {
                        const int16_t* block = JPEG_CoefficientBlock(history, f, column * h + bx, row * v + by);
                        // Dequantised with wrap, as the one-scan decoder does.
                        uint32_t positions = 0;
                        for (int n = 0; n < (layout->dcOnly[f] ? 1 : 64); n++) {
                            if (!block[n]) continue;
                            zz[n] = int32_t(uint32_t(int32_t(block[n])) * uint32_t(quant[n]));
                            positions |= uint32_t(n);
                        }
                        int shape = JPEG_Shape(positions);
                        JPEG_TransformBlock(zz, shape, size, scaleShift != 0, component->area + (by * stride + bx) * size,
                                            stride);
                    }
                }
            }
            JPEG_ShowMcu(&mcu, &window, view, column, row);
        }
    }
}

// A progressive or multi-scan frame through the view, its first scan's
// header read: the source at that scan's first entropy-coded byte. Between
// scans, tables go where the first headers put them (`kept`, as
// JPEG_ReadSourceHeaders takes it). On 0 the reason is in decoder->failure
// (four arguments: none is passed on the stack).
__attribute__((noinline)) static int JPEG_ViewScans(JPEG_Decoder* decoder, JPEG_Source* source,
                                                    uint8_t (*kept)[16 + 255], const JPEG_View* view) {
    JPEG_Failure* failure = &decoder->failure;
    int scaleShift = 0;
    while (1 << scaleShift < view->scale) scaleShift++;
    JPEG_ScanHistory history;
    if (!JPEG_LayOutCoefficients(&history.layout, &decoder->frame, scaleShift))
        return JPEG_Refuse(failure, JPEG_Failure_MemoryOverflow);
    if (!view->memory || (uintptr_t(view->memory) & 3) || view->memorySize < history.layout.size)
        return JPEG_Refuse(failure, JPEG_Failure_NoMemory);
    history.memory = static_cast<int16_t*>(view->memory);
    for (int f = 0; f < 4; f++) {
        for (int k = 0; k < 64; k++) {
            history.sent[f][k] = 0xFF;
            history.quant[f][k] = 0;
        }
    }
    int frameIndex[4];
    if (!JPEG_AcceptScan(decoder, &history, frameIndex, failure)) return 0;
    JPEG_ClearWords(history.memory, history.layout.size / 2);
    // From here on the picture is written, whatever stops the scans.
    JPEG_Failure why = JPEG_Failure_None;
    JPEG_ScanBits bits;
    JPEG_ScanBits_Open(&bits, source);
    for (int scans = 1;; scans++) {
        if (!JPEG_ReadScan(decoder, &history, frameIndex, &bits, &why)) break;
        // The segments up to the next scan, or the EOI.
        if (!bits.marker) {
            why = JPEG_Failure_Truncated;
            break;
        }
        int next = JPEG_ReadSourceHeaders(decoder, source, kept, nullptr, bits.marker);
        if (next != 1) {
            if (!next) why = decoder->failure;
            break;
        }
        if (scans == JPEG_ScanLimit) {
            why = JPEG_Failure_TooManyScans;
            break;
        }
        if (!JPEG_AcceptScan(decoder, &history, frameIndex, &why)) break;
        JPEG_ScanBits_Open(&bits, source);
    }
    JPEG_ShowCoefficients(decoder, &history, view, scaleShift);
    if (why != JPEG_Failure_None) return JPEG_Refuse(failure, why);
    return 1;
}

// The view's scan, after its headers and frame have been accepted: the
// source at the first entropy-coded byte. *tookPastEnd is left 1 when bits
// were taken past the end of the data.
// Inlined, as JPEG_ViewThrough is: the view's stack is the caller's frame
// and the scan's, or the multi-scan path's.
static inline __attribute__((always_inline)) int JPEG_ViewImage(const JPEG_Decoder* decoder, JPEG_Source* source,
                                                                const JPEG_View* view, int* tookPastEnd,
                                                                JPEG_Failure* failure) {
    JPEG_SourceBits bitReader;
    JPEG_SourceBits* bits = &bitReader;
    JPEG_SourceBits_Open(bits, source);
    int result = JPEG_ViewScan(decoder, bits, view, failure);
    *tookPastEnd = bits->pastEnd != 0;
    return result;
}

// The view's frame checks, then its scan through `source` (at the first
// entropy-coded byte); *tookPastEnd as JPEG_ViewImage leaves it.
static inline __attribute__((always_inline)) int JPEG_ViewThrough(JPEG_Decoder* decoder, JPEG_Source* source,
                            uint8_t (*kept)[16 + 255],  // as JPEG_ReadSourceHeaders took it
                            const JPEG_View* view, int* tookPastEnd, JPEG_Failure* failure) {
    *tookPastEnd = 0;
    JPEG_Failure frameFailure = JPEG_ViewFrameFailure(&decoder->frame);
    if (frameFailure != JPEG_Failure_None) return JPEG_Refuse(failure, frameFailure);
    if (JPEG_NeedsCoefficientMemory(decoder))
        return JPEG_ViewScans(decoder, source, kept, view) || JPEG_Refuse(failure, decoder->failure);
    return JPEG_ViewImage(decoder, source, view, tookPastEnd, failure);
}

int JPEG_DecodeView(const uint8_t* data, uint32_t length, const JPEG_View* view, JPEG_Failure* failure) {
    JPEG_Failure ignored;
    if (!failure) failure = &ignored;
    *failure = JPEG_Failure_None;
    if (!view || !JPEG_ViewIsValid(view)) return JPEG_Refuse(failure, JPEG_Failure_BadView);
    JPEG_Decoder decoder;
    JPEG_Source source;
    JPEG_Source_OpenMemory(&source, data, length);
    if (!JPEG_ReadSourceHeaders(&decoder, &source, nullptr, nullptr)) return JPEG_Refuse(failure, decoder.failure);
    int tookPastEnd;
    return JPEG_ViewThrough(&decoder, &source, nullptr, view, &tookPastEnd, failure);
}

void JPEG_Stream_Open(JPEG_Stream* stream, const JPEG_Reader* reader, uint8_t* buffer, uint32_t bufferSize) {
    JPEG_Source* source = &stream->source;
    source->data = source->end = buffer;
    source->reader.read = reader->read;
    source->reader.context = reader->context;
    source->buffer = buffer;
    source->bufferSize = bufferSize;
    source->resumeData = source->resumeEnd = nullptr;
    // A buffer of no bytes could never be filled: the data ends at once.
    source->ended = bufferSize == 0 || !reader->read;
    source->readError = 0;
    stream->state = 0;
    stream->failure = JPEG_Failure_None;
}

// A failure through a reader that failed: the read error's, where the
// decode needed bytes from there on.
static JPEG_Failure JPEG_ReaderFailure(const JPEG_Source* source, JPEG_Failure why,
                                       int tookPastEnd) {  // 1 once the bit reader took bytes past the end
    if (source->readError && (why == JPEG_Failure_Truncated || (why == JPEG_Failure_Damaged && tookPastEnd)))
        return JPEG_Failure_ReadError;
    return why;
}

// The stream's headers read once (state 0 to 1, or to 2 on failure).
static int JPEG_Stream_ReadHeaders(JPEG_Stream* stream) {
    if (stream->state != 0) return stream->state == 1;
    int orientation;
    if (!JPEG_ReadSourceHeaders(&stream->decoder, &stream->source, stream->keptTables, &orientation)) {
        stream->state = 2;
        stream->failure = JPEG_ReaderFailure(&stream->source, stream->decoder.failure, 0);
        return 0;
    }
    stream->orientation = uint8_t(orientation);
    stream->state = 1;
    return 1;
}

int JPEG_Stream_ReadInfo(JPEG_Stream* stream, JPEG_Info* info, JPEG_Failure* failure) {
    JPEG_Failure ignored;
    if (!failure) failure = &ignored;
    if (!JPEG_Stream_ReadHeaders(stream))
        return JPEG_Refuse(failure, stream->failure != JPEG_Failure_None ? stream->failure : JPEG_Failure_StreamUsed);
    JPEG_FillInfo(&stream->decoder, stream->orientation, info);
    *failure = JPEG_Failure_None;
    return 1;
}

int JPEG_Stream_DecodeView(JPEG_Stream* stream, const JPEG_View* view, JPEG_Failure* failure) {
    JPEG_Failure ignored;
    if (!failure) failure = &ignored;
    *failure = JPEG_Failure_None;
    if (!view || !JPEG_ViewIsValid(view)) return JPEG_Refuse(failure, JPEG_Failure_BadView);
    if (!JPEG_Stream_ReadHeaders(stream))
        return JPEG_Refuse(failure, stream->failure != JPEG_Failure_None ? stream->failure : JPEG_Failure_StreamUsed);
    stream->state = 2;
    stream->failure = JPEG_Failure_None;
    int tookPastEnd;
    if (JPEG_ViewThrough(&stream->decoder, &stream->source, stream->keptTables, view, &tookPastEnd, failure)) return 1;
    return JPEG_Refuse(failure, JPEG_ReaderFailure(&stream->source, *failure, tookPastEnd));
}
