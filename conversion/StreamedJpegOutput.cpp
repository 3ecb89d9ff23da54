#include "conversion/StreamedJpegOutput.h"

#include <memory>

#include "conversion/ResampleWhileDecoding.h"
#include "jpeg/JpegCodec.h"

namespace kestrova {

namespace {

// Each row to the encoder as soon as it is made, through a one-row buffer. Sets `failed` when
// the encoder fails, as opposed to the decoder feeding it.
class EncodedTarget : public TargetRows {
public:
    EncodedTarget(Bitmap& row, int width, int height, const EncoderSettings& settings,
                  const std::vector<JpegMarker>& markers, std::vector<uint8_t>& out, bool& failed)
        : row_(row), failed_(failed), encoder_(Encoding([&] {
              return std::make_unique<JpegRowEncoder>(width, height, settings, markers, out);
          })) {}
    uint8_t* Row(int) override { return row_.Row(0); }
    void RowDone(int) override {
        Encoding([&] { encoder_->WriteRow(row_.Row(0)); });
    }
    void Finish() {
        Encoding([&] { encoder_->Finish(); });
    }

private:
    template <typename F>
    auto Encoding(F step) -> decltype(step()) {
        try {
            return step();
        } catch (...) {
            failed_ = true;
            throw;
        }
    }

    Bitmap& row_;
    bool& failed_;
    std::unique_ptr<JpegRowEncoder> encoder_;
};

}  // namespace

void EncodeWhileDecoding(TargetBuffers& buffers, TJPEGImage& image, std::vector<uint8_t>& encoded,
                         const PlannedTarget& plan, const EncoderSettings& encoding,
                         const std::vector<JpegMarker>& markers, const ColourPlan& colours,
                         PictureReader& source, std::vector<std::string>* decoder_warnings) {
    buffers.target.Reset(plan.stored_width, 1, PixelFormat::Rgb24);
    bool encoding_failed = false;
    try {
        EncodedTarget rows(buffers.target, plan.stored_width, plan.stored_height, encoding, markers,
                           encoded, encoding_failed);
        ResampleWhileDecoding sink(buffers.source_rows, plan.stored_width, plan.stored_height, rows,
                                   buffers.resampler, plan.filter, plan.shrink_on_load,
                                   colours.OnTargetRows());
        source.DecodeRows(sink, colours.WhileDecoding(), decoder_warnings);
        rows.Finish();
    } catch (...) {
        // A file that failed to decode leaves the settings as they were; one that failed to
        // encode leaves them as the encoding set them.
        if (encoding_failed) image.SetEncoder(encoding);
        throw;
    }
}

}  // namespace kestrova
