// Marking EXIF and XMP upright after a turn, on blocks made here: plain, doubled tags, both byte
// orders, and blocks crafted so that a careless write would land on another entry.

#include "picture/ExifBlock.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/support/TestImages.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;

// An EXIF block (its TIFF structure) built entry by entry, in either byte order.
class ExifMaker {
public:
    explicit ExifMaker(bool little) : little_(little) {
        bytes_.push_back(little ? 'I' : 'M');
        bytes_.push_back(little ? 'I' : 'M');
        Put(42, 2);
        Put(8, 4);  // IFD0 right after the header
    }
    // An IFD at the current end: the count, the entries (tag, type, count, value), the link.
    ExifMaker& Ifd(const std::vector<std::array<uint32_t, 4>>& entries, uint32_t link = 0) {
        Put(static_cast<uint32_t>(entries.size()), 2);
        for (const auto& e : entries) {
            Put(e[0], 2);
            Put(e[1], 2);
            Put(e[2], 4);
            // A SHORT value sits in the first two bytes of the field.
            if (e[1] == 3 && e[2] == 1) {
                Put(e[3], 2);
                Put(0, 2);
            } else {
                Put(e[3], 4);
            }
        }
        Put(link, 4);
        return *this;
    }
    size_t End() const { return bytes_.size(); }  // as a TIFF offset
    std::vector<uint8_t> Bytes() const { return bytes_; }

private:
    void Put(uint32_t value, int size) {
        for (int k = 0; k < size; ++k) {
            const int shift = little_ ? 8 * k : 8 * (size - 1 - k);
            bytes_.push_back(static_cast<uint8_t>(value >> shift));
        }
    }
    bool little_;
    std::vector<uint8_t> bytes_;
};

constexpr uint32_t kShort = 3, kLong = 4, kAscii = 2;

TEST(ExifBlock, MarkingSetsEveryOrientationAReaderFindsAndTheNewSize) {
    for (const bool little : {true, false}) {
        // IFD0 (at 8): orientation 6 twice and the Exif IFD pointer, linked to the thumbnail's
        // IFD1 (at 80); Exif IFD (at 8 + 2 + 36 + 4 = 50): the pixel size, SHORT and LONG.
        ExifMaker maker(little);
        maker.Ifd({{0x0112, kShort, 1, 6}, {0x0112, kShort, 1, 6}, {0x8769, kLong, 1, 50}}, 80);
        ASSERT_EQ(maker.End(), 50u);
        maker.Ifd({{0xA002, kShort, 1, 3008}, {0xA003, kLong, 1, 2000}});
        ASSERT_EQ(maker.End(), 80u);
        maker.Ifd({{0x0103, kShort, 1, 6}});
        std::vector<uint8_t> block = maker.Bytes();
        const std::vector<uint8_t> before = block;
        EXPECT_EQ(ExifOrientation(block), 6);

        std::vector<uint8_t> resized = block;  // not turned: the thumbnail stays
        ASSERT_TRUE(SetExifPixelSize(resized, 800, 1203)) << little;
        ExifMaker same_link(little);
        same_link.Ifd({{0x0112, kShort, 1, 6}, {0x0112, kShort, 1, 6}, {0x8769, kLong, 1, 50}}, 80);
        same_link.Ifd({{0xA002, kShort, 1, 800}, {0xA003, kLong, 1, 1203}});
        same_link.Ifd({{0x0103, kShort, 1, 6}});
        EXPECT_EQ(resized, same_link.Bytes());

        ASSERT_TRUE(MarkExifUpright(block, 800, 1203)) << little;
        EXPECT_EQ(ExifOrientationValues(block), (std::vector<int>{1, 1}));
        ExifMaker expected(little);
        expected.Ifd({{0x0112, kShort, 1, 1}, {0x0112, kShort, 1, 1}, {0x8769, kLong, 1, 50}});
        expected.Ifd({{0xA002, kShort, 1, 800}, {0xA003, kLong, 1, 1203}});
        expected.Ifd({{0x0103, kShort, 1, 6}});  // the thumbnail's IFD, no longer linked
        EXPECT_EQ(block, expected.Bytes());      // nothing else changed
        EXPECT_EQ(block.size(), before.size());
    }
}

// Blocks that cannot be marked without leaving a turn behind or writing over another entry:
// the plan is refused and the block stays as it was (the conversion then leaves it out).
TEST(ExifBlock, BlocksThatCannotBeMarkedSafelyAreRefusedUntouched) {
    std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
    const std::vector<uint8_t> overlapping = ExifWithOverlappingIfds();
    cases.push_back({"Exif IFD overlapping IFD0", {overlapping.begin() + 6, overlapping.end()}});
    {
        ExifMaker maker(true);
        maker.Ifd({{0x0112, kShort, 1, 6}, {0x0112, kAscii, 4, 0x00003636}});
        cases.push_back({"an orientation that cannot hold 1", maker.Bytes()});
    }
    {
        // A stored value (an 8-byte ASCII text) placed over the orientation entry's value.
        ExifMaker maker(false);
        maker.Ifd({{0x0112, kShort, 1, 6}, {0x010F, kAscii, 8, 8 + 2 + 8}});
        cases.push_back({"a stored value over the orientation", maker.Bytes()});
    }
    for (auto& [what, block] : cases) {
        const std::vector<uint8_t> before = block;
        EXPECT_FALSE(PlanExifUpright(block, 10, 10)) << what;
        EXPECT_FALSE(MarkExifUpright(block, 10, 10)) << what;
        EXPECT_EQ(block, before) << what;
    }
}

TEST(ExifBlock, XmpOrientationIsMarkedInPlace) {
    const struct {
        std::string packet, marked;
    } cases[] = {
        {R"(<rdf:Description tiff:Orientation="6" tiff:Make="x"/>)",
         R"(<rdf:Description tiff:Orientation="1" tiff:Make="x"/>)"},
        {"<tiff:Orientation>8</tiff:Orientation>", "<tiff:Orientation>1</tiff:Orientation>"},
        {"tiff:Orientation='3'", "tiff:Orientation='1'"},
        {R"(tiff:Orientation="12")", R"(tiff:Orientation="12")"},  // not an orientation
        {"exif:Orientation=\"6\"", "exif:Orientation=\"6\""},
    };
    for (const auto& c : cases) {
        const std::string head("http://ns.adobe.com/xap/1.0/\0", 29);
        std::vector<uint8_t> payload;
        for (const char ch : head + c.packet) payload.push_back(static_cast<uint8_t>(ch));
        MarkXmpUpright(payload);
        EXPECT_EQ(std::string(payload.begin() + 29, payload.end()), c.marked) << c.packet;
    }
}

}  // namespace
}  // namespace kestrova
