// Makes the other formats' copies of JPEG photographs with the formats' own encoders, for
// bench/other-formats.sh: PNG (8-bit RGB), lossy WebP, HEIC, AVIF, TIFF (8-bit RGB, LZW), GIF
// (giflib; the colours cut to a palette of 6 x 7 x 6 levels), BMP (24-bit), PPM (P6) and JPEG
// XL (libjxl, lossy), each named after its photograph.
//
// usage: make-other-formats OUT_DIR PHOTO.jpg...

#include <cstdio>
#include <fstream>
#include <string>

#include "jpeg/TJPEGImage.h"
#include "picture/Bitmap.h"
#include "tests/support/MadePictures.h"

namespace {

using namespace kestrova;
using namespace kestrova::testing;

void Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make-other-formats OUT_DIR PHOTO.jpg...\n");
        return 2;
    }
    const std::string out = argv[1];
    for (int i = 2; i < argc; ++i) {
        TJPEGImage image;
        image.LoadFromFile(argv[i]);
        Bitmap rgb;
        image.AssignTo(rgb);
        RgbaPicture picture{rgb.Width(), rgb.Height(), {}};
        picture.pixels.reserve(size_t(rgb.Width()) * rgb.Height() * 4);
        for (int y = 0; y < rgb.Height(); ++y) {
            for (int x = 0; x < rgb.Width(); ++x) {
                const uint8_t* p = rgb.Row(y) + 3 * x;
                picture.pixels.insert(picture.pixels.end(), {p[0], p[1], p[2], 255});
            }
        }
        std::string name = argv[i];
        name = name.substr(name.rfind('/') + 1);
        name = name.substr(0, name.rfind('.'));
        Save(out + "/png/" + name + ".png", MakePng(picture, PngKind::Rgb8));
        Save(out + "/webp/" + name + ".webp", MakeWebp(picture, false));
        Save(out + "/heic/" + name + ".heic", MakeHeif(picture, false, 1));
        Save(out + "/avif/" + name + ".avif", MakeHeif(picture, true, 1));
        Save(out + "/tiff/" + name + ".tif", MakeTiff(picture));
        Save(out + "/bmp/" + name + ".bmp", MakeBmp(picture));
        Save(out + "/pnm/" + name + ".ppm", MakePnm(picture));
        Save(out + "/jxl/" + name + ".jxl", MakeJxl(picture));
        RgbaPicture palette = picture;
        for (size_t p = 0; p < palette.pixels.size(); p += 4) {
            const int levels[3] = {6, 7, 6};
            for (int c = 0; c < 3; ++c) {
                const int step = levels[c] - 1;
                palette.pixels[p + c] =
                    uint8_t((palette.pixels[p + c] * step + 127) / 255 * 255 / step);
            }
        }
        Save(out + "/gif/" + name + ".gif", MakeGif(palette));
        std::printf("%s\n", name.c_str());
    }
    return 0;
}
