// Test helper: writes the settings file over and over until it is killed.

#include <string>

#include "settings/JsonSettingsStore.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    kestrova::JsonSettingsStore store(argv[1]);
    for (int round = 0;; ++round) {
        auto key = store.OpenForWriting(kestrova::kSettingsKeyPath);
        if (!key) return 1;
        key->WriteText("TargetFolder", std::string(static_cast<size_t>(round % 4000), 'x'));
        key->WriteInteger("CompressionQuality", round % 101);
        key->WriteText("Language", round % 2 ? "en" : "ru");
    }
}
