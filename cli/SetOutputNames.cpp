/*
 * Turns the name template into the output names of every source's image set, and numbers or
 * reports names that two sources share. Each entry first gets patterns, in which sizes stay open
 * as text; where the template holds a size, entries whose patterns could meet get real names from
 * their headers instead. One pass in entry order then claims the names, so an earlier entry keeps
 * its name and a later one gives way. Names and entries share one index throughout, and a renamed
 * entry has both changed together.
 */
#include "cli/SetOutputNames.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <unordered_map>

#include "cli/CommandLineRun.h"
#include "conversion/ImageSetConversion.h"
#include "core/NameTemplate.h"
#include "writers/OutputFormat.h"

namespace kestrova {

namespace {

// Written just as the template spells them: PatternsOf fills the size fields with these texts,
// which puts them back unchanged. It also counts on the width standing first.
constexpr std::string_view kSizeFields[] = {"{width}", "{height}"};

bool HasSizeField(const std::string& pattern) {
    return pattern.find(kSizeFields[0]) != std::string::npos ||
           pattern.find(kSizeFields[1]) != std::string::npos;
}

// The fixed text of a pattern before its first size field.
std::string_view FixedStart(const std::string& pattern) {
    // A missing field gives npos, the largest size_t, so the minimum picks the one that is there:
    // "a-{height}x{width}" is cut at 2 and leaves "a-". With neither field the whole pattern
    // stays. The result points into `pattern`, which must outlive it.
    const size_t cut = std::min(pattern.find(kSizeFields[0]), pattern.find(kSizeFields[1]));
    return std::string_view(pattern).substr(0, cut);
}

// What a source's set makes, as its header tells.
struct PlannedOutput {
    int width;
    int height;
    OutputFormat format;
};

// The outputs of a source's set, from its header; nothing when it cannot be read, as the run
// then fails the file with the reason.
std::optional<std::vector<PlannedOutput>> PlannedOutputsOf(const CommandLineEntry& entry,
                                                           const CommandLineOptions& options,
                                                           const ConversionOptions& conversion,
                                                           ConversionWorkspace& workspace) {
    try {
        const ImageSetConversion set(workspace, entry.input,
                                     OutputLocation{options.target_folder, entry.output_name},
                                     conversion);
        std::vector<PlannedOutput> outputs;
        for (const PlannedSetOutput& output : set.Outputs()) {
            outputs.push_back({output.width, output.height, output.format});
        }
        return outputs;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<std::string> NamesOf(const std::string& pattern, const std::string& output_name,
                                 const std::vector<PlannedOutput>& outputs) {
    NameFields fields = SourceFieldsOf(output_name);
    std::vector<std::string> names;
    for (const PlannedOutput& output : outputs) {
        fields.width = std::to_string(output.width);
        fields.height = std::to_string(output.height);
        fields.ext = std::string(OutputExtension(output.format));
        names.push_back(FillNameTemplate(pattern, fields));
    }
    return names;
}

std::vector<std::string> PatternsOf(const std::string& pattern, const std::string& output_name,
                                    const std::vector<OutputFormat>& formats) {
    NameFields fields = SourceFieldsOf(output_name);
    // One pattern serves all sizes of a format: with "{name}-{width}", a source named IMG_1 gives
    // "IMG_1-{width}".
    fields.width = std::string(kSizeFields[0]);
    fields.height = std::string(kSizeFields[1]);
    std::vector<std::string> patterns;
    for (const OutputFormat format : formats) {
        fields.ext = std::string(OutputExtension(format));
        patterns.push_back(FillNameTemplate(pattern, fields));
    }
    return patterns;
}

// The entries whose names another entry's could meet: a pattern can only make what starts with
// its fixed start, so two meet only if one's start begins the other's. Sorted by their starts,
// the starts that begin a start stand on a stack before it.
std::vector<bool> ThatCouldMeet(const std::vector<std::vector<std::string>>& patterns) {
    std::vector<std::pair<std::string_view, size_t>> starts;
    for (size_t entry = 0; entry < patterns.size(); ++entry) {
        for (const std::string& pattern : patterns[entry]) {
            starts.emplace_back(FixedStart(pattern), entry);
        }
    }
    // A start sorts before all that it begins, and those follow it without a gap; that lets one
    // stack find the pairs.
    std::sort(starts.begin(), starts.end());
    std::vector<bool> could_meet(patterns.size(), false);
    std::vector<std::pair<std::string_view, size_t>> stack;
    for (const auto& start : starts) {
        // What does not begin this start cannot begin a later one either, so it can go for good.
        // An empty start begins everything and stays at the bottom.
        while (!stack.empty() &&
               start.first.substr(0, stack.back().first.size()) != stack.back().first) {
            stack.pop_back();
        }
        // Looking at the top alone is enough. With "a" of entry 0, then "ab" and "abc" of entry 1,
        // the last finds only its own entry on top, but 0 and 1 were marked when "ab" came.
        if (!stack.empty() && stack.back().second != start.second) {
            could_meet[start.second] = could_meet[stack.back().second] = true;
        }
        stack.push_back(start);
    }
    return could_meet;
}

bool Matches(std::string_view pattern, std::string_view name) {
    for (const std::string_view field : kSizeFields) {
        if (pattern.substr(0, field.size()) != field) continue;
        const std::string_view rest = pattern.substr(field.size());
        // Tries each length of the digit run, as digits may follow the field too: "{width}0"
        // against "100" fails with "1" taken and matches with "10". The cast keeps bytes above 127
        // from reaching isdigit as negative numbers.
        for (size_t digits = 1;
             digits <= name.size() && std::isdigit(static_cast<unsigned char>(name[digits - 1]));
             ++digits) {
            if (Matches(rest, name.substr(digits))) return true;
        }
        return false;
    }
    // Both must end together, and this test comes before either is read at index 0.
    if (pattern.empty() || name.empty()) return pattern.empty() && name.empty();
    return pattern[0] == name[0] && Matches(pattern.substr(1), name.substr(1));
}

}  // namespace

bool MatchesNamePattern(const std::string& pattern, const std::string& name) {
    return Matches(pattern, name);
}

std::optional<size_t> SetOutputNames::EntryMaking(const std::string& name) const {
    for (size_t entry = 0; entry < of_entry.size(); ++entry) {
        for (const std::string& made : of_entry[entry]) {
            if (made == name || (HasSizeField(made) && MatchesNamePattern(made, name))) {
                return entry;
            }
        }
    }
    return std::nullopt;
}

SetOutputNames PlanSetOutputNames(std::vector<CommandLineEntry>& entries,
                                  const CommandLineOptions& options,
                                  std::optional<OutputClash>& clash) {
    const ConversionOptions conversion = ConversionOptionsOf(options);
    const std::string& pattern = conversion.set_name_template;
    SetOutputNames names;
    for (const CommandLineEntry& entry : entries) {
        names.of_entry.push_back(PatternsOf(pattern, entry.output_name, conversion.set_formats));
    }
    // Without sizes in them the patterns are the names; otherwise the headers of the sources
    // whose names could meet tell what they are.
    std::vector<std::optional<std::vector<PlannedOutput>>> planned(entries.size());
    if (HasSizeField(pattern)) {
        const std::vector<bool> could_meet = ThatCouldMeet(names.of_entry);
        ConversionWorkspace workspace;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!could_meet[i]) continue;
            planned[i] = PlannedOutputsOf(entries[i], options, conversion, workspace);
            // An unreadable source gets no names, so it neither claims one nor clashes.
            names.of_entry[i] = planned[i] ? NamesOf(pattern, entries[i].output_name, *planned[i])
                                           : std::vector<std::string>{};
        }
    }
    // Sizes do not depend on the output name, so a renamed entry reuses the ones already read.
    const auto names_for = [&](size_t i, const std::string& output_name) {
        return planned[i] ? NamesOf(pattern, output_name, *planned[i])
                          : PatternsOf(pattern, output_name, conversion.set_formats);
    };
    std::unordered_map<std::string, size_t> owner;  // a name made -> the first entry making it
    const auto first_taken =
        [&](size_t i,
            const std::vector<std::string>& made) -> std::optional<std::pair<size_t, std::string>> {
        for (const std::string& name : made) {
            if (HasSizeField(name)) continue;  // no other entry's could meet it
            const auto found = owner.find(name);
            if (found != owner.end() && found->second != i &&
                !NameOneFile(entries[found->second].input, entries[i].input)) {
                return std::make_pair(found->second, name);
            }
        }
        return std::nullopt;
    };
    // A number reaches the outputs through {name}; without that field the search below could go on
    // for ever.
    const bool numbered = options.number_clashes && pattern.find("{name}") != std::string::npos;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (const auto taken = first_taken(i, names.of_entry[i])) {
            if (!numbered) {
                // Numbering is off for the whole pass here, so `entries` is still as the caller
                // gave it.
                clash = OutputClash{entries[taken->first].input, entries[i].input, taken->second};
                return names;
            }
            // Each try numbers the unchanged output name, so IMG_1-2 is followed by IMG_1-3, not
            // IMG_1-2-3, and one number must free the whole set.
            for (int number = 2;; ++number) {
                const std::string renamed = NumberedName(entries[i].output_name, number);
                std::vector<std::string> made = names_for(i, renamed);
                if (first_taken(i, made)) continue;
                entries[i].output_name = renamed;
                names.of_entry[i] = std::move(made);
                break;
            }
        }
        // Claimed only after any renaming. emplace leaves an existing owner in place, so the first
        // entry keeps a name.
        for (const std::string& name : names.of_entry[i]) owner.emplace(name, i);
    }
    return names;
}

}  // namespace kestrova
