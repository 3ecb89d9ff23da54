// TIFF through libtiff: one page (the first unless asked), RGB, grey, palette or CMYK, 8 or 16
// bits, read in bands of rows through the library's RGBA interface; 32-bit samples (floating
// point or whole numbers) and CMYK with a profile read as stored (TiffSamples.h). Rows come as
// stored; the orientation tag goes to the conversion, which turns the picture like an EXIF
// orientation.

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/KestrovaError.h"
#include "core/MemoryBudget.h"
#include "picture/ColourConverter.h"
#include "readers/ClaimCheck.h"
#include "readers/FormatReaders.h"
#include "readers/TiffSamples.h"

namespace kestrova {

namespace {

// The file as libtiff's client procedures see it: read where the library asks, and in memory
// only for the library's map.
struct MemoryFile {
    ByteSource* source = nullptr;
    const uint8_t* mapped = nullptr;  // the whole file, when read into memory
    toff_t size = 0;
    toff_t offset = 0;
    std::string error;  // the library's first error message
    std::string warning;
};

tsize_t ReadProc(thandle_t handle, tdata_t buffer, tsize_t count) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (count < 0 || file->offset >= file->size) return 0;
    const size_t n = file->source->ReadAt(file->offset, static_cast<uint8_t*>(buffer),
                                          static_cast<size_t>(count));
    file->offset += n;
    return static_cast<tsize_t>(n);
}
tsize_t WriteProc(thandle_t, tdata_t, tsize_t) { return -1; }
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) base = file->offset;
    if (whence == SEEK_END) base = file->size;
    file->offset = base + offset;
    return file->offset;
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size; }
// The bytes in memory, when they are, as the library's map of the file: it reads uncompressed
// tiles only from a map.
int MapProc(thandle_t handle, tdata_t* base, toff_t* size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (file->mapped == nullptr) return 0;
    *base = const_cast<uint8_t*>(file->mapped);  // read only: the file is opened for reading
    *size = file->size;
    return 1;
}
void UnmapProc(thandle_t, tdata_t, toff_t) {}

int OnError(TIFF*, void* user, const char* module, const char* format, va_list arguments) {
    auto* file = static_cast<MemoryFile*>(user);
    if (file->error.empty()) {
        char text[300];
        std::vsnprintf(text, sizeof text, format, arguments);
        file->error = module != nullptr && module[0] != '\0' ? std::string(module) + ": " + text
                                                             : std::string(text);
    }
    return 1;  // handled: nothing goes to standard error
}
int OnWarning(TIFF*, void* user, const char*, const char* format, va_list arguments) {
    auto* file = static_cast<MemoryFile*>(user);
    // Private tags (a camera maker's, a scanner's) are no damage: the library only does not
    // know them.
    if (std::strncmp(format, "Unknown field with tag", 22) == 0) return 1;
    // Nor is the library's advice about the old form of JPEG compression, which it reads.
    if (std::strstr(format, "old-style JPEG compression") != nullptr) return 1;
    if (file->warning.empty()) {
        char text[300];
        std::vsnprintf(text, sizeof text, format, arguments);
        file->warning = text;
    }
    return 1;
}

