// Progressive and multi-scan files through the view, over the conformance
// set: jpegtran's lossless twins of each baseline file (its default script,
// spectral selection, successive approximation, both with refinement bands
// that are not the first scans' bands, restart intervals, and a sequential
// file of several scans) give exactly the baseline file's pixels at every
// scale and in windows; the coefficients left in the lent memory are
// libjpeg-turbo's; a file cut anywhere keeps each block whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corpus.h"
#include "jpeg.h"
#include "reference.h"
#include "shell.h"
#include "test_files.h"

namespace corpus {
// A failing case names its recipe, not its bytes.
void PrintTo(const Recipe& recipe, std::ostream* out) { *out << recipe.name; }
}  // namespace corpus

namespace {

constexpr uint16_t kUntouched = 0x1234;  // bit 15 clear: never a decoded pixel

// A scan script for jpegtran/cjpeg -scans, for one or three components.
struct Script {
    const char* name;
    const char* options;  // the tool's options besides -scans
    const char* colour;   // the script for three components, or "" for none
    const char* grey;     // for one component, or ""
};

const Script kScripts[] = {
    // libjpeg's own: luma bands 1-5 and 6-63 first sent to bit 2 and 1, refined later as 1-63.
    {"default", "-progressive", "", ""},
    {"default_restart3", "-progressive -restart 3B", "", ""},
    {"spectral", "",
     "0,1,2: 0-0, 0, 0; 0: 1-5, 0, 0; 2: 1-63, 0, 0; 0: 6-63, 0, 0; 1: 1-63, 0, 0;",
     "0: 0-0, 0, 0; 0: 1-5, 0, 0; 0: 6-63, 0, 0;"},
    {"successive", "",
     "0,1,2: 0-0, 0, 2; 0: 1-63, 0, 2; 1: 1-63, 0, 1; 2: 1-63, 0, 1; 0,1,2: 0-0, 2, 1; 0: 1-63, 2, 1;"
     "0,1,2: 0-0, 1, 0; 0: 1-63, 1, 0; 1: 1-63, 1, 0; 2: 1-63, 1, 0;",
     "0: 0-0, 0, 2; 0: 1-63, 0, 2; 0: 0-0, 2, 1; 0: 1-63, 2, 1; 0: 0-0, 1, 0; 0: 1-63, 1, 0;"},
    // DC scans of one component; refinement bands that split and join the first scans' bands.
    {"both", "",
     "0: 0-0, 0, 1; 1: 0-0, 0, 1; 2: 0-0, 0, 0; 0: 1-9, 0, 2; 0: 10-63, 0, 2; 2: 1-63, 0, 0; 1: 1-63, 0, 1;"
     "0: 1-63, 2, 1; 0,1: 0-0, 1, 0; 0: 1-20, 1, 0; 0: 21-63, 1, 0; 1: 1-63, 1, 0;",
     "0: 0-0, 0, 1; 0: 1-9, 0, 2; 0: 10-63, 0, 2; 0: 1-63, 2, 1; 0: 0-0, 1, 0; 0: 1-20, 1, 0; 0: 21-63, 1, 0;"},
    // Sequential, one scan for luma and one interleaving both chroma components.
    {"sequential", "", "0: 0-63, 0, 0; 1, 2: 0-63, 0, 0;", ""},
};

// `tool` (jpegtran or cjpeg) with the script's options on `input` into `output`;
// false when the script has nothing for this many components.
bool runScript(const std::string& tool, const Script& script, int components, const std::string& input,
               const std::string& output, const test_files::TemporaryFolder& folder,
               const std::string& more = "") {
    const char* text = components == 1 ? script.grey : script.colour;
    std::string options = script.options;
    if (!*script.options) {
        if (!*text) return false;
        const std::string scans = folder.file(std::string(script.name) + ".scans");
        test_files::writeText(scans, text);
        options = "-scans " + shell::quote(scans);
    }
    const shell::Result result =
        shell::run(tool + " " + more + " " + options + " -outfile " + shell::quote(output) + " " + shell::quote(input));
    if (result.status != 0) throw std::runtime_error(tool + " failed: " + result.err);
    return true;
}

struct Decoded {
    int result = 0;
    JPEG_Failure failure = JPEG_Failure_None;
    std::vector<uint16_t> pixels;        // pitch x height, kUntouched where not written
    std::vector<uint8_t> memory;         // the lent memory afterwards, exactly the size asked for
};

// The view of `file` at 1/scale with a window at (x, y) of width x height
// into an output of `pitch`; memory lent as the facts reader asks, in a
// heap block of exactly that size.
Decoded view(const std::vector<uint8_t>& file, int scale, int x, int y, int width, int height, int pitch) {
    Decoded decoded;
    JPEG_Info info;
    EXPECT_EQ(JPEG_ReadInfo(file.data(), uint32_t(file.size()), &info, &decoded.failure), 1);
    int shift = 0;
    while (1 << shift < scale) ++shift;
    const uint32_t size = info.coefficientBytes[shift];
    std::unique_ptr<uint8_t[]> memory(new uint8_t[size ? size : 1]);
    decoded.pixels.assign(size_t(pitch) * size_t(height), kUntouched);
    JPEG_View v{decoded.pixels.data(), pitch, width, height, scale, x, y};
    v.memory = size ? memory.get() : nullptr;
    v.memorySize = size;
    decoded.result = JPEG_DecodeView(file.data(), uint32_t(file.size()), &v, &decoded.failure);
    decoded.memory.assign(memory.get(), memory.get() + size);
    return decoded;
}

int scaled(int side, int scale) { return (side + scale - 1) / scale; }

class Twins : public testing::TestWithParam<corpus::Recipe> {};

// Whole pictures at every scale, and a window cut by no edge with a pitch
// wider than it, bit for bit those of the baseline file.
TEST_P(Twins, GiveTheBaselinePixelsAtEveryScale) {
    const corpus::Recipe& recipe = GetParam();
    test_files::TemporaryFolder folder;
    const std::string baselinePath = corpus::make(recipe, folder.path());
    const std::vector<uint8_t> baseline = test_files::read(baselinePath);
    JPEG_Info info;
    JPEG_Failure failure;
    ASSERT_EQ(JPEG_ReadInfo(baseline.data(), uint32_t(baseline.size()), &info, &failure), 1);
    for (const Script& script : kScripts) {
        const std::string twinPath = folder.file(std::string(script.name) + ".jpg");
        if (!runScript("jpegtran", script, info.componentCount, baselinePath, twinPath, folder)) continue;
        const std::vector<uint8_t> twin = test_files::read(twinPath);
        JPEG_Info twinInfo;
        ASSERT_EQ(JPEG_ReadInfo(twin.data(), uint32_t(twin.size()), &twinInfo, &failure), 1);
        ASSERT_NE(twinInfo.coefficientBytes[0], 0u) << script.name << ": not a multi-scan file";
        for (int scale : {1, 2, 4, 8}) {
            const int w = scaled(info.width, scale), h = scaled(info.height, scale);
            SCOPED_TRACE(std::string(script.name) + " at 1/" + std::to_string(scale));
            const Decoded expected = view(baseline, scale, 0, 0, w, h, w);
            ASSERT_EQ(expected.result, 1) << expected.failure;
            const Decoded got = view(twin, scale, 0, 0, w, h, w);
            ASSERT_EQ(got.result, 1) << got.failure;
            ASSERT_EQ(got.pixels, expected.pixels);
            const int x = w / 3, y = h / 3, ww = w / 2 + 1, wh = h / 2 + 1;
            const Decoded expectedWindow = view(baseline, scale, x, y, ww, wh, ww + 3);
            const Decoded gotWindow = view(twin, scale, x, y, ww, wh, ww + 3);
            ASSERT_EQ(gotWindow.result, 1) << gotWindow.failure;
            ASSERT_EQ(gotWindow.pixels, expectedWindow.pixels) << "window";
        }
    }
}

// The SOS markers' offsets in a file.
std::vector<size_t> scanStarts(const std::vector<uint8_t>& file) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xDA) starts.push_back(i);
    return starts;
}

