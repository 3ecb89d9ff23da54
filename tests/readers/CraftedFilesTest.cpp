// Files made to hurt: counts that would write outside a buffer, and headers that claim far more
// than their bytes can fill. Each is read safely, or refused from its header with a message that
// says why.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/KestrovaError.h"
#include "readers/FormatReaders.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/CountedBytes.h"
#include "tests/support/MadePictures.h"
#include "tests/support/TestImages.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;

void Put16(std::vector<uint8_t>& out, unsigned value) {
    out.push_back(uint8_t(value)), out.push_back(uint8_t(value >> 8));
}

// A GIF89a of a 2-colour screen and one frame, with `lzw` as the frame's data blocks.
std::vector<uint8_t> HandMadeGif(unsigned screen_width, unsigned screen_height, unsigned width,
                                 unsigned height, bool interlaced, std::vector<uint8_t> lzw) {
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(gif, screen_width), Put16(gif, screen_height);
    gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C});
    Put16(gif, 0), Put16(gif, 0), Put16(gif, width), Put16(gif, height);
    gif.push_back(interlaced ? 0x40 : 0);
    gif.push_back(2);  // the LZW code size
    gif.push_back(uint8_t(lzw.size()));
    gif.insert(gif.end(), lzw.begin(), lzw.end());
    gif.insert(gif.end(), {0, 0x3B});
    return gif;
}

std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

// A little-endian TIFF of one RGB strip whose header gives `width` x `height`.
std::vector<uint8_t> TiffClaiming(uint32_t width, uint32_t height) {
    std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const std::vector<std::array<uint32_t, 3>> entries = {
        {256, 4, width}, {257, 4, height}, {258, 3, 8}, {259, 3, 1}, {262, 3, 2},
        {273, 4, 200},   {277, 3, 3},      {278, 4, 1}, {279, 4, 3}};
    Put16(tiff, unsigned(entries.size()));
    for (const auto& [tag, type, value] : entries) {
        Put16(tiff, tag), Put16(tiff, type);
        for (const uint32_t field : {1u, value}) {
            for (int i = 0; i < 4; ++i) tiff.push_back(uint8_t(field >> (8 * i)));
        }
    }
    tiff.resize(210, 0);
    return tiff;
}

// A run-length BMP's moves right add up past any int: the column wrapped round to a negative
// one, passed the "x < width" test and the next run wrote before the row (a 33.7 MB file
// ended the process). The moves are followed in 64 bits, and the run falls outside the row.
TEST(CraftedFiles, RunLengthMovesPastTheRowWriteNothing) {
    std::vector<uint8_t> runs;
    const size_t moves = 8421505;  // 255 columns each: past 2^31
    runs.reserve(moves * 4 + 8);
    for (size_t i = 0; i < moves; ++i) runs.insert(runs.end(), {0, 2, 255, 0});
    runs.insert(runs.end(), {4, 1, 0, 1});  // four green pixels, then the end of the picture
    const auto reader = OpenBmpReader(BytesInMemory(RunLengthBmp(16, 1, runs)), {0, 0, 255});
    KeptRows rows;
    reader->DecodeRows(rows, nullptr, nullptr);
    ASSERT_EQ(rows.rows_done, 1);
    for (int x = 0; x < 16; ++x) {
        const uint8_t* pixel = rows.picture.Row(0) + 3 * x;
        EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2]}), (std::vector<int>{0, 0, 255}))
            << "column " << x;
    }
}

