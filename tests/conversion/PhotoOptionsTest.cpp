// The conversion's options for photo collections: fitting a box, never enlarging, turning by
// the EXIF orientation and keeping metadata.

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "conversion/ImageConversion.h"
#include "tests/support/TestImages.h"
#include "tests/support/WholePictures.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;

// The marker segments of a stream up to its first scan: code and payload.
std::vector<std::pair<int, std::vector<uint8_t>>> SegmentsOf(const std::vector<uint8_t>& s) {
    std::vector<std::pair<int, std::vector<uint8_t>>> segments;
    for (size_t i = 2; i + 4 <= s.size() && s[i] == 0xFF && s[i + 1] != 0xDA;) {
        const size_t length = size_t(s[i + 2]) << 8 | s[i + 3];
        segments.push_back(
            {s[i + 1], std::vector<uint8_t>(s.begin() + i + 4, s.begin() + i + 2 + length)});
        i += 2 + length;
    }
    return segments;
}

// `stream` with these segments inserted after its JFIF APP0 segment.
std::vector<uint8_t> WithSegments(
    std::vector<uint8_t> stream,
    const std::vector<std::pair<int, std::vector<uint8_t>>>& segments) {
    std::vector<uint8_t> inserted;
    for (const auto& [code, payload] : segments) {
        const size_t length = payload.size() + 2;
        inserted.insert(inserted.end(),
                        {0xFF, static_cast<uint8_t>(code), static_cast<uint8_t>(length >> 8),
                         static_cast<uint8_t>(length & 0xFF)});
        inserted.insert(inserted.end(), payload.begin(), payload.end());
    }
    stream.insert(stream.begin() + 20, inserted.begin(), inserted.end());  // SOI + APP0
    return stream;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// An EXIF block in big-endian byte order: the orientation in IFD0, and an EXIF IFD with the
// pixel dimensions 60 x 40 (a LONG and a SHORT).
std::vector<uint8_t> ExifWithOrientation(int orientation) {
    std::vector<uint8_t> exif = Bytes(std::string("Exif\0\0MM\0\x2a\0\0\0\x08", 14));
    const uint8_t ifd0[] = {0,    2,  // 2 entries
                            0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, uint8_t(orientation),
                            0,    0,  // SHORT
                            0x87, 0x69, 0, 4, 0, 0, 0, 1, 0, 0,
                            0,    38,  // -> 38
                            0,    0,    0, 0};
    const uint8_t exif_ifd[] = {0,    2,    0xA0, 0x02, 0, 4, 0, 0, 0, 1,  0, 0, 0, 60,  // LONG 60
                                0xA0, 0x03, 0,    3,    0, 0, 0, 1, 0, 40, 0, 0,         // SHORT 40
                                0,    0,    0,    0};
    exif.insert(exif.end(), std::begin(ifd0), std::end(ifd0));
    exif.insert(exif.end(), std::begin(exif_ifd), std::end(exif_ifd));
    return exif;
}

class PhotoOptionsTest : public ::testing::Test {
protected:
    // Converts a made picture of w x h; returns the output's size.
    std::pair<int, int> Convert(const std::vector<uint8_t>& stream,
                                const ConversionOptions& options) {
        workspace.image.LoadFromMemory(stream.data(), stream.size());
        ConvertLoadedPicture(workspace, options);
        if (workspace.image.CompressedData().empty()) return {0, 0};
        const Bitmap out = DecodeForTest(workspace.image.CompressedData());
        return {out.Width(), out.Height()};
    }
    static std::vector<uint8_t> Plain(int w, int h) {
        return EncodeForTest(MakeRgb(w, h, [](int x, int y) {
            return std::array<uint8_t, 3>{uint8_t(x * 7), uint8_t(y * 5), 128};
        }));
    }
    ConversionWorkspace workspace;
};

ConversionOptions Fit(int w, int h, bool shrink_only = false) {
    ConversionOptions options;
    options.fit = ConversionOptions::Box{w, h};
    options.shrink_only = shrink_only;
    return options;
}

ConversionOptions Boxes(SizeMode mode, bool proportional, const char* w, const char* h,
                        bool shrink_only) {
    ConversionOptions options;
    options.size = SizeOptions{mode, proportional, w, h};
    options.shrink_only = shrink_only;
    return options;
}

// Sizes worked out by hand from the rules: the limiting side's box alone, in pixel mode with
// proportions (H / (W / w) or W / (H / h), truncated, and no side below 1); a tie takes the
// width.
TEST_F(PhotoOptionsTest, FitLongEdgeAndShrinkOnly) {
    const struct {
        const char* what;
        int w, h;
        ConversionOptions options;
        int tw, th;
    } cases[] = {
        {"landscape into a square", 400, 300, Fit(200, 200), 200, 150},
        {"portrait into a square", 300, 400, Fit(200, 200), 150, 200},
        {"square into a wide box", 300, 300, Fit(200, 100), 100, 100},
        {"tie takes the width", 300, 200, Fit(150, 100), 150, 100},
        // 1 / (50 / 10) truncates to 0, but a fitted side keeps at least one pixel.
        {"1 wide, 50 high", 1, 50, Fit(10, 10), 1, 10},
        {"1000 x 1 strip, long edge 64", 1000, 1, Fit(64, 64), 64, 1},
        {"1 wide into a tall box", 1, 50, Fit(4, 500), 4, 200},
        {"long edge of a landscape", 4000, 3000, Fit(1600, 1600), 1600, 1200},
        {"long edge of a portrait", 2448, 3264, Fit(1600, 1600), 1200, 1600},
        {"fit enlarges", 40, 30, Fit(80, 80), 80, 60},
        {"fit, shrink only", 40, 30, Fit(80, 80, true), 40, 30},
        {"fit, shrink only, smaller", 400, 300, Fit(80, 80, true), 80, 60},
        {"pixels both larger", 400, 300, Boxes(SizeMode::Pixels, false, "800", "600", true), 400,
         300},
        {"pixels one side larger", 400, 300, Boxes(SizeMode::Pixels, false, "200", "600", true),
         400, 300},
        {"pixels smaller", 400, 300, Boxes(SizeMode::Pixels, false, "200", "100", true), 200, 100},
        {"proportional larger", 400, 300, Boxes(SizeMode::Pixels, true, "500", "", true), 400, 300},
        {"percent 150", 400, 300, Boxes(SizeMode::Percent, true, "150", "", true), 400, 300},
        {"percent 50", 400, 300, Boxes(SizeMode::Percent, true, "50", "", true), 200, 150},
        {"percent 1-pixel strip", 1, 50, Boxes(SizeMode::Percent, false, "300", "50", true), 1, 50},
        {"percent 150 may enlarge", 400, 300, Boxes(SizeMode::Percent, true, "150", "", false), 600,
         450},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Convert(Plain(c.w, c.h), c.options), std::make_pair(c.tw, c.th)) << c.what;
    }
}

