/*
 * Splits language lines at their first "=" and finds values by a linear search, so the earliest of
 * duplicate names wins.
 */
#include "localisation/LanguageCatalogue.h"

#include "core/BlankText.h"

namespace kestrova {

std::string_view LanguageCatalogue::NameOf(std::string_view line) {
    const size_t equals = line.find('=');
    return equals == std::string_view::npos ? std::string_view() : line.substr(0, equals);
}

std::string_view LanguageCatalogue::ValueOf(std::string_view line) {
    // "a=b=c" gives "b=c".
    const size_t equals = line.find('=');
    return equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
}

std::string LanguageCatalogue::Value(std::string_view key) const {
    // Without this, an empty key would match the first line that has no "=".
    if (key.empty()) return std::string();
    for (const std::string& line : lines_) {
        if (EqualsIgnoringAsciiCase(NameOf(line), key)) return std::string(ValueOf(line));
    }
    return std::string();
}

}  // namespace kestrova