// A reader over a file in memory that gives at most `chunk` bytes a call,
// and fails once it has given `failAt` bytes.
struct ChunkReader {
    const std::vector<uint8_t>* file;
    size_t at;
    uint32_t chunk;
    size_t failAt = SIZE_MAX;
    static int32_t read(void* context, uint8_t* buffer, uint32_t size) {
        auto* reader = static_cast<ChunkReader*>(context);
        if (reader->at >= reader->failAt) return -1;
        const size_t left = std::min(reader->file->size(), reader->failAt) - reader->at;
        const uint32_t n = uint32_t(std::min<size_t>({left, size, reader->chunk}));
        std::copy_n(reader->file->begin() + long(reader->at), n, buffer);
        reader->at += n;
        return int32_t(n);
    }
};

// Through the caller's reader, in buffers of 1, 7 and 4096 bytes, the
// pixels and the coefficients of the view over the file in memory.
TEST_P(Twins, ReadThroughAReaderAsFromMemory) {
    const corpus::Recipe& recipe = GetParam();
    test_files::TemporaryFolder folder;
    const std::string baselinePath = corpus::make(recipe, folder.path());
    JPEG_Info info;
    JPEG_Failure failure;
    const std::vector<uint8_t> baseline = test_files::read(baselinePath);
    ASSERT_EQ(JPEG_ReadInfo(baseline.data(), uint32_t(baseline.size()), &info, &failure), 1);
    for (const Script& script : {kScripts[1], kScripts[4], kScripts[5]}) {
        const std::string twinPath = folder.file(std::string(script.name) + ".jpg");
        if (!runScript("jpegtran", script, info.componentCount, baselinePath, twinPath, folder)) continue;
        const std::vector<uint8_t> twin = test_files::read(twinPath);
        for (int scale : {1, 8}) {
            const int w = scaled(info.width, scale), h = scaled(info.height, scale);
            const Decoded expected = view(twin, scale, 0, 0, w, h, w);
            ASSERT_EQ(expected.result, 1) << expected.failure;
            for (uint32_t chunk : {1u, 7u, 4096u}) {
                SCOPED_TRACE(std::string(script.name) + " at 1/" + std::to_string(scale) + ", " +
                             std::to_string(chunk) + "-byte reads");
                ChunkReader source{&twin, 0, chunk};
                const JPEG_Reader reader{ChunkReader::read, &source};
                std::vector<uint8_t> buffer(chunk);
                std::unique_ptr<JPEG_Stream> stream(new JPEG_Stream);
                JPEG_Stream_Open(stream.get(), &reader, buffer.data(), chunk);
                JPEG_Info streamed;
                ASSERT_EQ(JPEG_Stream_ReadInfo(stream.get(), &streamed, &failure), 1) << failure;
                const uint32_t size = streamed.coefficientBytes[scale == 8 ? 3 : 0];
                ASSERT_EQ(size, expected.memory.size());
                std::unique_ptr<uint8_t[]> memory(new uint8_t[size]);
                std::vector<uint16_t> pixels(size_t(w) * size_t(h), kUntouched);
                JPEG_View v{pixels.data(), w, w, h, scale, 0, 0};
                v.memory = memory.get();
                v.memorySize = size;
                ASSERT_EQ(JPEG_Stream_DecodeView(stream.get(), &v, &failure), 1) << failure;
                ASSERT_EQ(pixels, expected.pixels);
                ASSERT_TRUE(std::equal(memory.get(), memory.get() + size, expected.memory.begin()));
            }
        }
    }
}