// A picture whose corners are red, green, blue and white (top left, top right, bottom left,
// bottom right as stored), stored with each EXIF orientation: written upright, each corner has
// the colour the orientation puts there.
TEST_F(PhotoOptionsTest, AutoRotateTurnsAllEightOrientationsUpright) {
    enum Colour { R, G, B, W };
    const std::array<uint8_t, 3> rgb[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    const Bitmap stored =
        MakeRgb(60, 40, [&](int x, int y) { return rgb[(y < 20 ? 0 : 2) + (x < 30 ? 0 : 1)]; });
    const struct {
        int orientation;
        int w, h;
        Colour top_left, top_right, bottom_left, bottom_right;
    } cases[] = {
        {1, 60, 40, R, G, B, W}, {2, 60, 40, G, R, W, B}, {3, 60, 40, W, B, G, R},
        {4, 60, 40, B, W, R, G}, {5, 40, 60, R, B, G, W}, {6, 40, 60, B, R, W, G},
        {7, 40, 60, W, G, B, R}, {8, 40, 60, G, W, R, B},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> source =
            WithSegments(EncodeForTest(stored, 95), {{0xE1, ExifWithOrientation(c.orientation)}});
        for (const char* percent : {"100", "50"}) {
            ConversionOptions options = Boxes(SizeMode::Percent, true, percent, "", false);
            options.auto_rotate = true;
            Convert(source, options);
            const Bitmap out = DecodeForTest(workspace.image.CompressedData());
            const int scale = std::string(percent) == "50" ? 2 : 1;
            ASSERT_EQ(out.Width(), c.w / scale) << c.orientation;
            ASSERT_EQ(out.Height(), c.h / scale) << c.orientation;
            const auto near = [&](int x, int y, Colour colour) {
                const uint8_t* p = out.Row(y) + 3 * x;
                for (int k = 0; k < 3; ++k) {
                    if (std::abs(p[k] - rgb[colour][k]) > 40) return false;
                }
                return true;
            };
            const int right = out.Width() - 3, bottom = out.Height() - 3;
            EXPECT_TRUE(near(2, 2, c.top_left)) << c.orientation << " at " << percent;
            EXPECT_TRUE(near(right, 2, c.top_right)) << c.orientation << " at " << percent;
            EXPECT_TRUE(near(2, bottom, c.bottom_left)) << c.orientation << " at " << percent;
            EXPECT_TRUE(near(right, bottom, c.bottom_right)) << c.orientation << " at " << percent;
        }
    }
    // Without the option the orientation is ignored, as always.
    const std::vector<uint8_t> turned =
        WithSegments(EncodeForTest(stored, 95), {{0xE1, ExifWithOrientation(6)}});
    EXPECT_EQ(Convert(turned, Boxes(SizeMode::Percent, true, "100", "", false)),
              std::make_pair(60, 40));
}

TEST_F(PhotoOptionsTest, MalformedExifNeverFailsTheFile) {
    std::vector<uint8_t> truncated = ExifWithOrientation(6);
    truncated.resize(20);
    std::vector<uint8_t> bad_offset = ExifWithOrientation(6);
    bad_offset[13] = 0xF0;  // IFD0 far past the end
    const std::vector<uint8_t> wrong_order = Bytes(std::string("Exif\0\0XX\0\x2a\0\0\0\x08", 14));
    for (const auto& exif : {truncated, bad_offset, wrong_order, Bytes("Exif")}) {
        ConversionOptions options = Fit(30, 30);
        options.auto_rotate = true;
        options.keep_metadata = kMetadataAll;
        EXPECT_EQ(Convert(WithSegments(Plain(60, 40), {{0xE1, exif}}), options),
                  std::make_pair(30, 20));
    }
}

// Kept blocks follow the JFIF APP0 marker in source order, byte for byte; nothing else of the
// source comes along.
TEST_F(PhotoOptionsTest, KeptMetadataFollowsTheJfifMarkerInSourceOrder) {
    const std::vector<uint8_t> exif = ExifWithOrientation(6);
    const std::vector<uint8_t> xmp = Bytes(std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 34));
    std::vector<std::vector<uint8_t>> icc;
    for (int chunk = 1; chunk <= 3; ++chunk) {
        std::vector<uint8_t> payload = Bytes(std::string("ICC_PROFILE\0", 12));
        payload.push_back(uint8_t(chunk));
        payload.push_back(3);
        payload.resize(payload.size() + (chunk == 2 ? 65519 : 1000), uint8_t(chunk));  // 2: full
        icc.push_back(payload);
    }
    const std::vector<uint8_t> iptc = Bytes(std::string("Photoshop 3.0\08BIM\x04\x04", 20));
    const std::vector<uint8_t> comment = Bytes("made at test time");
    const std::vector<uint8_t> adobe = Bytes("Adobe\0d\0\0\0\0\1");
    const std::vector<uint8_t> source = WithSegments(Plain(60, 40), {{0xE1, exif},
                                                                     {0xE2, icc[0]},
                                                                     {0xEE, adobe},
                                                                     {0xE2, icc[1]},
                                                                     {0xE1, xmp},
                                                                     {0xE2, icc[2]},
                                                                     {0xED, iptc},
                                                                     {0xFE, comment}});

    const auto kept = [&](unsigned kinds, bool auto_rotate) {
        ConversionOptions options = Fit(30, 30);
        options.keep_metadata = kinds;
        options.auto_rotate = auto_rotate;
        Convert(source, options);
        auto segments = SegmentsOf(workspace.image.CompressedData());
        EXPECT_EQ(segments.front().first, 0xE0);  // JFIF APP0 first, as always
        EXPECT_EQ(std::string(segments.front().second.begin(), segments.front().second.begin() + 5),
                  std::string("JFIF\0", 5));
        segments.erase(segments.begin());
        // The encoder's own segments (DQT, SOF, DHT) come after the kept ones.
        std::vector<std::pair<int, std::vector<uint8_t>>> ours;
        for (const auto& segment : segments) {
            if (segment.first >= 0xE0 || segment.first == 0xFE) ours.push_back(segment);
        }
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), segments.begin()));
        return ours;
    };
    using Segments = std::vector<std::pair<int, std::vector<uint8_t>>>;
    // Written at another size (30 x 20), not turned: the EXIF block takes the output's pixel
    // size and keeps its orientation and every other byte.
    std::vector<uint8_t> resized = exif;
    resized[6 + 38 + 2 + 8 + 3] = 30;       // PixelXDimension, LONG
    resized[6 + 38 + 2 + 12 + 8 + 1] = 20;  // PixelYDimension, SHORT
    EXPECT_EQ(kept(kMetadataAll, false), Segments({{0xE1, resized},
                                                   {0xE2, icc[0]},
                                                   {0xE2, icc[1]},
                                                   {0xE1, xmp},
                                                   {0xE2, icc[2]},
                                                   {0xED, iptc},
                                                   {0xFE, comment}}));
    EXPECT_EQ(kept(kMetadataIcc, false),
              Segments({{0xE2, icc[0]}, {0xE2, icc[1]}, {0xE2, icc[2]}}));
    EXPECT_EQ(kept(kMetadataExif | kMetadataComment, false),
              Segments({{0xE1, resized}, {0xFE, comment}}));
    EXPECT_EQ(kept(0, false), Segments());

    // Turned upright: orientation 1 and the output's pixel size (20 x 30) in the EXIF block,
    // every other byte as it was.
    std::vector<uint8_t> upright = exif;
    upright[14 + 2 + 8 + 1] = 1;            // IFD0 entry 1, SHORT value
    upright[6 + 38 + 2 + 8 + 3] = 20;       // PixelXDimension, LONG
    upright[6 + 38 + 2 + 12 + 8 + 1] = 30;  // PixelYDimension, SHORT
    EXPECT_EQ(kept(kMetadataExif, true), Segments({{0xE1, upright}}));
}

}  // namespace
}  // namespace kestrova
