// WebP through libwebp: lossy and lossless, with or without alpha, decoded whole as the library
// does, at a reduced size when the conversion asks for one (the library scales while
// decoding); an animation gives its first frame, composed on its canvas, and a warning.

#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>
#include <string>

#include "core/KestrovaError.h"
#include "readers/ClaimCheck.h"
#include "readers/FormatReaders.h"

namespace kestrova {

namespace {

// Any status without a case of its own gets the general damage text, so a status passed here
// always yields a message to throw.
std::string StatusText(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY: return kOutOfSystemResources;
        case VP8_STATUS_NOT_ENOUGH_DATA: return "damaged WebP file: cut short";
        case VP8_STATUS_UNSUPPORTED_FEATURE: return "WebP file with a feature libwebp cannot read";
        default: return "damaged WebP file";
    }
}

// The demuxer's view of the file, released with it.
struct Demuxer {
    // The demuxer keeps pointing into the memory behind `data`, so those bytes must outlive it. A
    // failed parse leaves `demux` null rather than throwing; the user checks it before the first
    // query.
    explicit Demuxer(const WebPData& data) : demux(WebPDemux(&data)) {}
    ~Demuxer() { WebPDemuxDelete(demux); }
    // A copy would delete the same demuxer twice.
    Demuxer(const Demuxer&) = delete;
    Demuxer& operator=(const Demuxer&) = delete;
    WebPDemuxer* demux;
};

class WebpReader : public PictureReader {
public:
    // Reads everything the header needs without decoding a pixel, and throws if the file cannot be
    // parsed. `source_` is declared before `bytes_`, so it is already set when `Whole()` is called
    // on it.
    WebpReader(std::unique_ptr<ByteSource> source, RgbColour background, const ReaderLimits& limits)
        : source_(std::move(source)), bytes_(source_->Whole()), background_(background) {
        header_.file_bytes = bytes_.size();
        WebPBitstreamFeatures features;
        const VP8StatusCode status = WebPGetFeatures(bytes_.data(), bytes_.size(), &features);
        if (status != VP8_STATUS_OK) throw KestrovaError(StatusText(status));
        animated_ = features.has_animation != 0;
        // An animation counts as having alpha whatever its flag says, since a frame may cover only
        // part of the canvas.
        header_.has_alpha = features.has_alpha != 0 || animated_;
        const WebPData data{bytes_.data(), bytes_.size()};
        Demuxer demuxer(data);
        if (demuxer.demux == nullptr) throw KestrovaError("damaged WebP file");
        header_.width = static_cast<int>(WebPDemuxGetI(demuxer.demux, WEBP_FF_CANVAS_WIDTH));
        header_.height = static_cast<int>(WebPDemuxGetI(demuxer.demux, WEBP_FF_CANVAS_HEIGHT));
        // The size is checked before anything is decoded, so an excessive claim costs no
        // picture-sized allocation.
        CheckDecodedWhole(uint64_t(header_.width), uint64_t(header_.height), limits);
        const uint32_t flags = WebPDemuxGetI(demuxer.demux, WEBP_FF_FORMAT_FLAGS);
        WebPChunkIterator chunk;
        // Chunks are numbered from 1, and the iterator is released only after a successful get.
        // Its bytes belong to the demuxer's view of the file, so they are handed to the metadata
        // before the release.
        if ((flags & ICCP_FLAG) != 0 && WebPDemuxGetChunk(demuxer.demux, "ICCP", 1, &chunk)) {
            header_.metadata.Add(kMetadataIcc, chunk.chunk.bytes, chunk.chunk.size);
            WebPDemuxReleaseChunkIterator(&chunk);
        }
        if ((flags & EXIF_FLAG) != 0 && WebPDemuxGetChunk(demuxer.demux, "EXIF", 1, &chunk)) {
            header_.metadata.AddExif(chunk.chunk.bytes, chunk.chunk.size);
            WebPDemuxReleaseChunkIterator(&chunk);
        }
        // Chunk names have four characters, so the space after XMP is part of the name.
        if ((flags & XMP_FLAG) != 0 && WebPDemuxGetChunk(demuxer.demux, "XMP ", 1, &chunk)) {
            header_.metadata.Add(kMetadataXmp, chunk.chunk.bytes, chunk.chunk.size);
            WebPDemuxReleaseChunkIterator(&chunk);
        }
        // The library decodes to a whole RGBA picture; its animation decoder holds two canvases
        // of that size.
        const uint64_t canvas = uint64_t(header_.width) * uint64_t(header_.height) * 4;
        // A canvas of 1000 by 500 takes 2,000,000 bytes, counted as 4,000,000 when animated. The
        // sides are widened to 64 bits before multiplying because 30000 by 30000 by 4 would
        // overflow an int.
        header_.decoder_bytes = RowDecoderBytes(header_.width, animated_ ? 2 * canvas : canvas);
        if (animated_) {
            header_.notes.push_back("an animation: only its first frame was converted");
        }
    }

