#pragma once

#include <string>

#include "localisation/LanguageCatalogue.h"

namespace kestrova {

// The language file of a code: the executable's folder (with its trailing separator), the code
// exactly as given, then ".lng".
std::string LanguageFilePath(const std::string& executable_directory, const std::string& code);

// Replaces the catalogue's lines with those of the file. Raises the open error and leaves the
// catalogue untouched when the file cannot be read.
void LoadLanguageFile(const std::string& path, LanguageCatalogue& catalogue);

// The message keys the program looks up.
namespace message_keys {
inline constexpr const char* kSelectFolder = "SSelectFolder";
inline constexpr const char* kNoFiles = "SNoFiles";
inline constexpr const char* kTargetDirRequired = "STargetDirRequired";
inline constexpr const char* kAppTitleProgress = "SAppTitleProgress";
inline constexpr const char* kWidthOrHeightRequired = "SWidthOrHeightRequired";
inline constexpr const char* kWidthAndHeightRequired = "SWidthAndHeightRequired";
inline constexpr const char* kEncodingStandard = "rgrpEncoding[0]";
inline constexpr const char* kEncodingProgressive = "rgrpEncoding[1]";
}  // namespace message_keys

}  // namespace kestrova
