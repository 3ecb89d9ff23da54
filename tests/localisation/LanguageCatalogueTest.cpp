#include "localisation/LanguageCatalogue.h"

#include <gtest/gtest.h>

#include "core/TextLines.h"

namespace kestrova {
namespace {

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
    for (size_t i = 0; i < catalogue.LineCount(); ++i) {
        catalogue.Value(LanguageCatalogue::NameOf(catalogue.Line(i)));
    }
    SUCCEED();
}

}  // namespace
}  // namespace kestrova
