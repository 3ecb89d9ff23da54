#include "conversion/resample/Resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/support/TestImages.h"
#include "tests/support/WholePictures.h"

namespace kestrova {
namespace {

using testing::MakeRgb;
using testing::ResampleWhole;

// The area average computed the plain way, in double precision, rounded to nearest.
Bitmap ReferenceAverage(const Bitmap& source, int wd, int hd) {
    const int ws = source.Width(), hs = source.Height();
    Bitmap target;
    target.Reset(wd, hd, PixelFormat::Rgb24);
    for (int y = 0; y < hd; ++y) {
        const double y0 = double(y) * hs / hd, y1 = double(y + 1) * hs / hd;
        for (int x = 0; x < wd; ++x) {
            const double x0 = double(x) * ws / wd, x1 = double(x + 1) * ws / wd;
            double sum[3] = {0, 0, 0}, area = 0;
            for (int sy = int(y0); sy < hs && sy < y1; ++sy) {
                const double fy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                for (int sx = int(x0); sx < ws && sx < x1; ++sx) {
                    const double fx = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
                    if (fx <= 0 || fy <= 0) continue;
                    const uint8_t* p = source.Row(sy) + 3 * sx;
                    for (int c = 0; c < 3; ++c) sum[c] += fx * fy * p[c];
                    area += fx * fy;
                }
            }
            for (int c = 0; c < 3; ++c) {
                target.Row(y)[3 * x + c] = static_cast<uint8_t>(std::floor(sum[c] / area + 0.5));
            }
        }
    }
    return target;
}

Bitmap Resampled(const Bitmap& source, int wd, int hd) {
    Bitmap target;
    target.Reset(wd, hd, PixelFormat::Rgb24);
    ResampleWhole(source, target);
    return target;
}

int MaxDifference(const Bitmap& a, const Bitmap& b) {
    int worst = 0;
    for (int y = 0; y < a.Height(); ++y) {
        for (size_t i = 0; i < a.RowBytes(); ++i) {
            worst = std::max(worst, std::abs(a.Row(y)[i] - b.Row(y)[i]));
        }
    }
    return worst;
}

Bitmap Noise(int w, int h, unsigned seed) {
    std::mt19937 random(seed);
    return MakeRgb(w, h, [&](int, int) {
        return std::array<uint8_t, 3>{uint8_t(random()), uint8_t(random()), uint8_t(random())};
    });
}

TEST(AreaResample, MatchesThePlainAverage) {
    const struct {
        int ws, hs, wd, hd;
        int tolerance;
    } cases[] = {
        {8, 6, 4, 3, 0},   {9, 9, 3, 3, 0},  {12, 8, 3, 2, 0},       {7, 5, 7, 5, 0},
        {13, 11, 5, 4, 1}, {17, 9, 6, 7, 1}, {31, 23, 10, 9, 1},     {101, 3, 7, 1, 1},
        {3, 2, 7, 5, 1},   {1, 1, 5, 4, 0},  {227, 149, 113, 74, 1}, {5, 50, 3, 49, 1},
    };
    for (const auto& c : cases) {
        const Bitmap source = Noise(c.ws, c.hs, static_cast<unsigned>(c.ws * 1000 + c.hs));
        EXPECT_LE(
            MaxDifference(Resampled(source, c.wd, c.hd), ReferenceAverage(source, c.wd, c.hd)),
            c.tolerance)
            << c.ws << "x" << c.hs << " -> " << c.wd << "x" << c.hd;
    }
}

TEST(AreaResample, UniformStaysExactlyUniformAtEverySize) {
    for (const uint8_t level : {0, 1, 127, 254, 255}) {
        const Bitmap source = MakeRgb(97, 61, [&](int, int) {
            return std::array<uint8_t, 3>{level, uint8_t(255 - level), 200};
        });
        for (int wd = 1; wd <= 200; wd += 13) {
            for (int hd = 1; hd <= 130; hd += 11) {
                const Bitmap target = Resampled(source, wd, hd);
                for (int y = 0; y < hd; ++y) {
                    for (int x = 0; x < wd; ++x) {
                        const uint8_t* p = target.Row(y) + 3 * x;
                        ASSERT_EQ(p[0], level);
                        ASSERT_EQ(p[1], 255 - level);
                        ASSERT_EQ(p[2], 200);
                    }
                }
            }
        }
    }
}

TEST(AreaResample, KeepsTheMeanAndHasNoDarkBorders) {
    const Bitmap source = Noise(640, 480, 7);
    auto mean = [](const Bitmap& b) {
        double sum = 0;
        for (int y = 0; y < b.Height(); ++y) {
            for (size_t i = 0; i < b.RowBytes(); ++i) sum += b.Row(y)[i];
        }
        return sum / (b.Height() * b.RowBytes());
    };
    for (const auto& [wd, hd] : {std::pair{320, 240}, std::pair{99, 77}, std::pair{1, 1},
                                 std::pair{640, 1}, std::pair{1000, 700}}) {
        const Bitmap target = Resampled(source, wd, hd);
        EXPECT_NEAR(mean(target), mean(source), 1.0) << wd << "x" << hd;
    }
    const Bitmap white = MakeRgb(333, 211, [](int, int) {
        return std::array<uint8_t, 3>{255, 255, 255};
    });
    const Bitmap target = Resampled(white, 100, 64);
    for (int x = 0; x < 100; ++x) {
        EXPECT_EQ(target.Row(0)[3 * x], 255);
        EXPECT_EQ(target.Row(63)[3 * x], 255);
    }
}

TEST(AreaResample, OnePixelEnlargedIsOneColour) {
    const Bitmap dot = MakeRgb(1, 1, [](int, int) { return std::array<uint8_t, 3>{12, 200, 77}; });
    const Bitmap target = Resampled(dot, 100, 100);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            ASSERT_EQ(target.Row(y)[3 * x + 0], 12);
            ASSERT_EQ(target.Row(y)[3 * x + 1], 200);
            ASSERT_EQ(target.Row(y)[3 * x + 2], 77);
        }
    }
}

