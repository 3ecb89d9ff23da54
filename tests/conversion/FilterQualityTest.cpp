// What the filters keep and what they remove, measured on made patterns: a zone plate and bands
// of fine stripes (everything above the target's Nyquist frequency must go, not fold back as
// moire), stripes below it (detail that must stay), and lines that must stay in their place
// when the source is first decoded at a reduced scale.

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "conversion/ImageConversion.h"
#include "conversion/resample/Resampler.h"
#include "tests/support/TestImages.h"
#include "tests/support/WholePictures.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;

std::array<uint8_t, 3> Grey(double level) {
    const auto v = static_cast<uint8_t>(std::clamp(std::lround(level), 0L, 255L));
    return {v, v, v};
}

// Rings whose frequency grows with the distance r from the centre: cos(pi k r^2) has k r
// cycles a pixel at r, half a cycle (the source's limit) at the corners.
constexpr int kPlateWidth = 500, kPlateHeight = 375;
double PlateFrequency(double x, double y) {
    const double k = 0.5 / std::hypot(kPlateWidth / 2.0, kPlateHeight / 2.0);
    return k * std::hypot(x - kPlateWidth / 2.0, y - kPlateHeight / 2.0);
}
Bitmap ZonePlate() {
    const double k = 0.5 / std::hypot(kPlateWidth / 2.0, kPlateHeight / 2.0);
    return MakeRgb(kPlateWidth, kPlateHeight, [&](int x, int y) {
        const double r = std::hypot(x + 0.5 - kPlateWidth / 2.0, y + 0.5 - kPlateHeight / 2.0);
        return Grey(128 + 100 * std::cos(M_PI * k * r * r));
    });
}

// Four bands of black and white stripes down the picture, of periods 2, 3, 4 and 6 pixels.
constexpr int kStripePeriods[] = {2, 3, 4, 6};
Bitmap StripeBands(int width, int height) {
    return MakeRgb(width, height, [&](int x, int y) {
        const int period = kStripePeriods[y * 4 / height];
        return Grey(x % period < period / 2.0 ? 0 : 255);
    });
}

// Stripes shaded as a sine of `period` pixels across.
Bitmap SineStripes(int width, int height, double period) {
    return MakeRgb(width, height, [&](int x, int) {
        return Grey(128 + 100 * std::sin(2 * M_PI * (x + 0.5) / period));
    });
}

Bitmap Reduced(const Bitmap& source, int width, int height, ResampleFilter filter) {
    Bitmap target;
    target.Reset(width, height, PixelFormat::Rgb24);
    ResampleWhole(source, target, filter);
    return target;
}

// The source encoded as a JPEG of quality 100, converted to `width` with `fast` (decoding at a
// reduced scale first) and the filter, and decoded.
Bitmap ConvertedJpeg(const Bitmap& source, const char* width, bool fast, ResampleFilter filter) {
    TemporaryFolder folder;
    WriteBytes(folder.File("in.jpg"), EncodeForTest(source, 100));
    ConversionWorkspace workspace;
    ConversionOptions options;
    options.size = SizeOptions{SizeMode::Pixels, true, width, ""};
    options.filter = filter;
    options.shrink_on_load = fast;
    options.change_quality = true;
    options.encoder = {100, false, ChromaSampling::S444};
    ConvertFile(workspace, folder.File("in.jpg"), OutputLocation::OfPath(folder.File("out.jpg")),
                options);
    return DecodeForTest(ReadBytes(folder.File("out.jpg")));
}

// The RMS of the rings of the plate, reduced to a fifth, where the source's frequency is at
// least 1.6 times the target's limit (a fifth of the source's: 0.1 cycles a pixel), past the
// sharp filter's transition band: all that is left there is moire.
double PlateAlias(const Bitmap& reduced) {
    const double scale = double(kPlateWidth) / reduced.Width();
    double squares = 0;
    int count = 0;
    for (int y = 0; y < reduced.Height(); ++y) {
        for (int x = 0; x < reduced.Width(); ++x) {
            const double f = PlateFrequency((x + 0.5) * scale, (y + 0.5) * scale);
            if (f < 0.16 || f > 0.45) continue;
            const double d = reduced.Row(y)[3 * x + 1] - 128.0;
            squares += d * d;
            ++count;
        }
    }
    return std::sqrt(squares / count);
}

