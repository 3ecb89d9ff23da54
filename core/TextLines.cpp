/*
 * Splits text into lines held in memory; the file reader loads all bytes first and hands them to
 * the same splitter.
 */
#include "core/TextLines.h"

#include "core/FileAccess.h"

namespace kestrova {

std::vector<std::string> SplitTextLines(std::string_view text) {
    const size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);

    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(pos, end - pos));
        pos = end;
        // Each round moves past at least one break character or reaches the end, so the loop ends.
        // "a\r\n\nb" gives "a", "" and "b".
        if (pos < text.size() && text[pos] == '\r') ++pos;
        if (pos < text.size() && text[pos] == '\n') ++pos;
    }
    return lines;
}

std::vector<std::string> ReadTextFileLines(const std::string& path) {
    std::vector<unsigned char> bytes;
    ReadWholeFile(path, bytes);
    return SplitTextLines(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace kestrova
