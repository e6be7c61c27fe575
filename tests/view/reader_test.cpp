// The facts reader and the view through a reader give what they give from
// memory: every file of the conformance set and every bench picture, at
// every scale, read a few bytes at a time; and a reader that fails at any
// offset of a small file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "corpus.h"
#include "jpeg.h"
#include "shell.h"
#include "test_files.h"

namespace {

constexpr uint16_t kUntouched = 0x1234;  // bit 15 clear: never a decoded pixel

// A reader over bytes in memory that gives at most `chunk` bytes a call, and
// fails (returns -1) once `failAt` bytes have been given, if that is set.
struct ChunkReader {
    const std::vector<uint8_t>* file;
    size_t chunk;
    size_t failAt = SIZE_MAX;
    size_t given = 0;
    int callsAfterFailure = 0;
    bool failed = false;
    uint32_t largestAsk = 0;

    static int32_t read(void* context, uint8_t* buffer, uint32_t size) {
        ChunkReader* self = static_cast<ChunkReader*>(context);
        self->largestAsk = std::max(self->largestAsk, size);
        if (self->failed) {
            self->callsAfterFailure++;
            return -1;
        }
        if (self->given >= self->failAt) {
            self->failed = true;
            return -1;
        }
        size_t count = std::min({static_cast<size_t>(size), self->chunk, self->file->size() - self->given,
                                 self->failAt - self->given});
        std::copy_n(self->file->begin() + static_cast<ptrdiff_t>(self->given), count, buffer);
        self->given += count;
        return static_cast<int32_t>(count);
    }
};

struct Decoded {
    int result = -1;
    JPEG_Failure failure = JPEG_Failure_None;
    std::vector<uint16_t> pixels;
};

// The whole scaled picture, into an output of its size.
JPEG_View wholeView(const JPEG_Info& info, int scale, std::vector<uint16_t>& pixels) {
    const int width = (info.width + scale - 1) / scale, height = (info.height + scale - 1) / scale;
    pixels.assign(static_cast<size_t>(width) * height, kUntouched);
    return JPEG_View{pixels.data(), width, width, height, scale, 0, 0};
}

Decoded fromMemory(const std::vector<uint8_t>& file, const JPEG_Info& info, int scale) {
    Decoded decoded;
    const JPEG_View view = wholeView(info, scale, decoded.pixels);
    decoded.result = JPEG_DecodeView(file.data(), static_cast<uint32_t>(file.size()), &view, &decoded.failure);
    return decoded;
}

// Through a reader into a buffer of `bufferSize` bytes; with `factsFirst`,
// JPEG_Stream_ReadInfo first and the view from where it ended.
Decoded throughReader(ChunkReader& chunks, uint32_t bufferSize, bool factsFirst, const JPEG_Info& info, int scale) {
    Decoded decoded;
    std::vector<uint8_t> buffer(bufferSize);
    JPEG_Reader reader{ChunkReader::read, &chunks};
    JPEG_Stream stream;
    JPEG_Stream_Open(&stream, &reader, buffer.data(), bufferSize);
    if (factsFirst) {
        JPEG_Info facts{};
        JPEG_Failure failure = JPEG_Failure_None;
        if (JPEG_Stream_ReadInfo(&stream, &facts, &failure) == 1) {
            EXPECT_EQ(facts.width, info.width);
            EXPECT_EQ(facts.height, info.height);
            EXPECT_EQ(facts.orientation, info.orientation);
            EXPECT_EQ(facts.restartInterval, info.restartInterval);
        }
    }
    const JPEG_View view = wholeView(info, scale, decoded.pixels);
    decoded.result = JPEG_Stream_DecodeView(&stream, &view, &decoded.failure);
    return decoded;
}

// Every file: each buffer size at every scale, with and without the facts
// read first, against the view from memory.
void expectReaderMatchesMemory(const std::vector<uint8_t>& file) {
    JPEG_Info info;
    JPEG_Failure failure = JPEG_Failure_None;
    ASSERT_EQ(JPEG_ReadInfo(file.data(), static_cast<uint32_t>(file.size()), &info, &failure), 1) << failure;
    for (int scale : {1, 2, 4, 8}) {
        const Decoded memory = fromMemory(file, info, scale);
        ASSERT_EQ(memory.result, 1) << "scale 1/" << scale << ": " << memory.failure;
        for (uint32_t bufferSize : {1u, 2u, 7u, 512u, 4096u}) {
            for (bool factsFirst : {false, true}) {
                SCOPED_TRACE("scale 1/" + std::to_string(scale) + ", buffer " + std::to_string(bufferSize) +
                             (factsFirst ? ", facts first" : ""));
                ChunkReader chunks{&file, bufferSize};
                const Decoded read = throughReader(chunks, bufferSize, factsFirst, info, scale);
                EXPECT_EQ(read.result, 1) << int(read.failure);
                EXPECT_TRUE(read.pixels == memory.pixels);
                EXPECT_LE(chunks.largestAsk, bufferSize);
            }
        }
    }
}

class ReaderOnConformanceSet : public testing::TestWithParam<corpus::Recipe> {};

TEST_P(ReaderOnConformanceSet, GivesTheMemoryPixelsAtEveryBufferSizeAndScale) {
    test_files::TemporaryFolder folder;
    expectReaderMatchesMemory(test_files::read(corpus::make(GetParam(), folder.path())));
}

INSTANTIATE_TEST_SUITE_P(Corpus, ReaderOnConformanceSet, testing::ValuesIn(corpus::readable()),
                         [](const testing::TestParamInfo<corpus::Recipe>& p) { return std::string(p.param.name); });

TEST(ReaderOnBenchPictures, GivesTheMemoryPixelsAtEveryBufferSizeAndScale) {
    test_files::TemporaryFolder folder;
    const shell::Result made =
        shell::run(shell::quote(QUORLEN_SOURCE_DIR "/tests/bench/make_pictures.sh") + " " + shell::quote(folder.path()));
    ASSERT_EQ(made.status, 0) << made.err;
    std::vector<std::string> paths;
    for (size_t start = 0, end; (end = made.out.find('\n', start)) != std::string::npos; start = end + 1)
        paths.push_back(made.out.substr(start, end - start));
    ASSERT_GE(paths.size(), 10u);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        expectReaderMatchesMemory(test_files::read(path));
    }
}

