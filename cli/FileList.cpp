/*
 * Builds the list of files a batch run converts and settles the output name of each one.
 * ReadListNames turns a list file into names, and ExpandFileList turns names into entries: folders
 * are expanded first, then the shard is picked, then extension and suffix are applied. The clash
 * and replacement checks compare those finished output names, so they belong after the expansion.
 * NumberClashingOutputs changes names, which means a FirstReplacedInput check made before it would
 * look at paths the run no longer writes. Files are compared by device and inode, so links and
 * different spellings of a path count as one file.
 */
#include "cli/FileList.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "core/BlankText.h"
#include "core/FileAccess.h"
#include "core/JpegFileNames.h"
#include "core/KestrovaError.h"
#include "core/NameTemplate.h"
#include "core/OutputFolder.h"
#include "core/PathNames.h"
#include "core/TextLines.h"
#include "readers/PictureFormats.h"
#include "writers/OutputFormat.h"

namespace kestrova {

namespace {

std::string ReadStandardInput() {
    std::string text;
    // The pieces are appended with their length, so NUL bytes inside the input survive, which a
    // NUL-separated list depends on.
    const int error = ReadToEnd(STDIN_FILENO, [&](const unsigned char* piece, size_t size) {
        text.append(reinterpret_cast<const char*>(piece), size);
    });
    if (error != 0) throw KestrovaError(CannotOpenFileMessage("/dev/stdin", error));
    return text;
}

using FileIdentity = std::pair<dev_t, ino_t>;

// The device and inode of what `path` names, links followed.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat info {};
    // A path that cannot be reached has no identity. The functions here then treat it as matching
    // nothing, and a path is compared by its text where that matters.
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A folder typed with its trailing separator gets no second one: both "photos" and "photos/" with
// a.jpg give photos/a.jpg.
std::string InFolder(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == kPathJoiner) return folder + name;
    return folder + kPathJoiner + name;
}

// Walks a folder in name order. `on_the_way` holds the folders from the top down to this
// one, so that a link back up is not followed round and round.
class FolderWalk {
public:
    // `skipped` is a folder never walked into (the target folder), when it exists.
    // With `other_formats`, the other picture formats' files too.
    FolderWalk(std::vector<CommandLineEntry>& found, std::optional<FileIdentity> skipped,
               bool other_formats)
        : found_(found), skipped_(skipped), other_formats_(other_formats) {}

    // `below` is the path from the top folder down to this one, empty at the top and otherwise
    // ending in the separator. Walking "photos" with a file photos/2023/a.jpg calls
    // Walk("photos/2023", "2023/") and records the output name 2023/a.jpg.
    void Walk(const std::string& folder, const std::string& below) {
        const std::optional<FileIdentity> identity = IdentityOf(folder);
        // `identity` holds a value by the time it is compared, so an empty `skipped_` (no target
        // folder yet) can never equal it and nothing is skipped by mistake.
        if (!identity || identity == skipped_) return;
        if (!on_the_way_.insert(*identity).second) return;

        std::vector<std::string> names;
        DIR* directory = ::opendir(folder.c_str());
        if (directory == nullptr) {
            // A folder that cannot be read is an entry of its own, which fails with the
            // reason when the run gets to it, instead of vanishing from the run.
            found_.push_back(
                {folder, below.empty() ? FileNamePart(folder) : below.substr(0, below.size() - 1)});
            on_the_way_.erase(*identity);
            return;
        }
        // All names are collected and the directory closed before any subfolder is entered, so a
        // deep tree does not hold one open descriptor per level.
        while (const dirent* entry = ::readdir(directory)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(directory);
        // readdir promises no order. Sorting gives separate runs over the same tree the same
        // positions, which the shares of --shard rely on.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string path = InFolder(folder, name);
            // The folder test comes before the extension test, so a folder called trip.jpg is
            // walked and not taken for a picture.
            if (IsFolder(path)) {
                Walk(path, below + name + kPathJoiner);
            } else if (HasJpegExtension(name) ||
                       (other_formats_ && HasOtherPictureExtension(name))) {
                found_.push_back({path, below + name});
            }
        }
        // Only folders on the current path stay in the set. A folder reached again through a link
        // elsewhere in the tree is therefore walked there too, under that other path.
        on_the_way_.erase(*identity);
    }

private:
    std::vector<CommandLineEntry>& found_;
    const std::optional<FileIdentity> skipped_;
    const bool other_formats_;
    std::set<FileIdentity> on_the_way_;
};

// A dot counts as the start of an extension only when it lies past the first character of the
// name. With "_small", trip/IMG_1.jpg becomes trip/IMG_1_small.jpg, while a.b/IMG has its dot in
// the folder part and becomes a.b/IMG_small.
std::string WithSuffix(const std::string& output_name, const std::string& suffix) {
    if (suffix.empty()) return output_name;
    const size_t name_start = NameStart(output_name);
    const size_t dot = output_name.rfind('.');
    if (dot == std::string::npos || dot <= name_start) return output_name + suffix;
    return output_name.substr(0, dot) + suffix + output_name.substr(dot);
}

}  // namespace

