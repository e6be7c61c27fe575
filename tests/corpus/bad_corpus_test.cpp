// Every file of the bad-input corpus (tests/corpus/bad, written by its
// make_corpus.py) decoded into a guarded output: the result, the reason and
// the pixels left must be those its table expects, and nothing outside the
// output may change; where the header reader refuses a file, it leaves the
// cursor where it was. The data lies in a heap block of exactly its size, so
// that a sanitized build sees any read past it.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "jpeg.h"
#include "test_files.h"

namespace {

struct BadFile {
    std::string name;
    int outWidth;
    int outHeight;
    int result;
    std::string reason;
    uint32_t checksum;
};

// A failing case names its file, not its bytes.
void PrintTo(const BadFile& file, std::ostream* out) { *out << file.name; }

const std::map<std::string, JPEG_Failure> kReasons = {
    {"None", JPEG_Failure_None},
    {"Truncated", JPEG_Failure_Truncated},
    {"Progressive", JPEG_Failure_Progressive},
    {"Arithmetic", JPEG_Failure_Arithmetic},
    {"UnsupportedFrame", JPEG_Failure_UnsupportedFrame},
    {"NoFrame", JPEG_Failure_NoFrame},
    {"SixteenBitTables", JPEG_Failure_SixteenBitTables},
    {"TooManyComponents", JPEG_Failure_TooManyComponents},
    {"BadTableId", JPEG_Failure_BadTableId},
    {"BadHuffmanTable", JPEG_Failure_BadHuffmanTable},
    {"UndefinedTable", JPEG_Failure_UndefinedTable},
    {"Sampling", JPEG_Failure_Sampling},
    {"TooManyBlocks", JPEG_Failure_TooManyBlocks},
    {"ScanComponents", JPEG_Failure_ScanComponents},
    {"EmptyFrame", JPEG_Failure_EmptyFrame},
    {"Damaged", JPEG_Failure_Damaged},
    {"EarlyEnd", JPEG_Failure_EarlyEnd},
};

std::vector<BadFile> readTable() {
    std::vector<BadFile> files;
    std::ifstream table(std::string(QUORLEN_BAD_CORPUS) + "/expected.txt");
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        BadFile file;
        fields >> file.name >> file.outWidth >> file.outHeight >> file.result >> file.reason >> std::hex >>
            file.checksum;
        files.push_back(file);
    }
    return files;
}

// The same hash as make_corpus.py: FNV-1a over little-endian halfwords.
uint32_t checksum(const uint16_t* pixels, size_t count) {
    uint32_t h = 0x811C9DC5;
    for (size_t i = 0; i < count; ++i) {
        h = (h ^ (pixels[i] & 0xFFu)) * 0x01000193;
        h = (h ^ (pixels[i] >> 8u)) * 0x01000193;
    }
    return h;
}

class BadCorpus : public testing::TestWithParam<BadFile> {};

TEST_P(BadCorpus, DecodesToItsExpectedResult) {
    const BadFile& expected = GetParam();
    const std::vector<uint8_t> bytes = test_files::read(std::string(QUORLEN_BAD_CORPUS) + "/" + expected.name);
    std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), data.get());

    constexpr size_t kGuard = 4096;
    constexpr uint16_t kGuardValue = 0xA5A5;
    const size_t area = expected.outWidth > 0 && expected.outHeight > 0
                            ? static_cast<size_t>(expected.outWidth) * static_cast<size_t>(expected.outHeight)
                            : 0;
    std::vector<uint16_t> buffer(kGuard + area + kGuard, kGuardValue);
    std::fill(buffer.begin() + kGuard, buffer.begin() + static_cast<std::ptrdiff_t>(kGuard + area), 0x1234);

    JPEG_Decoder decoder;
    int result = JPEG_Decoder_DecompressImage(&decoder, data.get(), static_cast<uint32_t>(bytes.size()),
                                              buffer.data() + kGuard, expected.outWidth, expected.outHeight);

    EXPECT_EQ(result, expected.result);
    ASSERT_EQ(kReasons.count(expected.reason), 1u) << expected.reason;
    EXPECT_EQ(decoder.failure, kReasons.at(expected.reason)) << "expected " << expected.reason;
    EXPECT_EQ(checksum(buffer.data() + kGuard, area), expected.checksum) << "the pixels left differ";
    for (size_t i = 0; i < kGuard; ++i) {
        ASSERT_EQ(buffer[i], kGuardValue) << "written before the output";
        ASSERT_EQ(buffer[kGuard + area + i], kGuardValue) << "written after the output";
    }

    JPEG_Decoder headers;
    const uint8_t* cursor = data.get();
    if (!JPEG_Decoder_ReadHeaders(&headers, &cursor, data.get() + bytes.size())) {
        EXPECT_EQ(cursor, data.get()) << "the header reader moved the cursor as it refused";
        EXPECT_EQ(headers.failure, kReasons.at(expected.reason));
    }
}

std::string testName(const testing::TestParamInfo<BadFile>& info) {
    std::string name = info.param.name.substr(0, info.param.name.rfind('.'));
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, BadCorpus, testing::ValuesIn(readTable()), testName);

}  // namespace
