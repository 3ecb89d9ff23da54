/*
 * Helpers that make, damage and inspect test inputs, mostly as whole JPEG streams held in byte
 * vectors. A picture goes through the program's encoder to a stream and through its decoder back,
 * and two pictures can then be compared by a signal-to-noise figure. Other functions walk a
 * stream's markers by hand, so a test can check its structure without relying on the program's own
 * parser. No state is shared; a temporary folder lives as long as its object.
 */
#include "tests/support/TestImages.h"

#include <unistd.h>
#include <cmath>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "jpeg/JpegCodec.h"

namespace kestrova::testing {

std::string SamplePath(const std::string& name) {
    return std::string(KESTROVA_TESTDATA_DIR) + "/" + name;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> EncodeForTest(const Bitmap& picture, int quality, bool progressive) {
    std::vector<uint8_t> out;
    EncodeJpeg(picture, {quality, progressive}, {}, out);
    return out;
}

Bitmap DecodeForTest(const std::vector<uint8_t>& stream) {
    Bitmap picture;
    DecodeJpeg(stream.data(), stream.size(), picture);
    return picture;
}

std::vector<uint8_t> StreamClaimingFrame(int width, int height, bool progressive) {
    const Bitmap picture = MakeRgb(32, 32, [](int x, int y) {
        // The largest level is 31 * 8 = 248, so the shading never wraps within a byte.
        return std::array<uint8_t, 3>{uint8_t(x * 8), uint8_t(y * 8), 90};
    });
    std::vector<uint8_t> stream = EncodeForTest(picture, 75, progressive);
    const uint8_t frame = progressive ? 0xC2 : 0xC0;
    for (size_t i = 0; i + 8 < stream.size(); ++i) {
        if (stream[i] == 0xFF && stream[i + 1] == frame) {
            // After the marker come two length bytes and one of precision, so height starts at i +
            // 5 and width at i + 7, high byte first. A width of 40000 is written as 0x9C, 0x40;
            // only the low 16 bits of either size are kept.
            stream[i + 5] = static_cast<uint8_t>(height >> 8);
            stream[i + 6] = static_cast<uint8_t>(height);
            stream[i + 7] = static_cast<uint8_t>(width >> 8);
            stream[i + 8] = static_cast<uint8_t>(width);
            break;
        }
    }
    return stream;
}

std::vector<int> MarkersOf(const std::vector<uint8_t>& s) {
    std::vector<int> markers;
    size_t i = 0;
    while (i + 1 < s.size()) {
        // Inside coded data, FF 00 is a stuffed byte and D0 to D7 are restart markers; FF FF is
        // fill. None of them opens a segment with a length, so the scan moves on by one byte.
        if (s[i] != 0xFF || s[i + 1] == 0x00 || s[i + 1] == 0xFF ||
            (s[i + 1] >= 0xD0 && s[i + 1] <= 0xD7)) {
            ++i;
            continue;
        }
        const int marker = s[i + 1];
        markers.push_back(marker);
        if (marker == 0xD8 || marker == 0xD9) {
            i += 2;
            continue;
        }
        if (i + 3 >= s.size()) break;
        const size_t length = (static_cast<size_t>(s[i + 2]) << 8) | s[i + 3];
        // The length counts its own two bytes but not the marker's, hence the extra 2.
        i += 2 + length;  // after SOS the entropy-coded data follows; skipped by the scan above
    }
    return markers;
}

TemporaryFolder::TemporaryFolder() {
    char pattern[] = "/tmp/kestrova-test-XXXXXX";
    path_ = ::mkdtemp(pattern);
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // Passing an error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::vector<uint8_t> ExifWithOverlappingIfds() {
    // Offsets count from the first 'I'. IFD0 at 8 has four entries, and the one at 10 points the
    // Exif IFD to 24, inside the entry at 22. Read from there, the count is 1 and the entry at 26
    // is tag 0xA002, whose value field at 34 is where IFD0's third entry, the first orientation,
    // begins.
    return {'E',  'x',  'i',  'f', 0, 0, 'I',  'I',  42, 0, 8, 0,    0,    0, 4, 0, 0x69,
            0x87, 4,    0,    1,   0, 0, 0,    0x18, 0,  0, 0, 0x0F, 0x01, 1, 0, 2, 0xA0,
            4,    0,    1,    0,   0, 0, 0x12, 0x01, 3,  0, 1, 0,    0,    0, 6, 0, 0,
            0,    0x12, 0x01, 3,   0, 1, 0,    0,    0,  6, 0, 0,    0,    0, 0, 0, 0};
}

std::vector<int> QuantisationEntries(const std::vector<uint8_t>& s) {
    std::vector<int> entries;
    size_t i = 2;
    while (i + 4 <= s.size() && s[i] == 0xFF && s[i + 1] != 0xDA) {
        const size_t length = size_t(s[i + 2]) << 8 | s[i + 3];
        if (s[i + 1] == 0xDB) {
            // One segment may hold several tables: a length of 132 is 2 + 2 * 65, two 8-bit tables
            // with a leading byte each.
            for (size_t j = i + 4; j < i + 2 + length && j < s.size();) {
                const bool sixteen_bit = (s[j] >> 4) != 0;
                ++j;
                for (int k = 0; k < 64 && j < s.size(); ++k) {
                    entries.push_back(sixteen_bit ? (s[j] << 8 | s[j + 1]) : s[j]);
                    j += sixteen_bit ? 2 : 1;
                }
            }
        }
        i += 2 + length;
    }
    return entries;
}

double Psnr(const Bitmap& a, const Bitmap& b) {
    double squares = 0;
    for (int y = 0; y < a.Height(); ++y) {
        for (size_t i = 0; i < a.RowBytes(); ++i) {
            const double d = double(a.Row(y)[i]) - b.Row(y)[i];
            squares += d * d;
        }
    }
    const double mean = squares / (double(a.Height()) * a.RowBytes());
    // Equal pictures would divide by zero, hence the fixed 99. When every sample is off by 1 the
    // mean is 1 and the result about 48.1.
    return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
}

}  // namespace kestrova::testing
