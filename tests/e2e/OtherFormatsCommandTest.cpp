// kestrova-batch over pictures in other formats: picked from folders by their extensions, read
// by their content, written as .jpg, and a PNG and a JPEG of one name are a clash.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/BatchProgram.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/MadePictures.h"
#include "tests/support/TestImages.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;
namespace fs = std::filesystem;

RgbaPicture Plain() {
    RgbaPicture picture{40, 30, {}};
    for (int i = 0; i < 40 * 30; ++i)
        picture.pixels.insert(picture.pixels.end(), {90, 140, 200, 255});
    return picture;
}

TEST(OtherFormatsCommand, FoldersGiveEveryFormatAndOutputsAreJpeg) {
    TemporaryFolder in, out;
    fs::create_directories(in.File("phone"));
    WriteBytes(in.File("phone/shot.PNG"), MakePng(Plain(), PngKind::Rgba8));
    WriteBytes(in.File("phone/web.webp"), MakeWebp(Plain(), true));
    WriteBytes(in.File("phone/scan.tiff"), MakeTiff(Plain(), false, false, 1));
    WriteBytes(in.File("phone/notes.txt"), {'h', 'i'});
    // Read by its content: a PNG named .jpg is converted as the PNG it is.
    WriteBytes(in.File("phone/named.jpg"), MakePng(Plain(), PngKind::Grey));
    const ProcessResult result =
        Batch({"--recursive", "--width", "20", "--target-folder", out.Path(), in.File("phone")});
    ASSERT_EQ(result.status, 0) << result.err;
    for (const char* name : {"named.jpg", "scan.jpg", "shot.jpg", "web.jpg"}) {
        ASSERT_TRUE(fs::exists(out.File(name))) << name;
        EXPECT_EQ(DecodeForTest(ReadBytes(out.File(name))).Width(), 20) << name;
    }
    EXPECT_FALSE(fs::exists(out.File("notes.txt")));
    EXPECT_FALSE(fs::exists(out.File("notes.jpg")));

    // The window's way reads JPEG files only.
    const ProcessResult window = Batch({"--as-window", "--width", "20", "--height", "15",
                                        "--target-folder", out.Path(), in.File("phone/shot.PNG")});
    EXPECT_EQ(window.status, 1);
    EXPECT_EQ(window.err, "kestrova-batch: " + in.File("phone/shot.PNG") + ": JPEG error #53\n");
}

TEST(OtherFormatsCommand, APngAndAJpegOfOneNameClash) {
    TemporaryFolder in, out;
    WriteBytes(in.File("photo.png"), MakePng(Plain(), PngKind::Rgba8));
    fs::copy_file(SamplePath("baseline_420_227x149.jpg"), in.File("photo.jpg"));
    const ProcessResult result = Batch({"--width", "20", "--target-folder", out.Path(),
                                        in.File("photo.png"), in.File("photo.jpg")});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(" would both be written to " + out.File("photo.jpg")),
              std::string::npos)
        << result.err;
}

}  // namespace
}  // namespace kestrova