class TiffReader : public PictureReader {
public:
    TiffReader(std::unique_ptr<ByteSource> bytes, RgbColour background, int page,
               const ReaderLimits& limits)
        : bytes_(std::move(bytes)),
          background_(background),
          tiff_(nullptr, TIFFClose),
          page_(page) {
        header_.file_bytes = bytes_->Size();
        file_.source = bytes_.get();
        file_.size = bytes_->Size();
        Open();
        const int pages = TIFFNumberOfDirectories(tiff_.get());
        if (page_ < 1 || page_ > pages) {
            throw KestrovaError("no page " + std::to_string(page_) + ": the TIFF file has " +
                                std::to_string(pages) + (pages == 1 ? " page" : " pages"));
        }
        if (pages > 1) {
            header_.notes.push_back("a TIFF file of " + std::to_string(pages) + " pages: page " +
                                    std::to_string(page_) + " was converted (--page picks one)");
        }
        SelectPage();
        // Uncompressed tiles are read from a map of the file only: the file in memory is one.
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(tiff_.get(), TIFFTAG_COMPRESSION, &compression);
        if (TIFFIsTiled(tiff_.get()) != 0 && compression == COMPRESSION_NONE) {
            file_.mapped = bytes_->Whole().data();
            Open();
            SelectPage();
        }
        TIFF* tiff = tiff_.get();
        uint16_t photometric = PHOTOMETRIC_RGB;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
        uint32_t profile_size = 0;
        void* profile = nullptr;
        const bool profiled = TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &profile_size, &profile) != 0;
        samples_ = TiffSamplesOf(tiff, profiled);
        char message[1024] = {};
        if (samples_ == TiffSamples::ThroughLibrary && TIFFRGBAImageOK(tiff, message) == 0) {
            throw KestrovaError(std::string("TIFF file libtiff cannot read: ") + message);
        }
        uint32_t width = 0, height = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        if (width == 0 || height == 0) throw KestrovaError("TIFF picture without pixels");
        // Sides of 32 bits: past any JPEG's before they are taken as signed numbers.
        if (width > uint32_t(kLargestJpegSide) || height > uint32_t(kLargestJpegSide)) {
            throw KestrovaError("TIFF picture of " + std::to_string(width) + " x " +
                                std::to_string(height) + " pixels: no JPEG file can hold it");
        }
        header_.width = static_cast<int>(width);
        header_.height = static_cast<int>(height);
        header_.grey_as_rgb =
            photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
        uint16_t extra_count = 0;
        uint16_t* extra_types = nullptr;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_types);
        if (extra_count > 0 && extra_types != nullptr) first_extra_sample_ = extra_types[0];
        header_.has_alpha = first_extra_sample_ == EXTRASAMPLE_ASSOCALPHA ||
                            first_extra_sample_ == EXTRASAMPLE_UNASSALPHA;
        uint16_t orientation = ORIENTATION_TOPLEFT;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
        header_.metadata.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
        // The library decodes a whole strip or tile row for any row of it, so bands follow
        // them: a band starting inside a strip would decode that strip again, and a picture in
        // one strip (no RowsPerStrip tag) would be decoded once per band. At least 16 rows, a
        // whole number of strips.
        uint32_t unit = 0;
        if (TIFFIsTiled(tiff) != 0) {
            TIFFGetField(tiff, TIFFTAG_TILELENGTH, &unit);
        } else {
            TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &unit);
        }
        const uint64_t strip_rows = std::clamp<uint64_t>(unit, 1, height);
        band_rows_ = static_cast<int>(std::min<uint64_t>(
            height, strip_rows * ((kLeastBandRows + strip_rows - 1) / strip_rows)));
        // The band in RGBA, and the library's buffer of one strip or tile (of each plane, when
        // the samples are stored apart), however many samples of whatever size it holds.
        uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        const uint64_t unit_bytes =
            TIFFIsTiled(tiff) != 0 ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
        const uint64_t library = SaturatingProduct(
            unit_bytes, planar == PLANARCONFIG_SEPARATE ? std::max<uint64_t>(samples, 1) : 1);
        // A strip of very many samples a pixel is as large as a whole picture of four: it is
        // bounded as pictures decoded whole are.
        if (limits.max_pixels > 0 && library / 4 > limits.max_pixels) {
            throw KestrovaError("a TIFF picture of " + std::to_string(width) + " x " +
                                std::to_string(height) + " pixels of " + std::to_string(samples) +
                                " samples is larger than --max-pixels allows (" +
                                PixelCountText(limits.max_pixels) + ")");
        }
        header_.decoder_bytes = RowDecoderBytes(
            header_.width, SaturatingAdd(uint64_t{width} * uint64_t(band_rows_) * 4, library));
        if (samples_ != TiffSamples::ThroughLibrary) {
            header_.decoder_bytes =
                SaturatingAdd(header_.decoder_bytes, StoredTiffRows::BufferBytes(tiff));
        }
        const bool cmyk_stored = samples_ == TiffSamples::Cmyk8 || samples_ == TiffSamples::Cmyk16;
        if (cmyk_stored && profiled) {
            // Converted through the profile as it is decoded, as a CMYK JPEG is.
            header_.components = 4;
            header_.metadata.Add(kMetadataIcc, static_cast<const uint8_t*>(profile), profile_size);
        } else if (profiled) {
            if (photometric == PHOTOMETRIC_SEPARATED) {
                // The library's CMYK to RGB is the plain one, with no profile to convert by.
                header_.notes.push_back(
                    "the CMYK colours were converted without their colour profile");
            } else {
                header_.metadata.Add(kMetadataIcc, static_cast<const uint8_t*>(profile),
                                     profile_size);
            }
        }
        if (!file_.warning.empty()) header_.warnings.push_back(file_.warning);
    }

    const SourceHeader& Header() const override { return header_; }

    void DecodeRows(DecodedRowSink& sink, const ColourConverter* colours,
                    std::vector<std::string>* warnings) override {
        file_.error.clear();
        file_.warning.clear();
        if (samples_ == TiffSamples::ThroughLibrary) {
            DecodeThroughLibrary(sink);
        } else {
            DecodeStored(sink, colours);
        }
        // The library reads past a damaged strip or tile, leaving its rows black, and says so
        // only to its error handler: the damage is the file's warning, as for JPEG and PNG.
        if (warnings == nullptr) return;
        if (!file_.error.empty()) warnings->push_back(file_.error);
        if (!file_.warning.empty()) warnings->push_back(file_.warning);
    }

    std::vector<std::string> NotesAfterDecoding() const override {
        if (!clipped_) return {};
        return {"samples outside the range 0 to 1 were clipped to it"};
    }

