// The <picture> element of an image set: its URLs are safe in an attribute and in a srcset
// whatever the files are named.

#include <gtest/gtest.h>

#include "cli/PictureMarkup.h"

namespace kestrova {
namespace {

TEST(PictureMarkup, NamesAreEscapedForAttributesAndSourceSets) {
    // A quote would end the attribute, a comma or a space split a srcset's candidates, a
    // percent sign start an escape of its own; letters, digits and "-._~/" stand as they are.
    for (const auto& [name, url] : std::vector<std::pair<std::string, std::string>>{
             {"q\"x-200.jpg", "q%22x-200.jpg"},
             {"a b,c&d<e>'f%-200.jpg", "a%20b%2Cc%26d%3Ce%3E%27f%25-200.jpg"},
             {"sub/été~1_2.jpg", "sub/%C3%A9t%C3%A9~1_2.jpg"},
         }) {
        const std::string element =
            PictureElement({{"/out/" + name, name, OutputFormat::Jpeg, 200, 100}}, "../img/");
        EXPECT_NE(
            element.find("<img src=\"../img/" + url + "\" srcset=\"../img/" + url + " 200w\""),
            std::string::npos)
            << element;
    }
}

// Browsers take the first <source> they can show: the smallest files' formats first, JPEG XL
// before AVIF before WebP, and the format every browser shows as the <img>.
TEST(PictureMarkup, SourcesGoSmallestFormatFirst) {
    std::vector<FileConversionResult::SetOutput> outputs;
    for (const OutputFormat format :
         {OutputFormat::Webp, OutputFormat::Png, OutputFormat::Avif, OutputFormat::Jxl}) {
        const std::string name = "a." + std::string(OutputExtension(format));
        outputs.push_back({"/out/" + name, name, format, 200, 100});
    }
    const std::string element = PictureElement(outputs, "");
    const size_t jxl = element.find("type=\"image/jxl\""), avif = element.find("image/avif");
    const size_t webp = element.find("image/webp");
    ASSERT_NE(jxl, std::string::npos) << element;
    EXPECT_LT(jxl, avif);
    EXPECT_LT(avif, webp);
    EXPECT_NE(element.find("<img src=\"a.png\""), std::string::npos) << element;
}

}  // namespace
}  // namespace kestrova
