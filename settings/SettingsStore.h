#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/ProductName.h"

namespace kestrova {

// One open key of a store of named typed values (texts and signed 32-bit integers).
// Errors name the value: "Failed to get data for '<name>'", "Invalid data type for '<name>'",
// "Failed to set data for '<name>'".
class SettingsKey {
public:
    virtual ~SettingsKey() = default;

    // True when a value of that name exists, whatever its type.
    virtual bool ValueExists(const std::string& name) = 0;
    // Absent value, or one with no data: empty text. A value of another type: invalid type.
    virtual std::string ReadText(const std::string& name) = 0;
    // Absent value, or one that does not fit 32 bits: failed to get. Another type: invalid type.
    virtual int32_t ReadInteger(const std::string& name) = 0;
    bool ReadBoolean(const std::string& name) { return ReadInteger(name) != 0; }

    virtual void WriteText(const std::string& name, const std::string& value) = 0;
    virtual void WriteInteger(const std::string& name, int32_t value) = 0;
    void WriteBoolean(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }
    // Removes the value; an absent value is no error.
    virtual void DeleteValue(const std::string& name) = 0;

    // From now on, writes and deletions are held and stored together by Flush, so saving many
    // values rewrites a settings file once. A store that refuses them fails with "Failed to set
    // data for '<name>'" naming the first value held: where every write fails, the first write
    // is the one that fails. Stores that keep each value on its own need not hold anything.
    virtual void HoldWrites() {}
    virtual void Flush() {}
};

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // Never creates the key; nothing (no error) when it is absent or cannot be read.
    virtual std::unique_ptr<SettingsKey> OpenForReading(const std::string& key_path) = 0;
    // Creates the key when absent; nothing (no error) when that is impossible.
    virtual std::unique_ptr<SettingsKey> OpenForWriting(const std::string& key_path) = 0;
};

// The program's key.
inline const std::string kSettingsKeyPath = std::string("Software\\") + kProductName;

std::string FailedToGetDataMessage(const std::string& name);
std::string InvalidDataTypeMessage(const std::string& name);
std::string FailedToSetDataMessage(const std::string& name);

}  // namespace kestrova