TEST(AreaResample, IndexedSourceIsReadThroughItsPalette) {
    Bitmap indexed;
    indexed.Reset(4, 2, PixelFormat::Indexed8);
    indexed.Palette() = {{0, 0, 0}, {100, 150, 200}, {255, 255, 255}};
    const uint8_t pixels[8] = {1, 1, 0, 2, 1, 1, 2, 0};
    std::copy(pixels, pixels + 4, indexed.Row(0));
    std::copy(pixels + 4, pixels + 8, indexed.Row(1));
    const Bitmap target = Resampled(indexed, 2, 1);
    // Left half: four pixels of palette entry 1. Right half: black, white, white, black.
    EXPECT_EQ(target.Row(0)[0], 100);
    EXPECT_EQ(target.Row(0)[1], 150);
    EXPECT_EQ(target.Row(0)[2], 200);
    EXPECT_EQ(target.Row(0)[3], 128);  // 127.5 rounds up
    EXPECT_EQ(target.Row(0)[5], 128);
}

// Lanczos3 weights worked out from the kernel 3 sin(pi x) sin(pi x / 3) / (pi x)^2: reducing
// 16 to 8 stretches it by 2 (support 6, target 3 centred on source 6.5); enlarging 10 to 20
// keeps it (support 3, target 9 centred on 4.25). At the edges, the taps beyond the picture
// are added to the edge pixel. Each row of weights is scaled to add up to one.
TEST(LanczosResample, WeightsAreTheKernelsAtEachTap) {
    const struct {
        int source, target, index;
        int first_source;
        std::vector<double> weights;
    } cases[] = {
        {16,
         8,
         3,
         1,
         {0.003689, 0.015056, -0.033999, -0.066637, 0.135505, 0.446385, 0.446385, 0.135505,
          -0.066637, -0.033999, 0.015056, 0.003689}},
        {16, 8, 0, 0, {0.5, 0.446385, 0.135505, -0.066637, -0.033999, 0.015056, 0.003689}},
        {10, 20, 9, 2, {0.030112, -0.133275, 0.892771, 0.271011, -0.067997, 0.007378}},
        {10, 20, 0, 0, {1.103162, -0.133275, 0.030112}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " to " + std::to_string(c.target) + ", index " +
                     std::to_string(c.index));
        ResampleAxis axis;
        BuildResampleAxis(ResampleFilter::Lanczos3, c.source, c.target, axis);
        const size_t t = static_cast<size_t>(c.index);
        ASSERT_EQ(axis.span_first[t], c.first_source);
        ASSERT_EQ(axis.count[t], static_cast<int>(c.weights.size()));
        ASSERT_LE(static_cast<uint64_t>(axis.taps),
                  MostResampleTaps(ResampleFilter::Lanczos3, c.source, c.target));
        const float* weights = axis.weights.data() + t * static_cast<size_t>(axis.taps) +
                               (axis.span_first[t] - axis.first[t]);
        for (size_t k = 0; k < c.weights.size(); ++k) {
            EXPECT_NEAR(weights[k], c.weights[k], 2e-6) << "tap " << k;
        }
    }
}

