#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "conversion/ShrinkOnLoad.h"
#include "conversion/resample/Resampler.h"
#include "picture/Bitmap.h"
#include "picture/ColourConverter.h"
#include "picture/DecodedRowSink.h"

namespace kestrova {

// Where finished target rows go.
class TargetRows {
public:
    virtual ~TargetRows() = default;
    virtual uint8_t* Row(int y) = 0;
    virtual void RowDone(int y) = 0;
};

// Into the rows of a whole target bitmap.
class WholeTarget : public TargetRows {
public:
    explicit WholeTarget(Bitmap& target) : target_(target) {}
    uint8_t* Row(int y) override { return target_.Row(y); }
    void RowDone(int) override {}

private:
    Bitmap& target_;
};

// Takes decoded rows into a ring of source rows and makes each target row as soon as all the
// source rows it covers have arrived; with `target_colours`, each target row is converted.
class ResampleWhileDecoding : public DecodedRowSink {
public:
    ResampleWhileDecoding(Bitmap& ring, int target_width, int target_height, TargetRows& target,
                          Resampler& resampler, ResampleFilter filter, bool shrink_on_load,
                          const ColourConverter* target_colours)
        : ring_(ring),
          target_width_(target_width),
          target_height_(target_height),
          target_(target),
          resampler_(resampler),
          filter_(filter),
          shrink_on_load_(shrink_on_load),
          target_colours_(target_colours) {}

    int ShrinkOnLoadEighths(int width, int height) override {
        if (!shrink_on_load_) return 8;
        return kestrova::ShrinkOnLoadEighths(width, height, target_width_, target_height_);
    }

    void CoveredEighths(int64_t width, int64_t height) override {
        covered_width_eighths_ = width;
        covered_height_eighths_ = height;
        if (alpha_ != nullptr) alpha_->CoveredEighths(width, height);
    }

    // Keeps the alpha of RGBA rows through `twin`, which resamples it onto the same target.
    void KeepAlphaIn(ResampleWhileDecoding& twin) { alpha_ = &twin; }
    bool KeepsAlpha() const override { return alpha_ != nullptr; }
    void AlphaRow(int y, const uint8_t* rgba, int width) override {
        uint8_t* out = alpha_->RowBuffer(y);
        for (int x = 0; x < width; ++x)
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = rgba[4 * x + 3];
        alpha_->RowsDone(y + 1);
        saw_alpha_ = true;
    }
    bool SawAlpha() const { return saw_alpha_; }

    void Start(int width, int height, PixelFormat format,
               const std::vector<PaletteEntry>& palette) override {
        format_ = format;
        if (alpha_ != nullptr) alpha_->Start(width, height, PixelFormat::Rgb24, {});
        const bool resampling = target_width_ > 0 && target_height_ > 0 && width > 0 && height > 0;
        if (resampling) {
            resampler_.Begin(width, height, target_width_, target_height_, filter_,
                             covered_width_eighths_, covered_height_eighths_);
        }
        // The rows a target row needs, and a band being decoded after them.
        const int most = resampling ? resampler_.MostSourceRows() : 0;
        ring_rows_ = std::max(1, std::min(height, most + 2 * kBand));
        // Rows a multiple of 64 pixels wide, so that they all lie the same way against the
        // processor's 64-byte lines: the resampler's vector code then reads none across two.
        ring_.Reset(RingWidth(width), ring_rows_, format);
        ring_.Palette() = palette;
        next_target_row_ = resampling ? 0 : target_height_;
    }
    uint8_t* RowBuffer(int y) override { return ring_.Row(y % ring_rows_); }
    void RowsDone(int end) override {
        while (next_target_row_ < target_height_) {
            const int y = next_target_row_;
            const int first = resampler_.FirstSourceRow(y);
            const int count = resampler_.SourceRowCount(y);
            if (first + count > end) return;
            rows_.clear();
            for (int k = 0; k < count; ++k) rows_.push_back(ring_.Row((first + k) % ring_rows_));
            uint8_t* row = target_.Row(y);
            resampler_.ResampleRow(y, rows_.data(), format_, ring_.Palette(), row);
            if (target_colours_ != nullptr) target_colours_->Rgb(row, target_width_);
            target_.RowDone(y);
            ++next_target_row_;
        }
    }

    // The width of the ring's rows for a picture `width` pixels wide (the pixels past it unused).
    static int RingWidth(int width) {
        return width > INT_MAX - 63 ? width : (width + 63) / 64 * 64;
    }

private:
    static constexpr int kBand = 16;  // the decoder's rows per read
    Bitmap& ring_;
    const int target_width_;
    const int target_height_;
    TargetRows& target_;
    Resampler& resampler_;
    const ResampleFilter filter_;
    const bool shrink_on_load_;
    const ColourConverter* target_colours_;
    PixelFormat format_ = PixelFormat::Rgb24;
    int64_t covered_width_eighths_ = 0;  // 0: the whole decoded size
    int64_t covered_height_eighths_ = 0;
    int ring_rows_ = 1;
    int next_target_row_ = 0;
    std::vector<const uint8_t*> rows_;
    ResampleWhileDecoding* alpha_ = nullptr;
    bool saw_alpha_ = false;
};

}  // namespace kestrova
