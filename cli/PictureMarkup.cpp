/*
 * Builds the HTML that shows one image set, and the relative path that its links start with.
 * PictureElement gathers the distinct formats, picks one as the fallback for the <img>, and writes
 * the others as <source> elements in rank order. Each srcset comes from the outputs of one format,
 * sorted by width and with their URLs escaped. The caller passes the result of MarkupBase as the
 * base, which is escaped together with the names.
 */
#include "cli/PictureMarkup.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "core/FileAccess.h"

namespace kestrova {

namespace {

using SetOutput = FileConversionResult::SetOutput;

std::string UrlOf(const std::string& name) {
    std::string url;
    for (const char c : name) {
        // std::isalnum is defined only for unsigned char values and EOF, so a byte above 127 must
        // not reach it as a negative char.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || std::string_view("-._~/").find(c) != std::string::npos) {
            url += c;
        } else {
            // Room for '%', two hex digits and the closing null: a space becomes %20.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            url += escaped;
        }
    }
    return url;
}

// The outputs in `format`, narrowest first.
std::vector<const SetOutput*> InFormat(const std::vector<SetOutput>& outputs, OutputFormat format) {
    std::vector<const SetOutput*> chosen;
    for (const SetOutput& output : outputs) {
        if (output.format == format) chosen.push_back(&output);
    }
    // Outputs of equal width keep the order they came in.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const SetOutput* a, const SetOutput* b) { return a->width < b->width; });
    return chosen;
}

// Gives for example "img/a-400.jpg 400w, img/a-800.jpg 800w". The bare ", " separates entries,
// while a comma within a name is escaped.
std::string SourceSet(const std::vector<const SetOutput*>& outputs, const std::string& base) {
    std::string set;
    for (const SetOutput* output : outputs) {
        if (!set.empty()) set += ", ";
        set += UrlOf(base + output->name) + " " + std::to_string(output->width) + "w";
    }
    return set;
}

}  // namespace

std::string PictureElement(const std::vector<SetOutput>& outputs, const std::string& base) {
    if (outputs.empty()) return "";
    std::vector<OutputFormat> formats;
    for (const SetOutput& output : outputs) {
        if (std::find(formats.begin(), formats.end(), output.format) == formats.end()) {
            formats.push_back(output.format);
        }
    }
    // The <img>: the highest ranked format every browser shows, else the last made.
    OutputFormat fallback = formats.back();
    // Starts below 0 so that a format of rank 0 can still be chosen.
    int fallback_rank = -1;
    for (const OutputFormat format : formats) {
        const OutputFormatFacts& facts = FactsOf(format);
        if (facts.shown_everywhere && facts.markup_rank > fallback_rank) {
            fallback = format;
            fallback_rank = facts.markup_rank;
        }
    }
    // Must come after the fallback is chosen: formats.back() is the last format to appear only
    // while the list is in order of first appearance.
    std::stable_sort(formats.begin(), formats.end(), [](OutputFormat a, OutputFormat b) {
        return FactsOf(a).markup_rank < FactsOf(b).markup_rank;
    });
    std::string element = "<picture>\n";
    for (const OutputFormat format : formats) {
        if (format == fallback) continue;
        element += "  <source type=\"" + MediaType(format) + "\" srcset=\"" +
                   SourceSet(InFormat(outputs, format), base) + "\" sizes=\"100vw\">\n";
    }
    const std::vector<const SetOutput*> images = InFormat(outputs, fallback);
    // The list cannot be empty, since the fallback was taken from these same outputs. Sorted by
    // width, its last item is the widest.
    const SetOutput& largest = *images.back();
    element += "  <img src=\"" + UrlOf(base + largest.name) + "\" srcset=\"" +
               SourceSet(images, base) + "\" sizes=\"100vw\" width=\"" +
               std::to_string(largest.width) + "\" height=\"" + std::to_string(largest.height) +
               "\" alt=\"\">\n</picture>\n";
    return element;
}

std::string MarkupBase(const std::string& page, const std::string& target_folder) {
    const std::filesystem::path folder = std::filesystem::path(ResolvedPath(page)).parent_path();
    // The comparison is by path text alone, so both sides are resolved first. A page
    // site/index.html with target site/img gives "img", returned as "img/".
    const std::filesystem::path relative =
        std::filesystem::path(ResolvedPath(target_folder)).lexically_relative(folder);
    if (relative.empty() || relative == ".") return "";
    return relative.generic_string() + "/";
}

}  // namespace kestrova
