/*
 * Sorts a TIFF page by its tags into samples that libtiff's RGBA interface converts and samples
 * read as stored, then reads and reduces the latter. TiffReader sorts the page once it is
 * selected, and for stored samples pulls rows from StoredTiffRows. Grey and RGB rows then pass
 * through SamplesToRgba, which relies on the depths and sample counts let through by the sorting;
 * CMYK rows are made 8-bit by the reader itself.
 */
#include "readers/TiffSamples.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrova {

// Reads the tags of the current directory, so the page must be selected first. 8-bit CMYK is taken
// as stored only when the caller asks, 16-bit CMYK whether it asks or not.
TiffSamples TiffSamplesOf(TIFF* tiff, bool cmyk_as_stored) {
    uint16_t bits = 1, format = SAMPLEFORMAT_UINT, samples = 1, planar = PLANARCONFIG_CONTIG,
             photometric = PHOTOMETRIC_MINISBLACK, inks = INKSET_CMYK;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inks);
    // The stored paths expect a pixel's samples side by side.
    if (planar != PLANARCONFIG_CONTIG) return TiffSamples::ThroughLibrary;
    // Grey has 1 or 2 samples and RGB 3 or 4, the even counts leaving one for alpha.
    if (bits == 32 && samples >= 1 && samples <= 4 &&
        (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_RGB) &&
        (photometric == PHOTOMETRIC_RGB) == (samples >= 3)) {
        if (format == SAMPLEFORMAT_IEEEFP) return TiffSamples::Float32;
        if (format == SAMPLEFORMAT_UINT) return TiffSamples::Whole32;
    }
    // The library's RGBA interface takes signed samples for unsigned ones.
    if ((bits == 8 || bits == 16 || bits == 32) && format == SAMPLEFORMAT_INT && samples >= 1 &&
        samples <= 4 && (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_RGB) &&
        (photometric == PHOTOMETRIC_RGB) == (samples >= 3)) {
        return TiffSamples::Signed;
    }
    if (cmyk_as_stored && bits == 8 && samples == 4 && photometric == PHOTOMETRIC_SEPARATED &&
        inks == INKSET_CMYK && format == SAMPLEFORMAT_UINT) {
        return TiffSamples::Cmyk8;
    }
    if (bits == 16 && samples == 4 && photometric == PHOTOMETRIC_SEPARATED && inks == INKSET_CMYK &&
        format == SAMPLEFORMAT_UINT) {
        return TiffSamples::Cmyk16;
    }
    return TiffSamples::ThroughLibrary;
}

StoredTiffRows::StoredTiffRows(TIFF* tiff)
    : tiff_(tiff), tiled_(TIFFIsTiled(tiff) != 0), row_bytes_(TIFFScanlineSize(tiff)) {
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width_);
    if (tiled_) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tile_width_);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tile_length_);
        // Full tile height even for the last row of tiles, since Next copies the padding rows too.
        band_.resize(row_bytes_ * tile_length_);
        tile_.resize(static_cast<size_t>(TIFFTileSize(tiff)));
    } else {
        band_.resize(row_bytes_);
    }
}

// The sizes the constructor allocates, worked out beforehand so that the reader can count them in
// its memory estimate.
uint64_t StoredTiffRows::BufferBytes(TIFF* tiff) {
    const uint64_t row = static_cast<uint64_t>(TIFFScanlineSize64(tiff));
    if (TIFFIsTiled(tiff) == 0) return row;
    uint32_t length = 0;
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &length);
    return row * length + static_cast<uint64_t>(TIFFTileSize64(tiff));
}