// A header that claims more pixels than the data could fill even at the format's best
// compression is refused before any row is made: each of these took from seconds to minutes,
// or gigabytes, for a few bytes.
TEST(CraftedFiles, ClaimsTheirBytesCannotPayForAreRefusedFromTheHeader) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::string message;
    };
    std::vector<uint8_t> code_size_11 = HandMadeGif(16, 16, 1, 1, false, {0x44, 0x01});
    code_size_11[29] = 11;  // the LZW code size after the frame's description
    std::vector<uint8_t> small_runs;
    for (int i = 0; i < 500; ++i) small_runs.insert(small_runs.end(), {255, 1});
    const std::vector<Case> cases = {
        {"run-length BMP", RunLengthBmp(65500, 65500, small_runs),
         "damaged BMP file: 1000 bytes of data cannot fill 65500 x 65500 pixels"},
        {"interlaced GIF frame far larger than its screen",
         HandMadeGif(16, 16, 65535, 65535, true, {0x44, 0x01}),
         "damaged GIF file: 35 bytes of data cannot fill 65535 x 65535 pixels"},
        {"GIF screen", HandMadeGif(65500, 65500, 1, 1, false, {0x44, 0x01}),
         "damaged GIF file: 35 bytes of data cannot fill 65500 x 65500 pixels"},
        {"GIF of an LZW code size past 8", code_size_11,
         "damaged GIF file: an LZW code size of 11 (at most 8)"},
        {"PBM as text", Text("P1 65500 65500 0 1 0"),
         "damaged PNM file: 21 bytes of data cannot fill 65500 x 65500 pixels"},
        {"PAM of a largest value past 16 bits",
         Text("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 4294967295\nENDHDR\n\1"),
         "damaged PNM file: a largest value of 4294967295"},
        {"PAM with a header word of a megabyte",
         Text("P7\nWIDTH 1\nHEIGHT 1\n" + std::string(1 << 20, 'W') + "\nENDHDR\n"),
         "damaged PNM file: an unknown header line " + std::string(64, 'W') + "..."},
        {"TIFF side of 2^31", TiffClaiming(0x80000000u, 1),
         "TIFF picture of 2147483648 x 1 pixels: no JPEG file can hold it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = ErrorOf([&] {
            const auto open = c.file[0] == 'B'   ? OpenBmpReader
                              : c.file[0] == 'G' ? OpenGifReader
                              : c.file[0] == 'P' ? OpenPnmReader
                                                 : OpenTiffReader;
            open(BytesInMemory(c.file), {255, 255, 255}, ReaderLimits{})->Header();
        });
        EXPECT_EQ(message, c.message);
    }
}

// A GIF frame larger than its screen is held, when interlaced, only as far as the screen shows
// it (a 35-byte file made the reader zero 4.1 GB), and what shows is the frame's top left.
TEST(CraftedFiles, AGifFrameIsClippedToItsScreen) {
    RgbaPicture picture{64, 64, {}};
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const uint8_t level = uint8_t((x / 8 + y / 8) % 2 * 255);
            picture.pixels.insert(picture.pixels.end(), {level, 0, uint8_t(255 - level), 255});
        }
    }
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "in order");
        std::vector<uint8_t> gif = MakeGif(picture, {.interlaced = interlaced});
        gif[6] = 24, gif[7] = 0, gif[8] = 20, gif[9] = 0;  // a screen of 24 x 20
        const auto reader = OpenGifReader(BytesInMemory(gif), {0, 255, 0});
        EXPECT_EQ(reader->Header().width, 24);
        EXPECT_EQ(reader->Header().height, 20);
        EXPECT_EQ(reader->Header().decoder_bytes, RowDecoderBytes(24, interlaced ? 24 * 20 : 0));
        KeptRows rows;
        reader->DecodeRows(rows, nullptr, nullptr);
        ASSERT_EQ(rows.rows_done, 20);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 24; ++x) {
                const uint8_t* p = rows.picture.Row(y) + 3 * x;
                const uint8_t level = uint8_t((x / 8 + y / 8) % 2 * 255);
                ASSERT_EQ((std::vector<int>{p[0], p[1], p[2]}),
                          (std::vector<int>{level, 0, 255 - level}))
                    << x << ", " << y;
            }
        }
    }
}

// giflib asks for a few bytes at a time: the file is read in blocks, not once for each ask (2.66
// million reads of a 7.8 MB file).
TEST(CraftedFiles, AGifIsReadInBlocks) {
    RgbaPicture noise{200, 150, {}};
    for (int i = 0; i < 200 * 150; ++i) {
        const auto level = uint8_t((i * 7919) % 251);
        noise.pixels.insert(noise.pixels.end(), {level, uint8_t(level / 2), 0, 255});
    }
    const std::vector<uint8_t> gif = MakeGif(noise);
    ASSERT_GT(gif.size(), 4000u);
    CountedBytes::Counts read;
    const auto reader =
        OpenGifReader(std::make_unique<CountedBytes>(gif, read), {0, 0, 0}, ReaderLimits{});
    KeptRows rows;
    reader->DecodeRows(rows, nullptr, nullptr);
    EXPECT_EQ(rows.rows_done, 150);
    EXPECT_LE(read.reads, 6u);  // twice through the file: a block and the end, each time
}

