// Colours of tagged photos: an embedded profile's colours become sRGB in the conversion.
// Profiles are made here by lcms2 itself: Display P3 from its primaries, a grey profile, and a
// CMYK profile from a Lab-based table.

#include "conversion/colour/ColourProfile.h"
#include "jpeg/JpegMetadata.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdlib>

#include "conversion/ImageConversion.h"
#include "tests/support/TestImages.h"
#include "tests/support/TestProfiles.h"
#include "tests/support/WholePictures.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;

class ColourProfileTest : public ::testing::Test {
protected:
    // Converts `stream` at its own size with `options`; returns the output.
    std::vector<uint8_t> Convert(const std::vector<uint8_t>& stream, ConversionOptions options,
                                 std::vector<std::string>* warnings = nullptr) {
        const std::string input = folder.File("in.jpg");
        WriteBytes(input, stream);
        options.size = SizeOptions{SizeMode::Percent, false, "100", "100"};
        const FileConversionResult result =
            ConvertFile(workspace, input, OutputLocation{folder.Path(), "out.jpg"}, options);
        if (warnings != nullptr) *warnings = result.warnings;
        return ReadBytes(folder.File("out.jpg"));
    }
    static uint8_t* Centre(Bitmap& picture) {
        return picture.Row(picture.Height() / 2) + 3 * (picture.Width() / 2);
    }
    TemporaryFolder folder;
    ConversionWorkspace workspace;
};

// A patch of P3 colours inside sRGB's gamut comes out as lcms2 converts it; one past it (pure
// P3 red) is clipped as lcms2 clips it.
TEST_F(ColourProfileTest, AP3PatchBecomesWhatLcmsGivesForIt) {
    const std::vector<uint8_t> p3 = DisplayP3();
    ConversionOptions options;
    options.change_quality = true;
    options.encoder = {100, false, ChromaSampling::S444};
    for (const std::array<uint8_t, 3> colour :
         {std::array<uint8_t, 3>{200, 120, 60}, std::array<uint8_t, 3>{60, 170, 210},
          std::array<uint8_t, 3>{255, 0, 0}}) {
        const Bitmap patch = MakeRgb(64, 64, [&](int, int) { return colour; });
        Bitmap out = DecodeForTest(Convert(Tagged(EncodeForTest(patch, 100), p3), options));
        const std::array<uint8_t, 3> expected = LcmsSrgb(p3, TYPE_RGB_8, colour.data());
        int moved = 0;
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(Centre(out)[c], expected[c], 3) << int(colour[0]) << " channel " << c;
            moved = std::max(moved, std::abs(int(expected[c]) - int(colour[c])));
        }
        if (colour[1] != 0) {
            EXPECT_GE(moved, 8);  // the same numbers mean other colours
        }
    }
}

// Whether the conversion takes a profile for sRGB: one it reads and leaves the pixels alone for.
bool TakenForSrgb(const std::vector<uint8_t>& profile) {
    const ProfileToSrgb::Outcome outcome = ProfileToSrgb::For(profile, DecodedColours::Rgb);
    return outcome.converter == nullptr && outcome.problem.empty();
}

TEST_F(ColourProfileTest, SrgbTaggedAndUntaggedGiveTheSameBytes) {
    const std::vector<uint8_t> sample = ReadBytes(SamplePath("baseline_420_227x149.jpg"));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    const std::vector<uint8_t> tagged = Tagged(sample, Saved(srgb));
    EXPECT_TRUE(TakenForSrgb(EmbeddedIccProfile(MetadataMarkers(tagged, kMetadataIcc))));
    EXPECT_FALSE(TakenForSrgb(DisplayP3()));
    EXPECT_EQ(Convert(tagged, {}), Convert(sample, {}));
    // The shared sample tagged "sRGB IEC61966-2.1" by its maker is sRGB too.
    const std::vector<uint8_t> photoshop = ReadBytes(SamplePath("icc_adobe_444_100x100.jpg"));
    EXPECT_TRUE(TakenForSrgb(EmbeddedIccProfile(MetadataMarkers(photoshop, kMetadataIcc))));
}