std::vector<std::string> ReadListNames(const std::string& list_file, bool null_separated) {
    std::string text;
    if (list_file == "-") {
        text = ReadStandardInput();
    } else {
        // `--list <(find ...)` hands over a pipe's name.
        std::vector<unsigned char> bytes;
        ReadWholeFile(list_file, bytes, true);
        text.assign(bytes.begin(), bytes.end());
    }
    std::vector<std::string> names;
    if (null_separated) {
        size_t start = 0;
        // Empty names are dropped and the last name needs no closing NUL: "a", NUL, NUL, "b" gives
        // a and b. For the last name `end` is the text's size, so `start` moves past it and the
        // loop stops.
        while (start < text.size()) {
            size_t end = text.find('\0', start);
            if (end == std::string::npos) end = text.size();
            if (end > start) names.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return names;
    }
    for (std::string& line : SplitTextLines(text)) {
        if (!IsBlank(line)) names.push_back(std::move(line));
    }
    return names;
}

std::vector<CommandLineEntry> ExpandFileList(const std::vector<std::string>& names,
                                             const CommandLineOptions& options) {
    std::vector<CommandLineEntry> entries;
    // The target's identity is looked up once, before any walk. It stays empty when the target
    // does not exist or no folder is walked.
    const std::optional<FileIdentity> target =
        options.recursive ? IdentityOf(options.target_folder) : std::nullopt;
    for (const std::string& name : names) {
        if (options.recursive && IsFolder(name)) {
            FolderWalk(entries, target, !options.as_window).Walk(name, "");
        } else {
            entries.push_back({name, FileNamePart(name)});
        }
    }
    std::vector<CommandLineEntry> kept;
    for (size_t position = 0; position < entries.size(); ++position) {
        // Positions count the whole expanded list, so runs that share the work must see the same
        // list. With --shard 2/3 the remainder wanted is 1, which keeps positions 1, 4 and 7.
        // `shards` must not be zero here; ParseShard accepts nothing below 1.
        if (position % static_cast<size_t>(options.shards) !=
            static_cast<size_t>(options.shard - 1)) {
            continue;
        }
        CommandLineEntry& entry = entries[position];
        // The output's extension is its format's (the window reads and writes JPEG only).
        if (!options.as_window) {
            const OutputFormat format = options.conversion.output_format;
            entry.output_name =
                format == OutputFormat::Jpeg
                    ? AsJpegFileName(entry.output_name)
                    : WithPictureExtension(entry.output_name, OutputExtension(format));
        }
        // The suffix is added once the extension is settled, so it lands before the extension the
        // output really gets.
        entry.output_name = WithSuffix(entry.output_name, options.suffix);
        kept.push_back(std::move(entry));
    }
    return kept;
}

// Two paths of one file are written twice with the same bytes, which is no clash.
bool NameOneFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const std::optional<FileIdentity> identity = IdentityOf(a);
    return identity && identity == IdentityOf(b);
}

