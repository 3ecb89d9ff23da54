#pragma once

#include <cstdint>
#include <string>

#include "settings/SettingsStore.h"

namespace kestrova {

// The size boxes whose values the settings keep.
enum class StoredSizeBox { PixelWidth, PixelHeight, PercentWidth, PercentHeight };

// Where the window's stored options go as they are read: the window's controls, or the
// command-line tool's options. Values arrive one at a time in the order they are read, so a
// value that cannot be read leaves the earlier ones in place.
class StoredOptionsTarget {
public:
    virtual ~StoredOptionsTarget() = default;
    virtual void SetTargetFolder(const std::string& text) = 0;
    virtual void SetPixelSize(bool pixel_size) = 0;              // otherwise percentage
    virtual void SetSize(StoredSizeBox box, int32_t value) = 0;  // only the values stored
    virtual void SetProportional(bool proportional) = 0;
    virtual void SetEncodingIndex(int index) = 0;  // -1, 0 or 1
    virtual void SetChangeQuality(bool change) = 0;
    virtual void SetQuality(int quality) = 0;               // 0 to 100
    virtual void SetLanguage(const std::string& code) = 0;  // "en" for a blank one
};

// Where the window's options come from when they are stored: its controls.
class StoredOptionsSource {
public:
    virtual ~StoredOptionsSource() = default;
    virtual std::string TargetFolder() = 0;
    virtual bool PixelSize() = 0;                         // otherwise percentage
    virtual std::string SizeText(StoredSizeBox box) = 0;  // the box's text as it stands
    virtual bool Proportional() = 0;
    virtual int EncodingIndex() = 0;
    virtual bool ChangeQuality() = 0;
    virtual int Quality() = 0;
    virtual std::string Language() = 0;
};

// Reads the options the window stores under "Software\Kestrova" into `target`. Returns false,
// setting nothing, when the store has no such key. Raises the store's read errors.
bool ReadStoredOptions(SettingsStore& store, StoredOptionsTarget& target);

// Writes the options of `source` under "Software\Kestrova", in the order ReadStoredOptions
// reads them: a size box holding only blanks deletes its value, any other is converted to an
// integer. The store keeps them with one write at the end. The first error (a box that holds no
// integer, "'<text>' is not a valid integer value", or a refused write) ends the writing there:
// the values before it are stored, that value and the later ones keep what the store held.
// Nothing (no error) when the key cannot be opened.
void WriteStoredOptions(SettingsStore& store, StoredOptionsSource& source);

// The names of the stored values.
namespace stored_names {
inline constexpr const char* kTargetFolder = "TargetFolder";
inline constexpr const char* kPixelSize = "PixelSize";
inline constexpr const char* kPixelSizeWidth = "PixelSizeWidth";
inline constexpr const char* kPixelSizeHeight = "PixelSizeHeight";
inline constexpr const char* kPercentageWidth = "PercentageWidth";
inline constexpr const char* kPercentageHeight = "PercentageHeight";
inline constexpr const char* kProportional = "Proportional";
inline constexpr const char* kProgressiveEncoding = "ProgressiveEncoding";
inline constexpr const char* kChangeCompressionQuality = "ChangeCompressionQuality";
inline constexpr const char* kCompressionQuality = "CompressionQuality";
inline constexpr const char* kLanguage = "Language";
}  // namespace stored_names

// The stored name of each size box.
const char* StoredNameOf(StoredSizeBox box);

}  // namespace kestrova