// The largest RMS over the stripe bands (away from their borders) of what varies across: all
// of it moire, since every period is past the target's limit.
double WorstStripeBand(const Bitmap& reduced) {
    double worst = 0;
    for (int band = 0; band < 4; ++band) {
        const int top = reduced.Height() * band / 4 + 3,
                  bottom = reduced.Height() * (band + 1) / 4 - 3;
        std::vector<double> levels;
        for (int y = top; y < bottom; ++y) {
            for (int x = 4; x < reduced.Width() - 4; ++x)
                levels.push_back(reduced.Row(y)[3 * x + 1]);
        }
        const double mean = std::accumulate(levels.begin(), levels.end(), 0.0) / levels.size();
        double squares = 0;
        for (const double level : levels) squares += (level - mean) * (level - mean);
        worst = std::max(worst, std::sqrt(squares / levels.size()));
    }
    return worst;
}

// The amplitude of the sine of `period` target pixels along the middle row, away from the
// edges, as a share of the source's 100.
double SineKept(const Bitmap& reduced, double period) {
    double c = 0, s = 0;
    int count = 0;
    const int y = reduced.Height() / 2;
    for (int x = 8; x < reduced.Width() - 8; ++x) {
        const double phase = 2 * M_PI * (x + 0.5) / period;
        c += (reduced.Row(y)[3 * x + 1] - 128.0) * std::cos(phase);
        s += (reduced.Row(y)[3 * x + 1] - 128.0) * std::sin(phase);
        ++count;
    }
    return 2 * std::hypot(c, s) / count / 100.0;
}

// Reduced to a fifth, the sharp filter leaves no moire where the area average leaves much;
// the same after a reduced-scale decode. Below the limit it keeps the detail the area average
// blurs (a sine at 0.625 of the target's limit).
TEST(FilterQuality, LanczosLeavesNoMoireAndKeepsTheDetail) {
    const Bitmap plate = ZonePlate();
    const Bitmap stripes = StripeBands(600, 400);
    const Bitmap sine = SineStripes(600, 60, 16);  // 3.2 target pixels a period
    const struct {
        const char* what;
        bool fast;
        ResampleFilter filter;
        double most_alias, most_stripes, least_detail;
    } cases[] = {
        {"Lanczos", false, ResampleFilter::Lanczos3, 1.5, 1.0, 0.9},
        {"Lanczos after a reduced decode", true, ResampleFilter::Lanczos3, 2.0, 1.0, 0.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto reduce = [&](const Bitmap& source, int width) {
            return c.fast ? ConvertedJpeg(source, std::to_string(width).c_str(), true, c.filter)
                          : Reduced(source, width, source.Height() / 5, c.filter);
        };
        EXPECT_LE(PlateAlias(reduce(plate, 100)), c.most_alias);
        EXPECT_LE(WorstStripeBand(reduce(stripes, 120)), c.most_stripes);
        EXPECT_GE(SineKept(reduce(sine, 120), 3.2), c.least_detail);
    }
    // What the measures see in the area average.
    EXPECT_GT(PlateAlias(Reduced(plate, 100, 75, ResampleFilter::Area)), 5.0);
    EXPECT_GT(WorstStripeBand(Reduced(stripes, 120, 80, ResampleFilter::Area)), 10.0);
    EXPECT_LT(SineKept(Reduced(sine, 120, 12, ResampleFilter::Area), 3.2), 0.88);
}

// A 4-pixel line every 100 rows of a 1680 x 1001 JPEG, reduced to a quarter (420 x 250) after
// decoding at half size (840 x 501, the size rounded up from 500.5): each line's centre stays
// where it belongs with either filter.
TEST(FilterQuality, LinesStayInPlaceAfterAReducedDecode) {
    const Bitmap lines =
        MakeRgb(1680, 1001, [](int, int y) { return Grey(y % 100 < 4 ? 0 : 255); });
    for (const ResampleFilter filter : {ResampleFilter::Lanczos3, ResampleFilter::Area}) {
        const Bitmap out = ConvertedJpeg(lines, "420", true, filter);
        ASSERT_EQ(out.Height(), 250);
        for (int k = 0; 25 * k + 4 < out.Height(); ++k) {
            double mass = 0, moment = 0;
            for (int y = std::max(25 * k - 4, 0); y <= 25 * k + 4; ++y) {
                const double dark = 255.0 - out.Row(y)[3 * 210 + 1];
                mass += dark;
                moment += dark * y;
            }
            // The line spans source rows 100 k to 100 k + 4: its middle, 100 k + 2, is at
            // (100 k + 2) x 250 / 1001 in the target, whose pixel y is centred on y + 1/2.
            const double expected = (100.0 * k + 2) * out.Height() / 1001 - 0.5;
            EXPECT_NEAR(moment / mass, expected, 0.1)
                << "line " << k << (filter == ResampleFilter::Area ? ", area" : ", Lanczos");
        }
    }
}

}  // namespace
}  // namespace kestrova
