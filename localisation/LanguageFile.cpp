/*
 * Builds a language file's path and loads such a file into a catalogue.
 */
#include "localisation/LanguageFile.h"

#include "core/TextLines.h"

namespace kestrova {

std::string LanguageFilePath(const std::string& executable_directory, const std::string& code) {
    return executable_directory + code + ".lng";
}

void LoadLanguageFile(const std::string& path, LanguageCatalogue& catalogue) {
    // Reading finishes before Assign runs.
    catalogue.Assign(ReadTextFileLines(path));
}

}  // namespace kestrova