TEST_F(ColourProfileTest, KeptRgbProfilesStayWithTheirPixelsAndOthersNeverGoIntoRgb) {
    const Bitmap red = MakeRgb(32, 32, [](int, int) {
        return std::array<uint8_t, 3>{200, 30, 40};
    });
    const std::vector<uint8_t> p3 = DisplayP3();
    const std::vector<uint8_t> source = Tagged(EncodeForTest(red, 100), p3);
    ConversionOptions keep;
    keep.keep_metadata = kMetadataAll;
    const std::vector<uint8_t> kept = Convert(source, keep);
    EXPECT_EQ(EmbeddedIccProfile(MetadataMarkers(kept, kMetadataIcc)), p3);  // byte for byte
    EXPECT_EQ(DecodeForTest(kept).Row(0)[0],
              DecodeForTest(Convert(EncodeForTest(red, 100), {})).Row(0)[0]);

    // A CMYK photo with its profile: converted by it, written without it.
    const std::vector<uint8_t> cmyk = ReadBytes(SamplePath("cmyk_adobe_32x32.jpg"));
    const std::vector<uint8_t> ink = InkCmyk();
    ASSERT_FALSE(ink.empty());
    std::vector<std::string> cmyk_warnings;
    const std::vector<uint8_t> profiled = Convert(Tagged(cmyk, ink), keep, &cmyk_warnings);
    EXPECT_TRUE(cmyk_warnings.empty());

    EXPECT_TRUE(MetadataMarkers(profiled, kMetadataIcc).empty());
    EXPECT_NE(profiled, Convert(cmyk, keep));

    // A profile that does not fit the pixels is left unused, with a warning.
    std::vector<std::string> warnings;
    const std::vector<uint8_t> misfit = Convert(Tagged(cmyk, p3), keep, &warnings);
    EXPECT_EQ(warnings,
              std::vector<std::string>{
                  "the colour profile does not fit the picture's colours and was ignored"});
    EXPECT_TRUE(MetadataMarkers(misfit, kMetadataIcc).empty());
    EXPECT_EQ(DecodeForTest(misfit).Row(5)[7], DecodeForTest(Convert(cmyk, keep)).Row(5)[7]);
}

TEST_F(ColourProfileTest, GreyProfilesConvertTheGreyLevels) {
    const std::vector<uint8_t> sample = ReadBytes(SamplePath("gray_baseline_227x149.jpg"));
    const std::vector<uint8_t> grey = LinearGrey();
    Bitmap plain = DecodeForTest(Convert(sample, {}));
    Bitmap linear = DecodeForTest(Convert(Tagged(sample, grey), {}));
    // Linear light shown in sRGB is lighter in the middle tones.
    const uint8_t level = Centre(plain)[0];
    const std::array<uint8_t, 3> expected = LcmsSrgb(grey, TYPE_GRAY_8, &level);
    if (level > 20 && level < 235) {
        EXPECT_GT(Centre(linear)[0], level);
    }
    EXPECT_NEAR(Centre(linear)[0], expected[0], 4);
}

// RGB rows are converted from tables of lcms2's own pipeline; they must give lcms2's 8-bit
// result for every colour, saturated and dark ones included.
TEST(ColourProfile, RgbRowsGetWhatLcmsGivesForEveryColour) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    for (const std::vector<uint8_t>& profile : {DisplayP3(), ProPhoto()}) {
        const ProfileToSrgb::Outcome outcome = ProfileToSrgb::For(profile, DecodedColours::Rgb);
        ASSERT_TRUE(outcome.converter);
        cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
        cmsHTRANSFORM lcms =
            cmsCreateTransform(source, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                               cmsFLAGS_BLACKPOINTCOMPENSATION);
        std::vector<uint8_t> row, expected(256 * 3);
        int differing = 0;
        for (int r = 0; r < 256; r += 3) {
            for (int g = 0; g < 256; ++g) {
                row.clear();
                for (int b = 0; b < 256; ++b)
                    row.insert(row.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
                cmsDoTransform(lcms, row.data(), expected.data(), 256);
                outcome.converter->Rgb(row.data(), 256);
                differing += row != expected;
            }
        }
        EXPECT_EQ(differing, 0);
        cmsDeleteTransform(lcms);
        cmsCloseProfile(source);
    }
    cmsCloseProfile(srgb);
}

TEST(ColourProfile, BrokenChunkSequencesCountAsNoProfile) {
    const std::vector<uint8_t> profile = DisplayP3();
    auto chunk = [&](int number, int count) {
        JpegMarker marker{0xE2, {}};
        const char* name = "ICC_PROFILE";
        marker.payload.assign(name, name + 12);
        marker.payload.push_back(uint8_t(number));
        marker.payload.push_back(uint8_t(count));
        marker.payload.insert(marker.payload.end(), profile.begin(), profile.end());
        return marker;
    };
    EXPECT_FALSE(EmbeddedIccProfile({chunk(1, 1)}).empty());
    EXPECT_TRUE(EmbeddedIccProfile({chunk(1, 2)}).empty());               // one missing
    EXPECT_TRUE(EmbeddedIccProfile({chunk(1, 2), chunk(1, 2)}).empty());  // repeated
    EXPECT_TRUE(EmbeddedIccProfile({chunk(2, 1)}).empty());               // past the count
    EXPECT_TRUE(EmbeddedIccProfile({chunk(1, 1), chunk(1, 2)}).empty());  // counts differ
    EXPECT_EQ(EmbeddedIccProfile({chunk(2, 2), chunk(1, 2)}).size(), 2 * profile.size());
}

}  // namespace
}  // namespace kestrova
