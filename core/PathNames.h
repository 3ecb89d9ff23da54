#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// The characters that end a folder part in a path on this platform. The only place that knows.
#ifdef _WIN32
inline constexpr std::string_view kPathSeparators = "\\:";
inline constexpr char kPathJoiner = '\\';
#else
inline constexpr std::string_view kPathSeparators = "/";
inline constexpr char kPathJoiner = '/';
#endif

// Where the name part of a path starts: just past its last separator, 0 when it has none.
size_t NameStart(std::string_view path);

// The extension after the last dot of a path's name part, in small letters ("" for none).
std::string LowerExtension(std::string_view path);

// Everything after the last separator, or the whole path when it has none.
std::string FileNamePart(const std::string& path);

// The folder text exactly as given, one separator, then the file name. The separator is always
// added, so a folder text ending in one gives two in a row (the file system reads them as one).
std::string JoinOutputPath(const std::string& folder, const std::string& file_name);

// The folder of the running executable with its trailing separator, links resolved.
std::string ExecutableDirectory();

}  // namespace kestrova
