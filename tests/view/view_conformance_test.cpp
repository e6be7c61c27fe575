// The view at 1/1 writes what JPEG_DecompressImage writes, over every file
// of the conformance set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corpus.h"
#include "jpeg.h"
#include "test_files.h"

namespace {

constexpr uint16_t kUntouched = 0x1234;  // bit 15 clear: never a decoded pixel

class ViewAtFullSize : public testing::TestWithParam<corpus::Recipe> {};

// Each file's whole picture through the view, against JPEG_DecompressImage
// into an output of whole MCUs cut to the picture's size: the view also
// writes the part MCUs at the edges, which JPEG_DecompressImage leaves out of
// a smaller output. Where the picture is whole MCUs, the two outputs are the
// same buffer, bit for bit.
TEST_P(ViewAtFullSize, WritesWhatDecompressImageWrites) {
    const corpus::Recipe& recipe = GetParam();
    test_files::TemporaryFolder folder;
    const std::vector<uint8_t> file = test_files::read(corpus::make(recipe, folder.path()));
    const uint32_t length = static_cast<uint32_t>(file.size());

    JPEG_Info info;
    JPEG_Failure failure = JPEG_Failure_None;
    ASSERT_EQ(JPEG_ReadInfo(file.data(), length, &info, &failure), 1) << failure;
    int horzMax = 1, vertMax = 1;
    for (int f = 0; f < info.componentCount && info.componentCount > 1; ++f) {
        horzMax = std::max(horzMax, int(info.horzFactor[f]));
        vertMax = std::max(vertMax, int(info.vertFactor[f]));
    }
    const int width = info.width, height = info.height;
    const int mcuWidth = 8 * horzMax, mcuHeight = 8 * vertMax;
    const int roundedWidth = (width + mcuWidth - 1) / mcuWidth * mcuWidth;
    const int roundedHeight = (height + mcuHeight - 1) / mcuHeight * mcuHeight;

    std::vector<uint16_t> whole(static_cast<size_t>(roundedWidth) * roundedHeight, kUntouched);
    ASSERT_EQ(JPEG_DecompressImage(file.data(), length, whole.data(), roundedWidth, roundedHeight), 1);
    std::vector<uint16_t> viewed(static_cast<size_t>(width) * height, kUntouched);
    const JPEG_View view{viewed.data(), width, width, height, 1, 0, 0};
    ASSERT_EQ(JPEG_DecodeView(file.data(), length, &view, &failure), 1) << failure;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(viewed[static_cast<size_t>(y) * width + x], whole[static_cast<size_t>(y) * roundedWidth + x])
                << "pixel " << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(Corpus, ViewAtFullSize, testing::ValuesIn(corpus::readable()),
                         [](const testing::TestParamInfo<corpus::Recipe>& p) { return std::string(p.param.name); });

}  // namespace
