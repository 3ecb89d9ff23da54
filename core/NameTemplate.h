#pragma once

#include <string>

namespace kestrova {

// What an output's name may be made of: the source's name without its extension, the folder
// below the walk it was found in ("" or ending in '/'), the output's size, and its format's
// extension without the dot.
struct NameFields {
    std::string name;
    std::string dir;
    std::string width;
    std::string height;
    std::string ext;
};

// The fields of the source in `output_name`, the name a single output would have below the
// target folder ("2024/IMG_1.jpg" gives name "IMG_1", dir "2024/").
NameFields SourceFieldsOf(const std::string& output_name);

// `text` with each {name}, {dir}, {width}, {height} and {ext} replaced by its field. Raises
// KestrovaError naming an unknown field or an unclosed brace.
std::string FillNameTemplate(const std::string& text, const NameFields& fields);

// Why `text` cannot name outputs, or "" when it can: a field it does not know, a name that
// leaves the target folder ("/" first, a ".." part) or ends in a folder, or no name at all.
std::string NameTemplateProblem(const std::string& text);

}  // namespace kestrova