// The row lies in a buffer that later calls overwrite, so use it before asking for another. Null
// means libtiff could not read it.
const uint8_t* StoredTiffRows::Next(int y) {
    if (!tiled_) {
        return TIFFReadScanline(tiff_, band_.data(), static_cast<uint32_t>(y), 0) == 1
                   ? band_.data()
                   : nullptr;
    }
    // With tiles 256 rows long, row 300 gives top 256 and is row 44 of the band.
    const int top = y - y % static_cast<int>(tile_length_);
    if (top != band_top_) {
        // Every tile of this row of tiles, its rows copied into the band.
        const size_t pixel_bytes = row_bytes_ / std::max<uint32_t>(width_, 1);
        const size_t tile_row_bytes = pixel_bytes * tile_width_;
        for (uint32_t x = 0; x < width_; x += tile_width_) {
            if (TIFFReadTile(tiff_, tile_.data(), x, static_cast<uint32_t>(top), 0, 0) < 0) {
                return nullptr;
            }
            // The last tile may pass the right edge: at width 600 with tiles 256 wide, the one at
            // 512 gives 88 pixels.
            const size_t copied = pixel_bytes * std::min(tile_width_, width_ - x);
            for (uint32_t row = 0; row < tile_length_; ++row) {
                std::memcpy(band_.data() + row * row_bytes_ + x * pixel_bytes,
                            tile_.data() + row * tile_row_bytes, copied);
            }
        }
        // Set only after the last tile is in, so a row whose tiles failed is read again if asked
        // for again.
        band_top_ = top;
    }
    return band_.data() + static_cast<size_t>(y - top) * row_bytes_;
}

bool SamplesToRgba(const uint8_t* stored, TiffSamples kind, int samples, int bits,
                   bool associated_alpha, int width, uint8_t* rgba) {
    bool outside = false;
    const int bytes = bits / 8;
    const auto level = [&](const uint8_t* sample) -> double {
        if (kind == TiffSamples::Signed) {
            // Native order, as libtiff hands samples on.
            int64_t value = 0;
            if (bytes == 1) {
                value = static_cast<int8_t>(sample[0]);
            } else if (bytes == 2) {
                int16_t wide;
                std::memcpy(&wide, sample, 2);
                value = wide;
            } else {
                int32_t wide;
                std::memcpy(&wide, sample, 4);
                value = wide;
            }
            // Shifts the signed range to 0 to 1: for 8 bits, -128 gives 0 / 255 and 127 gives 255
            // / 255.
            const double range = std::ldexp(1.0, bits);
            return (static_cast<double>(value) + range / 2) / (range - 1);
        }
        if (kind == TiffSamples::Float32) {
            float value;
            std::memcpy(&value, sample, 4);
            if (!(value >= 0.0f && value <= 1.0f)) {  // NaN too
                outside = true;
                // NaN needs its own case, as clamp would hand it back unchanged.
                value = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
            }
            return value;
        }
        uint32_t value;
        std::memcpy(&value, sample, 4);
        return value / 4294967295.0;
    };
    const bool alpha = samples == 2 || samples == 4;
    const int colours = alpha ? samples - 1 : samples;
    for (int x = 0; x < width; ++x) {
        const uint8_t* pixel = stored + static_cast<size_t>(x) * samples * bytes;
        double c[3];
        // Grey has one colour sample, which the min repeats for all three channels.
        for (int i = 0; i < 3; ++i) c[i] = level(pixel + bytes * std::min(i, colours - 1));
        const double a = alpha ? level(pixel + bytes * colours) : 1.0;
        // Associated (premultiplied) colours become unassociated, as HandRow takes them.
        if (alpha && associated_alpha) {
            // Colour 0.25 at alpha 0.5 becomes 0.5; a colour above its alpha stops at 1, and zero
            // alpha gives black instead of a division by zero.
            for (double& v : c) v = a > 0 ? std::min(v / a, 1.0) : 0.0;
        }
        uint8_t* out = rgba + 4 * static_cast<size_t>(x);
        for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>(std::lround(c[i] * 255.0));
        out[3] = static_cast<uint8_t>(std::lround(a * 255.0));
    }
    return outside;
}

}  // namespace kestrova
