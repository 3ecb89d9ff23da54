// Arbitrary bytes as a loaded file: the load (header read), then the whole conversion of one
// file at a small target size (decode, resample, encode).

#include <cstddef>
#include <cstdint>

#include "conversion/ImageConversion.h"
#include "core/KestrovaError.h"
#include "tests/support/WholePictures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrova;
    static ConversionWorkspace workspace;  // reused from input to input, as a run reuses it
    TJPEGImage& image = workspace.image;
    try {
        image.LoadFromMemory(data, size);
        // Claims of huge pictures are refused before any allocation (a test of its own covers
        // that); here they would only make the fuzzer spend its time filling memory.
        if (static_cast<uint64_t>(image.Width()) * static_cast<uint64_t>(image.Height()) >
            (4u << 20)) {
            return 0;
        }
        ConversionOptions options;
        options.size = SizeOptions{SizeMode::Pixels, false, size % 2 ? "17" : "5", "9"};
        options.change_quality = size % 3 == 0;
        options.encoder.quality = static_cast<int>(size % 101);
        options.encoder.progressive = size % 5 == 0;
        testing::ConvertLoadedPicture(workspace, options);
    } catch (const KestrovaError&) {
    }
    return 0;
}
