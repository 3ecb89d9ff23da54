// How close each resampling filter comes to a reference resize of the same photograph: the
// photograph is decoded, resampled onto the reference's size with each filter, and compared
// by luma PSNR (Rec. 601 weights on the gamma-encoded values). No JPEG encoding is involved, so
// the figure is the filter's alone.
//
// usage: filter-sharpness PHOTO.jpg REFERENCE.ppm
// prints: area-PSNR lanczos3-PSNR (dB)

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "conversion/resample/Resampler.h"
#include "jpeg/TJPEGImage.h"
#include "picture/Bitmap.h"
#include "tests/support/WholePictures.h"

namespace {

using namespace kestrova;
using namespace kestrova::testing;

// A binary PPM (P6, maxval 255) as written by ImageMagick.
Bitmap ReadPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();  // the single blank after the header
    Bitmap picture;
    if (magic != "P6" || maxval != 255 || width <= 0 || height <= 0) return picture;
    picture.Reset(width, height, PixelFormat::Rgb24);
    for (int y = 0; y < height; ++y) {
        in.read(reinterpret_cast<char*>(picture.Row(y)), static_cast<std::streamsize>(width) * 3);
    }
    return picture;
}

double LumaPsnr(const Bitmap& a, const Bitmap& b) {
    double squares = 0;
    for (int y = 0; y < a.Height(); ++y) {
        const uint8_t* p = a.Row(y);
        const uint8_t* q = b.Row(y);
        for (int x = 0; x < a.Width(); ++x, p += 3, q += 3) {
            const double d = 0.299 * (p[0] - q[0]) + 0.587 * (p[1] - q[1]) + 0.114 * (p[2] - q[2]);
            squares += d * d;
        }
    }
    const double mean = squares / (static_cast<double>(a.Width()) * a.Height());
    return 10.0 * std::log10(255.0 * 255.0 / std::max(mean, 1e-12));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: filter-sharpness PHOTO.jpg REFERENCE.ppm\n");
        return 2;
    }
    TJPEGImage image;
    image.LoadFromFile(argv[1]);
    Bitmap source;
    image.AssignTo(source);
    const Bitmap reference = ReadPpm(argv[2]);
    if (reference.Empty()) {
        std::fprintf(stderr, "%s: not a binary PPM of 8 bits\n", argv[2]);
        return 1;
    }
    Bitmap target;
    target.Reset(reference.Width(), reference.Height(), PixelFormat::Rgb24);
    Resampler resampler;
    for (const ResampleFilter filter : {ResampleFilter::Area, ResampleFilter::Lanczos3}) {
        ResampleWhole(resampler, source, target, filter);
        std::printf("%.2f ", LumaPsnr(target, reference));
    }
    std::printf("\n");
    return 0;
}
