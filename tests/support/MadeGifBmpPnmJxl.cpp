// GIF and JPEG XL made by giflib and libjxl; BMP and PNM written here, byte by byte.

#include <gif_lib.h>
#include <jxl/encode.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "tests/support/MadePictures.h"

namespace kestrova::testing {

namespace {

using Rgb = std::array<uint8_t, 3>;

// The picture's colours in the order they first appear, and each pixel's index among them.
struct Indexed {
    // At most one entry for each colour; alpha plays no part in it.
    std::vector<Rgb> palette;
    // Row by row from the top, so pixel (x, y) is at y * width + x.
    std::vector<int> indexes;
};

// Numbers the colours as they turn up: red, green, red gives the palette red, green and the
// indexes 0, 1, 0. Transparent pixels are counted too, so a colour seen only under full
// transparency still takes an entry.
Indexed IndexColours(const RgbaPicture& picture) {
    Indexed out;
    std::map<Rgb, int> seen;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.At(x, y);
            const Rgb colour{p[0], p[1], p[2]};
            // emplace leaves a colour already seen as it was, so `found` holds the first index
            // given to it. The index offered is the palette's size before the colour is added,
            // which is where it will land.
            const auto found = seen.emplace(colour, int(out.palette.size()));
            if (found.second) out.palette.push_back(colour);
            out.indexes.push_back(found.first->second);
        }
    }
    return out;
}

