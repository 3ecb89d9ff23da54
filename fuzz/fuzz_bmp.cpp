// Arbitrary bytes through the BMP reader.

#include "fuzz/fuzz_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return kestrova::FuzzReader(kestrova::OpenBmpReader, data, size);
}