    const SourceHeader& Header() const override { return header_; }

    void DecodeRows(DecodedRowSink& sink, const ColourConverter*,
                    std::vector<std::string>*) override {
        int width = header_.width, height = header_.height;
        // The library's scaling covers the whole picture, whatever size it is asked for.
        const int eighths = animated_ ? 8 : sink.ShrinkOnLoadEighths(width, height);
        if (eighths < 8) {
            width = static_cast<int>(ScaledSide(width, eighths));
            height = static_cast<int>(ScaledSide(height, eighths));
        }
        // The sink is promised three-byte pixels although the library's buffers hold four; each
        // row passes through HandRow with the background colour on its way.
        sink.Start(width, height, PixelFormat::Rgb24, {});
        const uint8_t* rgba = nullptr;
        WebPDecoderConfig config;
        // This must come before `still` takes charge of the output: it clears the buffer
        // description, so freeing it is harmless even when nothing was decoded into it, as for an
        // animation.
        if (!WebPInitDecoderConfig(&config)) throw KestrovaError("damaged WebP file");
        // The decoders' pictures, released however the rows' consumer ends.
        const std::unique_ptr<WebPDecBuffer, void (*)(WebPDecBuffer*)> still(&config.output,
                                                                             WebPFreeDecBuffer);
        // Declared outside the branch because the frame's memory belongs to the decoder, and the
        // row loop below still reads it.
        std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> animation(
            nullptr, WebPAnimDecoderDelete);
        if (animated_) {
            const WebPData data{bytes_.data(), bytes_.size()};
            WebPAnimDecoderOptions options;
            WebPAnimDecoderOptionsInit(&options);
            options.color_mode = MODE_RGBA;
            animation.reset(WebPAnimDecoderNew(&data, &options));
            uint8_t* frame = nullptr;
            int timestamp = 0;
            // The null test comes first, so a decoder that could not be created is never asked for
            // a frame.
            if (!animation || !WebPAnimDecoderGetNext(animation.get(), &frame, &timestamp)) {
                throw KestrovaError("damaged WebP file");
            }
            rgba = frame;
        } else {
            config.output.colorspace = MODE_RGBA;
            // Sizes are compared rather than eighths: a reduction that leaves both sides unchanged
            // is decoded without the scaler.
            if (width != header_.width || height != header_.height) {
                config.options.use_scaling = 1;
                config.options.scaled_width = width;
                config.options.scaled_height = height;
            }
            const VP8StatusCode status = WebPDecode(bytes_.data(), bytes_.size(), &config);
            if (status != VP8_STATUS_OK) throw KestrovaError(StatusText(status));
            // The row loop assumes rows of exactly width * 4 bytes with no padding. At a width of
            // 100, row 3 is read from byte 1200; a longer stride would shift every row after the
            // first.
            if (config.output.width != width || config.output.height != height ||
                config.output.u.RGBA.stride != width * 4) {
                throw KestrovaError("damaged WebP file");
            }
            rgba = config.output.u.RGBA.rgba;
        }
        // For an animation, width and height are still the full canvas here, which is the size of
        // the composed frame.
        for (int y = 0; y < height; ++y) {
            HandRow(sink, y, rgba + size_t(y) * size_t(width) * 4, width, true, background_);
        }
    }

private:
    std::unique_ptr<ByteSource> source_;
    // Refers to the vector `source_` returned, so the source is kept for as long as the reader.
    const std::vector<uint8_t>& bytes_;  // the library reads from memory only
    RgbColour background_;
    SourceHeader header_;
    bool animated_ = false;
};

}  // namespace

// Parsing happens in the constructor, so a bad file raises its error here and a null reader is
// never returned.
std::unique_ptr<PictureReader> OpenWebpReader(std::unique_ptr<ByteSource> bytes,
                                              RgbColour background, const ReaderLimits& limits) {
    return std::make_unique<WebpReader>(std::move(bytes), background, limits);
}

}  // namespace kestrova
