/*
 * Converts sample JPEGs held in a workspace and checks either the resulting stream or the error
 * text. A test loads a sample into the workspace's image, converts it with chosen options, then
 * reads the output from that same image. Because a successful conversion replaces the image's
 * data, tests load the sample again before converting it anew.
 */
#include "conversion/ImageConversion.h"

#include <gtest/gtest.h>

#include "core/TextLines.h"
#include "tests/support/RunMessages.h"
#include "tests/support/TestImages.h"
#include "tests/support/WholePictures.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;

// GoogleTest builds a new fixture for each test, so the quality the image remembers lasts across
// conversions within a test but never reaches the next one.
class ImageConversionTest : public ::testing::Test {
protected:
    void Load(const char* sample) { image.LoadFromFile(SamplePath(sample)); }
    void Process(const ConversionOptions& options) {
        AsTheRunReports(catalogue, [&] { ConvertLoadedPicture(workspace, options); });
    }
    static ConversionOptions Pixels(const char* width, const char* height, bool proportional) {
        ConversionOptions options;
        options.size = SizeOptions{SizeMode::Pixels, proportional, width, height};
        return options;
    }
    // The quality the stream was written with, read from its luminance table.
    static int FirstLuminanceEntry(const std::vector<uint8_t>& stream) {
        const std::vector<int> entries = QuantisationEntries(stream);
        // -1 cannot be a table entry, so a stream without tables fails the comparison instead of
        // calling front() on an empty vector.
        return entries.empty() ? -1 : entries.front();
    }

    ConversionWorkspace workspace;
    // The references bind to parts of workspace, which must stay declared first because members
    // are initialised in declaration order.
    TJPEGImage& image = workspace.image;
    Bitmap& source = workspace.source_rows;
    LanguageCatalogue catalogue;
};

TEST_F(ImageConversionTest, SizeErrorsComeBeforeAnyDecoding) {
    Load("baseline_420_227x149.jpg");
    EXPECT_EQ(ErrorOf([&] { Process(Pixels("640", "", false)); }),
              "'' is not a valid integer value");
    EXPECT_FALSE(image.HasPicture());
    EXPECT_TRUE(source.Empty());
    // A stream that cannot be decoded reports its own error only after the size checks.
    Load("corrupt_decode_err8_32x176.jpg");
    EXPECT_EQ(ErrorOf([&] { Process(Pixels("", "", true)); }), "");
    EXPECT_EQ(ErrorOf([&] { Process(Pixels("10", "", true)); }), "JPEG error #8");
}

TEST_F(ImageConversionTest, EmptyFileErrorsDependOnProportions) {
    Load("empty_0_bytes.jpg");
    EXPECT_EQ(ErrorOf([&] { Process(Pixels("10", "", true)); }),
              "Invalid floating point operation");
    // With both sides given no ratio is needed, so the size step passes and the missing data is
    // what fails.
    EXPECT_EQ(ErrorOf([&] { Process(Pixels("10", "10", false)); }), "JPEG error #42");
}

TEST_F(ImageConversionTest, ResizesAndReencodesWithTheChosenProcess) {
    Load("progressive_420_227x149.jpg");
    ConversionOptions options = Pixels("100", "", true);
    Process(options);  // standard encoding selected
    Bitmap out = DecodeForTest(image.CompressedData());
    EXPECT_EQ(out.Width(), 100);
    // 149 / (227 / 100) is about 65.6, truncated to 65.
    EXPECT_EQ(out.Height(), 65);
    // 0xC0 is the baseline frame header: the progressive source does not decide the output's
    // process, the options do.
    EXPECT_EQ(MarkersOf(image.CompressedData())[4], 0xC0);

    Load("baseline_420_227x149.jpg");
    options.encoder.progressive = true;
    Process(options);
    const std::vector<int> markers = MarkersOf(image.CompressedData());
    EXPECT_NE(std::find(markers.begin(), markers.end(), 0xC2), markers.end());
}

TEST_F(ImageConversionTest, TargetBelowOnePixelGivesEmptyData) {
    Load("size_1x1.jpg");
    ConversionOptions options;
    options.size = SizeOptions{SizeMode::Percent, true, "1", ""};
    Process(options);
    // 1 percent of one pixel truncates to 0; the result still counts as present, with no bytes in
    // it.
    EXPECT_TRUE(image.HasCompressedData());
    EXPECT_TRUE(image.CompressedData().empty());
}

TEST_F(ImageConversionTest, QualityCarriesOverUntilTheObjectIsMadeAnew) {
    Load("baseline_420_227x149.jpg");
    Process(Pixels("50", "", true));
    const int at_90 = FirstLuminanceEntry(image.CompressedData());
    // From quality 50 up the table scale is 200 - 2 * quality, here 20.
    EXPECT_EQ(at_90, 3);  // 16 * 20 / 100, rounded

    ConversionOptions ticked = Pixels("50", "", true);
    ticked.change_quality = true;
    ticked.encoder.quality = 40;
    Load("baseline_420_227x149.jpg");
    Process(ticked);
    const int at_40 = FirstLuminanceEntry(image.CompressedData());
    // Below 50 the scale is 5000 / quality, here 125.
    EXPECT_EQ(at_40, 20);  // 16 * 125 / 100

    // The box cleared again: still 40, not 90.
    Load("baseline_420_227x149.jpg");
    Process(Pixels("50", "", true));
    EXPECT_EQ(FirstLuminanceEntry(image.CompressedData()), at_40);
    EXPECT_EQ(image.CompressionQuality(), 40);
}

TEST_F(ImageConversionTest, SliderAtZeroEncodesAsQualityOne) {
    Load("baseline_420_227x149.jpg");
    ConversionOptions options = Pixels("50", "", true);
    options.change_quality = true;
    options.encoder.quality = 0;
    Process(options);
    EXPECT_EQ(image.CompressionQuality(), 0);
    // Quality 1 scales by 5000, and 16 * 5000 / 100 = 800 is clamped to 255, the most a baseline
    // table entry holds.
    EXPECT_EQ(FirstLuminanceEntry(image.CompressedData()), 255);
}

TEST_F(ImageConversionTest, TooWideATargetFailsAtEncoding) {
    Load("strip_65500x8.jpg");
    ConversionOptions options;
    // 65500 is libjpeg's usual limit for a side, so the unchanged width still encodes and one
    // column more is refused.
    options.size = SizeOptions{SizeMode::Percent, false, "100", "100"};
    Process(options);
    EXPECT_EQ(DecodeForTest(image.CompressedData()).Width(), 65500);
    Load("strip_65500x8.jpg");
    options.size = SizeOptions{SizeMode::Pixels, false, "65501", "8"};
    EXPECT_EQ(ErrorOf([&] { Process(options); }), "JPEG error #41");
}

}  // namespace
}  // namespace kestrova