// Appends the low `size` bytes of a value, the lowest first: 258 in 4 bytes becomes 2, 1, 0, 0.
void PutLittle(std::vector<uint8_t>& out, uint64_t value, int size) {
    for (int i = 0; i < size; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// giflib calls this for its output. UserData is the vector handed to EGifOpen, and giflib takes a
// returned count other than `count` as a failed write.
int WriteToVector(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

}  // namespace

// Writes one frame, or two when animated, all drawing on one global colour map. Returns nothing
// when the picture has too many colours to leave an index free for the clear one.
std::vector<uint8_t> MakeGif(const RgbaPicture& picture, const GifKind& kind) {
    const Indexed indexed = IndexColours(picture);
    if (indexed.palette.size() > 255) {
        std::fprintf(stderr, "MakeGif: a GIF holds 255 colours and a clear one\n");
        return {};
    }
    // The first index after the real colours: with 3 colours, 0 to 2 are theirs and 3 is clear.
    const int clear = int(indexed.palette.size());
    // giflib makes colour maps only in sizes that are a power of two, so the map is filled up to
    // 256 with black.
    std::vector<GifColorType> colours(256, GifColorType{0, 0, 0});
    for (size_t i = 0; i < indexed.palette.size(); ++i) {
        colours[i] = {indexed.palette[i][0], indexed.palette[i][1], indexed.palette[i][2]};
    }
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
    // True asks for GIF89a, the version that has the graphics control extension written before
    // each frame.
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    // The screen grows by the frame's offset, so a frame placed at (left, top) still fits: a
    // picture 20 wide at left 5 gets a screen 25 wide.
    EGifPutScreenDesc(gif, picture.width + kind.left, picture.height + kind.top, 8, 0, map);
    // Writes a frame with its control block, which carries the delay in hundredths of a second and
    // the clear index. A turned frame is the same picture mirrored left to right.
    const auto put_frame = [&](bool turned) {
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 10, clear};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        EGifPutImageDesc(gif, kind.left, kind.top, picture.width, picture.height, kind.interlaced,
                         nullptr);
        std::vector<int> order;
        if (kind.interlaced) {
            // The four passes of GIF interlacing. For a height of 10 the rows go out as 0, 8, then
            // 4, then 2, 6, then 1, 3, 5, 7, 9. giflib stores lines in the order it is given them,
            // so the order has to be made here.
            for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
                for (int y = start; y < picture.height; y += step) order.push_back(y);
            }
        } else {
            for (int y = 0; y < picture.height; ++y) order.push_back(y);
        }
        std::vector<GifPixelType> row(size_t(picture.width));
        for (const int y : order) {
            for (int x = 0; x < picture.width; ++x) {
                const int sx = turned ? picture.width - 1 - x : x;
                // GIF has no partial transparency: alpha 127 becomes clear and 128 fully opaque.
                const bool transparent = picture.At(sx, y)[3] < 128;
                row[x] = GifPixelType(
                    transparent ? clear : indexed.indexes[size_t(y) * picture.width + sx]);
            }
            EGifPutLine(gif, row.data(), picture.width);
        }
    };
    put_frame(false);
    if (kind.animated) put_frame(true);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// Builds the pixel data first, since the headers written after it need its size. Up to 8 bits the
// pixels are palette indexes and alpha is ignored; above that they are colours.
std::vector<uint8_t> MakeBmp(const RgbaPicture& picture, const BmpKind& kind) {
    const Indexed indexed = IndexColours(picture);
    const bool paletted = kind.bits <= 8;
    // 4 bits can index 16 colours, 8 bits 256.
    if (paletted && indexed.palette.size() > (1u << kind.bits)) {
        std::fprintf(stderr, "MakeBmp: too many colours for %d bits\n", kind.bits);
        return {};
    }
    const int width = picture.width, height = picture.height;
    // The pixels, rows in the order stored.
    std::vector<uint8_t> data;
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, which rounds up
    // to 16 bytes.
    const size_t row_bytes = (size_t(width) * kind.bits + 31) / 32 * 4;
    for (int i = 0; i < height; ++i) {
        // BMP rows normally run from the bottom up; the negative height written below announces
        // the other order.
        const int y = kind.top_down ? i : height - 1 - i;
        const int* index = &indexed.indexes[size_t(y) * width];
        if (kind.rle) {
            // Runs of one index (two alternating for RLE4, here the same twice), then the row's
            // end.
            for (int x = 0; x < width;) {
                // Each run is a count and an index: the row 7, 7, 7, 2 is stored as 3, 7, 1, 2.
                // The count is one byte, so a longer run is split after 255.
                int run = 1;
                while (x + run < width && run < 255 && index[x + run] == index[x]) ++run;
                data.push_back(uint8_t(run));
                // In RLE4 the byte holds two indexes that take turns. Times 17 puts the same one
                // in both halves: 5 becomes 0x55.
                data.push_back(uint8_t(kind.bits == 4 ? index[x] * 17 : index[x]));
                x += run;
            }
            // A count of zero starts an escape, and 0 after it ends the row. Encoded rows have no
            // padding, so the step below is passed over.
            data.insert(data.end(), {0, 0});
            continue;
        }
        std::vector<uint8_t> row(row_bytes, 0);
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = picture.At(x, y);
            if (paletted) {
                // The leftmost pixel takes the highest bits of a byte. At 4 bits, pixel 3 starts
                // at bit 12: byte 1, shifted by 8 - 4 - 4 = 0, the low half.
                const size_t bit = size_t(x) * kind.bits;
                row[bit / 8] |= uint8_t(index[x] << (8 - kind.bits - bit % 8));
            } else if (kind.bits == 16) {
                // Five bits a colour with red on top, the layout of 16-bit BMPs without masks.
                // White is 31 in each, 0x7FFF.
                const unsigned v = unsigned(p[0] >> 3) << 10 | unsigned(p[1] >> 3) << 5 | p[2] >> 3;
                row[2 * x] = uint8_t(v), row[2 * x + 1] = uint8_t(v >> 8);
            } else {
                uint8_t* q = &row[size_t(x) * (kind.bits / 8)];
                // BMP stores blue first.
                q[0] = p[2], q[1] = p[1], q[2] = p[0];
                if (kind.bits == 32) q[3] = kind.alpha ? p[3] : 0;
            }
        }
        data.insert(data.end(), row.begin(), row.end());
    }
    // The escape 0, 1 ends the whole bitmap.
    if (kind.rle) data.insert(data.end(), {0, 1});

    // 40 bytes is the common info header; 124 is version 5, which has room for an alpha mask and a
    // colour space.
    const uint32_t header_size = kind.alpha ? 124 : 40;
    std::vector<uint8_t> header;
    PutLittle(header, header_size, 4);
    PutLittle(header, uint32_t(width), 4);
    // A top-down file has a negative height, stored as two's complement: -2 becomes 0xFFFFFFFE.
    PutLittle(header, uint32_t(kind.top_down ? -height : height), 4);
    PutLittle(header, 1, 2);
    PutLittle(header, uint32_t(kind.bits), 2);
    // The compression: 3 for pixels described by masks, 1 for RLE8, 2 for RLE4, 0 for plain
    // pixels.
    PutLittle(header, kind.alpha ? 3 : kind.rle ? (kind.bits == 8 ? 1 : 2) : 0, 4);
    PutLittle(header, data.size(), 4);
    PutLittle(header, 2835, 4);
    PutLittle(header, 2835, 4);
    PutLittle(header, paletted ? indexed.palette.size() : 0, 4);
    PutLittle(header, 0, 4);
    if (kind.alpha) {
        // The masks for red, green, blue and alpha. Read as a little-endian number, the bytes
        // blue, green, red, alpha stored above fit them.
        for (const uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) {
            PutLittle(header, mask, 4);
        }
        PutLittle(header, 0x73524742, 4);  // 'sRGB'
        // The header's remaining fields are left at zero, up to the size it declares.
        header.resize(header_size, 0);
    }
    std::vector<uint8_t> palette;
    if (paletted) {
        for (const Rgb& c : indexed.palette) palette.insert(palette.end(), {c[2], c[1], c[0], 0});
    }
    std::vector<uint8_t> file = {'B', 'M'};
    // The pixels start after the 14 bytes of the file header, the info header and the palette:
    // with a 40-byte header and 2 colours, at 14 + 40 + 8 = 62.
    const size_t offset = 14 + header.size() + palette.size();
    PutLittle(file, offset + data.size(), 4);
    PutLittle(file, 0, 4);
    PutLittle(file, offset, 4);
    for (const auto* part : {&header, &palette, &data})
        file.insert(file.end(), part->begin(), part->end());
    return file;
}

