// How true the colours of tagged photographs stay: each photograph (untagged sRGB) is made into
// copies that show the same colours in other colour spaces, tagged with their profiles (Display
// P3, Adobe RGB, ProPhoto, and CMYK coded as YCCK), and each copy is converted at 50 % with the
// default options and with all metadata kept. The figure is the mean CIEDE2000 between the copy
// and the output, both rendered to sRGB as a colour-managed viewer shows them (through their
// embedded profiles), the copy area-averaged to the output's size first.
//
// usage: colour-fidelity ADOBE_RGB_ICC CMYK_ICC OUT_DIR PHOTO...

#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>
#include <lcms2.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "conversion/ImageConversion.h"
#include "conversion/colour/ColourProfile.h"
#include "conversion/resample/Resampler.h"
#include "core/FileAccess.h"
#include "core/OutputFolder.h"
#include "jpeg/JpegCodec.h"
#include "jpeg/JpegMarkers.h"
#include "jpeg/JpegMetadata.h"
#include "picture/Bitmap.h"
#include "tests/support/WholePictures.h"

namespace {

using namespace kestrova;
using namespace kestrova::testing;

// Asks lcms2 twice: with a null buffer the first call only reports the size needed, and the second
// writes that many bytes. The profile stays open, so closing it is left to the caller.
std::vector<uint8_t> ProfileBytes(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    return bytes;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    ReadWholeFile(path, bytes, false);
    return bytes;
}

// Takes ownership of `curve` and frees it, so callers pass a freshly built one and must not use it
// afterwards. The same curve serves red, green and blue, which is why it is freed once and not
// three times.
std::vector<uint8_t> MadeRgbProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries,
                                    cmsToneCurve* curve) {
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    std::vector<uint8_t> bytes = ProfileBytes(profile);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    return bytes;
}

std::vector<uint8_t> DisplayP3() {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    // The sRGB curve in lcms2's type 4 order: exponent, scale, offset, slope of the linear part,
    // and the input where the power part begins. Both parts meet there: 0.04045 / 12.92 and
    // ((0.04045 + 0.055) / 1.055)^2.4 each give about 0.0031.
    const double parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return MadeRgbProfile(white, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}},
                          cmsBuildParametricToneCurve(nullptr, 4, parameters));
}

std::vector<uint8_t> ProPhoto() {
    // The white is D50, the white of the ICC connection space itself, so the primaries need no
    // adaptation to another white, unlike those of the 6504 K profile above.
    return MadeRgbProfile(*cmsD50_xyY(),
                          {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}},
                          cmsBuildGamma(nullptr, 1.8));
}

// Splits a profile over as many APP2 markers as it needs. A profile of 130000 bytes gives (130000
// + 59999) / 60000 = 3 markers, carrying 60000, 60000 and 10000 bytes; an empty profile gives
// none.
std::vector<JpegMarker> IccMarkers(const std::vector<uint8_t>& profile) {
    std::vector<JpegMarker> markers;
    // A marker's length field has 16 bits and counts its own two bytes, so a payload may hold at
    // most 65533. A chunk plus the 14 bytes put before it stays below that.
    const size_t chunk = 60000;
    const size_t count = (profile.size() + chunk - 1) / chunk;
    for (size_t n = 0; n < count; ++n) {
        JpegMarker marker{0xE2, {}};
        const char* name = "ICC_PROFILE";
        // Twelve bytes, not eleven: the terminating zero belongs to the identifier.
        marker.payload.assign(name, name + 12);
        // Chunk numbers start at 1, and each marker repeats the total so that a reader can put the
        // profile together again. Both are single bytes, which limits a profile to 255 chunks.
        marker.payload.push_back(static_cast<uint8_t>(n + 1));
        marker.payload.push_back(static_cast<uint8_t>(count));
        const size_t begin = n * chunk, end = std::min(profile.size(), begin + chunk);
        marker.payload.insert(marker.payload.end(), profile.begin() + begin, profile.begin() + end);
        markers.push_back(std::move(marker));
    }
    return markers;
}

// Pixels through lcms2, relative colorimetric with black-point compensation.
std::vector<uint8_t> Transformed(const std::vector<uint8_t>& from, cmsUInt32Number from_format,
                                 const std::vector<uint8_t>& to, cmsUInt32Number to_format,
                                 const std::vector<uint8_t>& pixels, size_t count) {
    // An empty profile stands for sRGB on either side, which is how callers pass `{}`.
    cmsHPROFILE a = from.empty() ? cmsCreate_sRGBProfile()
                                 : cmsOpenProfileFromMem(from.data(), cmsUInt32Number(from.size()));
    cmsHPROFILE b = to.empty() ? cmsCreate_sRGBProfile()
                               : cmsOpenProfileFromMem(to.data(), cmsUInt32Number(to.size()));
    cmsHTRANSFORM transform =
        cmsCreateTransform(a, from_format, b, to_format, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_BLACKPOINTCOMPENSATION);
    // The format code yields 3 channels for RGB and 4 for CMYK. One byte is reserved per channel,
    // so `to_format` must be an 8-bit format.
    std::vector<uint8_t> out(count * T_CHANNELS(to_format));
    cmsDoTransform(transform, pixels.data(), out.data(), cmsUInt32Number(count));
    cmsDeleteTransform(transform);
    cmsCloseProfile(a);
    cmsCloseProfile(b);
    return out;
}

