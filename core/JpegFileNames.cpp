#include "core/JpegFileNames.h"

#include <cctype>

#include "core/PathNames.h"

namespace kestrova {

// The extension after the last dot of the name's last part, in small letters ("" for none).
std::string LowerExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || name.find(kPathJoiner, dot) != std::string_view::npos) {
        return "";
    }
    std::string extension(name.substr(dot + 1));
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

bool HasJpegExtension(std::string_view name, bool previewed) {
    const std::string extension = LowerExtension(name);
    if (extension.empty()) return false;
    const size_t count = previewed ? kPreviewedJpegExtensions : kJpegExtensions.size();
    for (size_t i = 0; i < count; ++i) {
        if (extension == kJpegExtensions[i]) return true;
    }
    return false;
}

}  // namespace kestrova