// Kinds '1' to '3' are written as text, '4' to '6' as binary samples, and '7' is PAM with its
// named header fields. One row of samples is gathered at a time and then written in the form the
// kind needs.
std::vector<uint8_t> MakePnm(const RgbaPicture& picture, const PnmKind& kind) {
    const bool bits = kind.kind == '1' || kind.kind == '4';
    const bool text = kind.kind <= '3';
    const bool grey = kind.kind == '2' || kind.kind == '5' || (kind.kind == '7' && kind.grey);
    std::string head = std::string("P") + kind.kind + "\n# made by the tests\n";
    if (kind.kind == '7') {
        // Has to agree with the number of samples the loop below pushes for each pixel: RGB with
        // alpha is 4.
        const int depth = (grey ? 1 : 3) + (kind.alpha ? 1 : 0);
        const char* type = grey ? (kind.alpha ? "GRAYSCALE_ALPHA" : "GRAYSCALE")
                                : (kind.alpha ? "RGB_ALPHA" : "RGB");
        head += "WIDTH " + std::to_string(picture.width) + "\nHEIGHT " +
                std::to_string(picture.height) + "\nDEPTH " + std::to_string(depth) + "\nMAXVAL " +
                std::to_string(kind.maxval) + "\nTUPLTYPE " + type + "\nENDHDR\n";
    } else {
        head += std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n";
        // Bitmaps have no maximum value in their header.
        if (!bits) head += std::to_string(kind.maxval) + "\n";
    }
    std::vector<uint8_t> file(head.begin(), head.end());
    const auto sample = [&](uint8_t level) {
        // Scales 0 to 255 onto 0 to maxval, rounded to nearest: level 128 with maxval 15 gives
        // (1920 + 127) / 255 = 8. Level 1 at 65535 gives 257, and 357 after the step below.
        unsigned value = (level * kind.maxval + 127) / 255;
        // At 16 bits, a little above the level's multiple of 257 (less than half a level), so
        // that the two bytes of a sample differ and an order read wrong shows.
        if (kind.maxval == 65535 && level < 255) value += 100;
        return value;
    };
    for (int y = 0; y < picture.height; ++y) {
        std::vector<unsigned> samples;
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.At(x, y);
            if (bits) {
                // In a bitmap 1 is black, so dark pixels set the bit. Green alone stands for the
                // brightness, as it does for grey.
                samples.push_back(p[1] < 128 ? 1 : 0);
                continue;
            }
            if (grey) {
                samples.push_back(unsigned(sample(p[1])));
            } else {
                for (int c = 0; c < 3; ++c) samples.push_back(unsigned(sample(p[c])));
            }
            if (kind.alpha) samples.push_back(unsigned(sample(p[3])));
        }
        if (text) {
            std::string line;
            // The digits of a text bitmap may stand together; other samples need the space to be
            // told apart.
            for (const unsigned s : samples) line += std::to_string(s) + (bits ? "" : " ");
            line += "\n";
            file.insert(file.end(), line.begin(), line.end());
        } else if (bits) {
            // Each row starts on a new byte, the leftmost pixel in the highest bit: 10 pixels take
            // 2 bytes, the last 6 bits zero.
            std::vector<uint8_t> packed((samples.size() + 7) / 8, 0);
            for (size_t i = 0; i < samples.size(); ++i)
                packed[i / 8] |= uint8_t(samples[i] << (7 - i % 8));
            file.insert(file.end(), packed.begin(), packed.end());
        } else {
            for (const unsigned s : samples) {
                // Samples take two bytes once maxval passes 255, the high byte first.
                if (kind.maxval > 255) file.push_back(uint8_t(s >> 8));
                file.push_back(uint8_t(s));
            }
        }
    }
    return file;
}

