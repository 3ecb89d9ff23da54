/*
 * Splits an output name into fields, puts fields into a template's braces, and judges a template
 * before use by filling it with sample values and inspecting the result. The check goes through
 * the same filling code, so a template that filling refuses is refused there too, with the
 * exception's text as the answer.
 */
#include "core/NameTemplate.h"

#include "core/KestrovaError.h"
#include "core/PathNames.h"

namespace kestrova {

NameFields SourceFieldsOf(const std::string& output_name) {
    const size_t start = NameStart(output_name);
    const std::string leaf = output_name.substr(start);
    const size_t dot = leaf.rfind('.');
    NameFields fields;
    // A dot at the front starts no extension: ".jpg" stays whole, while "a.b.jpg" gives "a.b".
    fields.name = dot == std::string::npos || dot == 0 ? leaf : leaf.substr(0, dot);
    fields.dir = output_name.substr(0, start);
    return fields;
}

std::string FillNameTemplate(const std::string& text, const NameFields& fields) {
    std::string filled;
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find('{', at);
        if (open == std::string::npos) break;
        const size_t close = text.find('}', open);
        if (close == std::string::npos) throw KestrovaError("a '{' without its '}'");
        filled.append(text, at, open - at);
        const std::string field = text.substr(open + 1, close - open - 1);
        if (field == "name") {
            filled += fields.name;
        } else if (field == "dir") {
            filled += fields.dir;
        } else if (field == "width") {
            filled += fields.width;
        } else if (field == "height") {
            filled += fields.height;
        } else if (field == "ext") {
            filled += fields.ext;
        } else {
            throw KestrovaError("no field {" + field +
                                "} (there are {name}, {dir}, {width}, {height} and {ext})");
        }
        at = close + 1;
    }
    filled.append(text, at);
    return filled;
}

std::string NameTemplateProblem(const std::string& text) {
    std::string sample;
    try {
        // The empty dir is that of a source at the top of the walk, so "{dir}/{name}" fills to
        // "/n" and is refused below.
        sample = FillNameTemplate(text, {"n", "", "1", "1", "e"});
    } catch (const KestrovaError& error) {
        return error.what();
    }
    if (sample.empty() || sample.back() == '/') return "it gives no file name";
    if (sample.front() == '/') return "it must name a file inside the target folder";
    size_t start = 0;
    while (start <= sample.size()) {
        size_t end = sample.find('/', start);
        if (end == std::string::npos) end = sample.size();
        // Whole parts are compared, so "a..b" passes and "x/../n" does not.
        if (sample.compare(start, end - start, "..") == 0) {
            return "it must name a file inside the target folder";
        }
        start = end + 1;
    }
    return "";
}

}  // namespace kestrova
