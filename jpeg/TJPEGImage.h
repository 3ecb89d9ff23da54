#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/FileAccess.h"
#include "jpeg/JpegCodec.h"
#include "jpeg/JpegMarkers.h"
#include "picture/Bitmap.h"

namespace kestrova {

// Holds one JPEG stream in memory and turns it into a picture and a picture back into a
// stream. One object serves a whole run: its buffers keep their capacity from file to file.
//
// State: compressed data (absent, or present and possibly empty), a picture (or none), width
// and height, quality (90 when created) and progressive encoding (false when created).
//
// Pictures are not copied: the object's picture is the bitmap it decoded into or was assigned
// from, which must outlive that use and stay unchanged until the next load, assign or decode.
// A photograph is decoded straight into its bitmap and encoded straight from it, with no
// picture-sized copy and no second picture-sized buffer; a conversion can also decode row by
// row from an opened file and encode row by row, holding neither picture.
class TJPEGImage {
public:
    // Reads the whole file (the open error of FileAccess.h when it cannot) and, unless it is
    // empty, its header: width and height from the frame header, progressive encoding set to
    // whether the stream has more than one scan. Drops any picture. Raises "JPEG error #N".
    void LoadFromFile(const std::string& path);
    // The same from bytes already in memory.
    void LoadFromMemory(const uint8_t* data, size_t size);
    // Like LoadFromFile, but reads only the markers before the first scan (the header and the
    // metadata) and keeps the file open: the rest is read as the picture is decoded, so the
    // source is never whole in memory. Until the compressed data is replaced, CompressedData()
    // holds the bytes read so far; a stream that does not reach its first scan by the marker
    // structure is read whole.
    void OpenFile(const std::string& path);
    // The same for a file opened already (read from its start, whatever was read of it).
    void OpenFile(std::unique_ptr<ReadableFile> file);
    // Reads the rest of an opened file into the compressed data, which is then the whole file.
    // Raises the read error when one fails.
    void ReadRestOfFile();
    // The size of the compressed data, with the part of an opened file still to be read.
    uint64_t CompressedSize() const;

    // The picture's size while one is held, otherwise the frame header's (0 x 0 when empty).
    int Width() const;
    int Height() const;
    // The frame header of the compressed data (all zero when it is empty).
    const JpegHeader& Header() const;

    // Decodes the compressed data straight into `bitmap` if no picture is held, and that bitmap
    // becomes the picture; otherwise copies the picture (pixels, size, format, palette) into it.
    void AssignTo(Bitmap& bitmap);
    // Decodes the compressed data row by row into `sink`, without keeping a picture: a
    // conversion resamples the rows as they come instead of holding the whole photograph.
    void DecodeRowsInto(DecodedRowSink& sink, const ColourConverter* colours = nullptr,
                        std::vector<std::string>* warnings = nullptr);
    // Drops the compressed data (it becomes absent); `bitmap` becomes the picture.
    void Assign(const Bitmap& bitmap);
    void Assign(const Bitmap&& bitmap) = delete;  // a temporary would not outlive its use

    uint8_t CompressionQuality() const { return static_cast<uint8_t>(encoder_.quality); }
    void SetCompressionQuality(uint8_t quality) { encoder_.quality = quality; }
    bool ProgressiveEncoding() const { return encoder_.progressive; }
    void SetProgressiveEncoding(bool progressive) { encoder_.progressive = progressive; }
    // The quality and progressive setting together, as the encoder takes them.
    const EncoderSettings& Encoder() const { return encoder_; }
    void SetEncoder(const EncoderSettings& settings) { encoder_ = settings; }

    // Replaces the compressed data with the encoding of the picture; empty when there is no
    // picture or it has no pixels. Quality 0 reaches the library unchanged.
    void Compress();
    // Takes a stream encoded elsewhere (a conversion encodes its target rows as they are made)
    // as the compressed data, with the settings it was encoded with; `encoded` gets the old
    // data's buffer, so both keep their capacity. No picture is held afterwards; the size is
    // the new stream's.
    void TakeEncodedData(std::vector<uint8_t>& encoded, const EncoderSettings& settings);

    // Writes the compressed data byte for byte (compressing first only when it is absent),
    // replacing the file atomically. Raises "Cannot create file ...".
    void SaveToFile(const std::string& path);

    bool HasCompressedData() const { return data_present_; }
    const std::vector<uint8_t>& CompressedData() const { return data_; }
    bool HasPicture() const { return picture_ != nullptr; }

private:
    // Drops the compressed data, any opened file and any picture.
    void Forget();
    // Runs `read(rest)` with the rest of an opened file as `rest` (none when the data is
    // whole); a read that failed is raised as its own error, not as the code the library then
    // stopped with.
    template <typename Read>
    void ReadWithRestOfFile(Read read);
    void ReadHeaderOfLoadedData();
    // Decodes the compressed data, with the rest of an opened file, into a bitmap or a sink.
    template <typename Target>
    void DecodeCompressedData(Target& target, const ColourConverter* colours = nullptr,
                              std::vector<std::string>* warnings = nullptr);

    // The rest of an opened file: the compressed data after data_.
    std::unique_ptr<ReadableFile> file_;

    std::vector<uint8_t> data_;
    std::vector<uint8_t> spare_;  // the other buffer: encoding goes here, then the two swap
    bool data_present_ = false;
    const Bitmap* picture_ = nullptr;
    mutable JpegHeader header_;
    // Our own encoded output's header is read only when it is asked for: a batch run that
    // writes the output at once never needs it.
    mutable bool header_unread_ = false;
    EncoderSettings encoder_;  // quality 90, standard encoding when created
};

}  // namespace kestrova
