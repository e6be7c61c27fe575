// Our decoder against libjpeg-turbo on pictures made by Debian's tools: the
// entropy decoding must agree exactly, the pixels within what our fixed-point
// arithmetic explains, and what we do not read must be refused untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "corpus.h"
#include "failure_text.h"
#include "reference.h"
#include "test_files.h"

// The decoder's private stages (JPEG_DecodeCoefficients) are reached by
// compiling its source into this test, once.
#include "jpeg.cpp"

namespace {

// Limits in 5-bit units per channel, the largest and the mean difference
// over a picture: what the corpus shows, so that a change for the worse
// fails. Our arithmetic differs from libjpeg's by design (+63 in the luma
// term, truncated constants, the transform's floors where libjpeg rounds),
// most at low quality; a fault gives far more. Where a file departs further
// by design, its recipe declares which pixels and why (corpus::Departure).
constexpr int kLargestAllowed = 5;
constexpr double kMeanAllowed = 0.85;
// The mean of a picture smaller than a block is the rounding of a pixel or
// two: there only the largest difference is judged.
constexpr int kMeanFromPixels = 64;

struct Difference {
    int largest = 0;
    double sum = 0;
    long count = 0;
    double mean() const { return count ? sum / static_cast<double>(count) : 0.0; }
    void add(int d) {
        largest = std::max(largest, d);
        sum += d;
        ++count;
    }
};

struct Summary {
    int files = 0;
    int largest = 0;
    double meanSum = 0;
    double worstMean = 0;
};

// Per sampling, over the files that ran in this process; printed at the end.
std::map<std::string, Summary>& summaries() {
    static std::map<std::string, Summary> table;
    return table;
}

class SummaryPrinter : public testing::Environment {
    void TearDown() override {
        if (summaries().empty()) return;
        std::printf("\nAgainst libjpeg-turbo, 5-bit units per channel:\n%-10s %6s %8s %10s %11s\n", "sampling",
                    "files", "largest", "mean", "worst mean");
        for (const auto& [sampling, s] : summaries())
            std::printf("%-10s %6d %8d %10.3f %11.3f\n", sampling.c_str(), s.files, s.largest, s.meanSum / s.files,
                        s.worstMean);
    }
};
const testing::Environment* const kSummaryPrinter = testing::AddGlobalTestEnvironment(new SummaryPrinter);

int mcuWidth(const JPEG_Decoder& d, int horzMax) { return d.scan.componentCount == 1 ? 8 : 8 * horzMax; }
int mcuHeight(const JPEG_Decoder& d, int vertMax) { return d.scan.componentCount == 1 ? 8 : 8 * vertMax; }
int roundUp(int value, int step) { return (value + step - 1) / step * step; }

// Where each entropy-coded segment starts: after SOS, then after each RSTn
// and any fill bytes before it. Independent of the decoder's own give-back
// of unread bytes.
std::vector<const uint8_t*> segmentStarts(const uint8_t* data, const uint8_t* end) {
    std::vector<const uint8_t*> starts{data};
    while (end - data >= 2) {
        if (data[0] != 0xFF) {
            ++data;
        } else if (data[1] >= 0xD0 && data[1] <= 0xD7) {
            data += 2;
            starts.push_back(data);
        } else if (data[1] == 0x00) {
            data += 2;
        } else if (data[1] == 0xFF) {
            ++data;  // a fill byte
        } else {
            break;  // EOI or another marker ends the scan
        }
    }
    return starts;
}

int zigzagPosition(int natural) {
    for (int k = 0; k < 64; ++k)
        if (JPEG_ToZigZag[k] == natural) return k;
    return -1;
}

// Decodes every block of the scan with JPEG_DecodeCoefficients and an
// all-ones quantisation row, so that `zz` holds the quantised coefficients,
// and compares each block inside the picture with libjpeg's. Returns the
// faults found, at most a few.
std::vector<std::string> compareCoefficients(const std::vector<uint8_t>& file, const reference::Coefficients& ref) {
    std::vector<std::string> faults;
    const uint8_t* end = file.data() + file.size();
    JPEG_Decoder decoder{};
    const uint8_t* cursor = file.data();
    if (!JPEG_Decoder_ReadHeaders(&decoder, &cursor, end)) return {"the headers were refused"};
    const JPEG_ScanHeader& scan = decoder.scan;
    const int count = scan.componentCount;
    if (count < 1 || count > 4 || count != static_cast<int>(ref.components.size()))
        return {"the scan does not hold every component"};

    struct ScanComponent {
        const reference::Component* ref = nullptr;
        JPEG_DecodeTable dc{}, ac{};
    };
    std::vector<ScanComponent> components(count);
    for (int c = 0; c < count; ++c) {
        for (const reference::Component& rc : ref.components)
            if (rc.selector == scan.componentList[c].selector) components[c].ref = &rc;
        if (!components[c].ref) return {"a scan component has no frame component"};
        const uint8_t* dc = decoder.dcTables[scan.componentList[c].dcTable & 3];
        const uint8_t* ac = decoder.acTables[scan.componentList[c].acTable & 3];
        JPEG_Failure failure = JPEG_Failure_None;
        if (!dc || !ac || !JPEG_DecodeTable_Read(&components[c].dc, dc, end, JPEG_TableKind_Dc, &failure) ||
            !JPEG_DecodeTable_Read(&components[c].ac, ac, end, JPEG_TableKind_Ac, &failure))
            return {"a Huffman table was refused"};
    }

    // A scan of one component is non-interleaved: one block per MCU, in
    // raster order over the component's own blocks.
    const bool interleaved = count > 1;
    const int mcusAcross = interleaved ? (ref.width + 8 * ref.horzMax - 1) / (8 * ref.horzMax)
                                       : components[0].ref->widthInBlocks;
    const int mcusDown = interleaved ? (ref.height + 8 * ref.vertMax - 1) / (8 * ref.vertMax)
                                     : components[0].ref->heightInBlocks;
    const std::vector<const uint8_t*> starts = segmentStarts(cursor, end);
    size_t segment = 0;
    const uint8_t* data = starts[0];
    uint32_t bitsLeft = 0, bitsData = 0;
    int32_t dcLast[4] = {};
    int32_t ones[64];
    std::fill(std::begin(ones), std::end(ones), 1);
    JPEG_Placement placement;
    JPEG_Placement_Make(&placement, ones);

    for (int mcu = 0; mcu < mcusAcross * mcusDown && faults.size() < 4; ++mcu) {
        if (decoder.restartInterval != 0 && mcu > 0 && mcu % static_cast<int>(decoder.restartInterval) == 0) {
            if (++segment >= starts.size()) return {"fewer restart markers than intervals"};
            data = starts[segment];
            bitsLeft = bitsData = 0;
            std::fill(std::begin(dcLast), std::end(dcLast), 0);
        }
        const int mcuX = mcu % mcusAcross, mcuY = mcu / mcusAcross;
        for (int c = 0; c < count; ++c) {
            const reference::Component& rc = *components[c].ref;
            const int across = interleaved ? rc.horzFactor : 1, down = interleaved ? rc.vertFactor : 1;
            for (int by = 0; by < down; ++by) {
                for (int bx = 0; bx < across; ++bx) {
                    int32_t zz[64] = {};
                    if (!JPEG_DecodeCoefficients(&dcLast[c], zz, JPEG_PlaceBy(&placement), &components[c].dc,
                                                 &components[c].ac, &data, &bitsLeft, &bitsData, end))
                        return {"JPEG_DecodeCoefficients found damage in MCU " + std::to_string(mcu)};
                    const int row = mcuY * down + by, col = mcuX * across + bx;
                    // Blocks of an MCU beyond the component's edge are padding
                    // that libjpeg does not keep.
                    if (row >= rc.heightInBlocks || col >= rc.widthInBlocks) continue;
                    const auto& expected = rc.blocks[static_cast<size_t>(row) * rc.widthInBlocks + col];
                    for (int n = 0; n < 64; ++n) {
                        // The image loop's blocks are in column order.
                        const int32_t ours = zz[JPEG_ColumnOrder(uint32_t(n))];
                        if (ours == expected[n]) continue;
                        faults.push_back("component " + std::to_string(rc.selector) + " block (" +
                                         std::to_string(col) + ", " + std::to_string(row) + ") zigzag position " +
                                         std::to_string(zigzagPosition(n)) + ": ours " + std::to_string(ours) +
                                         ", libjpeg " + std::to_string(expected[n]));
                        break;
                    }
                }
            }
        }
    }
    return faults;
}

// Where our arithmetic departs from libjpeg's by design, pixel by pixel,
// judged from the exact inverse DCT of libjpeg's coefficients: the kinds of
// corpus::Departure. A pixel takes the furthest kind of its samples.
enum PixelKind : uint8_t {
    kInRange,
    // A sample beyond 0..255: libjpeg clamps it before colour conversion, we do not.
    kUnclamped,
    // A sample near or beyond what a signed 8-bit half-scale sample holds
    // (pixel values -128..383): our transform's prescribed 8-bit store wraps.
    kWrapped,
};

std::vector<PixelKind> pixelKinds(const reference::Coefficients& ref) {
    const double pi = std::acos(-1.0);
    double basis[8][8];  // [position][frequency], with the 1/sqrt(2) of frequency 0 and the 1/2
    for (int x = 0; x < 8; ++x)
        for (int u = 0; u < 8; ++u) basis[x][u] = (u == 0 ? std::sqrt(0.5) : 1.0) * std::cos((2 * x + 1) * u * pi / 16) / 2;
    std::vector<PixelKind> mask(static_cast<size_t>(ref.width) * ref.height, kInRange);
    for (const reference::Component& rc : ref.components) {
        const int sampleWidth = rc.widthInBlocks * 8;
        std::vector<PixelKind> samples(static_cast<size_t>(sampleWidth) * rc.heightInBlocks * 8, kInRange);
        for (int b = 0; b < static_cast<int>(rc.blocks.size()); ++b) {
            const auto& block = rc.blocks[b];
            double rows[8][8];  // coefficients transformed along u: [v][x]
            for (int v = 0; v < 8; ++v)
                for (int x = 0; x < 8; ++x) {
                    double s = 0;
                    for (int u = 0; u < 8; ++u) s += basis[x][u] * block[v * 8 + u] * rc.quant[v * 8 + u];
                    rows[v][x] = s;
                }
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    double s = 128;
                    for (int v = 0; v < 8; ++v) s += basis[y][v] * rows[v][x];
                    // Margins of 8 pixel values cover the fixed-point error.
                    PixelKind d = s < -120 || s > 375 ? kWrapped : s < -8 || s > 263 ? kUnclamped : kInRange;
                    int sx = b % rc.widthInBlocks * 8 + x, sy = b / rc.widthInBlocks * 8 + y;
                    samples[static_cast<size_t>(sy) * sampleWidth + sx] = d;
                }
        }
        for (int y = 0; y < ref.height; ++y)
            for (int x = 0; x < ref.width; ++x) {
                int sx = x * rc.horzFactor / ref.horzMax, sy = y * rc.vertFactor / ref.vertMax;
                PixelKind& pixel = mask[static_cast<size_t>(y) * ref.width + x];
                pixel = std::max(pixel, samples[static_cast<size_t>(sy) * sampleWidth + sx]);
            }
    }
    return mask;
}

