// Arbitrary bytes as a box's text: the integer conversion, and that an accepted value reads
// back from its own decimal text.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/IntegerConversion.h"
#include "core/KestrovaError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrova;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const int32_t value = TextToInteger(text);
        if (TextToInteger(std::to_string(value)) != value) __builtin_trap();
    } catch (const KestrovaError& error) {
        const std::string expected = "'" + text + "' is not a valid integer value";
        if (text.find('\0') == std::string::npos && expected != error.what()) __builtin_trap();
    }
    return 0;
}
