/*
 * Turns small RGBA pictures into complete image files in memory, as byte vectors a test can feed
 * to a reader. PNG and HEIF output arrives through callbacks that append to a vector the builder
 * owns, and WebP output is copied from the library's buffer, which is then freed. TIFF goes
 * through a temporary file that is read back and deleted. Its name is the same for the whole
 * process, so TIFF builders must run one after another. The animated WebP container and the added
 * PNG chunk are put together byte by byte around output that is already encoded.
 */
#include "tests/support/MadePictures.h"

#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

namespace kestrova::testing {

// Width and height change places, so a 120 x 80 picture is stored as 80 x 120.
RgbaPicture StoredForOrientation6(const RgbaPicture& upright) {
    RgbaPicture stored{upright.height, upright.width, {}};
    stored.pixels.resize(upright.pixels.size());
    for (int sy = 0; sy < stored.height; ++sy) {
        for (int sx = 0; sx < stored.width; ++sx) {
            // Stored rows run along the upright picture's columns from right to left, and stored
            // columns along its rows from the top. With a width of 120, stored (0, 0) comes from
            // upright (119, 0) and stored (0, 119) from upright (0, 0), which a quarter turn
            // clockwise brings back to the top left.
            const uint8_t* p = upright.At(upright.width - 1 - sy, sx);
            std::copy(p, p + 4, &stored.pixels[(size_t(sy) * stored.width + sx) * 4]);
        }
    }
    return stored;
}

std::vector<uint8_t> MakeTurnedPng() {
    RgbaPicture upright{120, 80, {}};
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 120; ++x) {
            // The ranges keep every level within a byte: outside the block red runs from 40 to
            // 159, green from 60 to 218 and blue from 200 down to 81. The block is in one corner
            // only, so a wrong turn or a mirroring shows.
            const bool red = x < 30 && y < 20;
            upright.pixels.insert(upright.pixels.end(),
                                  {uint8_t(red ? 230 : 40 + x), uint8_t(red ? 20 : 60 + 2 * y),
                                   uint8_t(red ? 20 : 200 - x), 255});
        }
    }
    // Big-endian TIFF with one entry: orientation 6.
    const std::vector<uint8_t> exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0,
                                       3,   0,   0, 0,  1, 0, 6, 0, 0, 0, 0,    0,    0};
    // The 6 fills the first two bytes of the entry's four-byte value field, as TIFF places a short
    // value, and the last four zeros say that no further directory follows. Rgb8 drops alpha,
    // which is 255 throughout here.
    return MakePng(StoredForOrientation6(upright), PngKind::Rgb8, {}, exif);
}

