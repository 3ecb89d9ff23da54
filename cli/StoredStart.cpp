/*
 * Starts from default options and lets ReadStoredOptions write what is stored over them, through a
 * target whose setters each change one field. A setting for which no setter is called keeps its
 * default.
 */
#include "cli/StoredStart.h"

#include "settings/JsonSettingsStore.h"
#include "settings/StoredOptions.h"

namespace kestrova {

namespace {

class CommandLineOptionsTarget : public StoredOptionsTarget {
public:
    explicit CommandLineOptionsTarget(CommandLineOptions& options) : o_(options) {}

    void SetTargetFolder(const std::string& text) override { o_.target_folder = text; }
    // The stored flag means pixels and the option means percent, hence the negation.
    void SetPixelSize(bool pixel_size) override { o_.percent = !pixel_size; }
    // Pixel and percent sizes have fields of their own, so setting one pair leaves the other.
    void SetSize(StoredSizeBox box, int32_t value) override {
        const std::string text = std::to_string(value);
        switch (box) {
            case StoredSizeBox::PixelWidth: o_.width = text; break;
            case StoredSizeBox::PixelHeight: o_.height = text; break;
            case StoredSizeBox::PercentWidth: o_.percent_width = text; break;
            case StoredSizeBox::PercentHeight: o_.percent_height = text; break;
        }
    }
    void SetProportional(bool proportional) override { o_.proportional = proportional; }
    // Index 1 turns progressive on; any other value turns it off.
    void SetEncodingIndex(int index) override { o_.conversion.encoder.progressive = index == 1; }
    void SetChangeQuality(bool change) override { o_.conversion.change_quality = change; }
    void SetQuality(int quality) override { o_.conversion.encoder.quality = quality; }
    void SetLanguage(const std::string& code) override { o_.language = code; }

private:
    // Not owned: the options must outlive the target.
    CommandLineOptions& o_;
};

}  // namespace

CommandLineOptions StoredStart() {
    CommandLineOptions options;
    JsonSettingsStore store;
    CommandLineOptionsTarget target(options);
    ReadStoredOptions(store, target);
    return options;
}

}  // namespace kestrova