// The recipe's picture made progressive by libjpeg's default script, with
// its facts.
struct DefaultTwin {
    std::vector<uint8_t> file;
    JPEG_Info info;
    bool read;  // whether the facts reader took the twin's headers
};
DefaultTwin defaultTwin(const corpus::Recipe& recipe, const test_files::TemporaryFolder& folder) {
    const std::string baselinePath = corpus::make(recipe, folder.path());
    const std::string twinPath = folder.file("twin.jpg");
    runScript("jpegtran", kScripts[0], 3, baselinePath, twinPath, folder);
    DefaultTwin twin{test_files::read(twinPath), {}, false};
    JPEG_Failure failure;
    twin.read = JPEG_ReadInfo(twin.file.data(), uint32_t(twin.file.size()), &twin.info, &failure) == 1;
    return twin;
}

// A reader that fails part way: the read error's reason, and the pixels
// that the view from memory writes for the file cut there.
TEST_P(Twins, AReadErrorShowsWhatTheDataCutThereShows) {
    test_files::TemporaryFolder folder;
    const DefaultTwin twinMade = defaultTwin(GetParam(), folder);
    ASSERT_TRUE(twinMade.read);
    const std::vector<uint8_t>& twin = twinMade.file;
    const JPEG_Info& info = twinMade.info;
    JPEG_Failure failure;
    const int w = info.width, h = info.height;
    const std::vector<size_t> starts = scanStarts(twin);
    for (size_t cut = starts[0] + 20; cut < twin.size() - 2; cut += std::max<size_t>(1, twin.size() / 5)) {
        const Decoded expected = view(std::vector<uint8_t>(twin.begin(), twin.begin() + long(cut)), 1, 0, 0, w, h, w);
        ChunkReader source{&twin, 0, 64, cut};
        const JPEG_Reader reader{ChunkReader::read, &source};
        std::vector<uint8_t> buffer(64);
        std::unique_ptr<JPEG_Stream> stream(new JPEG_Stream);
        JPEG_Stream_Open(stream.get(), &reader, buffer.data(), 64);
        std::unique_ptr<uint8_t[]> memory(new uint8_t[info.coefficientBytes[0]]);
        std::vector<uint16_t> pixels(size_t(w) * size_t(h), kUntouched);
        JPEG_View v{pixels.data(), w, w, h, 1, 0, 0};
        v.memory = memory.get();
        v.memorySize = info.coefficientBytes[0];
        EXPECT_EQ(JPEG_Stream_DecodeView(stream.get(), &v, &failure), 0) << "cut at " << cut;
        EXPECT_EQ(failure, JPEG_Failure_ReadError) << "cut at " << cut;
        EXPECT_EQ(expected.failure, JPEG_Failure_Truncated) << "cut at " << cut;
        EXPECT_EQ(pixels, expected.pixels) << "cut at " << cut;
    }
}