// Decoded samples with no padding between rows: row y starts at y * width * channels.
struct Raw {
    int width = 0, height = 0, channels = 0;  // 4: CMYK as Adobe writes it (inverted)
    std::vector<uint8_t> pixels;
};

Raw DecodeRaw(const std::vector<uint8_t>& stream) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Must be set between reading the header and starting the decoder. YCCK is thereby turned back
    // into CMYK, with the inversion left as stored; other pictures come out as RGB, so `channels`
    // is 3 or 4.
    cinfo.out_color_space = cinfo.num_components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    Raw raw{int(cinfo.output_width), int(cinfo.output_height), int(cinfo.output_components), {}};
    raw.pixels.resize(size_t(raw.width) * raw.height * raw.channels);
    while (cinfo.output_scanline < cinfo.output_height) {
        // `output_scanline` advances with each read, so the row address is worked out afresh each
        // time.
        JSAMPROW row = raw.pixels.data() + size_t(cinfo.output_scanline) * raw.width * raw.channels;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return raw;
}

std::vector<uint8_t> EncodeCmyk(const Raw& cmyk, const std::vector<JpegMarker>& markers) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    // With a null buffer and size 0 libjpeg allocates the memory itself and enlarges it as needed;
    // it belongs to this function, which frees it after copying.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(cmyk.width);
    cinfo.image_height = JDIMENSION(cmyk.height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    // The defaults depend on the input colour space, so that is set first. They would store plain
    // CMYK, so the YCCK choice has to follow them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_YCCK);  // with the Adobe marker, as Adobe's programs write
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg accepts extra markers only after the start of compression and before the first row.
    for (const JpegMarker& marker : markers) {
        jpeg_write_marker(&cinfo, marker.code, marker.payload.data(),
                          unsigned(marker.payload.size()));
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<uint8_t*>(cmyk.pixels.data()) + size_t(cinfo.next_scanline) * cmyk.width * 4;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The pointer and size are final only once compression has finished, so the copy is taken
    // after that.
    std::vector<uint8_t> stream(buffer, buffer + size);
    free(buffer);
    return stream;
}

// A stream as a colour-managed viewer shows it: its pixels through its profile into sRGB.
Bitmap Rendered(const std::vector<uint8_t>& stream) {
    const Raw raw = DecodeRaw(stream);
    const std::vector<uint8_t> profile = EmbeddedIccProfile(MetadataMarkers(stream, kMetadataIcc));
    // The reversed format matches the inverted values in `Raw`, where 255 means no ink.
    const cmsUInt32Number format = raw.channels == 4 ? TYPE_CMYK_8_REV : TYPE_RGB_8;
    // RGB without a profile is taken as sRGB already and is passed on untouched, which spares it
    // the rounding of a needless transform.
    const std::vector<uint8_t> rgb = profile.empty() && raw.channels == 3
                                         ? raw.pixels
                                         : Transformed(profile, format, {}, TYPE_RGB_8, raw.pixels,
                                                       size_t(raw.width) * raw.height);
    Bitmap picture;
    picture.Reset(raw.width, raw.height, PixelFormat::Rgb24);
    for (int y = 0; y < raw.height; ++y) {
        std::memcpy(picture.Row(y), rgb.data() + size_t(y) * raw.width * 3, size_t(raw.width) * 3);
    }
    return picture;
}

// Both pictures must be Rgb24 and of one size, since the loops run over the dimensions of `a`
// alone. Lab values are kept as doubles, so small differences are not lost to rounding.
double MeanCiede2000(const Bitmap& a, const Bitmap& b) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM to_lab =
        cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    std::vector<cmsCIELab> la(size_t(a.Width())), lb(size_t(a.Width()));
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y) {
        cmsDoTransform(to_lab, a.Row(y), la.data(), cmsUInt32Number(a.Width()));
        cmsDoTransform(to_lab, b.Row(y), lb.data(), cmsUInt32Number(a.Width()));
        for (int x = 0; x < a.Width(); ++x) sum += cmsCIE2000DeltaE(&la[x], &lb[x], 1, 1, 1);
    }
    cmsDeleteTransform(to_lab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return sum / (double(a.Width()) * a.Height());
}

