// The conversion reads the source as it decodes and encodes target rows as they are made; its
// output must be byte for byte what decoding the whole picture, resampling it at once and
// encoding the whole target gives. And the memory it asks for first must follow what it holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "conversion/ConversionMemory.h"
#include "conversion/ImageConversion.h"
#include "conversion/colour/ColourProfile.h"
#include "conversion/resample/Resampler.h"
#include "jpeg/JpegMarkers.h"
#include "jpeg/JpegMetadata.h"
#include "tests/support/TestImages.h"
#include "tests/support/WholePictures.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;

constexpr int kLibraryReadErrorCode = JERR_FILE_READ;

// The conversion done whole, or the error it stops with.
std::string ConvertWhole(const std::string& path, int width, int height, int quality,
                         bool progressive, ResampleFilter filter, std::vector<uint8_t>& out) {
    return ErrorOf([&] {
        TJPEGImage image;
        image.LoadFromFile(path);
        Bitmap source;
        image.AssignTo(source);
        Bitmap target;
        target.Reset(width, height, PixelFormat::Rgb24);
        ResampleWhole(source, target, filter);
        // An RGB source's embedded profile: its colours become sRGB on the target.
        const ProfileToSrgb::Outcome colours = ProfileToSrgb::For(
            EmbeddedIccProfile(MetadataMarkers(image.CompressedData(), kMetadataIcc)),
            DecodedColours::Rgb);
        if (colours.converter && source.Format() == PixelFormat::Rgb24) {
            for (int y = 0; y < target.Height(); ++y) {
                colours.converter->Rgb(target.Row(y), target.Width());
            }
        }
        out.clear();  // an empty target gives empty data
        if (!target.Empty()) EncodeJpeg(target, {quality, progressive}, {}, out);
    });
}

struct Case {
    const char* percent;
    bool progressive;
};

// Converts `path` by each case both ways and compares; returns how many cases gave a file.
int ExpectSameAsWhole(const std::string& path, const TemporaryFolder& folder,
                      ResampleFilter filter = ResampleFilter::Area) {
    int converted = 0;
    for (const Case& c : {Case{"50", false}, Case{"175", true}, Case{"100", false}}) {
        ConversionWorkspace workspace;
        ConversionOptions options;
        options.size = SizeOptions{SizeMode::Percent, true, c.percent, ""};
        options.change_quality = true;
        options.encoder = {85, c.progressive};
        options.filter = filter;
        const std::string output = folder.File("out.jpg");
        std::filesystem::remove(output);
        FileConversionResult result;
        const std::string error = ErrorOf([&] {
            result = ConvertFile(workspace, path, OutputLocation::OfPath(output), options);
        });

        // The reference needs the target size; a failed conversion may not have one, so the
        // reference then takes the sizes the header and the percentage give.
        TJPEGImage header;
        const std::string load_error = ErrorOf([&] { header.LoadFromFile(path); });
        const int percent = std::stoi(c.percent);
        const int width = error == "(no error)" ? result.width : header.Width() * percent / 100;
        const int height = error == "(no error)" ? result.height : header.Height() * percent / 100;
        std::vector<uint8_t> whole;
        const std::string whole_error =
            ConvertWhole(path, width, height, 85, c.progressive, filter, whole);
        SCOPED_TRACE(path + " at " + c.percent + " %");
        if (error != "(no error)") {
            // The whole path may fail differently only by asking for the whole picture first;
            // an empty frame fails its size computation before anything is decoded.
            const bool sized = header.Width() > 0 && header.Height() > 0;
            if (sized && whole_error != "Out of system resources") {
                EXPECT_EQ(error, whole_error);
            }
            continue;
        }
        EXPECT_EQ(whole_error, "(no error)");
        EXPECT_EQ(ReadBytes(output), whole) << "output differs";
        EXPECT_EQ(result.bytes_read, ReadBytes(path).size());
        ++converted;
    }
    return converted;
}

