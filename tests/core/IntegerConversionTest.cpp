/*
 * Pins down which texts TextToInteger turns into a 32-bit integer and which it refuses by throwing
 * KestrovaError. A table pairs accepted texts with values, a second lists refused texts and checks
 * the exact message, and the last test tries extreme inputs.
 */
#include "core/IntegerConversion.h"

#include <gtest/gtest.h>

#include "core/KestrovaError.h"

namespace kestrova {
namespace {

TEST(IntegerConversion, AcceptedForms) {
    // Hexadecimal may fill all 32 bits, so $FFFFFFFF gives -1, while decimal 2147483648 is
    // refused.
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"0", 0},
        {"000", 0},
        {"007", 7},
        {"999", 999},
        {"+5", 5},
        {"-5", -5},
        {"   42", 42},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"00000000000000000012", 12},
        {"$10", 16},
        {"x1f", 31},
        {"X1F", 31},
        {"0x10", 16},
        {"0XfF", 255},
        {"-$10", -16},
        {"+0x7FFFFFFF", 2147483647},
        {"$FFFFFFFF", -1},
        {"$80000000", INT32_MIN},
        {"-$80000000", INT32_MIN},
        {"$000000000001", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(TextToInteger(c.text), c.value) << c.text;
}

TEST(IntegerConversion, RefusedTextsNameThemselves) {
    // The elements are std::string so that the entry built with length 2 keeps its zero byte.
    const std::string refused[] = {
        "",
        " ",
        "12 ",
        "1 2",
        "abc",
        "12a",
        "-",
        "+",
        "--1",
        "+-1",
        "$",
        "0x",
        "x",
        "$-1",
        "0x-1",
        "$G",
        "2147483648",
        "-2147483649",
        "$100000000",
        "99999999999",
        "1.5",
        "\t1",
        "1\n",
        std::string("1\0", 2),
        "\xef\xbb\xbf"
        "1",
    };
    for (const std::string& text : refused) {
        try {
            TextToInteger(text);
            // Reached only when nothing was thrown; the failure is non-fatal, so the remaining
            // texts are still tried.
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const KestrovaError& error) {
            // what() ends at a zero byte, as the box's text would.
            const std::string expected = "'" + text + "' is not a valid integer value";
            // Comparing as C strings cuts the expected text at the same zero byte.
            EXPECT_STREQ(error.what(), expected.c_str());
        }
    }
}

TEST(IntegerConversion, TextOfAnyLengthIsRefusedCleanly) {
    const std::string huge(100000, '9');
    EXPECT_THROW(TextToInteger(huge), KestrovaError);
    std::string every_byte;
    // An int counter, since an 8-bit one could never reach 256.
    for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
    EXPECT_THROW(TextToInteger(every_byte), KestrovaError);
}

}  // namespace
}  // namespace kestrova
