/*
 * Pins down how FormatProgress puts one integer into a pattern: one table gives the exact text for
 * patterns that work, the other the exact KestrovaError message for those that don't.
 */
#include "localisation/ProgressFormat.h"

#include <gtest/gtest.h>

#include "core/KestrovaError.h"

namespace kestrova {
namespace {

// Hex digits come out in upper case, a precision pads with zeros, "%0:d" names the sole argument
// by its zero-based index, and a pattern without a directive ignores the value.
TEST(ProgressFormat, OneIntegerDirective) {
    const struct {
        const char* pattern;
        int value;
        const char* text;
    } cases[] = {
        {"Kestrova - %d%%", 33, "Kestrova - 33%"},
        {"%d", 0, "0"},
        {"%D", 100, "100"},
        {"%5d|", 7, "    7|"},
        {"%-5d|", 7, "7    |"},
        {"%.3d", 7, "007"},
        {"%0:d", 66, "66"},
        {"%u", 14, "14"},
        {"%x", 255, "FF"},
        {"no directive", 50, "no directive"},
        {"100%% of %d", 2, "100% of 2"},
        {"", 1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatProgress(c.pattern, c.value), c.text) << c.pattern;
}

// "%1:d" asks for a second argument, and in "%*d" the star uses up the 5 as a width, leaving none
// for the "d".
TEST(ProgressFormat, PatternsThatDoNotTakeOneInteger) {
    const struct {
        const char* pattern;
        const char* message;
    } cases[] = {
        {"%s", "Format '%s' invalid or incompatible with argument"},
        {"%f done", "Format '%f done' invalid or incompatible with argument"},
        {"%", "Format '%' invalid or incompatible with argument"},
        {"50 %", "Format '50 %' invalid or incompatible with argument"},
        {"%z", "Format '%z' invalid or incompatible with argument"},
        {"%d %d", "No argument for format '%d %d'"},
        {"%1:d", "No argument for format '%1:d'"},
        {"%*d", "No argument for format '%*d'"},
        {"%d%s", "No argument for format '%d%s'"},
    };
    for (const auto& c : cases) {
        try {
            FormatProgress(c.pattern, 5);
            // Reached only when nothing was thrown; non-fatal, so the remaining patterns still
            // run.
            ADD_FAILURE() << "accepted " << c.pattern;
        } catch (const KestrovaError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace kestrova