TEST(StreamedConversion, SamplesGiveTheBytesOfTheWholePicturePath) {
    TemporaryFolder folder;
    int converted = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SamplePath(""))) {
        if (entry.path().extension() != ".jpg") continue;
        converted += ExpectSameAsWhole(entry.path().string(), folder);
    }
    EXPECT_GT(converted, 40);  // most samples convert; the damaged ones were compared above
}

TEST(StreamedConversion, MadeSizesGiveTheBytesOfTheWholePicturePath) {
    TemporaryFolder folder;
    struct Made {
        int width, height;
        bool progressive;
        size_t cut_to = 0;  // the file cut after this many bytes (0: whole)
    };
    // Single rows and columns, a picture to enlarge, one whose file is read in several pieces
    // (noise compresses badly), and one cut off so that its last piece is a short one.
    for (const Made& made :
         {Made{300, 1, false}, Made{1, 300, true}, Made{40, 30, false}, Made{1400, 1000, false},
          Made{1400, 1000, true}, Made{1200, 900, false, 400000}}) {
        unsigned seed = 12345;
        const Bitmap picture = MakeRgb(made.width, made.height, [&](int x, int y) {
            seed = seed * 1103515245u + 12345u;
            return std::array<uint8_t, 3>{uint8_t(x * 7 + (seed >> 24) % 64), uint8_t(y * 3),
                                          uint8_t(seed >> 16)};
        });
        const std::string path = folder.File("made.jpg");
        std::vector<uint8_t> stream = EncodeForTest(picture, 98, made.progressive);
        if (made.cut_to > 0) {
            ASSERT_GT(stream.size(), made.cut_to);
            stream.resize(made.cut_to);
        }
        WriteBytes(path, stream);
        // Lanczos takes more source rows a target row, and rows from beyond the target row's
        // area: the ring must hold them all the same.
        for (const ResampleFilter filter : {ResampleFilter::Area, ResampleFilter::Lanczos3}) {
            EXPECT_EQ(ExpectSameAsWhole(path, folder, filter), 3)
                << made.width << " x " << made.height;
        }
    }
}

TEST(StreamedConversion, TurnedPicturesStillConvertWhole) {
    // Pictures to be turned keep the whole target; the file is still read piece by piece.
    TemporaryFolder folder;
    ConversionWorkspace workspace;
    ConversionOptions options;
    options.size = SizeOptions{SizeMode::Percent, true, "50", ""};
    options.auto_rotate = true;
    const FileConversionResult result =
        ConvertFile(workspace, SamplePath("exif_canon_s40_480x360.jpg"),
                    OutputLocation{folder.Path(), "o.jpg"}, options);
    EXPECT_EQ(DecodeForTest(ReadBytes(folder.File("o.jpg"))).Width(), result.width);
}

// The rest of a stream that gives out after `good` bytes: it ends there, or fails there.
class RestThatGivesOut : public CompressedReader {
public:
    RestThatGivesOut(const std::vector<uint8_t>& rest, size_t good, bool fails)
        : rest_(rest), good_(good), fails_(fails) {}
    size_t Read(uint8_t* buffer, size_t size) noexcept override {
        const size_t n = std::min(size, good_ - offset_);
        std::copy_n(rest_.begin() + static_cast<std::ptrdiff_t>(offset_), n, buffer);
        offset_ += n;
        return n;
    }
    bool Failed() const noexcept override { return fails_ && offset_ == good_; }

private:
    const std::vector<uint8_t>& rest_;
    size_t good_;
    bool fails_;
    size_t offset_ = 0;
};

