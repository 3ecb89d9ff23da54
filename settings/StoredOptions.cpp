/*
 * Moves the window's options between a settings key and the caller's target or source, one value
 * at a time. Both directions go through the same names in the same order, so an error part way
 * splits the options at a predictable point. Reading forces the encoding index and quality into
 * range, while writing stores them as the source gives them.
 */
#include "settings/StoredOptions.h"

#include <algorithm>
#include <memory>

#include "core/BlankText.h"
#include "core/IntegerConversion.h"

namespace kestrova {

// The last box leaves the switch for the final return, so every path returns a name.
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
        // Only sizes may be absent, because writing deletes those of blank boxes. For the other
        // numbers and booleans, an absent value raises an error.
        if (key->ValueExists(StoredNameOf(box))) {
            target.SetSize(box, key->ReadInteger(StoredNameOf(box)));
        }
    }
    target.SetProportional(key->ReadBoolean(kProportional));
    // A stored 5 becomes 1 and a stored -7 becomes -1, so the target never sees an index outside
    // its range.
    target.SetEncodingIndex(std::clamp(key->ReadInteger(kProgressiveEncoding), -1, 1));
    target.SetChangeQuality(key->ReadBoolean(kChangeCompressionQuality));
    target.SetQuality(std::clamp(key->ReadInteger(kCompressionQuality), 0, 100));
    const std::string language = key->ReadText(kLanguage);
    target.SetLanguage(IsBlank(language) ? "en" : language);
    return true;
}

void WriteStoredOptions(SettingsStore& store, StoredOptionsSource& source) {
    using namespace stored_names;
    std::unique_ptr<SettingsKey> key = store.OpenForWriting(kSettingsKeyPath);
    if (!key) return;
    key->HoldWrites();
    try {
        key->WriteText(kTargetFolder, source.TargetFolder());
        key->WriteBoolean(kPixelSize, source.PixelSize());
        for (const StoredSizeBox box :
             {StoredSizeBox::PixelWidth, StoredSizeBox::PixelHeight, StoredSizeBox::PercentWidth,
              StoredSizeBox::PercentHeight}) {
            const std::string text = source.SizeText(box);
            if (IsBlank(text)) {
                // Deleting, rather than skipping, keeps an earlier size from returning at the next
                // read.
                key->DeleteValue(StoredNameOf(box));
            } else {
                // Text that is no integer throws here, before this box's value is touched, and
                // control goes to the handler below.
                key->WriteInteger(StoredNameOf(box), TextToInteger(text));
            }
        }
        key->WriteBoolean(kProportional, source.Proportional());
        key->WriteInteger(kProgressiveEncoding, source.EncodingIndex());
        key->WriteBoolean(kChangeCompressionQuality, source.ChangeQuality());
        key->WriteInteger(kCompressionQuality, source.Quality());
        key->WriteText(kLanguage, source.Language());
    } catch (...) {
        key->Flush();  // what came before the failing value stays stored
        throw;
    }
    // Stores the held values; a refused write surfaces here, not at the calls above, when the
    // store holds writes.
    key->Flush();
}

}  // namespace kestrova