// Pictures that a library decodes whole are bounded by --max-pixels, with a message that names
// the size and the limit; the default lets a picture of 16384 x 16384 through.
TEST(CraftedFiles, PicturesDecodedWholeKeepToTheLimit) {
    const std::vector<uint8_t> webp = MakeAnimatedWebp(16384);
    EXPECT_EQ(OpenWebpReader(BytesInMemory(webp), {255, 255, 255}, ReaderLimits{})->Header().width,
              16384);
    ReaderLimits limits;
    limits.max_pixels = 100000000;
    EXPECT_EQ(ErrorOf([&] {
                  OpenWebpReader(BytesInMemory(webp), {255, 255, 255}, limits);
              }),
              "a picture of 16384 x 16384 pixels is larger than --max-pixels allows "
              "(100 megapixels)");
    RgbaPicture small{40, 30, std::vector<uint8_t>(40 * 30 * 4, 200)};
    limits.max_pixels = 1000;
    EXPECT_EQ(ErrorOf([&] {
                  OpenJxlReader(BytesInMemory(MakeJxl(small)), {0, 0, 0}, limits);
              }),
              "a picture of 40 x 30 pixels is larger than --max-pixels allows (1000 pixels)");
}

// A PNG chunk of no use here that claims 1 GB is skipped, not read into a buffer of its claim
// (libpng's limit on chunk sizes does not hold for sCAL, sPLT and pCAL): libpng's own crasher.
TEST(CraftedFiles, AnUnusedPngChunkIsNotReadWhole) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0,    0,    0,
                                13,   'I', 'H', 'D', 'R',  0,    0,    0,    1,    0,    0,
                                0,    1,   1,   3,   0,    0,    0,    0x25, 0xDB, 0x56, 0xCA};
    for (const char* type : {"sCAL", "sPLT", "pCAL"}) {
        std::vector<uint8_t> claiming = png;
        claiming.insert(claiming.end(), {0x3F, 0xFF, 0xFF, 0xFF});  // 1 GB of data to come
        claiming.insert(claiming.end(), type, type + 4);
        claiming.insert(claiming.end(), 8, 0);
        EXPECT_EQ(
            RunInBoundedChild(
                [&] { return ErrorOf([&] {
                          OpenPngReader(BytesInMemory(claiming), {0, 0, 0});
                      }); },
                uint64_t{256} << 20, 30),
            "file cut short")
            << type;
    }
}

// JPEG XL boxes are looked at only for metadata that is kept, and of many EXIF boxes only the
// first is read: 200 Brotli boxes inflating to 16 MB each took 3 GB even without metadata kept.
TEST(CraftedFiles, JpegXlBoxesAreReadOnlyWhenKeptAndOnlyTheFirst) {
    RgbaPicture small{16, 16, std::vector<uint8_t>(16 * 16 * 4, 120)};
    const std::vector<uint8_t> exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> jxl = MakeJxl(
        small, {.exif = exif, .inflating_boxes = 3, .inflated_box_bytes = size_t{20} << 20});
    ASSERT_FALSE(jxl.empty());
    ASSERT_LT(jxl.size(), 64u * 1024);
    ReaderLimits limits;
    limits.metadata_kinds = kMetadataIcc;
    EXPECT_EQ(OpenJxlReader(BytesInMemory(jxl), {0, 0, 0}, limits)
                  ->Header()
                  .metadata.First(kMetadataExif),
              nullptr);
    limits.metadata_kinds = kMetadataExif;
    const auto reader = OpenJxlReader(BytesInMemory(jxl), {0, 0, 0}, limits);
    const MetadataBlock* kept = reader->Header().metadata.First(kMetadataExif);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->bytes, exif);
    int exif_blocks = 0;
    for (const MetadataBlock& block : reader->Header().metadata.blocks) {
        exif_blocks += block.kind == kMetadataExif;
    }
    EXPECT_EQ(exif_blocks, 1);
}

}  // namespace
}  // namespace kestrova
