#include "core/PathNames.h"

#include <unistd.h>

#include <climits>
#include <vector>

namespace kestrova {

std::string FileNamePart(const std::string& path) {
    const size_t last = path.find_last_of(kPathSeparators);
    return last == std::string::npos ? path : path.substr(last + 1);
}

std::string JoinOutputPath(const std::string& folder, const std::string& file_name) {
    return folder + kPathJoiner + file_name;
}

std::string ExecutableDirectory() {
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return std::string();
    const std::string executable(buffer.data(), static_cast<size_t>(length));
    const size_t last = executable.find_last_of(kPathSeparators);
    return last == std::string::npos ? std::string() : executable.substr(0, last + 1);
}

}  // namespace kestrova
