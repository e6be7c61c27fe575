// The built-in title picture: its segment layout (read here independently
// of the decoder), its embedding, and the title screen as the simulated DS
// shows it; the committed pictures' reproduction from their source images.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "machine.h"
#include "script.h"
#include "test_files.h"
#include "titlescreen_jpg.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kPicture = std::string(QUORLEN_SOURCE_DIR) + "/data/titlescreen.jpg";

struct Segment {
    uint8_t marker;
    Bytes body;  // after the length field
};

// The segments from after SOI up to and including SOS; `scanData` is left
// at the first entropy-coded byte.
std::vector<Segment> headerSegments(const Bytes& file, size_t& scanData) {
    std::vector<Segment> segments;
    size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF) {
        size_t length = static_cast<size_t>(file[at + 2]) << 8 | file[at + 3];
        if (length < 2 || at + 2 + length > file.size()) break;
        segments.push_back({file[at + 1], Bytes(file.begin() + at + 4, file.begin() + at + 2 + length)});
        at += 2 + length;
        if (segments.back().marker == 0xDA) break;
    }
    scanData = at;
    return segments;
}

TEST(TitlePicture, HasTheSegmentLayoutOfTheTitle) {
    const Bytes file = test_files::read(kPicture);
    ASSERT_GE(file.size(), 4u);
    ASSERT_EQ(file[0], 0xFF);
    ASSERT_EQ(file[1], 0xD8);
    size_t scanData = 0;
    const std::vector<Segment> segments = headerSegments(file, scanData);
    std::vector<uint8_t> markers;
    for (const Segment& s : segments) markers.push_back(s.marker);
    // APP0, APP12, APP14, DQT, SOF0, DHT, SOS: no DRI, one segment of each table kind.
    ASSERT_EQ(markers, (Bytes{0xE0, 0xEC, 0xEE, 0xDB, 0xC0, 0xC4, 0xDA}));

    // JFIF 1.02, no density units, 100x100, no thumbnail.
    EXPECT_EQ(segments[0].body, (Bytes{'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 100, 0, 100, 0, 0}));
    // Tables 0 and 1 with 8-bit entries, in one segment.
    const Bytes& dqt = segments[3].body;
    ASSERT_EQ(dqt.size(), 2u * 65u);
    EXPECT_EQ(dqt[0], 0x00);
    EXPECT_EQ(dqt[65], 0x01);
    // 8-bit, 192 lines of 256; Y 2x2 on table 0, Cb and Cr 1x1 on table 1.
    EXPECT_EQ(segments[4].body, (Bytes{8, 0, 192, 1, 0, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}));
    // DC 0, DC 1, AC 0, AC 1 in one segment, which they fill exactly.
    const Bytes& dht = segments[5].body;
    Bytes tables;
    size_t at = 0;
    while (at + 17 <= dht.size()) {
        tables.push_back(dht[at]);
        size_t count = 0;
        for (int l = 0; l < 16; ++l) count += dht[at + 1 + l];
        at += 17 + count;
    }
    EXPECT_EQ(tables, (Bytes{0x00, 0x01, 0x10, 0x11}));
    EXPECT_EQ(at, dht.size());
    // Y with DC 0 and AC 0, Cb and Cr with DC 1 and AC 1, spectral 0-63, no approximation.
    EXPECT_EQ(segments[6].body, (Bytes{3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}));

    // The entropy-coded data holds no marker (every 0xFF is stuffed) and EOI ends the file.
    ASSERT_GE(file.size(), scanData + 2);
    for (size_t i = scanData; i + 2 < file.size(); ++i) {
        if (file[i] != 0xFF) continue;
        ASSERT_EQ(file[i + 1], 0x00) << "marker inside the entropy-coded data at " << i;
        ++i;
    }
    EXPECT_EQ(file[file.size() - 2], 0xFF);
    EXPECT_EQ(file[file.size() - 1], 0xD9);
}

TEST(TitlePicture, IsEmbeddedWholeWithItsSizeAndEnd) {
    const Bytes file = test_files::read(kPicture);
    ASSERT_EQ(titlescreen_jpg_size, file.size());
    EXPECT_EQ(static_cast<size_t>(titlescreen_jpg_end - titlescreen_jpg), file.size());
    EXPECT_EQ(std::memcmp(titlescreen_jpg, file.data(), file.size()), 0);
}

bool onPath(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Each committed picture and the script that makes it from its source image.
struct MadePicture {
    const char* name;
    const char* picture;  // from the source folder
    const char* script;
};

class CommittedPicture : public testing::TestWithParam<MadePicture> {};

TEST_P(CommittedPicture, IsWhatItsScriptMakesFromTheSourceImage) {
    if (access("/usr/bin/convert", X_OK) != 0 || !onPath("cjpeg") || !onPath("python3"))
        GTEST_SKIP() << "needs imagemagick, libjpeg-turbo-progs and python3";
    test_files::TemporaryFolder folder;
    const std::string made = folder.file("made.jpg");
    const std::string script = std::string(QUORLEN_SOURCE_DIR) + "/" + GetParam().script;
    const std::string command = "'" + script + "' '" + made + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(test_files::read(made) == test_files::read(std::string(QUORLEN_SOURCE_DIR) + "/" + GetParam().picture))
        << GetParam().script << " makes another file";
}

INSTANTIATE_TEST_SUITE_P(
    Data, CommittedPicture,
    testing::Values(MadePicture{"Title", "data/titlescreen.jpg", "tools/title/make-titlescreen.sh"},
                    // The 1024x768 photograph that scaled decoding is checked and timed on.
                    MadePicture{"Photo", "data/photo.jpg", "tools/photo/make-photo.sh"}),
    [](const testing::TestParamInfo<MadePicture>& p) { return std::string(p.param.name); });

// The photographs that the decoder is timed on: one script makes them all,
// into a folder; it makes exactly the committed pictures, byte for byte.
TEST(BenchPictures, AreWhatTheirScriptMakesFromTheSourceImages) {
    if (access("/usr/bin/convert", X_OK) != 0 || !onPath("cjpeg"))
        GTEST_SKIP() << "needs imagemagick and libjpeg-turbo-progs";
    test_files::TemporaryFolder folder;
    const std::string script = std::string(QUORLEN_SOURCE_DIR) + "/tools/bench-pictures/make-bench-pictures.sh";
    const std::string command = "'" + script + "' '" + folder.path() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string committed = std::string(QUORLEN_SOURCE_DIR) + "/data/bench";
    std::vector<std::string> pictures;
    for (const std::string& name : test_files::namesIn(committed))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0) pictures.push_back(name);
    EXPECT_EQ(test_files::namesIn(folder.path()), pictures);
    for (const std::string& name : pictures)
        EXPECT_TRUE(test_files::read(folder.file(name)) == test_files::read(committed + "/" + name))
            << "the script makes another " << name;
}

TEST(TitleScreen, ShowsThePictureAsQuorlenJpegDecodesIt) {
    test_files::TemporaryFolder folder;
    const std::string png = folder.file("title.png");
    const std::string command = std::string("'") + QUORLEN_JPEG + "' '" + kPicture + "' '" + png + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const test_files::RgbImage decoded = test_files::readPng(png);
    ASSERT_EQ(decoded.width, sim::kScreenWidth);
    ASSERT_EQ(decoded.height, sim::kScreenHeight);
    const int width = decoded.width, height = decoded.height;

    // Frame 0 decodes the picture; the frame shown at the start of frame 2
    // holds it on the lower screen, the title still waiting.
    sim::Picture shown{};
    sim::runProgram([&](sim::Machine& m) {
        if (m.frame == 2) {
            shown = m.lastFrame;
            throw sim::RunEnded{};
        }
    });
    const uint16_t* lower = sim::viewPixels(shown, sim::View::Bottom);
    int differing = 0;
    for (int i = 0; i < width * height; ++i) {
        for (int channel = 0; channel < 3; ++channel) {
            int screen = (lower[i] >> (5 * channel)) & 31;
            int tool = decoded.rgb[3 * i + channel] >> 3;
            if (screen != tool && ++differing <= 5)
                ADD_FAILURE() << "pixel (" << i % width << ", " << i / width << ") channel " << channel << ": screen "
                              << screen << ", quorlen-jpeg " << tool;
        }
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