// A file with restart markers, an EXIF orientation and several DHT
// segments, small enough to fail at each of its offsets.
std::vector<uint8_t> smallFile(const test_files::TemporaryFolder& folder) {
    const std::string ppm = folder.file("small.ppm"), jpeg = folder.file("small.jpg");
    const shell::Result made = shell::run("convert -seed 3 -size 40x24 plasma:fractal " + shell::quote("ppm:" + ppm) +
                                          " && cjpeg -quality 80 -sample 2x2 -restart 1 -outfile " +
                                          shell::quote(jpeg) + " " + shell::quote(ppm));
    if (made.status != 0) throw std::runtime_error(made.err);
    std::vector<uint8_t> file = test_files::read(jpeg);
    // An APP1 EXIF segment after SOI: big-endian TIFF, IFD0 with orientation 6.
    const std::vector<uint8_t> exif = {0xFF, 0xE1, 0, 34,  'E', 'x', 'i', 'f', 0, 0,   'M', 'M', 0, 42, 0, 0, 0,  8,
                                       0,    1,    1, 0x12, 0,  3,   0,   0,   0, 1, 0,   6,   0, 0, 0, 0, 0, 0};
    file.insert(file.begin() + 2, exif.begin(), exif.end());
    return file;
}

// Cut at every offset: the view from memory over the bytes before the cut,
// and through a reader that fails there. The reader's answer is the read
// error wherever memory's is a failure, the reader is not called again, and
// the pixels are the same.
TEST(ReaderThatFails, AtEveryOffsetWritesWhatMemoryWritesForTheDataBeforeIt) {
    test_files::TemporaryFolder folder;
    const std::vector<uint8_t> file = smallFile(folder);
    JPEG_Info info;
    JPEG_Failure failure = JPEG_Failure_None;
    ASSERT_EQ(JPEG_ReadInfo(file.data(), static_cast<uint32_t>(file.size()), &info, &failure), 1) << failure;
    ASSERT_EQ(info.orientation, 6);
    ASSERT_GT(info.restartInterval, 0);
    for (int scale : {1, 4}) {
        for (size_t cut = 0; cut <= file.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + ", scale 1/" + std::to_string(scale));
            const std::vector<uint8_t> before(file.begin(), file.begin() + static_cast<ptrdiff_t>(cut));
            const Decoded memory = fromMemory(before, info, scale);
            for (uint32_t bufferSize : {1u, 7u, 512u}) {
                ChunkReader chunks{&file, bufferSize, cut};
                const Decoded read = throughReader(chunks, bufferSize, bufferSize == 7, info, scale);
                EXPECT_EQ(read.result, memory.result) << "buffer " << bufferSize;
                EXPECT_EQ(int(read.failure), int(memory.result ? JPEG_Failure_None : JPEG_Failure_ReadError))
                    << "buffer " << bufferSize << ", memory's reason " << int(memory.failure);
                EXPECT_TRUE(read.pixels == memory.pixels) << "buffer " << bufferSize;
                EXPECT_EQ(chunks.callsAfterFailure, 0) << "buffer " << bufferSize;
            }
        }
    }
}