private:
    void DecodeThroughLibrary(DecodedRowSink& sink) {
        TIFF* tiff = tiff_.get();
        char message[1024] = {};
        TIFFRGBAImage image;
        if (TIFFRGBAImageBegin(&image, tiff, 0, message) == 0) {
            throw KestrovaError(std::string("TIFF file libtiff cannot read: ") + message);
        }
        const std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage*)> end(&image,
                                                                           TIFFRGBAImageEnd);
        // Rows as stored: no flips by the library; the conversion turns by the orientation.
        image.req_orientation = image.orientation;
        const int width = header_.width, height = header_.height;
        sink.Start(width, height, PixelFormat::Rgb24, {});
        std::vector<uint32_t> raster(size_t(width) * size_t(band_rows_));
        const bool keep_alpha = sink.KeepsAlpha();
        std::vector<uint8_t> alpha_row(keep_alpha ? size_t(width) * 4 : 0);
        for (int first = 0; first < height; first += band_rows_) {
            const int rows = std::min(band_rows_, height - first);
            image.row_offset = first;
            image.col_offset = 0;
            if (TIFFRGBAImageGet(&image, raster.data(), static_cast<uint32_t>(width),
                                 static_cast<uint32_t>(rows)) == 0) {
                Fail();
            }
            for (int i = 0; i < rows; ++i) {
                const uint32_t* pixel = raster.data() + size_t(i) * size_t(width);
                uint8_t* out = sink.RowBuffer(first + i);
                // The library's colours come premultiplied by their alpha, as a sink that keeps
                // alpha takes them.
                if (keep_alpha) {
                    for (int x = 0; x < width; ++x) {
                        const uint32_t p = pixel[x];
                        out[3 * x + 0] = static_cast<uint8_t>(TIFFGetR(p));
                        out[3 * x + 1] = static_cast<uint8_t>(TIFFGetG(p));
                        out[3 * x + 2] = static_cast<uint8_t>(TIFFGetB(p));
                        alpha_row[4 * size_t(x) + 3] = static_cast<uint8_t>(TIFFGetA(p));
                    }
                    sink.AlphaRow(first + i, alpha_row.data(), width);
                    sink.RowsDone(first + i + 1);
                    continue;
                }
                for (int x = 0; x < width; ++x) {
                    const uint32_t p = pixel[x];
                    const unsigned alpha = TIFFGetA(p);
                    const unsigned rest = 255 - alpha;
                    out[3 * x + 0] = static_cast<uint8_t>(
                        std::min<unsigned>(255, TIFFGetR(p) + (background_[0] * rest + 127) / 255));
                    out[3 * x + 1] = static_cast<uint8_t>(
                        std::min<unsigned>(255, TIFFGetG(p) + (background_[1] * rest + 127) / 255));
                    out[3 * x + 2] = static_cast<uint8_t>(
                        std::min<unsigned>(255, TIFFGetB(p) + (background_[2] * rest + 127) / 255));
                }
                // Row by row: a band can be longer than the sink's rows between two calls.
                sink.RowsDone(first + i + 1);
            }
        }
    }

    // Rows as stored, made 8-bit here: CMYK through the conversion's colours (inverted, as they
    // take it), or plainly without them; 32-bit and signed samples onto the background.
    void DecodeStored(DecodedRowSink& sink, const ColourConverter* colours) {
        TIFF* tiff = tiff_.get();
        const int width = header_.width, height = header_.height;
        uint16_t samples = 1, bits = 8;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        const bool associated = first_extra_sample_ == EXTRASAMPLE_ASSOCALPHA;
        sink.Start(width, height, PixelFormat::Rgb24, {});
        StoredTiffRows rows(tiff);
        std::vector<uint8_t> converted(static_cast<size_t>(width) * 4);
        for (int y = 0; y < height; ++y) {
            const uint8_t* stored = rows.Next(y);
            if (stored == nullptr) Fail();
            if (samples_ == TiffSamples::Cmyk8 || samples_ == TiffSamples::Cmyk16) {
                const bool wide = samples_ == TiffSamples::Cmyk16;
                for (size_t i = 0; i < converted.size(); ++i) {
                    uint16_t ink = stored[i];
                    if (wide) {
                        std::memcpy(&ink, stored + 2 * i, 2);  // native order, as libtiff gives
                        ink = static_cast<uint16_t>((ink + 128u) / 257u);
                    }
                    converted[i] = static_cast<uint8_t>(255 - ink);
                }
                HandCmykRow(sink, y, converted.data(), width, colours);
                continue;
            }
            clipped_ |=
                SamplesToRgba(stored, samples_, samples, bits, associated, width, converted.data());
            HandRow(sink, y, converted.data(), width, true, background_);
        }
    }

    // The page asked for, once the file is open.
    void SelectPage() {
        if (page_ > 1 && TIFFSetDirectory(tiff_.get(), static_cast<tdir_t>(page_ - 1)) == 0) {
            Fail();
        }
    }

    void Open() {
        tiff_.reset();
        file_.offset = 0;
        const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(
            TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnError, &file_);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnWarning, &file_);
        tiff_.reset(TIFFClientOpenExt("TIFF", "r", &file_, ReadProc, WriteProc, SeekProc, CloseProc,
                                      SizeProc, MapProc, UnmapProc, options.get()));
        if (!tiff_) Fail();
    }

    [[noreturn]] void Fail() {
        bytes_->RaiseIfFailed();  // a read that failed, not what the library made of it
        throw KestrovaError(file_.error.empty() ? "damaged TIFF file" : file_.error);
    }

    std::unique_ptr<ByteSource> bytes_;
    RgbColour background_;
    MemoryFile file_;
    std::unique_ptr<TIFF, void (*)(TIFF*)> tiff_;
    SourceHeader header_;
    // What the first sample past the colours is (EXTRASAMPLE_*), read once with the header.
    uint16_t first_extra_sample_ = EXTRASAMPLE_UNSPECIFIED;
    const int page_;
    TiffSamples samples_ = TiffSamples::ThroughLibrary;
    bool clipped_ = false;  // floating-point samples outside 0 to 1 met
    static constexpr int kLeastBandRows = 16;
    int band_rows_ = kLeastBandRows;  // rows read at a time: whole strips or tile rows
};

}  // namespace

std::unique_ptr<PictureReader> OpenTiffReader(std::unique_ptr<ByteSource> bytes,
                                              RgbColour background, const ReaderLimits& limits) {
    return OpenTiffPage(std::move(bytes), background, 1, limits);
}

std::unique_ptr<PictureReader> OpenTiffPage(std::unique_ptr<ByteSource> bytes, RgbColour background,
                                            int page, const ReaderLimits& limits) {
    return std::make_unique<TiffReader>(std::move(bytes), background, page, limits);
}

}  // namespace kestrova
