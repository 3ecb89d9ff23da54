// What the encoder is asked for besides the size: optimised Huffman tables and a limit on the
// output's bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "conversion/ImageConversion.h"
#include "tests/support/TestImages.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;

// A photograph-like picture: smooth shading with fine texture, which compresses like a photo
// across the whole range of qualities.
std::vector<uint8_t> MadePhoto() {
    unsigned seed = 99;
    return EncodeForTest(MakeRgb(480, 360,
                                 [&](int x, int y) {
                                     seed = seed * 1103515245u + 12345u;
                                     const int grain = static_cast<int>(seed >> 27);
                                     return std::array<uint8_t, 3>{
                                         uint8_t(x / 2 + grain), uint8_t(y / 2 + 40),
                                         uint8_t((x + y) / 4 + grain * 2)};
                                 }),
                         98);
}

class OutputQualityTest : public ::testing::Test {
protected:
    void SetUp() override { WriteBytes(source, MadePhoto()); }

    // Converts the source to half its size; the output's bytes, or empty when it failed (the
    // error in `error`).
    std::vector<uint8_t> Convert(const ConversionOptions& given, FileConversionResult* result,
                                 std::string* error = nullptr) {
        ConversionOptions options = given;
        options.size = SizeOptions{SizeMode::Percent, true, "50", ""};
        std::filesystem::remove(output);
        FileConversionResult converted;
        const std::string failure = ErrorOf([&] {
            converted = ConvertFile(workspace, source, OutputLocation::OfPath(output), options);
        });
        if (error != nullptr) *error = failure;
        if (result != nullptr) *result = std::move(converted);
        if (failure != "(no error)") return {};
        return ReadBytes(output);
    }
    std::vector<uint8_t> AtQuality(int quality) {
        ConversionOptions options;
        options.change_quality = true;
        options.encoder.quality = quality;
        return Convert(options, nullptr);
    }

    TemporaryFolder folder;
    const std::string source = folder.File("photo.jpg");
    const std::string output = folder.File("out.jpg");
    ConversionWorkspace workspace;
};

TEST_F(OutputQualityTest, OptimizedTablesKeepThePixelsInFewerBytes) {
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "standard");
        ConversionOptions options;
        options.change_quality = true;
        options.encoder = {85, progressive};
        const std::vector<uint8_t> plain = Convert(options, nullptr);
        options.encoder.optimize_coding = true;
        const std::vector<uint8_t> optimized = Convert(options, nullptr);
        ASSERT_FALSE(plain.empty());
        ASSERT_FALSE(optimized.empty());
        const Bitmap a = DecodeForTest(plain), b = DecodeForTest(optimized);
        ASSERT_EQ(a.Width(), b.Width());
        for (int y = 0; y < a.Height(); ++y) {
            ASSERT_EQ(std::memcmp(a.Row(y), b.Row(y), a.RowBytes()), 0) << "row " << y;
        }
        // Progressive streams have optimised tables already.
        if (progressive) {
            EXPECT_EQ(optimized.size(), plain.size());
        } else {
            EXPECT_LT(optimized.size(), plain.size());
        }
    }
}

// The highest quality within the limit, up to the quality given (100 without one); the stream
// is the one that quality gives without a limit.
TEST_F(OutputQualityTest, SizeLimitTakesTheHighestQualityThatFits) {
    const size_t at_60 = AtQuality(60).size();
    const size_t at_100 = AtQuality(100).size();
    const size_t at_1 = AtQuality(1).size();
    ASSERT_LT(at_1, at_60);
    const struct {
        const char* what;
        uint64_t limit;
        int highest;  // 0: none given
        int quality;  // expected; 0: the highest that fits, whichever it is
    } cases[] = {
        {"exactly quality 60's size", at_60, 0, 60},
        {"a byte less than that", at_60 - 1, 0, 0},
        {"half way to quality 100's", (at_60 + at_100) / 2, 0, 0},
        {"quality 100 fits", at_100, 0, 100},
        {"quality 100 fits, 80 given", at_100 * 10, 80, 80},
        {"quality 1 just fits", at_1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConversionOptions options;
        options.size_limit = c.limit;
        options.change_quality = c.highest > 0;
        options.encoder.quality = c.highest;
        FileConversionResult result;
        const std::vector<uint8_t> written = Convert(options, &result);
        ASSERT_FALSE(written.empty());
        EXPECT_LE(written.size(), c.limit);
        if (c.quality > 0) {
            EXPECT_EQ(result.quality, c.quality);
        }
        EXPECT_EQ(written, AtQuality(result.quality));
        if (result.quality < (c.highest > 0 ? c.highest : 100)) {
            // One step up would not have fitted, so the limit is met closely.
            EXPECT_GT(AtQuality(result.quality + 1).size(), c.limit);
            if (c.highest == 0 && result.quality > 1) {
                EXPECT_GE(written.size(), c.limit * 8 / 10);
            }
        }
    }
}

TEST_F(OutputQualityTest, SizeLimitBelowQualityOnesFailsWithoutAFile) {
    const size_t at_1 = AtQuality(1).size();
    ConversionOptions options;
    options.size_limit = at_1 - 1;
    std::string error;
    EXPECT_TRUE(Convert(options, nullptr, &error).empty());
    EXPECT_EQ(error, "cannot be made as small as " + std::to_string(at_1 - 1) +
                         " bytes: " + std::to_string(at_1) + " bytes at quality 1");
    EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
}  // namespace kestrova
