#include "localisation/LanguageCatalogue.h"

#include <gtest/gtest.h>

#include <cctype>

#include "core/TextLines.h"

namespace kestrova {
namespace {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

LanguageCatalogue CatalogueOf(const std::string& text) {
    LanguageCatalogue catalogue;
    catalogue.Assign(SplitTextLines(text));
    return catalogue;
}

TEST(LanguageCatalogue, LookupRules) {
    const LanguageCatalogue catalogue = CatalogueOf(
        "SNoFiles=No files\r\n"
        "snofiles=second\r\n"          // a duplicate in other case: the first line wins
        "STargetDirRequired =blank\n"  // the blank belongs to the name
        "SAppTitleProgress=a=b=%d\n"   // everything after the first "="
        "SSelectFolder=\n"
        "=starts with equals\n"
        "no equals sign\n"
        "\n"
        "\xef\xbb\xbfSBom=x\n");
    EXPECT_EQ(catalogue.Value("SNoFiles"), "No files");
    EXPECT_EQ(catalogue.Value("SNOFILES"), "No files");
    EXPECT_EQ(catalogue.Value("STargetDirRequired"), "");
    EXPECT_EQ(catalogue.Value("STargetDirRequired "), "blank");
    EXPECT_EQ(catalogue.Value("SAppTitleProgress"), "a=b=%d");
    EXPECT_EQ(catalogue.Value("SSelectFolder"), "");
    EXPECT_EQ(catalogue.Value(""), "");
    EXPECT_EQ(catalogue.Value("no equals sign"), "");
    EXPECT_EQ(catalogue.Value("SBom"), "");  // the mark's bytes are part of the name
    EXPECT_EQ(catalogue.Value("\xef\xbb\xbfSBom"), "x");
    EXPECT_EQ(catalogue.Value("Missing"), "");
    EXPECT_EQ(catalogue.LineCount(), 9u);
}

TEST(LanguageCatalogue, EmptyAndJunkFilesNeverFail) {
    EXPECT_EQ(CatalogueOf("").LineCount(), 0u);
    std::string junk;
    for (int i = 0; i < 5000; ++i) junk += static_cast<char>((i * 7919) % 255 + 1);
    const LanguageCatalogue catalogue = CatalogueOf(junk);
    ASSERT_GT(catalogue.LineCount(), 1u);
    // Every line's name finds the value of the first line that has the name in any letter
    // case, and a line without "=" has the empty value.
    for (size_t i = 0; i < catalogue.LineCount(); ++i) {
        const std::string_view name = LanguageCatalogue::NameOf(catalogue.Line(i));
        size_t first = 0;
        while (!EqualIgnoringCase(LanguageCatalogue::NameOf(catalogue.Line(first)), name)) ++first;
        EXPECT_EQ(catalogue.Value(name), LanguageCatalogue::ValueOf(catalogue.Line(first))) << i;
    }
}

}  // namespace
}  // namespace kestrova
