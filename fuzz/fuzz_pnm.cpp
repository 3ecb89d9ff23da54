// Arbitrary bytes through the PNM (P1-P7) reader.

#include "fuzz/fuzz_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return kestrova::FuzzReader(kestrova::OpenPnmReader, data, size);
}
