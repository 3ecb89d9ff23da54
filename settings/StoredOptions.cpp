#include "settings/StoredOptions.h"

#include <algorithm>
#include <memory>

#include "core/BlankText.h"

namespace kestrova {

const char* StoredNameOf(StoredSizeBox box) {
    switch (box) {
        case StoredSizeBox::PixelWidth: return stored_names::kPixelSizeWidth;
        case StoredSizeBox::PixelHeight: return stored_names::kPixelSizeHeight;
        case StoredSizeBox::PercentWidth: return stored_names::kPercentageWidth;
        case StoredSizeBox::PercentHeight: break;
    }
    return stored_names::kPercentageHeight;
}

bool ReadStoredOptions(SettingsStore& store, StoredOptionsTarget& target) {
    using namespace stored_names;
    std::unique_ptr<SettingsKey> key = store.OpenForReading(kSettingsKeyPath);
    if (!key) return false;

    target.SetTargetFolder(key->ReadText(kTargetFolder));
    target.SetPixelSize(key->ReadBoolean(kPixelSize));
    for (const StoredSizeBox box : {StoredSizeBox::PixelWidth, StoredSizeBox::PixelHeight,
                                    StoredSizeBox::PercentWidth, StoredSizeBox::PercentHeight}) {
        if (key->ValueExists(StoredNameOf(box))) {
            target.SetSize(box, key->ReadInteger(StoredNameOf(box)));
        }
    }
    target.SetProportional(key->ReadBoolean(kProportional));
    target.SetEncodingIndex(std::clamp(key->ReadInteger(kProgressiveEncoding), -1, 1));
    target.SetChangeQuality(key->ReadBoolean(kChangeCompressionQuality));
    target.SetQuality(std::clamp(key->ReadInteger(kCompressionQuality), 0, 100));
    const std::string language = key->ReadText(kLanguage);
    target.SetLanguage(IsBlank(language) ? "en" : language);
    return true;
}

}  // namespace kestrova