// The end of the data (a reader that gives 0) is data cut short, with
// memory's reasons.
TEST(ReaderThatEnds, EarlyGivesMemorysReasons) {
    test_files::TemporaryFolder folder;
    const std::vector<uint8_t> file = smallFile(folder);
    JPEG_Info info;
    ASSERT_EQ(JPEG_ReadInfo(file.data(), static_cast<uint32_t>(file.size()), &info, nullptr), 1);
    for (size_t cut = 0; cut <= file.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::vector<uint8_t> before(file.begin(), file.begin() + static_cast<ptrdiff_t>(cut));
        const Decoded memory = fromMemory(before, info, 1);
        ChunkReader chunks{&before, 3};
        const Decoded read = throughReader(chunks, 5, false, info, 1);
        EXPECT_EQ(read.result, memory.result);
        EXPECT_EQ(int(read.failure), int(memory.failure));
        EXPECT_TRUE(read.pixels == memory.pixels);
    }
}

// The view goes on from the facts once; a second view, or a view after
// headers that failed, is refused without calling the reader.
TEST(Stream, IsDecodedOnce) {
    test_files::TemporaryFolder folder;
    const std::vector<uint8_t> file = smallFile(folder);
    JPEG_Info info;
    ASSERT_EQ(JPEG_ReadInfo(file.data(), static_cast<uint32_t>(file.size()), &info, nullptr), 1);
    std::vector<uint8_t> buffer(64);
    ChunkReader chunks{&file, 64};
    JPEG_Reader reader{ChunkReader::read, &chunks};
    JPEG_Stream stream;
    JPEG_Stream_Open(&stream, &reader, buffer.data(), static_cast<uint32_t>(buffer.size()));
    std::vector<uint16_t> pixels;
    const JPEG_View view = wholeView(info, 1, pixels);
    JPEG_Failure failure = JPEG_Failure_None;
    ASSERT_EQ(JPEG_Stream_DecodeView(&stream, &view, &failure), 1) << failure;
    const size_t given = chunks.given;
    EXPECT_EQ(JPEG_Stream_DecodeView(&stream, &view, &failure), 0);
    EXPECT_EQ(failure, JPEG_Failure_StreamUsed);
    EXPECT_EQ(JPEG_Stream_ReadInfo(&stream, &info, &failure), 0);
    EXPECT_EQ(failure, JPEG_Failure_StreamUsed);
    EXPECT_EQ(chunks.given, given);

    // A bad view is refused before anything is read.
    ChunkReader unread{&file, 64};
    reader.context = &unread;
    JPEG_Stream_Open(&stream, &reader, buffer.data(), static_cast<uint32_t>(buffer.size()));
    JPEG_View bad = view;
    bad.scale = 3;
    EXPECT_EQ(JPEG_Stream_DecodeView(&stream, &bad, &failure), 0);
    EXPECT_EQ(failure, JPEG_Failure_BadView);
    EXPECT_EQ(unread.given, 0u);
    EXPECT_EQ(JPEG_Stream_DecodeView(&stream, &view, &failure), 1) << failure;
}

}  // namespace