// Our coefficients, component `f`'s block at (column, row) of its own
// blocks, from the lent memory's layout as jpeg.h states it.
struct MemoryLayout {
    std::vector<size_t> offset;   // in int16_t
    std::vector<int> across;      // blocks a row of the MCU grid
    std::vector<bool> dcOnly;
};

MemoryLayout layoutOf(const reference::Coefficients& frame, const std::vector<uint8_t>& memory, int scale) {
    MemoryLayout layout;
    const bool single = frame.components.size() == 1;
    const int horzMax = single ? 1 : frame.horzMax, vertMax = single ? 1 : frame.vertMax;
    const int mcusAcross = scaled(frame.width, 8 * horzMax), mcusDown = scaled(frame.height, 8 * vertMax);
    size_t offset = 0;
    for (size_t f = 0; f < frame.components.size(); ++f) {
        const reference::Component& c = frame.components[f];
        const int h = single ? 1 : c.horzFactor, v = single ? 1 : c.vertFactor;
        // At 1/8 a plane keeps whole blocks only where it is enlarged 2x or more both ways.
        const bool enlarged = horzMax / h >= 2 && vertMax / v >= 2;
        layout.offset.push_back(offset);
        layout.across.push_back(mcusAcross * h);
        layout.dcOnly.push_back(f >= 3 || (scale == 8 && !enlarged));
        offset += size_t(mcusAcross) * h * mcusDown * v * (layout.dcOnly.back() ? 1 : 64);
    }
    EXPECT_EQ(offset * 2, memory.size()) << "the size the facts reader asked for";
    return layout;
}

