// Luma SSIM and PSNR of pictures against a reference of the same size, each read by the
// program's own readers (any format they read): the mean SSIM over 8 x 8 windows placed every 4
// pixels, with the usual constants for 8-bit levels, on BT.601 luma.
//
// usage: picture-similarity REFERENCE PICTURE...   prints "SSIM PSNR" a line for each PICTURE

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "jpeg/TJPEGImage.h"
#include "readers/PictureFormats.h"

namespace {

using namespace kestrova;

class LumaRows : public DecodedRowSink {
public:
    void Start(int width, int height, PixelFormat, const std::vector<PaletteEntry>&) override {
        this->width = width;
        this->height = height;
        rgb_.resize(size_t(width) * height * 3);
        luma.resize(size_t(width) * height);
    }
    // Readers may fill several rows before saying they are done.
    uint8_t* RowBuffer(int y) override { return &rgb_[size_t(y) * width * 3]; }
    void RowsDone(int end) override {
        for (; done_ < end; ++done_) {
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = &rgb_[(size_t(done_) * width + x) * 3];
                luma[size_t(done_) * width + x] = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            }
        }
    }
    int width = 0, height = 0;
    std::vector<double> luma;

private:
    std::vector<uint8_t> rgb_;
    int done_ = 0;
};

LumaRows Read(const std::string& path) {
    TJPEGImage image;
    const auto reader = OpenPictureReader({path, image, {255, 255, 255}, 0, 1}, false);
    LumaRows rows;
    reader->DecodeRows(rows, nullptr, nullptr);
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: picture-similarity REFERENCE PICTURE...\n");
        return 2;
    }
    const LumaRows reference = Read(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const LumaRows other = Read(argv[i]);
        if (other.width != reference.width || other.height != reference.height) {
            std::fprintf(stderr, "%s: not the reference's size\n", argv[i]);
            return 1;
        }
        const double c1 = 6.5025, c2 = 58.5225;  // (0.01 x 255)^2, (0.03 x 255)^2
        double ssim = 0, squares = 0;
        int windows = 0;
        const int w = reference.width;
        for (int y = 0; y + 8 <= reference.height; y += 4) {
            for (int x = 0; x + 8 <= w; x += 4) {
                double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
                for (int j = 0; j < 8; ++j) {
                    for (int k = 0; k < 8; ++k) {
                        const double a = reference.luma[size_t(y + j) * w + x + k];
                        const double b = other.luma[size_t(y + j) * w + x + k];
                        sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b;
                    }
                }
                const double ma = sa / 64, mb = sb / 64;
                const double va = saa / 64 - ma * ma, vb = sbb / 64 - mb * mb;
                const double cov = sab / 64 - ma * mb;
                ssim += ((2 * ma * mb + c1) * (2 * cov + c2)) /
                        ((ma * ma + mb * mb + c1) * (va + vb + c2));
                ++windows;
            }
        }
        for (size_t p = 0; p < reference.luma.size(); ++p) {
            const double d = reference.luma[p] - other.luma[p];
            squares += d * d;
        }
        const double mean = squares / double(reference.luma.size());
        std::printf("%.5f %.3f\n", windows > 0 ? ssim / windows : 1.0,
                    mean == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mean));
    }
    return 0;
}
