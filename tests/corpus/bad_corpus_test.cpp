// Every file of the bad-input corpus (tests/corpus/bad, written by its
// make_corpus.py) decoded into a guarded output: the result, the reason and
// the pixels left must be those its table expects, and nothing outside the
// output may change; where the header reader refuses a file, it leaves the
// cursor where it was. The same for the view entry with its view record
// (view.txt), and the facts that the facts reader gives (info.txt). The data
// lies in a heap block of exactly its size, so that a sanitized build sees
// any read past it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// A failing case names its file, not its bytes (here and for the other tables' rows).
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
    {"BadView", JPEG_Failure_BadView},
    {"Precision", JPEG_Failure_Precision},
    {"BadScan", JPEG_Failure_BadScan},
    {"ScanOrder", JPEG_Failure_ScanOrder},
    {"TooManyScans", JPEG_Failure_TooManyScans},
    {"NoMemory", JPEG_Failure_NoMemory},
    {"MemoryOverflow", JPEG_Failure_MemoryOverflow},
};

const std::map<std::string, JPEG_FrameType> kFrameTypes = {
    {"Baseline", JPEG_FrameType_Baseline},
    {"Extended", JPEG_FrameType_Extended},
    {"Progressive", JPEG_FrameType_Progressive},
    {"Unsupported", JPEG_FrameType_Unsupported},
};

// The rows of one of the corpus's tables, each as its fields.
std::vector<std::istringstream> tableRows(const char* table) {
    std::vector<std::istringstream> rows;
    std::istringstream lines(test_files::readText(std::string(QUORLEN_BAD_CORPUS) + "/" + table));
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && line[0] != '#') rows.emplace_back(line);
    return rows;
}

// A corpus file in a heap block of exactly its size.
struct CorpusData {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size = 0;
};

CorpusData readCorpusFile(const std::string& name) {
    const std::vector<uint8_t> bytes = test_files::read(std::string(QUORLEN_BAD_CORPUS) + "/" + name);
    CorpusData data{std::unique_ptr<uint8_t[]>(new uint8_t[bytes.size()]), static_cast<uint32_t>(bytes.size())};
    std::copy(bytes.begin(), bytes.end(), data.bytes.get());
    return data;
}

// An output area filled with 0x1234 (what the tables' checksums assume)
// between guards.
class GuardedOutput {
public:
    explicit GuardedOutput(size_t halfwords) : size_(halfwords), buffer_(kGuard + halfwords + kGuard, kGuardValue) {
        std::fill_n(buffer_.begin() + kGuard, halfwords, 0x1234);
    }
    uint16_t* area() { return buffer_.data() + kGuard; }
    size_t size() const { return size_; }
    void expectGuardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i) {
            ASSERT_EQ(buffer_[i], kGuardValue) << "written before the output";
            ASSERT_EQ(buffer_[kGuard + size_ + i], kGuardValue) << "written after the output";
        }
    }

private:
    static constexpr size_t kGuard = 4096;
    static constexpr uint16_t kGuardValue = 0xA5A5;
    size_t size_;
    std::vector<uint16_t> buffer_;
};