namespace {

// libpng calls this repeatedly with successive pieces of the file. The pointer it hands back is
// the vector given to png_set_write_fn, so that vector must outlive the writing.
void WriteToVector(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

}  // namespace

// All rows are converted before the header is set, because the palette is only complete once the
// last pixel has been seen.
std::vector<uint8_t> MakePng(const RgbaPicture& picture, PngKind kind,
                             const std::vector<uint8_t>& icc, const std::vector<uint8_t>& exif) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, WriteToVector, nullptr);
    const int w = picture.width, h = picture.height;
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(h));
    std::vector<png_color> palette;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = picture.At(x, y);
            std::vector<uint8_t>& row = rows[size_t(y)];
            switch (kind) {
                case PngKind::Rgba8: row.insert(row.end(), p, p + 4); break;
                case PngKind::Rgb16:
                    for (int c = 0; c < 3; ++c) {
                        // Multiplying by 257 repeats the byte in both halves: 200 becomes 51400
                        // (0xC8C8) and 255 becomes 65535, so the full range is kept. The high byte
                        // goes first, as PNG stores it.
                        const unsigned v = p[c] * 257u;
                        row.push_back(uint8_t(v >> 8));
                        row.push_back(uint8_t(v));
                    }
                    break;
                case PngKind::Rgb8:
                // Interlaced rows are the same as plain ones; libpng splits them into the Adam7
                // passes when it writes.
                case PngKind::Interlaced: row.insert(row.end(), p, p + 3); break;
                // Grey is the green level alone, not a weighted mix, so a test can work out the
                // expected value directly.
                case PngKind::Grey: row.push_back(p[1]); break;
                case PngKind::GreyAlpha: row.insert(row.end(), {p[1], p[3]}); break;
                case PngKind::Palette: {
                    const png_color colour{p[0], p[1], p[2]};
                    size_t index = 0;
                    // Colours are numbered in the order they first appear, and a repeated colour
                    // finds its earlier entry. Alpha plays no part in the match. The index is
                    // stored in one byte, so the picture may have at most 256 different colours.
                    while (index < palette.size() && (palette[index].red != colour.red ||
                                                      palette[index].green != colour.green ||
                                                      palette[index].blue != colour.blue)) {
                        ++index;
                    }
                    if (index == palette.size()) palette.push_back(colour);
                    row.push_back(uint8_t(index));
                    break;
                }
            }
        }
    }
    const int colour_type = kind == PngKind::Rgba8       ? PNG_COLOR_TYPE_RGBA
                            : kind == PngKind::Grey      ? PNG_COLOR_TYPE_GRAY
                            : kind == PngKind::GreyAlpha ? PNG_COLOR_TYPE_GRAY_ALPHA
                            : kind == PngKind::Palette   ? PNG_COLOR_TYPE_PALETTE
                                                         : PNG_COLOR_TYPE_RGB;
    // The header is set before the palette because libpng checks the palette's length against the
    // colour type and depth given here.
    png_set_IHDR(png, info, w, h, kind == PngKind::Rgb16 ? 16 : 8, colour_type,
                 kind == PngKind::Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (kind == PngKind::Palette) {
        png_set_PLTE(png, info, palette.data(), int(palette.size()));  // at most 256: checked
    }
    if (!icc.empty()) {
        png_set_iCCP(png, info, "profile", PNG_COMPRESSION_TYPE_BASE, icc.data(),
                     png_uint_32(icc.size()));
    }
    if (!exif.empty()) {
        png_set_eXIf_1(png, info, png_uint_32(exif.size()), const_cast<png_bytep>(exif.data()));
    }
    std::vector<png_bytep> pointers;
    // libpng keeps these pointers rather than the pixels, so `rows` and `pointers` must stay
    // unchanged until png_write_png has returned.
    for (auto& row : rows) pointers.push_back(row.data());
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> MakeWebp(const RgbaPicture& picture, bool lossless) {
    uint8_t* data = nullptr;
    const int stride = picture.width * 4;
    // Lossless here uses the library's default settings, which may change the colours under fully
    // transparent pixels. The lossy form has quality 90.
    const size_t size = lossless ? WebPEncodeLosslessRGBA(picture.pixels.data(), picture.width,
                                                          picture.height, stride, &data)
                                 : WebPEncodeRGBA(picture.pixels.data(), picture.width,
                                                  picture.height, stride, 90, &data);
    // A failed encoding gives size 0 and leaves the pointer null, so the result is an empty
    // vector.
    std::vector<uint8_t> out(data, data + size);
    WebPFree(data);
    return out;
}

namespace {

// Little-endian bytes of a value, `size` of them, as RIFF writes its numbers.
void PutLittle(std::vector<uint8_t>& out, uint64_t value, int size) {
    // The lowest byte goes first: 300 in 4 bytes is 2C 01 00 00. Bits above `size` bytes are
    // dropped, so a 3-byte field holds values below 2^24.
    for (int i = 0; i < size; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> MakeAnimatedWebp(int side, const RgbaPicture& frame_picture) {
    const std::vector<uint8_t> still = MakeWebp(frame_picture, true);
    const auto chunk = [](const char* tag, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> out(tag, tag + 4);
        // The size counts the body without its padding: a body of 5 bytes is declared as 5, though
        // 6 follow to keep the next chunk at an even offset.
        PutLittle(out, body.size(), 4);
        out.insert(out.end(), body.begin(), body.end());
        if (body.size() % 2 != 0) out.push_back(0);
        return out;
    };
    std::vector<uint8_t> vp8x = {0x02, 0, 0, 0};  // animated
    // The canvas sides are stored less one, so 100 is written as 99, and `side` must be at least
    // 1.
    PutLittle(vp8x, side - 1, 3);
    PutLittle(vp8x, side - 1, 3);
    // At 0, 0, its size stored less one, no duration.
    std::vector<uint8_t> frame(6, 0);
    PutLittle(frame, frame_picture.width - 1, 3);
    PutLittle(frame, frame_picture.height - 1, 3);
    // The six position bytes and six size bytes make 12; the zeros up to 16 are the three-byte
    // duration and the flags byte. The image data must start right after them.
    frame.resize(16, 0);
    // The first 12 bytes of the still file are "RIFF", its size and "WEBP". What remains already
    // has its own tag, size and padding, so it goes into the frame without another wrapping.
    const std::vector<uint8_t> bitstream(still.begin() + 12, still.end());  // the VP8L chunk
    frame.insert(frame.end(), bitstream.begin(), bitstream.end());
    std::vector<uint8_t> body = {'W', 'E', 'B', 'P'};
    // The order matters: the extended header comes first, then the animation's settings, then the
    // frame.
    for (const auto& part :
         {chunk("VP8X", vp8x), chunk("ANIM", {0, 0, 0, 0, 0, 0}), chunk("ANMF", frame)}) {
        body.insert(body.end(), part.begin(), part.end());
    }
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    // The RIFF size covers "WEBP" and the chunks, but not the 8 bytes of the tag and the size
    // itself.
    PutLittle(file, body.size(), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

namespace {

// `user` is the vector given to heif_context_write. Reporting success tells libheif that the bytes
// were taken.
heif_error WriteHeif(heif_context*, const void* data, size_t size, void* user) {
    auto* out = static_cast<std::vector<uint8_t>*>(user);
    out->insert(out->end(), static_cast<const uint8_t*>(data),
                static_cast<const uint8_t*>(data) + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

}  // namespace

std::vector<uint8_t> MakeHeif(const RgbaPicture& picture, bool av1, int orientation,
                              const std::vector<uint8_t>& exif, bool thumbnail) {
    heif_init(nullptr);
    std::vector<uint8_t> out;
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(
            context, av1 ? heif_compression_AV1 : heif_compression_HEVC, &encoder)
            .code != heif_error_Ok) {
        // No encoder was obtained, so the context is the only thing to release before returning
        // empty.
        heif_context_free(context);
        return out;
    }
    heif_encoder_set_lossy_quality(encoder, 90);
    // The fastest settings: the pictures are for reading back, not for keeping.
    heif_encoder_set_parameter_string(encoder, av1 ? "speed" : "preset", av1 ? "9" : "ultrafast");
    heif_image* image = nullptr;
    heif_image_create(picture.width, picture.height, heif_colorspace_RGB,
                      heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, picture.width, picture.height, 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // Rows are found by the stride libheif reports, which may be larger than 3 bytes times
            // the width because of padding. Alpha is left out.
            std::copy(picture.At(x, y), picture.At(x, y) + 3, plane + size_t(y) * stride + 3 * x);
        }
    }
    heif_encoding_options* options = heif_encoding_options_alloc();
    // libheif numbers its orientations 1 to 8 as EXIF does, so the number carries over by a cast.
    // The pixels are passed as they are, and the turn is only declared in the file.
    options->image_orientation = static_cast<heif_orientation>(orientation);
    heif_image_handle* handle = nullptr;
    const bool encoded =
        heif_context_encode_image(context, image, encoder, options, &handle).code == heif_error_Ok;
    // The thumbnail is encoded before the EXIF data is added, so that it takes the item number
    // right after the picture's. Swapping the two blocks would renumber them.
    if (encoded && thumbnail) {
        heif_image_handle* small = nullptr;
        heif_context_encode_thumbnail(context, image, handle, encoder, options, 32, &small);
        heif_image_handle_release(small);
    }
    if (encoded && !exif.empty()) {
        heif_context_add_exif_metadata(context, handle, exif.data(), int(exif.size()));
    }
    heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_writer writer{1, WriteHeif};
    // Writing comes last, once the thumbnail and metadata are in the context. When encoding failed
    // nothing is written and the result stays empty.
    if (encoded) heif_context_write(context, &writer, &out);
    heif_context_free(context);
    return out;
}

namespace {

// The process number keeps test programs running side by side from overwriting each other's file.
std::string MadeTiffPath() {
    return (std::filesystem::temp_directory_path() /
            ("kestrova-made-" + std::to_string(::getpid()) + ".tif"))
        .string();
}

// The file libtiff wrote at `path`, which goes.
std::vector<uint8_t> TakeFile(const std::string& path) {
    std::vector<uint8_t> out;
    {
        // The inner scope closes the stream before the file is removed.
        std::ifstream in(path, std::ios::binary);
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(path);
    return out;
}

}  // namespace

std::vector<uint8_t> MakeTiledTiff(const RgbaPicture& picture) {
    const std::string path = MadeTiffPath();
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(picture.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(picture.height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // TIFF requires tile sides to be multiples of 16, so this is the smallest tile allowed.
    constexpr int kTile = 16;
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, uint32_t(kTile));
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, uint32_t(kTile));
    std::vector<uint8_t> tile(kTile * kTile * 3);
    for (int ty = 0; ty < picture.height; ty += kTile) {
        for (int tx = 0; tx < picture.width; tx += kTile) {
            // The buffer is reused, so without clearing it the part of an edge tile beyond the
            // picture would hold pixels of the tile before.
            std::fill(tile.begin(), tile.end(), 0);
            for (int y = ty; y < std::min(ty + kTile, picture.height); ++y) {
                for (int x = tx; x < std::min(tx + kTile, picture.width); ++x) {
                    // The position is counted within the tile: pixel (17, 0) falls in the tile
                    // starting at 16 and lands at byte 3.
                    std::memcpy(&tile[((y - ty) * kTile + (x - tx)) * 3], picture.At(x, y), 3);
                }
            }
            TIFFWriteTile(tiff, tile.data(), uint32_t(tx), uint32_t(ty), 0, 0);
        }
    }
    // Closing writes out the directory, so it must come before the file is read back.
    TIFFClose(tiff);
    return TakeFile(path);
}

// `type` must have four characters, and `png` must end with its IEND chunk, with nothing after it.
std::vector<uint8_t> WithPngChunk(const std::vector<uint8_t>& png, const char* type,
                                  const std::vector<uint8_t>& data) {
    std::vector<uint8_t> chunk;
    const uint32_t length = uint32_t(data.size());
    // PNG numbers are big-endian, so the highest byte goes first. The length counts the data
    // alone, not the type or the CRC.
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(uint8_t(length >> shift));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The CRC of the type and data, as PNG computes it.
    uint32_t crc = 0xFFFFFFFFu;
    // Starting at 4 skips the length field, which the CRC does not cover.
    for (size_t i = 4; i < chunk.size(); ++i) {
        crc ^= chunk[i];
        // Subtracting the low bit from 0 gives a mask of all ones when it is set and 0 when it is
        // not, so the polynomial is applied only for set bits.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(uint8_t(crc >> shift));
    std::vector<uint8_t> out = png;
    // An IEND chunk has no data and takes 12 bytes: length, type and CRC of 4 each.
    out.insert(out.end() - 12, chunk.begin(), chunk.end());  // before IEND
    return out;
}

namespace {

// Writes the tags and pixels of one page and leaves ending the directory to the caller. The tags
// come before any pixel data because libtiff lays out and compresses the data by them.
void WriteTiffPage(TIFF* tiff, const RgbaPicture& picture, const TiffKind& kind) {
    // When several flags are set, grey wins over the four-sample kinds.
    const int samples = kind.grey ? 1 : kind.cmyk || kind.alpha ? 4 : 3;
    const int bits = kind.float32 || kind.whole32         ? 32
                     : kind.sixteen_bits || kind.signed16 ? 16
                                                          : 8;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(picture.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(picture.height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    // Without this tag samples count as unsigned whole numbers, which is why the 8-bit, 16-bit and
    // `whole32` kinds set none.
    if (kind.float32) TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    if (kind.signed16) TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_INT);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 kind.grey   ? PHOTOMETRIC_MINISBLACK
                 : kind.cmyk ? PHOTOMETRIC_SEPARATED
                             : PHOTOMETRIC_RGB);
    if (kind.cmyk) TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    if (kind.alpha) {
        const uint16_t extra = kind.associated ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
    if (!kind.icc.empty()) {
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(kind.icc.size()), kind.icc.data());
    }
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Only the tag is written: the pixels keep the picture's own order whatever the orientation.
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(kind.orientation));
    if (kind.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, uint32_t(16));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, uint32_t(16));
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(kind.one_strip ? picture.height : 8));
    }
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    const int bytes = bits / 8;
    const size_t row_bytes = size_t(picture.width) * samples * bytes;
    std::vector<uint8_t> rows;  // all of them, for tiles
    std::vector<uint8_t> row(row_bytes);
    for (int y = 0; y < picture.height; ++y) {
        size_t i = 0;
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.At(x, y);
            for (int c = 0; c < samples; ++c) {
                // Inks are the complement of the colours, so a red of 230 becomes a cyan of 25.
                // The fourth sample is black ink at 0 for CMYK and the picture's alpha otherwise.
                const uint8_t v = kind.grey   ? p[1]
                                  : kind.cmyk ? (c == 3 ? 0 : uint8_t(255 - p[c]))
                                              : p[c];
                // Colours times their alpha, when it is associated.
                const float share = kind.associated && c < 3 ? p[3] / 255.0f : 1.0f;
                // Native order, as libtiff writes it.
                if (kind.float32) {
                    // With associated alpha and a scale of 1, a level of 200 under an alpha of 128
                    // gives 0.784 x 0.502, about 0.394.
                    const float level = v / 255.0f * share * kind.float_scale;
                    std::memcpy(&row[i], &level, 4);
                } else if (kind.whole32) {
                    // The byte is repeated four times: 200 becomes 0xC8C8C8C8, and 255 reaches the
                    // largest 32-bit value.
                    const uint32_t level = v * 0x01010101u;
                    std::memcpy(&row[i], &level, 4);
                } else if (kind.signed16) {
                    // The subtraction shifts the range to fit the signed type exactly: 0 becomes
                    // -32768, 128 becomes 128 and 255 becomes 32767.
                    const int16_t level = int16_t(v * 257 - 32768);
                    std::memcpy(&row[i], &level, 2);
                } else if (kind.sixteen_bits) {
                    const uint16_t wide = uint16_t(v * 257u);
                    std::memcpy(&row[i], &wide, 2);
                } else {
                    row[i] = v;
                }
                i += size_t(bytes);
            }
        }
        // A tile needs pixels from up to 16 rows at once, so rows are collected first. Strips take
        // each row as it is made, from the top down, as LZW needs them in sequence.
        if (kind.tiled) {
            rows.insert(rows.end(), row.begin(), row.end());
        } else {
            TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
        }
    }
    if (!kind.tiled) return;
    const size_t pixel_bytes = size_t(samples) * bytes;
    std::vector<uint8_t> tile(16 * 16 * pixel_bytes);
    for (int top = 0; top < picture.height; top += 16) {
        for (int left = 0; left < picture.width; left += 16) {
            std::fill(tile.begin(), tile.end(), 0);
            for (int y = top; y < std::min(top + 16, picture.height); ++y) {
                // Only the part inside the picture is copied: at a width of 40, the tile starting
                // at 32 takes 8 pixels a row. Tile rows still start 16 pixels apart, and the rest
                // stays zero.
                const size_t width = size_t(std::min(16, picture.width - left));
                std::memcpy(&tile[size_t(y - top) * 16 * pixel_bytes],
                            &rows[size_t(y) * row_bytes + size_t(left) * pixel_bytes],
                            width * pixel_bytes);
            }
            TIFFWriteTile(tiff, tile.data(), uint32_t(left), uint32_t(top), 0, 0);
        }
    }
}

}  // namespace

std::vector<uint8_t> MakeTiff(const RgbaPicture& picture, const TiffKind& kind) {
    return MakeTiffPages({picture}, kind);
}

std::vector<uint8_t> MakeTiffPages(const std::vector<RgbaPicture>& pages, const TiffKind& kind) {
    const std::string path = MadeTiffPath();
    // The second letter sets the file's byte order, big-endian or little-endian. Samples are
    // handed over in native order either way, and libtiff swaps them when the two differ.
    TIFF* tiff = TIFFOpen(path.c_str(), kind.big_endian ? "wb" : "wl");
    for (const RgbaPicture& page : pages) {
        WriteTiffPage(tiff, page, kind);
        // Ends this page's directory, so the tags set for the next picture start a new page
        // instead of changing this one.
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return TakeFile(path);
}

}  // namespace kestrova::testing
