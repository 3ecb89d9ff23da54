#include "core/JpegFileNames.h"

#include <cctype>

namespace kestrova {

bool HasJpegExtension(std::string_view name, bool previewed) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string extension(name.substr(dot + 1));
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t count = previewed ? kPreviewedJpegExtensions : kJpegExtensions.size();
    for (size_t i = 0; i < count; ++i) {
        if (extension == kJpegExtensions[i]) return true;
    }
    return false;
}

}  // namespace kestrova
