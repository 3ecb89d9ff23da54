// Arbitrary bytes through the JPEG XL reader.

#include "fuzz/fuzz_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return kestrova::FuzzReader(kestrova::OpenJxlReader, data, size);
}
