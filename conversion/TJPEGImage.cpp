#include "conversion/TJPEGImage.h"

#include <cstring>

#include "conversion/JpegCodec.h"
#include "core/AtomicFileWriter.h"
#include "core/FileAccess.h"
#include "core/KestrovaError.h"

namespace kestrova {

void TJPEGImage::LoadFromFile(const std::string& path) {
    picture_ = nullptr;
    data_present_ = false;
    header_width_ = header_height_ = 0;
    ReadWholeFile(path, data_);
    data_present_ = true;
    ReadHeaderOfLoadedData();
}

void TJPEGImage::LoadFromMemory(const uint8_t* data, size_t size) {
    picture_ = nullptr;
    header_width_ = header_height_ = 0;
    data_.assign(data, data + size);
    data_present_ = true;
    ReadHeaderOfLoadedData();
}

void TJPEGImage::ReadHeaderOfLoadedData() {
    if (data_.empty()) return;
    const JpegHeader header = ReadJpegHeader(data_.data(), data_.size());
    header_width_ = header.width;
    header_height_ = header.height;
    progressive_ = header.progressive;
}

int TJPEGImage::Width() const { return picture_ ? picture_->Width() : header_width_; }
int TJPEGImage::Height() const { return picture_ ? picture_->Height() : header_height_; }

void TJPEGImage::AssignTo(Bitmap& bitmap) {
    if (picture_ == nullptr) {
        // Absent data decodes like empty data: the library reports its "input empty" code.
        DecodeJpeg(data_.data(), data_present_ ? data_.size() : 0, bitmap);
        picture_ = &bitmap;
    } else if (picture_ != &bitmap) {
        bitmap = *picture_;
    }
}

void TJPEGImage::DecodeRowsInto(DecodedRowSink& sink) {
    picture_ = nullptr;
    DecodeJpeg(data_.data(), data_present_ ? data_.size() : 0, sink);
}

void TJPEGImage::Assign(const Bitmap& bitmap) {
    data_present_ = false;
    picture_ = &bitmap;
}

void TJPEGImage::Compress() {
    // The encoder replaces whatever the spare buffer holds; clearing it first would only make
    // the encoder zero its whole capacity again.
    if (picture_ == nullptr || picture_->Empty()) spare_.clear();
    if (picture_ != nullptr && !picture_->Empty()) {
        try {
            EncodeJpeg(*picture_, quality_, progressive_, markers_, spare_);
        } catch (...) {
            data_.swap(spare_);  // what was written of the stream stays, as the library left it
            data_present_ = true;
            throw;
        }
    }
    data_.swap(spare_);
    data_present_ = true;
}

void TJPEGImage::SaveToFile(const std::string& path) {
    if (!data_present_) Compress();
    WriteFileAtomically(path, data_.data(), data_.size());
}

}  // namespace kestrova