// One channel of one pixel compared.
struct Compared {
    int difference;
    PixelKind kind;
};

// The differences of the pixels whose kind `leftOut` does not declare.
Difference heldToLimits(const std::vector<Compared>& compared, const corpus::Departure& leftOut) {
    Difference held;
    for (const Compared& c : compared) {
        const bool declared = (c.kind == kUnclamped && leftOut.unclampedSamples) ||
                              (c.kind == kWrapped && leftOut.wrappedSamples);
        if (!declared) held.add(c.difference);
    }
    return held;
}

}  // namespace

// A failing case names its recipe, not its bytes.
namespace corpus {
void PrintTo(const Recipe& recipe, std::ostream* out) { *out << recipe.name; }
}  // namespace corpus

namespace {

class Conformance : public testing::TestWithParam<corpus::Recipe> {};

TEST_P(Conformance, DecodesLikeLibjpegTurbo) {
    const corpus::Recipe& recipe = GetParam();
    test_files::TemporaryFolder folder;
    const std::vector<uint8_t> file = test_files::read(corpus::make(recipe, folder.path()));

    reference::Coefficients coefficients;
    reference::Pixels expected, accurate;
    std::string error;
    ASSERT_TRUE(reference::readCoefficients(file, coefficients, error)) << error;
    ASSERT_TRUE(reference::decodePixels(file, reference::Transform::Fast, expected, error)) << error;
    ASSERT_TRUE(reference::decodePixels(file, reference::Transform::Accurate, accurate, error)) << error;

    for (const std::string& fault : compareCoefficients(file, coefficients)) ADD_FAILURE() << "entropy decoding: " << fault;

    // The output area: the picture rounded up to whole MCUs, cleared, so
    // that every MCU is written and a pixel left unwritten shows.
    JPEG_Decoder decoder{};
    const uint8_t* cursor = file.data();
    ASSERT_EQ(JPEG_Decoder_ReadHeaders(&decoder, &cursor, file.data() + file.size()), 1);
    const int outWidth = roundUp(coefficients.width, mcuWidth(decoder, coefficients.horzMax));
    const int outHeight = roundUp(coefficients.height, mcuHeight(decoder, coefficients.vertMax));
    std::vector<uint16_t> out(static_cast<size_t>(outWidth) * outHeight, 0);
    ASSERT_EQ(JPEG_Decoder_DecompressImage(&decoder, file.data(), static_cast<uint32_t>(file.size()), out.data(),
                                           outWidth, outHeight),
              1)
        << failureText(decoder.failure);

    const std::vector<PixelKind> kinds = pixelKinds(coefficients);
    std::vector<Compared> compared;
    long unwritten = 0, unstable = 0;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            uint16_t pixel = out[static_cast<size_t>(y) * outWidth + x];
            if (!(pixel & 0x8000)) ++unwritten;
            const size_t at = (static_cast<size_t>(y) * expected.width + x) * expected.channels;
            for (int channel = 0; channel < 3; ++channel) {
                int ours = (pixel >> (5 * channel)) & 31;
                const size_t sample = at + (expected.channels == 3 ? channel : 0);
                int theirs = expected.samples[sample] >> 3;
                // libjpeg's fast transform overflows on extreme coefficients
                // (quality 5) where its accurate one does not; there the
                // accurate one is the reference.
                if (std::abs(theirs - (accurate.samples[sample] >> 3)) > kLargestAllowed) {
                    theirs = accurate.samples[sample] >> 3;
                    ++unstable;
                }
                compared.push_back({std::abs(ours - theirs), kinds[static_cast<size_t>(y) * expected.width + x]});
            }
        }
    }
    EXPECT_EQ(unwritten, 0) << "pixels of the picture without bit 15";

    const Difference all = heldToLimits(compared, {});
    std::printf("%s (%s, %dx%d): largest %d, mean %.3f\n", recipe.name, recipe.sampling, coefficients.width,
                coefficients.height, all.largest, all.mean());
    if (unstable)
        std::printf("%s: %ld channel samples judged against libjpeg's accurate transform, its fast one being off "
                    "by more than %d\n",
                    recipe.name, unstable, kLargestAllowed);
    RecordProperty("largest", all.largest);
    RecordProperty("mean", std::to_string(all.mean()));
    Summary& summary = summaries()[recipe.sampling];
    summary.files += 1;
    summary.largest = std::max(summary.largest, all.largest);
    summary.meanSum += all.mean();
    summary.worstMean = std::max(summary.worstMean, all.mean());

    const bool judgeMean = expected.width * expected.height >= kMeanFromPixels;
    auto withinLimits = [&](const Difference& d) {
        return d.largest <= kLargestAllowed && (!judgeMean || d.mean() <= kMeanAllowed);
    };
    const corpus::Departure& declared = recipe.departure;
    const Difference held = heldToLimits(compared, declared);
    if (held.count != all.count) {
        EXPECT_STRNE(declared.reason, "") << "a departure without its reason";
        std::printf("%s: %ld pixels left out as declared (%s): largest %d, mean %.3f\n", recipe.name,
                    (all.count - held.count) / 3, declared.reason, held.largest, held.mean());
        RecordProperty("departure", declared.reason);
    }
    EXPECT_LE(held.largest, kLargestAllowed);
    if (judgeMean) {
        EXPECT_LE(held.mean(), kMeanAllowed);
    }

    // Each declared kind must be needed: held to the limits, it fails the file.
    if (declared.unclampedSamples) {
        corpus::Departure narrower = declared;
        narrower.unclampedSamples = false;
        EXPECT_FALSE(withinLimits(heldToLimits(compared, narrower)))
            << "declares unclamped samples, but meets the limits with them";
    }
    if (declared.wrappedSamples) {
        corpus::Departure narrower = declared;
        narrower.wrappedSamples = false;
        EXPECT_FALSE(withinLimits(heldToLimits(compared, narrower)))
            << "declares wrapped samples, but meets the limits with them";
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, Conformance, testing::ValuesIn(corpus::readable()),
                         [](const testing::TestParamInfo<corpus::Recipe>& p) { return std::string(p.param.name); });

