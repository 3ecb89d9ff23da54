/*
 * Fans one decode out to several resamplers. The front target's buffer is where the decoder
 * writes; RowsDone copies those rows to the other targets and then tells every target how far the
 * rows reach. Rows that come with alpha take a second path through AlphaRow, and composited_ is
 * the record that stops RowsDone from overwriting them.
 */
#include "conversion/RowsToEveryTarget.h"

#include <algorithm>
#include <cstring>

namespace kestrova {

RowsToEveryTarget::RowsToEveryTarget(std::vector<ResampleWhileDecoding*> keeping_alpha,
                                     std::vector<ResampleWhileDecoding*> plain,
                                     RgbColour background)
    : targets_(std::move(keeping_alpha)), first_plain_(targets_.size()), background_(background) {
    // first_plain_ is taken from the size before the plain targets are appended, and it relies on
    // targets_ being declared ahead of it. With two alpha targets and one plain, it is 2.
    targets_.insert(targets_.end(), plain.begin(), plain.end());
}

int RowsToEveryTarget::ShrinkOnLoadEighths(int width, int height) {
    int eighths = 1;
    for (ResampleWhileDecoding* target : targets_) {
        eighths = std::max(eighths, target->ShrinkOnLoadEighths(width, height));
    }
    return eighths;
}

void RowsToEveryTarget::CoveredEighths(int64_t width, int64_t height) {
    for (ResampleWhileDecoding* target : targets_) target->CoveredEighths(width, height);
}

void RowsToEveryTarget::AlphaRow(int y, const uint8_t* rgba, int width) {
    for (size_t k = 0; k < first_plain_; ++k) targets_[k]->AlphaRow(y, rgba, width);
    for (size_t k = first_plain_; k < targets_.size(); ++k) {
        CompositeRow(rgba, targets_[k]->RowBuffer(y), width, background_);
    }
    // RowsDone reads this mark, so Start must have sized the list first.
    composited_[size_t(y)] = true;
}

void RowsToEveryTarget::Start(int width, int height, PixelFormat format,
                              const std::vector<PaletteEntry>& palette) {
    row_bytes_ = static_cast<size_t>(width) * (format == PixelFormat::Rgb24 ? 3 : 1);
    composited_.assign(size_t(std::max(height, 0)), false);
    for (ResampleWhileDecoding* target : targets_) target->Start(width, height, format, palette);
}

void RowsToEveryTarget::RowsDone(int end) {
    // Copying starts at 1 because the front target already holds the row. Every copy comes before
    // any target consumes its rows.
    for (size_t k = 1; k < targets_.size(); ++k) {
        for (int y = done_; y < end; ++y) {
            // A row given with its alpha went to the plain targets on the background already.
            if (k >= first_plain_ && composited_[size_t(y)]) continue;
            std::memcpy(targets_[k]->RowBuffer(y), targets_.front()->RowBuffer(y), row_bytes_);
        }
    }
    done_ = end;
    for (ResampleWhileDecoding* target : targets_) target->RowsDone(end);
}

}  // namespace kestrova
