/*
 * Builds the error texts that name a setting which could not be read, had another type or could
 * not be written.
 */
#include "settings/SettingsStore.h"

namespace kestrova {

std::string FailedToGetDataMessage(const std::string& name) {
    return "Failed to get data for '" + name + "'";
}
std::string InvalidDataTypeMessage(const std::string& name) {
    return "Invalid data type for '" + name + "'";
}
std::string FailedToSetDataMessage(const std::string& name) {
    return "Failed to set data for '" + name + "'";
}

}  // namespace kestrova