// Reduced decoding against libjpeg-turbo's own at the same scale, in the
// same units. Below full size our samples saturate as libjpeg's do, so no
// file departs by design. Users are promised a largest difference of 8 and
// a mean of 1.0; the limits are what the corpus shows (largest 3, mean
// 0.86), so that a change for the worse fails. The mean is judged on
// pictures of kMeanFromPixels or more, as at full size.
constexpr int kScaledLargestAllowed = 4;
constexpr double kScaledMeanAllowed = 0.9;

struct ScaledSummary {
    int files = 0;
    int largest = 0;
    double meanSum = 0;
    double worstMean = 0;   // over the pictures whose mean is judged
    std::string worstFile;  // the file with the worst mean
};

std::map<int, ScaledSummary>& scaledSummaries() {
    static std::map<int, ScaledSummary> table;
    return table;
}

class ScaledSummaryPrinter : public testing::Environment {
    void TearDown() override {
        if (scaledSummaries().empty()) return;
        std::printf("\nReduced, against libjpeg-turbo's reduced decoding, 5-bit units per channel (worst mean\n"
                    "over the pictures of %d pixels or more):\n%-6s %6s %8s %10s %11s  %s\n",
                    kMeanFromPixels, "scale", "files", "largest", "mean", "worst mean", "worst file");
        for (const auto& [scale, s] : scaledSummaries())
            std::printf("1/%-4d %6d %8d %10.3f %11.3f  %s\n", scale, s.files, s.largest, s.meanSum / s.files,
                        s.worstMean, s.worstFile.c_str());
    }
};
const testing::Environment* const kScaledSummaryPrinter = testing::AddGlobalTestEnvironment(new ScaledSummaryPrinter);

