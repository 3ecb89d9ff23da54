#include "jpeg/TJPEGImage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/AtomicFileWriter.h"
#include "core/FileAccess.h"
#include "core/KestrovaError.h"
#include "jpeg/JpegCodec.h"

namespace kestrova {

void TJPEGImage::Forget() {
    file_.reset();
    picture_ = nullptr;
    data_present_ = false;
    header_ = JpegHeader{};
    header_unread_ = false;
}

void TJPEGImage::LoadFromFile(const std::string& path) {
    Forget();
    ReadWholeFile(path, data_);
    data_present_ = true;
    ReadHeaderOfLoadedData();
}

void TJPEGImage::LoadFromMemory(const uint8_t* data, size_t size) {
    file_.reset();
    picture_ = nullptr;
    header_ = JpegHeader{};
    header_unread_ = false;
    data_.assign(data, data + size);
    data_present_ = true;
    ReadHeaderOfLoadedData();
}

void TJPEGImage::OpenFile(const std::string& path) {
    Forget();  // also when the file cannot be opened
    OpenFile(std::make_unique<ReadableFile>(path));
}

void TJPEGImage::OpenFile(std::unique_ptr<ReadableFile> file) {
    Forget();
    constexpr size_t kPiece = 64 * 1024;
    // What comes before the first scan is held for its metadata; no real header comes near
    // this, and past it the decoder reads on from the file like after any header.
    constexpr size_t kMostHeldBytes = 16 << 20;
    FirstScanSearch search;
    bool read_whole = false;
    const uint64_t size_when_opened = file->SizeWhenOpened();
    data_.clear();
    for (;;) {
        const size_t held = data_.size();
        // One byte more than the file had when opened is asked for, so that a small file is
        // read in one call and a short read tells its end.
        const size_t piece =
            size_when_opened >= held
                ? static_cast<size_t>(std::min<uint64_t>(kPiece, size_when_opened - held + 1))
                : kPiece;
        data_.resize(held + piece);
        const size_t got = file->ReadAt(held, data_.data() + held, piece);
        data_.resize(held + got);
        file->RaiseIfFailed();
        if (got < piece) {
            read_whole = true;
            break;
        }
        // At the first scan, or never reaching it by the marker structure: the decoder reads
        // the rest from the file, and fails on it as it must, without the file held whole.
        if (search.Find(data_.data(), data_.size()) != 0 || data_.size() >= kMostHeldBytes) break;
    }
    if (!read_whole) file_ = std::move(file);
    data_present_ = true;
    ReadHeaderOfLoadedData();
}

void TJPEGImage::ReadRestOfFile() {
    if (!file_) return;
    constexpr size_t kPiece = 1 << 20;
    for (;;) {
        const size_t held = data_.size();
        data_.resize(held + kPiece);
        const size_t got = file_->ReadAt(held, data_.data() + held, kPiece);
        data_.resize(held + got);
        if (got == 0) break;
    }
    file_->RaiseIfFailed();
    file_.reset();
}

uint64_t TJPEGImage::CompressedSize() const {
    if (!file_) return data_.size();
    return std::max<uint64_t>(file_->SizeWhenOpened(), data_.size());
}

namespace {

// The part of an opened file after the bytes already read.
class RestOfFile : public CompressedReader {
public:
    RestOfFile(ReadableFile& file, uint64_t offset) : file_(file), offset_(offset) {}
    size_t Read(uint8_t* buffer, size_t size) noexcept override {
        const size_t got = file_.ReadAt(offset_, buffer, size);
        offset_ += got;
        return got;
    }
    bool Failed() const noexcept override { return file_.Failed(); }

private:
    ReadableFile& file_;
    uint64_t offset_;
};

}  // namespace

template <typename Read>
void TJPEGImage::ReadWithRestOfFile(Read read) {
    if (!file_) {
        read(static_cast<CompressedReader*>(nullptr));
        return;
    }
    RestOfFile rest(*file_, data_.size());
    try {
        read(&rest);
    } catch (...) {
        file_->RaiseIfFailed();  // the read error, not the code the library stopped with
        throw;
    }
}

void TJPEGImage::ReadHeaderOfLoadedData() {
    if (data_.empty()) return;
    ReadWithRestOfFile([&](CompressedReader* rest) {
        header_ = ReadJpegHeader(data_.data(), data_.size(), rest);
    });
    encoder_.progressive = header_.progressive;
}

namespace {

void Decode(const uint8_t* data, size_t size, Bitmap& picture, CompressedReader* rest,
            const ColourConverter*, std::vector<std::string>*) {
    DecodeJpeg(data, size, picture, rest);
}
void Decode(const uint8_t* data, size_t size, DecodedRowSink& sink, CompressedReader* rest,
            const ColourConverter* colours, std::vector<std::string>* warnings) {
    DecodeJpeg(data, size, sink, rest, colours, warnings);
}

}  // namespace

template <typename Target>
void TJPEGImage::DecodeCompressedData(Target& target, const ColourConverter* colours,
                                      std::vector<std::string>* warnings) {
    // Absent data decodes like empty data: the library reports its "input empty" code.
    const size_t size = data_present_ ? data_.size() : 0;
    ReadWithRestOfFile([&](CompressedReader* rest) {
        Decode(data_.data(), size, target, rest, colours, warnings);
    });
}

const JpegHeader& TJPEGImage::Header() const {
    if (header_unread_) {
        header_ = ReadJpegHeader(data_.data(), data_.size());
        header_unread_ = false;
    }
    return header_;
}

int TJPEGImage::Width() const { return picture_ ? picture_->Width() : Header().width; }
int TJPEGImage::Height() const { return picture_ ? picture_->Height() : Header().height; }

void TJPEGImage::AssignTo(Bitmap& bitmap) {
    if (picture_ == nullptr) {
        DecodeCompressedData(bitmap);
        picture_ = &bitmap;
    } else if (picture_ != &bitmap) {
        bitmap = *picture_;
    }
}

void TJPEGImage::DecodeRowsInto(DecodedRowSink& sink, const ColourConverter* colours,
                                std::vector<std::string>* warnings) {
    picture_ = nullptr;
    DecodeCompressedData(sink, colours, warnings);
}

void TJPEGImage::Assign(const Bitmap& bitmap) {
    file_.reset();
    data_present_ = false;
    picture_ = &bitmap;
}

void TJPEGImage::Compress() {
    file_.reset();  // the compressed data is replaced in every case
    // The encoder replaces whatever the spare buffer holds; clearing it first would only make
    // the encoder zero its whole capacity again.
    if (picture_ == nullptr || picture_->Empty()) spare_.clear();
    if (picture_ != nullptr && !picture_->Empty()) {
        try {
            EncodeJpeg(*picture_, encoder_, {}, spare_);
        } catch (...) {
            data_.swap(spare_);  // what was written of the stream stays, as the library left it
            data_present_ = true;
            throw;
        }
    }
    data_.swap(spare_);
    data_present_ = true;
}

void TJPEGImage::TakeEncodedData(std::vector<uint8_t>& encoded, const EncoderSettings& settings) {
    file_.reset();
    data_.swap(encoded);
    data_present_ = true;
    picture_ = nullptr;
    encoder_ = settings;
    header_ = JpegHeader{};
    header_unread_ = !data_.empty();
}

void TJPEGImage::SaveToFile(const std::string& path) {
    if (!data_present_) Compress();
    WriteFileAtomically(path, data_.data(), data_.size());
}

}  // namespace kestrova
