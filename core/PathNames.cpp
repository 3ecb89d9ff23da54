/*
 * Takes paths apart at their last separator by their text alone, without asking the file system;
 * only the executable's folder comes from the system.
 */
#include "core/PathNames.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <vector>

namespace kestrova {

size_t NameStart(std::string_view path) {
    return path.find_last_of(kPathSeparators) + 1;  // npos + 1 == 0
}

std::string LowerExtension(std::string_view path) {
    const size_t dot = path.rfind('.');
    // A dot in a folder part does not count: in "a.b/c" it stands at 1, before the name's start at
    // 4.
    if (dot == std::string_view::npos || dot < NameStart(path)) return "";
    std::string extension(path.substr(dot + 1));
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

std::string FileNamePart(const std::string& path) { return path.substr(NameStart(path)); }

std::string JoinOutputPath(const std::string& folder, const std::string& file_name) {
    return folder + kPathJoiner + file_name;
}

std::string ExecutableDirectory() {
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return std::string();
    // readlink writes no terminating zero, so the string's length comes from its result.
    const std::string executable(buffer.data(), static_cast<size_t>(length));
    return executable.substr(0, NameStart(executable));
}

}  // namespace kestrova