std::optional<size_t> EntryReading(const std::string& path,
                                   const std::vector<CommandLineEntry>& entries) {
    const std::optional<FileIdentity> identity = IdentityOf(path);  // once, not for each entry
    for (size_t i = 0; i < entries.size(); ++i) {
        // Equal text is tested first, which spares a stat and still finds an entry whose file does
        // not exist.
        if (entries[i].input == path || (identity && identity == IdentityOf(entries[i].input))) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<OutputClash> FirstOutputClash(const std::vector<CommandLineEntry>& entries) {
    std::unordered_map<std::string, size_t> first_with_name;
    first_with_name.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        // emplace leaves an existing owner in place, so later entries are compared with the first
        // entry that has the name.
        const auto [found, added] = first_with_name.emplace(entries[i].output_name, i);
        if (added) continue;
        const CommandLineEntry& first = entries[found->second];
        if (NameOneFile(first.input, entries[i].input)) continue;
        return OutputClash{first.input, entries[i].input, entries[i].output_name};
    }
    return std::nullopt;
}

std::optional<ReplacedInput> FirstReplacedInput(const std::vector<CommandLineEntry>& entries,
                                                const std::string& target_folder) {
    // The map points into `entries`, which stays unchanged while the map is in use. When several
    // inputs name one file, the first is the one reported.
    std::map<FileIdentity, const std::string*> inputs;
    for (const CommandLineEntry& entry : entries) {
        if (const std::optional<FileIdentity> identity = IdentityOf(entry.input)) {
            inputs.emplace(*identity, &entry.input);
        }
    }
    for (const CommandLineEntry& entry : entries) {
        const std::string output = OutputLocation{target_folder, entry.output_name}.Path();
        const std::optional<FileIdentity> identity = IdentityOf(output);
        // An output that does not exist yet cannot replace anything.
        if (!identity) continue;
        const auto read = inputs.find(*identity);
        if (read != inputs.end()) return ReplacedInput{*read->second, output};
    }
    return std::nullopt;
}

std::string NumberedName(const std::string& name, int number) {
    const size_t start = NameStart(name);
    const size_t dot = name.rfind('.');
    // A dot in a folder name is no extension: a.b/IMG with 2 is cut at its end and gives
    // a.b/IMG-2.
    const size_t cut = dot == std::string::npos || dot < start ? name.size() : dot;
    return name.substr(0, cut) + "-" + std::to_string(number) + name.substr(cut);
}

void NumberClashingOutputs(std::vector<CommandLineEntry>& entries) {
    std::unordered_map<std::string, size_t> owner;  // output name -> first entry writing it
    owner.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto [found, added] = owner.emplace(entries[i].output_name, i);
        if (added) continue;
        if (NameOneFile(entries[found->second].input, entries[i].input)) continue;
        // Each number tried is claimed in `owner` at once, so later entries see the new names as
        // taken. For three different files with outputs x.jpg, x.jpg and x-2.jpg, the second
        // becomes x-2.jpg and the third, finding that name taken, becomes x-2-2.jpg.
        for (int number = 2;; ++number) {
            std::string numbered = NumberedName(entries[i].output_name, number);
            if (owner.emplace(numbered, i).second) {
                entries[i].output_name = std::move(numbered);
                break;
            }
        }
    }
}

std::string ClashAdvice(const OutputClash& clash) {
    const size_t first = NameStart(clash.first), second = NameStart(clash.second);
    // Files of two folders: a walk of the folder above both keeps each below the target folder.
    if (clash.first.substr(0, first) != clash.second.substr(0, second)) {
        return "name the folder that holds both with --recursive, or give --on-clash number";
    }
    // One name in two formats: only a number tells the outputs apart.
    return "give --on-clash number to number the later one";
}

void MakeTargetFolder(const std::string& folder) {
    std::error_code error;
    // A folder that exists already is no error. The overload with an error code is used so that a
    // failure leaves as a KestrovaError naming the folder, not as a filesystem exception.
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw KestrovaError("cannot make the target folder " + folder + ": " + error.message());
    }
}

}  // namespace kestrova