void expectCoefficientsOf(const std::vector<uint8_t>& file, int scale, const std::string& what) {
    reference::Coefficients expected;
    std::string error;
    ASSERT_TRUE(reference::readCoefficients(file, expected, error)) << error;
    const int w = scaled(expected.width, scale), h = scaled(expected.height, scale);
    const Decoded got = view(file, scale, 0, 0, w, h, w);
    ASSERT_EQ(got.result, 1) << got.failure;
    const MemoryLayout layout = layoutOf(expected, got.memory, scale);
    const int16_t* memory = reinterpret_cast<const int16_t*>(got.memory.data());
    for (size_t f = 0; f < expected.components.size(); ++f) {
        const reference::Component& c = expected.components[f];
        for (int row = 0; row < c.heightInBlocks; ++row) {
            for (int column = 0; column < c.widthInBlocks; ++column) {
                const size_t index = size_t(row) * layout.across[f] + column;
                const int16_t* block = memory + layout.offset[f] + (layout.dcOnly[f] ? index : index * 64);
                const std::array<int16_t, 64>& want = c.blocks[size_t(row) * c.widthInBlocks + column];
                for (int k = 0; k < (layout.dcOnly[f] ? 1 : 64); ++k)
                    ASSERT_EQ(block[k], want[k]) << what << " at 1/" << scale << ": component " << f << ", block "
                                                 << column << "," << row << ", coefficient " << k;
            }
        }
    }
}

class Coefficients : public testing::TestWithParam<corpus::Recipe> {};

// Files that cjpeg writes progressive from the recipe's picture, with its
// default script and with ours, at 1/1 and 1/8 (where a plane shown a
// sample a block keeps its DC terms alone).
TEST_P(Coefficients, AreLibjpegsEveryBlock) {
    const corpus::Recipe& recipe = GetParam();
    test_files::TemporaryFolder folder;
    const std::string baselinePath = corpus::make(recipe, folder.path());
    const std::string ppm = folder.file("picture.ppm");
    const shell::Result decoded = shell::run("djpeg -pnm -outfile " + shell::quote(ppm) + " " + shell::quote(baselinePath));
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    JPEG_Info info;
    JPEG_Failure failure;
    const std::vector<uint8_t> baseline = test_files::read(baselinePath);
    ASSERT_EQ(JPEG_ReadInfo(baseline.data(), uint32_t(baseline.size()), &info, &failure), 1);
    // The recipe's options less -baseline, so that cjpeg writes 16-bit tables where it would.
    std::string options = recipe.cjpeg;
    const size_t at = options.find("-baseline");
    if (at != std::string::npos) options.erase(at, 9);
    for (const Script& script : kScripts) {
        const std::string path = folder.file(std::string(script.name) + ".jpg");
        if (!runScript("cjpeg", script, info.componentCount, ppm, path, folder, options)) continue;
        const std::vector<uint8_t> file = test_files::read(path);
        for (int scale : {1, 8}) expectCoefficientsOf(file, scale, script.name);
    }
}

class CutShort : public testing::TestWithParam<corpus::Recipe> {};

