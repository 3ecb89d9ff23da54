#pragma once

namespace kestrova {

// How a picture is encoded: everything the encoder is told besides the pixels and the markers.
// One value from the conversion's options down to the library, so a new setting (chroma
// sampling, Huffman optimisation) is a member here and the code that reads it.
struct EncoderSettings {
    int quality = 90;  // 0 to 100, given to the library as it is (0 encodes as 1)
    bool progressive = false;
};

}  // namespace kestrova