// Decodes the whole picture at 1/scale into an area one pixel wider and
// taller than the reduced picture and compares it with libjpeg-turbo's.
void expectScaledLikeLibjpegTurbo(const std::string& name, const std::vector<uint8_t>& file, int scale) {
    reference::Pixels expected, accurate;
    std::string error;
    ASSERT_TRUE(reference::decodePixels(file, reference::Transform::Fast, expected, error, scale)) << error;
    ASSERT_TRUE(reference::decodePixels(file, reference::Transform::Accurate, accurate, error, scale)) << error;

    JPEG_Info info{};
    JPEG_Failure failure = JPEG_Failure_None;
    ASSERT_EQ(JPEG_ReadInfo(file.data(), static_cast<uint32_t>(file.size()), &info, &failure), 1)
        << failureText(failure);
    ASSERT_EQ(expected.width, (info.width + scale - 1) / scale);
    ASSERT_EQ(expected.height, (info.height + scale - 1) / scale);

    constexpr uint16_t kUntouched = 0x1234;  // bit 15 clear
    const int width = expected.width + 1, height = expected.height + 1;
    std::vector<uint16_t> out(static_cast<size_t>(width) * height, kUntouched);
    const JPEG_View view{out.data(), width, width, height, scale, 0, 0};
    ASSERT_EQ(JPEG_DecodeView(file.data(), static_cast<uint32_t>(file.size()), &view, &failure), 1)
        << failureText(failure);

    Difference all;
    long unwritten = 0, touched = 0, unstable = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint16_t pixel = out[static_cast<size_t>(y) * width + x];
            if (x == expected.width || y == expected.height) {
                touched += pixel != kUntouched;
                continue;
            }
            if (!(pixel & 0x8000)) ++unwritten;
            const size_t at = (static_cast<size_t>(y) * expected.width + x) * expected.channels;
            for (int channel = 0; channel < 3; ++channel) {
                const size_t sample = at + (expected.channels == 3 ? channel : 0);
                int theirs = expected.samples[sample] >> 3;
                // As at full size: where libjpeg's fast transform (still used
                // for chroma reconstructed at 8x8) overflows, its accurate one
                // is the reference.
                if (std::abs(theirs - (accurate.samples[sample] >> 3)) > kScaledLargestAllowed) {
                    theirs = accurate.samples[sample] >> 3;
                    ++unstable;
                }
                all.add(std::abs(((pixel >> (5 * channel)) & 31) - theirs));
            }
        }
    }
    EXPECT_EQ(unwritten, 0) << "pixels of the reduced picture without bit 15";
    EXPECT_EQ(touched, 0) << "pixels written beyond the reduced picture";
    std::printf("%s at 1/%d (%dx%d): largest %d, mean %.3f\n", name.c_str(), scale, expected.width,
                expected.height, all.largest, all.mean());
    if (unstable)
        std::printf("%s at 1/%d: %ld channel samples judged against libjpeg's accurate transform\n", name.c_str(),
                    scale, unstable);
    testing::Test::RecordProperty("largest", all.largest);
    testing::Test::RecordProperty("mean", std::to_string(all.mean()));
    const bool judgeMean = expected.width * expected.height >= kMeanFromPixels;
    ScaledSummary& summary = scaledSummaries()[scale];
    summary.files += 1;
    summary.largest = std::max(summary.largest, all.largest);
    summary.meanSum += all.mean();
    if (judgeMean && all.mean() >= summary.worstMean) {
        summary.worstMean = all.mean();
        summary.worstFile = name;
    }
    EXPECT_LE(all.largest, kScaledLargestAllowed);
    if (judgeMean) {
        EXPECT_LE(all.mean(), kScaledMeanAllowed);
    }
}

