#pragma once

namespace kestrova {

// How finely the colour (chroma) is kept against the brightness: in full (4:4:4), half across
// (4:2:2), or half across and down (4:2:0, the library's default and the window's).
enum class ChromaSampling { S444, S422, S420 };

// How a picture is encoded: everything the encoder is told besides the pixels and the markers.
// One value from the conversion's options down to the library, so a new setting (chroma
// sampling, Huffman optimisation) is a member here and the code that reads it.
struct EncoderSettings {
    int quality = 90;  // 0 to 100, given to the library as it is (0 encodes as 1)
    bool progressive = false;
    ChromaSampling sampling = ChromaSampling::S420;
    // Huffman tables made for the picture instead of the standard ones: the same pixels in
    // fewer bytes, for a second pass over the whole picture's coefficients.
    bool optimize_coding = false;
};

// The luminance component's sampling factors across and down (the chroma components' are 1).
inline int HorizontalFactor(ChromaSampling sampling) {
    return sampling == ChromaSampling::S444 ? 1 : 2;
}
inline int VerticalFactor(ChromaSampling sampling) {
    return sampling == ChromaSampling::S420 ? 2 : 1;
}

}  // namespace kestrova