// libjpeg's default script cut at many offsets: the call says the data was
// cut, every block is wholly as the scans before left it or as the scan it
// was cut in made it, more blocks are made with more data, and a file cut
// just before a scan gives the picture of the scans before it.
TEST_P(CutShort, KeepsEveryBlockWholeAndShowsTheScansReceived) {
    test_files::TemporaryFolder folder;
    const DefaultTwin twinMade = defaultTwin(GetParam(), folder);
    ASSERT_TRUE(twinMade.read);
    const std::vector<uint8_t>& twin = twinMade.file;
    const int w = twinMade.info.width, h = twinMade.info.height;

    // The state after each scan: the file up to the next SOS, and an EOI.
    const std::vector<size_t> starts = scanStarts(twin);
    std::vector<Decoded> after;  // after[k]: the first k + 1 scans
    for (size_t k = 1; k <= starts.size(); ++k) {
        std::vector<uint8_t> prefix(twin.begin(), k < starts.size() ? twin.begin() + long(starts[k]) : twin.end());
        if (k < starts.size()) prefix.insert(prefix.end(), {0xFF, 0xD9});
        after.push_back(view(prefix, 1, 0, 0, w, h, w));
        ASSERT_EQ(after.back().result, 1) << "scans 1-" << k << ": " << after.back().failure;
        if (k >= 2 && k < starts.size()) {
            // Cut just before scan k + 1: the picture of the first k scans.
            std::vector<uint8_t> cut(twin.begin(), twin.begin() + long(starts[k]));
            const Decoded got = view(cut, 1, 0, 0, w, h, w);
            EXPECT_EQ(got.result, 0);
            EXPECT_EQ(got.failure, JPEG_Failure_Truncated);
            EXPECT_EQ(got.pixels, after.back().pixels) << "cut before scan " << k + 1;
        }
    }
    for (size_t k = 1; k < starts.size(); ++k) {
        const size_t begin = starts[k] + 16, end = k + 1 < starts.size() ? starts[k + 1] : twin.size() - 2;
        size_t madeBefore = 0;
        for (size_t cut = begin; cut < end; cut += std::max<size_t>(1, (end - begin) / 7)) {
            const Decoded got = view(std::vector<uint8_t>(twin.begin(), twin.begin() + long(cut)), 1, 0, 0, w, h, w);
            EXPECT_EQ(got.result, 0);
            EXPECT_EQ(got.failure, JPEG_Failure_Truncated) << "cut at " << cut;
            // Compared as 128-byte blocks: at 1/1 every block is 64 coefficients.
            const std::vector<uint8_t>& old = after[k - 1].memory;
            const std::vector<uint8_t>& made = after[k].memory;
            ASSERT_EQ(got.memory.size(), made.size());
            size_t madeBlocks = 0;
            for (size_t b = 0; b < made.size(); b += 128) {
                const bool isOld = std::equal(old.begin() + long(b), old.begin() + long(b) + 128, got.memory.begin() + long(b));
                const bool isMade = std::equal(made.begin() + long(b), made.begin() + long(b) + 128, got.memory.begin() + long(b));
                ASSERT_TRUE(isOld || isMade) << "cut at " << cut << ": block at byte " << b << " partly decoded";
                madeBlocks += isMade && !isOld;
            }
            EXPECT_GE(madeBlocks, madeBefore) << "cut at " << cut;
            madeBefore = madeBlocks;
        }
    }
}

std::string recipeName(const testing::TestParamInfo<corpus::Recipe>& p) { return p.param.name; }

INSTANTIATE_TEST_SUITE_P(Corpus, Twins, testing::ValuesIn(corpus::readable()), recipeName);
INSTANTIATE_TEST_SUITE_P(Corpus, Coefficients, testing::ValuesIn(corpus::readable()), recipeName);

// Cut short: a few files of each kind of sampling and restart interval.
std::vector<corpus::Recipe> cutRecipes() {
    std::vector<corpus::Recipe> chosen;
    for (const corpus::Recipe& r : corpus::readable()) {
        const std::string name = r.name;
        if (name == "rose_420_q75" || name == "rose_grey_q75" || name == "odd17x9_411" || name == "rose_422_q75")
            chosen.push_back(r);
    }
    return chosen;
}
INSTANTIATE_TEST_SUITE_P(Corpus, CutShort, testing::ValuesIn(cutRecipes()), recipeName);

}  // namespace