const int kReducedScales[] = {2, 4, 8};

class ScaledConformance : public testing::TestWithParam<std::tuple<corpus::Recipe, int>> {};

TEST_P(ScaledConformance, DecodesLikeLibjpegTurboAtTheSameScale) {
    const auto& [recipe, scale] = GetParam();
    test_files::TemporaryFolder folder;
    expectScaledLikeLibjpegTurbo(recipe.name, test_files::read(corpus::make(recipe, folder.path())), scale);
}

INSTANTIATE_TEST_SUITE_P(Corpus, ScaledConformance,
                         testing::Combine(testing::ValuesIn(corpus::readable()), testing::ValuesIn(kReducedScales)),
                         [](const testing::TestParamInfo<std::tuple<corpus::Recipe, int>>& p) {
                             return std::string(std::get<0>(p.param).name) + "_1of" +
                                    std::to_string(std::get<1>(p.param));
                         });

// The committed camera photograph, 1024x768 4:2:0, as a developer would show it.
class ScaledPhoto : public testing::TestWithParam<int> {};

TEST_P(ScaledPhoto, DecodesLikeLibjpegTurboAtTheSameScale) {
    expectScaledLikeLibjpegTurbo("photo", test_files::read(std::string(QUORLEN_SOURCE_DIR) + "/data/photo.jpg"),
                                 GetParam());
}