TEST(StreamedConversion, AFailedReadStopsTheDecodeWhereTheEndOfDataDoesNot) {
    const Bitmap picture = MakeRgb(64, 64, [](int x, int y) {
        return std::array<uint8_t, 3>{uint8_t(x * 4), uint8_t(y * 4), 7};
    });
    const std::vector<uint8_t> stream = EncodeForTest(picture, 90, false);
    const size_t head = FirstScanOffset(stream.data(), stream.size());
    ASSERT_GT(head, 0u);
    const std::vector<uint8_t> rest(stream.begin() + static_cast<std::ptrdiff_t>(head),
                                    stream.end());
    for (const bool fails : {false, true}) {
        RestThatGivesOut reader(rest, rest.size() / 2, fails);
        Bitmap decoded;
        const std::string error =
            ErrorOf([&] { DecodeJpeg(stream.data(), head, decoded, &reader); });
        // A truncated file decodes with filler, as the library does; a failed read does not.
        EXPECT_EQ(error,
                  fails ? "JPEG error #" + std::to_string(kLibraryReadErrorCode) : "(no error)");
    }
    RestThatGivesOut whole(rest, rest.size(), false);
    Bitmap decoded;
    DecodeJpeg(stream.data(), head, decoded, &whole);
    const Bitmap expected = DecodeForTest(stream);
    ASSERT_EQ(decoded.Width(), 64);
    EXPECT_TRUE(std::equal(decoded.Row(0), decoded.Row(0) + 64 * 64 * 3, expected.Row(0)));
}

// The header of a small stream whose frame claims another size.
JpegHeader ClaimedHeader(int width, int height, bool progressive) {
    const std::vector<uint8_t> stream = StreamClaimingFrame(width, height, progressive);
    TJPEGImage image;
    image.LoadFromMemory(stream.data(), stream.size());
    return image.Header();
}

TEST(StreamedConversion, MemoryAskedForFollowsWhatIsHeld) {
    constexpr uint64_t MB = 1000 * 1000;
    struct Row {
        int width, height;
        bool progressive;  // the source has several scans
        int target_width, target_height;
        bool whole_target, progressive_output;
        uint64_t at_least, at_most;
    };
    // A 20000 x 10000 photograph (4:2:0) holds its coefficients (6 blocks of 128 bytes per
    // 16 x 16) only when it has several scans: 600 MB.
    const uint64_t coefficients = 1250ull * 625 * 6 * 128;
    const Row rows[] = {
        {20000, 10000, false, 10000, 5000, false, false, 1 * MB, 16 * MB},
        {20000, 10000, false, 800, 400, false, false, 1 * MB, 16 * MB},
        {20000, 10000, true, 10000, 5000, false, false, coefficients, coefficients + 16 * MB},
        // Turned pictures hold the target and its upright copy.
        {20000, 10000, false, 10000, 5000, true, false, 300 * MB, 316 * MB},
        // Progressive output holds the target's coefficients: 3 bytes a pixel.
        {20000, 10000, false, 10000, 5000, false, true, 150 * MB, 166 * MB},
        // A 60000 x 60000 claim: rows only for one scan, 10.8 GB of coefficients for several.
        {60000, 60000, false, 30000, 30000, false, false, 1 * MB, 64 * MB},
        {60000, 60000, true, 30000, 30000, false, false, 10800 * MB, 10900 * MB},
        {60000, 60000, false, 30000, 30000, true, false, 5400 * MB, 5500 * MB},
        // Long strips, enlarged and not.
        {65500, 8, false, 65500, 8, false, false, 1 * MB, 32 * MB},
        {8, 65500, true, 16, 131000, false, false, 1 * MB, 32 * MB},
        {100, 100, false, 60000, 60000, false, true, 10800 * MB, 10900 * MB},
    };
    for (const Row& row : rows) {
        const JpegHeader header = ClaimedHeader(row.width, row.height, row.progressive);
        ASSERT_EQ(header.width, row.width);
        const uint64_t bytes = ConversionMemoryBytes(
            {header.width, header.height, header.components, DecoderMemoryBytes(header)},
            {row.target_width, row.target_height, row.whole_target, {90, row.progressive_output}});
        EXPECT_GE(bytes, row.at_least) << row.width << " x " << row.height << " to "
                                       << row.target_width << " x " << row.target_height;
        EXPECT_LE(bytes, row.at_most) << row.width << " x " << row.height << " to "
                                      << row.target_width << " x " << row.target_height;
    }
}

}  // namespace
}  // namespace kestrova