// A constant stays exactly constant and a ramp stays a ramp within one level, reducing and
// enlarging, though the kernel's negative lobes reach past the picture's edges.
TEST(LanczosResample, ConstantsAndRampsKeepTheirShape) {
    const struct {
        int ws, hs, wd, hd;
    } sizes[] = {{300, 200, 97, 61}, {40, 30, 113, 71}, {64, 64, 32, 32}, {5, 300, 3, 1}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.ws) + "x" + std::to_string(size.hs) + " to " +
                     std::to_string(size.wd) + "x" + std::to_string(size.hd));
        Bitmap target;
        target.Reset(size.wd, size.hd, PixelFormat::Rgb24);
        const Bitmap flat = MakeRgb(size.ws, size.hs, [](int, int) {
            return std::array<uint8_t, 3>{0, 137, 255};
        });
        ResampleWhole(flat, target, ResampleFilter::Lanczos3);
        for (int y = 0; y < size.hd; ++y) {
            for (int x = 0; x < size.wd; ++x) {
                ASSERT_EQ(target.Row(y)[3 * x + 0], 0);
                ASSERT_EQ(target.Row(y)[3 * x + 1], 137);
                ASSERT_EQ(target.Row(y)[3 * x + 2], 255);
            }
        }
        // Levels rising across: 40 + 100 x / (width - 1); the target samples the same line at
        // its pixels' centres, and the edges keep the edge level.
        const double step = 100.0 / std::max(size.ws - 1, 1);
        const Bitmap ramp = MakeRgb(size.ws, size.hs, [&](int x, int) {
            const uint8_t level = static_cast<uint8_t>(std::lround(40 + step * x));
            return std::array<uint8_t, 3>{level, level, level};
        });
        ResampleWhole(ramp, target, ResampleFilter::Lanczos3);
        for (int x = 0; x < size.wd; ++x) {
            const double centre = (x + 0.5) * size.ws / size.wd - 0.5;
            const double expected = 40 + step * std::clamp(centre, 0.0, size.ws - 1.0);
            // Near an edge the ramp is cut off, which the kernel sees as a bend; inside the
            // kernel's reach from both edges it must be the line.
            const double reach = 3.0 * std::max(1.0, double(size.ws) / size.wd);
            if (centre < reach || centre > size.ws - 1 - reach) continue;
            EXPECT_NEAR(target.Row(size.hd / 2)[3 * x], expected, 1.0) << "x " << x;
        }
    }
}

// Lanczos in double precision from the axis's weights: the filter the fixed-point passes
// stand for.
Bitmap ReferenceLanczos(const Bitmap& source, int wd, int hd) {
    ResampleAxis columns, rows;
    BuildResampleAxis(ResampleFilter::Lanczos3, source.Width(), wd, columns);
    BuildResampleAxis(ResampleFilter::Lanczos3, source.Height(), hd, rows);
    Bitmap target;
    target.Reset(wd, hd, PixelFormat::Rgb24);
    std::vector<double> levels(size_t(source.Width()) * 3);
    for (int y = 0; y < hd; ++y) {
        std::fill(levels.begin(), levels.end(), 0.0);
        for (int k = 0; k < rows.taps; ++k) {
            const double w = rows.weights[size_t(y) * rows.taps + k];
            const uint8_t* row = source.Row(rows.first[size_t(y)] + k);
            for (size_t i = 0; i < levels.size(); ++i) levels[i] += w * row[i];
        }
        for (int x = 0; x < wd; ++x) {
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int k = 0; k < columns.taps; ++k) {
                    sum += columns.weights[size_t(x) * columns.taps + k] *
                           levels[3 * size_t(columns.first[size_t(x)] + k) + c];
                }
                target.Row(y)[3 * x + c] =
                    static_cast<uint8_t>(std::clamp(std::floor(sum + 0.5), 0.0, 255.0));
            }
        }
    }
    return target;
}

