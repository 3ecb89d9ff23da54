#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// The lines of the current language file, in file order, duplicates and empty lines kept.
// A line's name is the text before its first "=", its value everything after it; nothing is
// trimmed. A line without "=" has an empty name, which no lookup finds.
class LanguageCatalogue {
public:
    void Assign(std::vector<std::string> lines) { lines_ = std::move(lines); }
    void Clear() { lines_.clear(); }

    size_t LineCount() const { return lines_.size(); }
    const std::string& Line(size_t index) const { return lines_[index]; }

    // The value of the first line whose name equals `key`, ignoring ASCII letter case;
    // empty text when there is none.
    std::string Value(std::string_view key) const;

    static std::string_view NameOf(std::string_view line);
    static std::string_view ValueOf(std::string_view line);

private:
    std::vector<std::string> lines_;
};

}  // namespace kestrova
