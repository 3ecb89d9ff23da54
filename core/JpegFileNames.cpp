/*
 * Matches a name's lower-cased extension against the extension list in order, so the previewed
 * ones are simply a shorter run from its front.
 */
#include "core/JpegFileNames.h"

#include "core/PathNames.h"

namespace kestrova {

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