INSTANTIATE_TEST_SUITE_P(Data, ScaledPhoto, testing::ValuesIn(kReducedScales),
                         [](const testing::TestParamInfo<int>& p) { return "1of" + std::to_string(p.param); });

// Files outside what the decoder reads: refused with 0 and the reason,
// before a single pixel is written.
struct Refusal {
    const char* name;
    const char* cjpeg;
    JPEG_Failure failure;
};

class Refused : public testing::TestWithParam<Refusal> {};

TEST_P(Refused, WithoutWritingAPixel) {
    const Refusal& refusal = GetParam();
    test_files::TemporaryFolder folder;
    const corpus::Recipe recipe{refusal.name, "rose:", "", "", refusal.cjpeg};
    const std::vector<uint8_t> file = test_files::read(corpus::make(recipe, folder.path()));

    constexpr uint16_t kUntouched = 0x1234;
    std::vector<uint16_t> out(80 * 48, kUntouched);
    JPEG_Decoder decoder{};
    EXPECT_EQ(JPEG_Decoder_DecompressImage(&decoder, file.data(), static_cast<uint32_t>(file.size()), out.data(), 80, 48),
              0);
    EXPECT_EQ(decoder.failure, refusal.failure) << failureText(decoder.failure);
    EXPECT_EQ(std::count(out.begin(), out.end(), kUntouched), static_cast<long>(out.size()));
}

INSTANTIATE_TEST_SUITE_P(Corpus, Refused,
                         testing::Values(Refusal{"progressive", "-quality 75 -progressive", JPEG_Failure_Progressive},
                                         Refusal{"arithmetic", "-baseline -quality 75 -arithmetic",
                                                 JPEG_Failure_Arithmetic},
                                         // Without -baseline, cjpeg's tables at quality 5 need 16 bits.
                                         Refusal{"sixteen_bit_tables", "-quality 5", JPEG_Failure_SixteenBitTables}),
                         [](const testing::TestParamInfo<Refusal>& p) { return std::string(p.param.name); });

}  // namespace