// The mean CIEDE2000 of `source` converted at 50 % with `options`.
double Fidelity(const std::vector<uint8_t>& source, const ConversionOptions& options,
                const std::string& folder) {
    const std::string input = folder + "/source.jpg";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the conversion reads it. The fixed names are used again by every call, so two runs at once
    // must not share a folder.
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(source.data()), std::streamsize(source.size()));
    ConversionWorkspace workspace;
    ConvertFile(workspace, input, OutputLocation{folder, "output.jpg"}, options);
    const Bitmap output = Rendered(FileBytes(folder + "/output.jpg"));
    // The reference comes from the copy, not from the original photograph, so what the copy lost
    // when it was made does not count against the conversion.
    const Bitmap whole = Rendered(source);
    Bitmap reference;
    // Taking the size from the output keeps the two comparable however the 50 % was rounded for
    // odd dimensions.
    reference.Reset(output.Width(), output.Height(), PixelFormat::Rgb24);
    ResampleWhole(whole, reference);
    return MeanCiede2000(reference, output);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: colour-fidelity ADOBE_RGB_ICC CMYK_ICC OUT_DIR PHOTO...\n");
        return 2;
    }
    const std::vector<uint8_t> adobe = FileBytes(argv[1]);
    const std::vector<uint8_t> cmyk = FileBytes(argv[2]);
    const std::string folder = argv[3];
    struct Space {
        const char* name;
        std::vector<uint8_t> profile;  // none: the photograph as it is
        bool is_cmyk;
    };
    const std::vector<Space> spaces = {{"none / sRGB", {}, false},
                                       {"Display P3", DisplayP3(), false},
                                       {"Adobe RGB", adobe, false},
                                       {"ProPhoto", ProPhoto(), false},
                                       {"CMYK, YCCK-coded", cmyk, true}};
    ConversionOptions plain;
    plain.size = SizeOptions{SizeMode::Percent, true, "50", "50"};
    plain.change_quality = true;  // quality 90, as kestrova-batch by default
    // Differs from `plain` only in the metadata kept, so the two columns show the effect of that
    // option alone.
    ConversionOptions keep = plain;
    keep.keep_metadata = kMetadataAll;

    std::printf("%-18s %12s %18s\n", "source profile", "default", "--keep-metadata");
    // Two sums per space, side by side: for space s the default is at 2 * s and the run with
    // metadata at 2 * s + 1. CMYK, with s = 4, uses 8 and 9.
    std::vector<double> sums(spaces.size() * 2, 0.0);
    int photos = 0;
    for (int i = 4; i < argc; ++i) {
        const std::vector<uint8_t> photo = FileBytes(argv[i]);
        const Raw raw = DecodeRaw(photo);
        // Four-channel photographs are left out and not counted, because the transforms below read
        // `raw` as sRGB with three bytes a pixel.
        if (raw.channels != 3) continue;
        ++photos;
        const size_t count = size_t(raw.width) * raw.height;
        for (size_t s = 0; s < spaces.size(); ++s) {
            // The space without a profile keeps the photograph's own bytes, with no second
            // encoding; its figure is the baseline for the others.
            std::vector<uint8_t> copy = photo;
            if (spaces[s].is_cmyk) {
                Raw ink{raw.width, raw.height, 4,
                        Transformed({}, TYPE_RGB_8, spaces[s].profile, TYPE_CMYK_8_REV, raw.pixels,
                                    count)};
                copy = EncodeCmyk(ink, IccMarkers(spaces[s].profile));
            } else if (!spaces[s].profile.empty()) {
                Bitmap picture;
                picture.Reset(raw.width, raw.height, PixelFormat::Rgb24);
                // The numbers change so that the colours stay the same once read through the new
                // profile; attaching the profile to the old numbers would shift the colours
                // instead.
                const std::vector<uint8_t> moved =
                    Transformed({}, TYPE_RGB_8, spaces[s].profile, TYPE_RGB_8, raw.pixels, count);
                for (int y = 0; y < raw.height; ++y) {
                    std::memcpy(picture.Row(y), moved.data() + size_t(y) * raw.width * 3,
                                size_t(raw.width) * 3);
                }
                // Quality 95 without chroma subsampling keeps the copy's colours close to the
                // transformed pixels.
                EncodeJpeg(picture, {95, false, ChromaSampling::S444},
                           IccMarkers(spaces[s].profile), copy);
            }
            sums[2 * s] += Fidelity(copy, plain, folder);
            sums[2 * s + 1] += Fidelity(copy, keep, folder);
        }
    }
    for (size_t s = 0; s < spaces.size(); ++s) {
        // Each photograph weighs the same in the mean, whatever its size, since its own figure is
        // already an average over its pixels.
        std::printf("%-18s %12.2f %18.2f\n", spaces[s].name, sums[2 * s] / photos,
                    sums[2 * s + 1] / photos);
    }
    return 0;
}