// The fixed-point passes stay within one level of the filter in double precision, reducing
// and enlarging, on noise (the worst case for rounding) and on hard edges (the most ringing);
// the vector code this processor runs gives the very bytes of the portable code, at widths and
// tap counts that leave every kind of remainder.
TEST(LanczosResample, FixedPointIsWithinOneLevelAndEveryCodeAgrees) {
    const struct {
        int ws, hs, wd, hd;
    } sizes[] = {{300, 200, 97, 61},
                 {40, 30, 113, 71},
                 {301, 203, 60, 41},
                 {1000, 12, 37, 3},
                 {77, 500, 3, 101},
                 {65, 65, 64, 64},
                 // Rows 192 bytes apart, which all lie the same way against 64-byte lines.
                 {64, 90, 23, 31}};
    const Bitmap bars = MakeRgb(1000, 500, [](int x, int y) {
        const uint8_t level = (x / 7 + y / 5) % 2 == 0 ? 255 : 0;
        return std::array<uint8_t, 3>{level, uint8_t(255 - level), level};
    });
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.ws) + "x" + std::to_string(size.hs) + " to " +
                     std::to_string(size.wd) + "x" + std::to_string(size.hd));
        Bitmap edges;
        edges.Reset(size.ws, size.hs, PixelFormat::Rgb24);
        for (int y = 0; y < size.hs; ++y) std::copy_n(bars.Row(y), 3 * size.ws, edges.Row(y));
        for (const Bitmap& source : {Noise(size.ws, size.hs, 7), edges}) {
            const PassCode codes[] = {PassCode::Portable, PassCode::Avx2, PassCode::Avx512,
                                      PassCode::Fastest};
            Bitmap targets[4];
            for (int i = 0; i < 4; ++i) {
                targets[i].Reset(size.wd, size.hd, PixelFormat::Rgb24);
                Resampler resampler;
                resampler.UseCode(codes[i]);
                ResampleWhole(resampler, source, targets[i], ResampleFilter::Lanczos3);
            }
            EXPECT_LE(MaxDifference(targets[0], ReferenceLanczos(source, size.wd, size.hd)), 1);
            EXPECT_EQ(MaxDifference(targets[1], targets[0]), 0) << "AVX2";
            EXPECT_EQ(MaxDifference(targets[2], targets[0]), 0) << "AVX-512";
            EXPECT_EQ(MaxDifference(targets[3], targets[0]), 0) << FastestPassCode();
        }
    }
}

// Rows that all start 16 bytes past a 64-byte line, as the ring of decoded rows has them: the
// vector code reads them from the next line on, the columns before it as the portable code does.
TEST(LanczosResample, RowsStartingMidLineGiveThePortableBytes) {
    constexpr int kWidth = 64, kHeight = 90, kStride = 3 * kWidth;
    const Bitmap source = Noise(kWidth, kHeight, 3);
    std::vector<uint8_t> store(64 + 16 + size_t{kHeight} * kStride);
    uint8_t* base = store.data() + (64 - reinterpret_cast<uintptr_t>(store.data()) % 64) % 64 + 16;
    for (int y = 0; y < kHeight; ++y) std::copy_n(source.Row(y), kStride, base + y * kStride);
    Bitmap targets[2];
    const PassCode codes[] = {PassCode::Portable, PassCode::Fastest};
    for (int i = 0; i < 2; ++i) {
        targets[i].Reset(23, 31, PixelFormat::Rgb24);
        Resampler resampler;
        resampler.UseCode(codes[i]);
        resampler.Begin(kWidth, kHeight, 23, 31, ResampleFilter::Lanczos3);
        for (int y = 0; y < 31; ++y) {
            std::vector<const uint8_t*> rows;
            for (int k = 0; k < resampler.SourceRowCount(y); ++k)
                rows.push_back(base + (resampler.FirstSourceRow(y) + k) * kStride);
            resampler.ResampleRow(y, rows.data(), PixelFormat::Rgb24, {}, targets[i].Row(y));
        }
    }
    EXPECT_EQ(MaxDifference(targets[1], targets[0]), 0) << FastestPassCode();
}

}  // namespace
}  // namespace kestrova