// Follows the order libjxl wants: basic info, colour encoding or profile, boxes, frames, then the
// closing of the input. A refused step that is checked returns an empty vector, and the unique_ptr
// frees the encoder on every way out.
std::vector<uint8_t> MakeJxl(const RgbaPicture& picture, const JxlKind& kind) {
    const std::unique_ptr<JxlEncoder, void (*)(JxlEncoder*)> encoder(JxlEncoderCreate(nullptr),
                                                                     JxlEncoderDestroy);
    JxlEncoder* e = encoder.get();
    const bool boxes = !kind.exif.empty() || kind.inflating_boxes > 0;
    if (boxes) {
        // Metadata boxes exist only in the container format, not in a bare codestream.
        JxlEncoderUseContainer(e, JXL_TRUE);
        JxlEncoderUseBoxes(e);
    }
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = uint32_t(picture.width);
    info.ysize = uint32_t(picture.height);
    info.bits_per_sample = 8;
    info.num_color_channels = kind.grey ? 1 : 3;
    const bool cmyk = !kind.cmyk_profile.empty();
    info.alpha_bits = kind.alpha ? 8 : 0;
    info.num_extra_channels = (kind.alpha ? 1 : 0) + (cmyk ? 1 : 0);
    // Lossless coding needs the pixels kept in their original colour space; otherwise libjxl
    // converts them to its own. CMYK is always coded this way here.
    info.uses_original_profile = kind.lossless || cmyk ? JXL_TRUE : JXL_FALSE;
    info.orientation = JxlOrientation(kind.orientation);
    if (kind.animated) {
        info.have_animation = JXL_TRUE;
        // Ten ticks a second, so the duration of 1 set for each frame below lasts a tenth of a
        // second.
        info.animation.tps_numerator = 10;
        info.animation.tps_denominator = 1;
    }
    if (JxlEncoderSetBasicInfo(e, &info) != JXL_ENC_SUCCESS) return {};
    // Extra channels are numbered in order, and alpha, when there is one, takes 0.
    const uint32_t black_channel = kind.alpha ? 1 : 0;
    if (cmyk) {
        JxlExtraChannelInfo black;
        JxlEncoderInitExtraChannelInfo(JXL_CHANNEL_BLACK, &black);
        black.bits_per_sample = 8;
        if (JxlEncoderSetExtraChannelInfo(e, black_channel, &black) != JXL_ENC_SUCCESS ||
            JxlEncoderSetICCProfile(e, kind.cmyk_profile.data(), kind.cmyk_profile.size()) !=
                JXL_ENC_SUCCESS) {
            return {};
        }
    } else {
        JxlColorEncoding srgb;
        JxlColorEncodingSetToSRGB(&srgb, kind.grey ? JXL_TRUE : JXL_FALSE);
        if (JxlEncoderSetColorEncoding(e, &srgb) != JXL_ENC_SUCCESS) return {};
    }
    if (!kind.exif.empty()) {
        std::vector<uint8_t> box = {0, 0, 0, 0};  // the TIFF header right after its offset
        box.insert(box.end(), kind.exif.begin(), kind.exif.end());
        if (JxlEncoderAddBox(e, "Exif", box.data(), box.size(), JXL_FALSE) != JXL_ENC_SUCCESS)
            return {};
    }
    if (kind.inflating_boxes > 0) {
        // The last argument, JXL_TRUE, asks for compressed boxes. Zeros pack very tightly, so a
        // small file unpacks to `inflated_box_bytes` for each box.
        const std::vector<uint8_t> zeros(kind.inflated_box_bytes, 0);
        for (int i = 0; i < kind.inflating_boxes; ++i) {
            if (JxlEncoderAddBox(e, "Exif", zeros.data(), zeros.size(), JXL_TRUE) !=
                JXL_ENC_SUCCESS) {
                return {};
            }
        }
    }
    // Tells the encoder that no more boxes follow, which it must know before it can finish the
    // output.
    if (boxes) JxlEncoderCloseBoxes(e);
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(e, nullptr);
    if (kind.lossless || cmyk) {
        JxlEncoderSetFrameLossless(settings, JXL_TRUE);
    } else {
        JxlEncoderSetFrameDistance(settings, 0.5f);
    }
    std::vector<uint8_t> pixels;
    for (size_t i = 0; i < picture.pixels.size(); i += 4) {
        if (kind.grey) {
            // For a grey picture the green level stands for all three.
            pixels.push_back(picture.pixels[i + 1]);
        } else {
            pixels.insert(pixels.end(), picture.pixels.begin() + i, picture.pixels.begin() + i + 3);
        }
        if (kind.alpha) pixels.push_back(picture.pixels[i + 3]);
    }
    const uint32_t colour_channels = kind.grey ? 1 : 3;
    // Alpha is interleaved with the colours and counted as a channel here. Black is not: it gets a
    // buffer of its own after the frame.
    const JxlPixelFormat used{colour_channels + (kind.alpha ? 1 : 0), JXL_TYPE_UINT8,
                              JXL_NATIVE_ENDIAN, 0};
    for (int frame = 0; frame < (kind.animated ? 2 : 1); ++frame) {
        if (kind.animated) {
            JxlFrameHeader header;
            JxlEncoderInitFrameHeader(&header);
            header.duration = 1;
            JxlEncoderSetFrameHeader(settings, &header);
        }
        std::vector<uint8_t> shown = pixels;
        // Reverses bytes, not pixels: the picture is turned half round and the channels inside
        // each pixel change order as well, so red and blue swap in an RGB picture.
        if (frame == 1) std::reverse(shown.begin(), shown.end());
        if (JxlEncoderAddImageFrame(settings, &used, shown.data(), shown.size()) !=
            JXL_ENC_SUCCESS) {
            return {};
        }
    }
    if (cmyk) {
        // libjxl keeps inks as Adobe does, 0 for the most: the colours' levels stand as they
        // are, the black is turned round.
        std::vector<uint8_t> black(kind.black_ink.size());
        // Full ink, 255, is stored as 0 and no ink as 255.
        for (size_t i = 0; i < black.size(); ++i) black[i] = uint8_t(255 - kind.black_ink[i]);
        const JxlPixelFormat one{1, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        if (JxlEncoderSetExtraChannelBuffer(settings, &one, black.data(), black.size(),
                                            black_channel) != JXL_ENC_SUCCESS) {
            return {};
        }
    }
    // Marks the last frame as the last; the encoder cannot complete the file before this.
    JxlEncoderCloseInput(e);
    std::vector<uint8_t> out(64 * 1024);
    uint8_t* next = out.data();
    size_t room = out.size();
    JxlEncoderStatus status;
    // Each time the buffer is full it is doubled. The resize may move the bytes, so `next` is
    // worked out again from the count already used.
    while ((status = JxlEncoderProcessOutput(e, &next, &room)) == JXL_ENC_NEED_MORE_OUTPUT) {
        const size_t used_bytes = size_t(next - out.data());
        out.resize(out.size() * 2);
        next = out.data() + used_bytes;
        room = out.size() - used_bytes;
    }
    if (status != JXL_ENC_SUCCESS) return {};
    // Cuts off the part of the buffer that was not written.
    out.resize(size_t(next - out.data()));
    return out;
}

// An RLE8 BMP of `width` x `height` with a palette of red and green and `runs` as its data.
std::vector<uint8_t> RunLengthBmp(int width, int height, const std::vector<uint8_t>& runs) {
    std::vector<uint8_t> file = {'B', 'M'};
    const auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) file.push_back(uint8_t(value >> (8 * i)));
    };
    // Two header sizes and two palette entries of 4 bytes: the data starts at 62.
    const uint32_t offset = 14 + 40 + 2 * 4;
    put(offset + uint32_t(runs.size()), 4);
    put(0, 4);
    put(offset, 4);
    for (const uint32_t field : {40u, uint32_t(width), uint32_t(height)}) put(field, 4);
    put(1, 2);
    put(8, 2);
    // RLE8 compression, the size of the data, the resolution twice, two colours in the palette,
    // and no count of important ones.
    for (const uint32_t field : {1u, uint32_t(runs.size()), 2835u, 2835u, 2u, 0u}) put(field, 4);
    file.insert(file.end(), {0, 0, 255, 0, 0, 255, 0, 0});  // red, green as blue, green, red
    // The runs go in as they are given; no end of row or of bitmap is added, so the caller
    // supplies those it wants.
    file.insert(file.end(), runs.begin(), runs.end());
    return file;
}

}  // namespace kestrova::testing
