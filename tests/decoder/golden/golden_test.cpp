// The decoder's whole output, bit for bit, on every benchmark picture, the
// built-in title picture and the conformance corpus, against checksums
// recorded from the decoder as it stood before any speed work. A faster
// decoder must keep every one of them.
//
// The pictures are made again at test time by the same Debian tools and
// recipes as the benchmark (tests/bench/make_pictures.sh) and the conformance
// tests. Each record keeps the checksum of the file as well, so that a new
// ImageMagick or cjpeg, which would write other files, is told apart from a
// change of the decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "corpus.h"
#include "jpeg.h"
#include "test_files.h"

namespace {

struct Golden {
    const char* name;    // file name without .jpg
    uint64_t file;       // FNV-1a 64 of the file's bytes
    int result;          // what JPEG_Decoder_ReadHeaders and then ReadImage returned
    int failure;         // JPEG_Decoder::failure afterwards
    int64_t consumed;    // where ReadImage left the cursor, from the start of the data
    uint64_t pixels;     // FNV-1a 64 of both output areas (see decode)
};

struct Outcome {
    uint64_t file = 0;
    int result = 0;
    int failure = 0;
    int64_t consumed = 0;
    uint64_t pixels = 0;
};

constexpr uint64_t kFnvOffset = 0xCBF29CE484222325u;

uint64_t fnv(uint64_t hash, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3u;
    return hash;
}

// One pass of the decoder into a `width` x `height` output filled beforehand
// with a pattern, so that pixels it leaves alone count as well; the data lies
// in a heap block of exactly its size, so that a sanitized build sees a read
// past it.
uint64_t decodeInto(const std::vector<uint8_t>& bytes, int width, int height, uint64_t hash, Outcome& outcome) {
    std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    std::vector<uint16_t> out(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint16_t>(i * 0x9E37u);
    JPEG_Decoder decoder;
    const uint8_t* cursor = data.get();
    int result = JPEG_Decoder_ReadHeaders(&decoder, &cursor, data.get() + bytes.size());
    if (result) result = JPEG_Decoder_ReadImage(&decoder, &cursor, out.data(), width, height);
    outcome.result = result;
    outcome.failure = decoder.failure;
    outcome.consumed = cursor - data.get();
    for (uint16_t pixel : out) {
        uint8_t halves[2] = {static_cast<uint8_t>(pixel), static_cast<uint8_t>(pixel >> 8)};
        hash = fnv(hash, halves, 2);
    }
    return hash;
}

// Two decodes: into an output of the frame's size, where MCUs that cross its
// edges are not written, and into one rounded up to whole 32-pixel squares,
// where every MCU is written with the padding it decodes.
Outcome decode(const std::vector<uint8_t>& bytes) {
    Outcome outcome;
    outcome.file = fnv(kFnvOffset, bytes.data(), bytes.size());
    JPEG_Decoder decoder;
    const uint8_t* cursor = bytes.data();
    if (!JPEG_Decoder_ReadHeaders(&decoder, &cursor, bytes.data() + bytes.size())) return outcome;
    int width = decoder.frame.width, height = decoder.frame.height;
    uint64_t hash = decodeInto(bytes, width, height, kFnvOffset, outcome);
    outcome.pixels = decodeInto(bytes, (width + 31) / 32 * 32, (height + 31) / 32 * 32, hash, outcome);
    return outcome;
}

// The record as a line of this file's tables, printed with every mismatch so
// that a deliberate change of the output can be recorded from the failure.
std::string asRecord(const std::string& name, const Outcome& outcome) {
    char line[256];
    std::snprintf(line, sizeof line, "{\"%s\", 0x%016llXu, %d, %d, %lld, 0x%016llXu},", name.c_str(),
                  static_cast<unsigned long long>(outcome.file), outcome.result, outcome.failure,
                  static_cast<long long>(outcome.consumed), static_cast<unsigned long long>(outcome.pixels));
    return line;
}

void expectGolden(const Golden& golden, const std::vector<uint8_t>& bytes) {
    Outcome outcome = decode(bytes);
    ASSERT_EQ(outcome.file, golden.file)
        << golden.name << ": the tools wrote another file than the one recorded, so its outputs say nothing "
        << "about the decoder; now " << asRecord(golden.name, outcome);
    bool same = outcome.result == golden.result && outcome.failure == golden.failure &&
                outcome.consumed == golden.consumed && outcome.pixels == golden.pixels;
    EXPECT_TRUE(same) << golden.name << ": the decoder's output changed; now " << asRecord(golden.name, outcome);
}

// The pictures of make bench, in the order that make_pictures.sh prints them:
// the title, the committed photographs of data/bench, then the made ones.
const Golden kBenchPictures[] = {
    {"titlescreen", 0x80B6A77B6AB928DBu, 1, 0, 5969, 0xC8AA2979392C8E7Du},
    {"boats-256x192-420-q75", 0x91914AD9FA366C8Cu, 1, 0, 11463, 0x074ACFF3CD063EF5u},
    {"boats-256x192-420-q95", 0x2057E66BFF6DF211u, 1, 0, 26127, 0x3E638F691641E249u},
    {"boats-256x192-422-q75", 0x9F9F6D18BC1C828Au, 1, 0, 12306, 0x3E8FAEA01E3A8D8Du},
    {"forest-256x192-420-q75", 0xD304A31B9D94C6E8u, 1, 0, 9704, 0xA5509FC40D0B4699u},
    {"grey-256x192-grey-q75", 0x081CE782E2EF8021u, 1, 0, 10947, 0x003D145A544BDB9Du},
    {"leaf-256x192-420-q75", 0x886B11B0AF8B1059u, 1, 0, 9129, 0xEE6BDB9196D8EEDDu},
    {"wizard-256x192-420-q75", 0x843F68F35772334Bu, 1, 0, 8670, 0xD2A790972190A111u},
    {"wizard-256x192-422-q75", 0x9105868D1B45DA1Fu, 1, 0, 9388, 0x110A652CC91C2845u},
    {"wizard-256x192-444-q75", 0xA1B0D6AF7DB75E7Eu, 1, 0, 10541, 0xE2C9B35B64E4804Du},
    {"wizard-256x192-grey-q75", 0x88A51C19AC31BB89u, 1, 0, 7453, 0x69692687FF618071u},
    {"wizard-256x192-420-q95", 0x25881383B83EFA82u, 1, 0, 18523, 0x0DB1EA4EF68A0349u},
    {"wizard-256x192-422-q95", 0xAC1F4F2F9C835D42u, 1, 0, 20395, 0x4DD078902CF9E9A1u},
    {"wizard-256x192-444-q95", 0x55066571BACAFD16u, 1, 0, 23475, 0xA8049A25EA928125u},
    {"wizard-256x192-grey-q95", 0xC6A8D22C53E783CDu, 1, 0, 15597, 0x1BD98F26514160EDu},
    {"wizard-1024x768-420-q75", 0xF5B549FDB80E63DFu, 1, 0, 70270, 0xF18A9122E42175DDu},
};

// corpus::readable(), in its order.
const Golden kConformanceCorpus[] = {
    {"rose_444_q75", 0x22C539B24572DB29u, 1, 0, 1883, 0x15794945728E9F54u},
    {"rose_422_q75", 0x595E9634523AC37Bu, 1, 0, 1687, 0x818CB144EDF3F16Cu},
    {"rose_420_q75", 0x52EF7C9C8564AADFu, 1, 0, 1553, 0x3D58839AB55F8F2Du},
    {"rose_411_q75", 0x750F195D8F59E7E5u, 1, 0, 1578, 0x0038250E124E0CCBu},
    {"rose_1x2_q75", 0xBA2CC89428A6A60Du, 1, 0, 1676, 0x87599F703393DE32u},
    {"rose_grey_q75", 0x76C6B7A22F4E1F66u, 1, 0, 1071, 0x39C65C8F63F3A9D6u},
    {"rose_grey2x2_q75", 0x3AEDCB1775723E67u, 1, 0, 1071, 0x39C65C8F63F3A9D6u},
    {"tiny1x1_420", 0x4D987EDFE22C76A3u, 1, 0, 633, 0xF365D4B3B66D155Fu},
    {"tiny1x1_411", 0x0AB018AEC1228034u, 1, 0, 633, 0x5CC87575E8879718u},
    {"tiny1x1_grey2x2", 0xF922E308C01F7D00u, 1, 0, 332, 0xB53466FB2FA03FA6u},
    {"block8x8_444", 0x72D450B7371F0F81u, 1, 0, 665, 0x772E852421650FE6u},
    {"block8x8_420", 0x61FAD5FF7B345D7Au, 1, 0, 665, 0x7AEA0A79DA7D1AF0u},
    {"odd17x9_411", 0x981AB5BCBE2CE855u, 1, 0, 678, 0xBB6B405251337D04u},
    {"odd33x31_1x2_optimize", 0x319E7538876D8459u, 1, 0, 590, 0xDD8D164E18441360u},
    {"odd250x40_422_restart1row", 0xBBD91EE8195EF10Eu, 1, 0, 2905, 0x86DEE0E1C1710592u},
    {"logo_420_q5", 0x153E3B1428AE9A12u, 1, 0, 1292, 0xDF375B9087456688u},
    {"logo_420_q10", 0x0D4B2EEBFC60A378u, 1, 0, 1561, 0xB247B4F5A19AE057u},
    {"logo_420_q25", 0xF8CA4EF418F46BB0u, 1, 0, 2145, 0x7DB4259B8C706CE8u},
    {"logo_420_q50", 0xA38DABA515CDD380u, 1, 0, 2863, 0xA06CE6E858D522C0u},
    {"logo_420_q75_optimize", 0xBCE2C24E1D56A77Au, 1, 0, 3520, 0x742C81DDD5ADC680u},
    {"logo_420_q90_restart2", 0xAC496BA59466D504u, 1, 0, 5871, 0xF358680B37808ACBu},
    {"logo_420_q100", 0x27484443453D5905u, 1, 0, 12699, 0x7A9C112ED7A1EDA3u},
    {"logo_444_q100_optimize", 0x71986F840824EBDEu, 1, 0, 131415, 0xF766BC0D63FCBE85u},
    {"logo_411_q5", 0x1717BC73CD5DC410u, 1, 0, 8623, 0x31BF62E0477DE325u},
    {"wizard_422_q50_restart1row", 0x6EB2A89C1CD36357u, 1, 0, 8069, 0xC504D6C7E07E786Du},
    {"wizard_1x2_q30_restart7", 0x06F3C60B658CF4E0u, 1, 0, 6491, 0x46E3B675549D987Du},
    {"wizard_420_q95_optimize_restart1row", 0x16F4433270FCF96Bu, 1, 0, 74180, 0x846BC5D00A1B7BA9u},
    {"granite_grey_q60_restart3", 0x25B78BC731F5A1B6u, 1, 0, 2156, 0x7EDA6BAC60F3EA9Du},
    {"granite_grey2x2_q95_optimize_restart5", 0x1D1955DBE895705Du, 1, 0, 7277, 0x782A91672B4CB59Du},
    {"granite_1x2_q10_optimize", 0xE140C00CC747AD2Bu, 1, 0, 414, 0x439D9B26E716D725u},
    {"plasma_420_q20_restart1", 0x26D4A93AE0216383u, 1, 0, 1180, 0xE5B08675A980B684u},
    {"plasma_444_q100_optimize", 0x64EB10078ADFDFBAu, 1, 0, 15836, 0xBD90BA07C5F7B4FBu},
    {"plasma_411_q40_restart1row", 0x8E58935F74A9A715u, 1, 0, 1496, 0xBC8E0168F5D2A0E1u},
    {"plasma_422_q100_optimize_restart1", 0x3F99277DE7394AE1u, 1, 0, 11180, 0xCAA15780771918B5u},
    {"plasma_grey_q5", 0x8DC6D562A3030CF1u, 1, 0, 471, 0xE96C2CB1D1905819u},
    {"plasma_grey2x2_q40_restart1", 0x66FA1D21AB5A5AFAu, 1, 0, 1297, 0xF844C29E43DB0F7Cu},
    {"wizard_422_q50_restart1row_fill", 0x0639A5FE5CB6A82Fu, 1, 0, 8109, 0xC504D6C7E07E786Du},
    {"plasma_420_q20_restart1_fill", 0x095B4DB7C8D09412u, 1, 0, 1215, 0xE5B08675A980B684u},
};

// The title picture cut short and damaged (see variant), where the bit
// buffer's reads near the end of the data and the refusals matter.
const Golden kTitleVariants[] = {
    {"cut-100", 0xE3227C185E6561BAu, 0, 0, 0, 0x0000000000000000u},
    {"cut-1000", 0xB8CEFBCDB44748E1u, 0, 1, 367, 0x77BE42D260D73FB5u},
    {"cut-2500", 0x68AFA789F289D25Eu, 0, 1, 367, 0xB08516AB4C6CE5E5u},
    {"cut-4000", 0x9A483E0DA7D53E8Eu, 0, 1, 367, 0x1DCA6CA377C9EA85u},
    {"cut-5500", 0xA5992AF381490E4Cu, 0, 1, 367, 0xF02EF20D84954565u},
    {"cut-5950", 0xF272AF39E14D842Fu, 0, 1, 367, 0x403637E39E154665u},
    {"cut-5965", 0xCFBD6CA130D0CBC8u, 0, 1, 367, 0x403637E39E154665u},
    {"cut-5966", 0xCFAB69E5F2CA593Cu, 0, 1, 367, 0x403637E39E154665u},
    {"cut-5967", 0xAA9E96BB8DD6535Fu, 1, 0, 5967, 0xC8AA2979392C8E7Du},
    {"cut-5968", 0xC1CDC0B2033018E0u, 1, 0, 5968, 0xC8AA2979392C8E7Du},
    {"damaged-1", 0xCCEF573ACD8A0022u, 1, 0, 5969, 0xC2B12A5D689F7719u},
    {"damaged-2", 0xFB3D15A878568A55u, 0, 15, 367, 0x1E6AAC7240C7904Du},
    {"damaged-3", 0x55A703CC4C31B9DFu, 0, 15, 367, 0xF89552BF97FB9F3Du},
    {"damaged-4", 0x4D7E5040815AF17Cu, 0, 15, 367, 0xE0424BD079B9C869u},
    {"damaged-5", 0x780E34D1222036C1u, 1, 0, 5969, 0x46C7E8BECD33601Du},
    {"damaged-6", 0xE7BF35F96C4227D2u, 0, 15, 367, 0x2139E4DD3D2FCE05u},
    {"damaged-7", 0xCCE1BF6A2BAB1CE7u, 0, 15, 367, 0xF4C8E2B3BB423E9Du},
    {"damaged-8", 0x07B01E3C61245FDDu, 0, 15, 367, 0xB5EAD6D0992F1769u},
    {"damaged-9", 0x70F522E1876286B0u, 0, 15, 367, 0x58A1DB1EFF5918F1u},
    {"damaged-10", 0x958FE475FBDE3B2Du, 0, 15, 367, 0x953E107CA546A715u},
    {"damaged-11", 0x113E8E004232D4CCu, 1, 0, 5969, 0x3C7DC04562FC3D39u},
    {"damaged-12", 0x2F1212AC4B840678u, 1, 0, 5921, 0xC993025A9376C3B5u},
    {"damaged-13", 0x001CFFD81770963Eu, 0, 15, 367, 0x21B29CD18AEFA8A9u},
    {"damaged-14", 0xEC8EDCCA556D637Eu, 1, 0, 5969, 0xCE502A1ED1EDC6E9u},
    {"damaged-15", 0x4AFBA9B37591C653u, 1, 0, 5945, 0xF7D80599144DB88Du},
    {"damaged-16", 0xBDBD0E15AD20F1D1u, 1, 0, 5945, 0xBB909AE3A389C389u},
};

// The title picture cut to `name`'s length ("cut-N"), or with a few bytes of
// its entropy-coded data replaced by a fixed generator ("damaged-SEED").
std::vector<uint8_t> variant(const std::vector<uint8_t>& title, const std::string& name) {
    if (name.rfind("cut-", 0) == 0) {
        size_t length = std::stoul(name.substr(4));
        return std::vector<uint8_t>(title.begin(), title.begin() + static_cast<std::ptrdiff_t>(length));
    }
    std::vector<uint8_t> bytes = title;
    size_t scan = 2;
    while (scan + 1 < bytes.size() && !(bytes[scan] == 0xFF && bytes[scan + 1] == 0xDA)) ++scan;
    size_t first = scan + 14;  // past the three-component scan header
    uint32_t state = static_cast<uint32_t>(std::stoul(name.substr(8))) * 2654435761u;
    for (int i = 0; i < 6; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[first + state % (bytes.size() - 2 - first)] = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

std::string baseName(const std::string& path) {
    std::string base = path.substr(path.find_last_of('/') + 1);
    return base.substr(0, base.find_last_of('.'));
}

TEST(Golden, BenchPicturesDecodeAsRecorded) {
    test_files::TemporaryFolder folder;
    std::string command = std::string(QUORLEN_SOURCE_DIR) + "/tests/bench/make_pictures.sh '" + folder.path() + "'";
    FILE* list = popen(command.c_str(), "r");
    ASSERT_NE(list, nullptr);
    std::vector<std::string> paths;
    char line[4096];
    while (std::fgets(line, sizeof line, list)) {
        std::string path(line);
        if (!path.empty() && path.back() == '\n') path.pop_back();
        paths.push_back(path);
    }
    ASSERT_EQ(pclose(list), 0) << command;
    ASSERT_EQ(paths.size(), std::size(kBenchPictures)) << "make_pictures.sh makes another set of pictures";
    for (size_t i = 0; i < paths.size(); ++i) {
        ASSERT_EQ(baseName(paths[i]), kBenchPictures[i].name);
        expectGolden(kBenchPictures[i], test_files::read(paths[i]));
    }
}

TEST(Golden, ConformanceCorpusDecodesAsRecorded) {
    test_files::TemporaryFolder folder;
    const std::vector<corpus::Recipe>& recipes = corpus::readable();
    ASSERT_EQ(recipes.size(), std::size(kConformanceCorpus)) << "the conformance corpus has changed";
    for (size_t i = 0; i < recipes.size(); ++i) {
        ASSERT_STREQ(recipes[i].name, kConformanceCorpus[i].name);
        expectGolden(kConformanceCorpus[i], test_files::read(corpus::make(recipes[i], folder.path())));
    }
}

TEST(Golden, TitleCutShortOrDamagedDecodesAsRecorded) {
    std::vector<uint8_t> title = test_files::read(std::string(QUORLEN_SOURCE_DIR) + "/data/titlescreen.jpg");
    for (const Golden& golden : kTitleVariants) expectGolden(golden, variant(title, golden.name));
}

}  // namespace
