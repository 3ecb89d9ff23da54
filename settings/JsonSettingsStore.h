#pragma once

#include <string>

#include "settings/SettingsStore.h"

namespace kestrova {

// The per-user settings file: $XDG_CONFIG_HOME/Kestrova/settings.json (~/.config when the
// variable is unset or empty). One JSON object holds one object per key path; texts are JSON
// strings, integers and booleans JSON numbers. Every write replaces the file atomically.
// A file that is not valid JSON, or whose key is not an object, cannot be opened for reading;
// the first write then keeps a copy of it as settings.json.bad before starting afresh.
class JsonSettingsStore : public SettingsStore {
public:
    JsonSettingsStore();
    explicit JsonSettingsStore(std::string file_path) : file_path_(std::move(file_path)) {}

    std::unique_ptr<SettingsKey> OpenForReading(const std::string& key_path) override;
    std::unique_ptr<SettingsKey> OpenForWriting(const std::string& key_path) override;

    const std::string& FilePath() const { return file_path_; }
    static std::string DefaultFilePath();

private:
    std::string file_path_;
};

}  // namespace kestrova
