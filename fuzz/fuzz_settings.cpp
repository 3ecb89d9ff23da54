// Arbitrary bytes as the settings file: opening the key and reading every value the program
// reads, with their types.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/KestrovaError.h"
#include "settings/JsonSettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrova;
    // The process id keeps fuzzers running side by side from overwriting each other's input;
    // within one process every input reuses the same file.
    static const std::string path =
        "/dev/shm/kestrova-fuzz-settings-" + std::to_string(::getpid()) + ".json";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    // Closing flushes the buffered bytes, so it has to happen before the store reads the path.
    std::fclose(file);

    JsonSettingsStore store(path);
    // Outside any try, so an exception from opening stops the fuzzer as a finding, while a null
    // key is an accepted answer.
    std::unique_ptr<SettingsKey> key = store.OpenForReading(kSettingsKeyPath);
    if (!key) return 0;
    for (const char* name : {"TargetFolder", "Language"}) {
        // Caught per name, so an error on one value does not keep the later ones from being read.
        try {
            key->ReadText(name);
        } catch (const KestrovaError&) {
        }
    }
    for (const char* name : {"PixelSize", "PixelSizeWidth", "PixelSizeHeight", "PercentageWidth",
                             "PercentageHeight", "Proportional", "ProgressiveEncoding",
                             "ChangeCompressionQuality", "CompressionQuality"}) {
        try {
            key->ValueExists(name);
            key->ReadInteger(name);
        } catch (const KestrovaError&) {
        }
    }
    return 0;
}
