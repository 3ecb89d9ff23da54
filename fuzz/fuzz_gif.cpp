// Arbitrary bytes through the GIF reader.

#include "fuzz/fuzz_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return kestrova::FuzzReader(kestrova::OpenGifReader, data, size);
}