std::vector<BadFile> readTable() {
    std::vector<BadFile> files;
    for (std::istringstream& fields : tableRows("expected.txt")) {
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
    const CorpusData data = readCorpusFile(expected.name);
    GuardedOutput output(expected.outWidth > 0 && expected.outHeight > 0
                             ? static_cast<size_t>(expected.outWidth) * static_cast<size_t>(expected.outHeight)
                             : 0);

    JPEG_Decoder decoder;
    int result = JPEG_Decoder_DecompressImage(&decoder, data.bytes.get(), data.size, output.area(), expected.outWidth,
                                              expected.outHeight);

    EXPECT_EQ(result, expected.result);
    ASSERT_EQ(kReasons.count(expected.reason), 1u) << expected.reason;
    EXPECT_EQ(decoder.failure, kReasons.at(expected.reason)) << "expected " << expected.reason;
    EXPECT_EQ(checksum(output.area(), output.size()), expected.checksum) << "the pixels left differ";
    output.expectGuardsIntact();

    JPEG_Decoder headers;
    const uint8_t* cursor = data.bytes.get();
    if (!JPEG_Decoder_ReadHeaders(&headers, &cursor, data.bytes.get() + data.size)) {
        EXPECT_EQ(cursor, data.bytes.get()) << "the header reader moved the cursor as it refused";
        EXPECT_EQ(headers.failure, kReasons.at(expected.reason));
    }
}

template <typename Row>
std::string testName(const testing::TestParamInfo<Row>& info) {
    std::string name = info.param.name.substr(0, info.param.name.rfind('.'));
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, BadCorpus, testing::ValuesIn(readTable()), testName<BadFile>);

// A row of view.txt: a file and the view record it is decoded with.
struct ViewFile {
    std::string name;
    bool nullOutput;
    JPEG_View view;  // its output pointer set by the test
    int result;
    std::string reason;
    uint32_t checksum;  // over max(height, 0) rows of max(pitch, width, 0) pixels
};

std::vector<ViewFile> readViewTable() {
    std::vector<ViewFile> files;
    for (std::istringstream& fields : tableRows("view.txt")) {
        ViewFile file{};
        std::string output;
        fields >> file.name >> output >> file.view.pitch >> file.view.width >> file.view.height >> file.view.scale >>
            file.view.x >> file.view.y >> file.result >> file.reason >> std::hex >> file.checksum;
        file.nullOutput = output == "null";
        files.push_back(file);
    }
    return files;
}

void PrintTo(const ViewFile& file, std::ostream* out) { *out << file.name; }

class BadCorpusViews : public testing::TestWithParam<ViewFile> {};

TEST_P(BadCorpusViews, DecodeToTheirExpectedResult) {
    const ViewFile& expected = GetParam();
    const CorpusData data = readCorpusFile(expected.name);
    const JPEG_View& v = expected.view;
    GuardedOutput output(static_cast<size_t>(std::max(v.height, 0)) *
                         static_cast<size_t>(std::max({v.pitch, v.width, 0})));
    JPEG_View view = v;
    view.out = expected.nullOutput ? nullptr : output.area();

    JPEG_Failure failure = JPEG_Failure_None;
    int result = JPEG_DecodeView(data.bytes.get(), data.size, &view, &failure);

    EXPECT_EQ(result, expected.result);
    ASSERT_EQ(kReasons.count(expected.reason), 1u) << expected.reason;
    EXPECT_EQ(failure, kReasons.at(expected.reason)) << "expected " << expected.reason;
    EXPECT_EQ(checksum(output.area(), output.size()), expected.checksum) << "the pixels left differ";
    output.expectGuardsIntact();
}

INSTANTIATE_TEST_SUITE_P(Files, BadCorpusViews, testing::ValuesIn(readViewTable()), testName<ViewFile>);

// A row of info.txt; "-" where the headers could not be read.
struct InfoFile {
    std::string name;
    int result;
    std::string reason, frame, unsupported;
    int width, height, orientation;
};

std::vector<InfoFile> readInfoTable() {
    std::vector<InfoFile> files;
    for (std::istringstream& fields : tableRows("info.txt")) {
        InfoFile file{};
        std::string width, height, orientation;
        fields >> file.name >> file.result >> file.reason >> file.frame >> file.unsupported >> width >> height >>
            orientation;
        if (file.result == 1) {
            file.width = std::stoi(width);
            file.height = std::stoi(height);
            file.orientation = std::stoi(orientation);
        }
        files.push_back(file);
    }
    return files;
}

void PrintTo(const InfoFile& file, std::ostream* out) { *out << file.name; }

class BadCorpusFacts : public testing::TestWithParam<InfoFile> {};

TEST_P(BadCorpusFacts, ReadAsTheirTableSays) {
    const InfoFile& expected = GetParam();
    const CorpusData data = readCorpusFile(expected.name);
    JPEG_Info info;
    std::memset(&info, 0x5C, sizeof info);
    JPEG_Failure failure = JPEG_Failure_None;
    int result = JPEG_ReadInfo(data.bytes.get(), data.size, &info, &failure);

    EXPECT_EQ(result, expected.result);
    ASSERT_EQ(kReasons.count(expected.reason), 1u) << expected.reason;
    EXPECT_EQ(failure, kReasons.at(expected.reason)) << "expected " << expected.reason;
    if (expected.result != 1) return;
    ASSERT_EQ(kFrameTypes.count(expected.frame), 1u) << expected.frame;
    ASSERT_EQ(kReasons.count(expected.unsupported), 1u) << expected.unsupported;
    EXPECT_EQ(info.frameType, kFrameTypes.at(expected.frame)) << "expected " << expected.frame;
    EXPECT_EQ(info.unsupported, kReasons.at(expected.unsupported)) << "expected " << expected.unsupported;
    EXPECT_EQ(info.width, expected.width);
    EXPECT_EQ(info.height, expected.height);
    EXPECT_EQ(info.orientation, expected.orientation);

    // Whatever its EXIF block claims, a picture the view reads still decodes.
    if (info.unsupported != JPEG_Failure_None) return;
    GuardedOutput output(static_cast<size_t>(expected.width) * static_cast<size_t>(expected.height));
    std::vector<uint8_t> memory(info.coefficientBytes[0]);
    JPEG_View view{output.area(), expected.width, expected.width, expected.height, 1, 0, 0};
    view.memory = memory.data();
    view.memorySize = info.coefficientBytes[0];
    EXPECT_EQ(JPEG_DecodeView(data.bytes.get(), data.size, &view, &failure), 1) << failure;
    output.expectGuardsIntact();
}

INSTANTIATE_TEST_SUITE_P(Files, BadCorpusFacts, testing::ValuesIn(readInfoTable()), testName<InfoFile>);

// A row of progressive.txt: a file decoded whole at 1/scale with memory lent
// as `memory` says.
struct ProgressiveFile {
    std::string name;
    int scale;
    std::string memory;  // exact, short (2 bytes less), null, misaligned (2 bytes past a 4-byte boundary)
    int result;
    std::string reason;
    uint32_t checksum;
};

void PrintTo(const ProgressiveFile& file, std::ostream* out) { *out << file.name; }

std::vector<ProgressiveFile> readProgressiveTable() {
    std::vector<ProgressiveFile> files;
    for (std::istringstream& fields : tableRows("progressive.txt")) {
        ProgressiveFile file{};
        fields >> file.name >> file.scale >> file.memory >> file.result >> file.reason >> std::hex >> file.checksum;
        files.push_back(file);
    }
    return files;
}

class BadCorpusScans : public testing::TestWithParam<ProgressiveFile> {};

// The lent memory lies in a heap block of exactly the size asked for (for
// `misaligned`, 2 bytes more), so that a sanitized build sees any access
// beyond it; whatever the decoder does, it touches nothing when it refuses
// the memory.
TEST_P(BadCorpusScans, DecodeToTheirExpectedResult) {
    const ProgressiveFile& expected = GetParam();
    const CorpusData data = readCorpusFile(expected.name);
    JPEG_Info info;
    JPEG_Failure failure = JPEG_Failure_None;
    ASSERT_EQ(JPEG_ReadInfo(data.bytes.get(), data.size, &info, &failure), 1) << failure;
    int shift = 0;
    while (1 << shift < expected.scale) ++shift;
    const uint32_t needed = info.coefficientBytes[shift];
    const bool lends = expected.memory != "null";
    ASSERT_TRUE(!lends || (needed > 2 && needed != UINT32_MAX)) << needed;
    const uint32_t size = expected.memory == "short" ? needed - 2 : needed;
    const size_t offset = expected.memory == "misaligned" ? 2 : 0;
    std::unique_ptr<uint8_t[]> memory(lends ? new uint8_t[size + offset] : nullptr);
    if (lends) std::fill_n(memory.get(), size + offset, 0x5C);

    const int width = (32 + expected.scale - 1) / expected.scale, height = (16 + expected.scale - 1) / expected.scale;
    GuardedOutput output(static_cast<size_t>(width) * static_cast<size_t>(height));
    JPEG_View view{output.area(), width, width, height, expected.scale, 0, 0};
    view.memory = lends ? memory.get() + offset : nullptr;
    view.memorySize = lends ? size : 0;
    int result = JPEG_DecodeView(data.bytes.get(), data.size, &view, &failure);

    EXPECT_EQ(result, expected.result);
    ASSERT_EQ(kReasons.count(expected.reason), 1u) << expected.reason;
    EXPECT_EQ(failure, kReasons.at(expected.reason)) << "expected " << expected.reason;
    EXPECT_EQ(checksum(output.area(), output.size()), expected.checksum) << "the pixels left differ";
    output.expectGuardsIntact();
    if (lends && failure == JPEG_Failure_NoMemory) {
        for (uint32_t i = 0; i < size + offset; ++i) ASSERT_EQ(memory[i], 0x5C) << "memory touched at " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BadCorpusScans, testing::ValuesIn(readProgressiveTable()), testName<ProgressiveFile>);

}  // namespace
