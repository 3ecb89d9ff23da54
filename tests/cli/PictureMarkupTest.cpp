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

}  // namespace
}  // namespace kestrova
