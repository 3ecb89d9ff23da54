#include "cli/PipeConversion.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/CommandLineRun.h"
#include "cli/ToolMessages.h"
#include "conversion/ImageConversion.h"
#include "core/FileAccess.h"
#include "core/KestrovaError.h"
#include "core/OutputFolder.h"

namespace kestrova {

namespace {

// A folder of its own under TMPDIR (or /tmp), removed with what it holds when the object goes.
class ScratchFolder {
public:
    ScratchFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kestrova-pipe-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw KestrovaError("no temporary folder for the pipe: " +
                                std::error_code(errno, std::generic_category()).message());
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Standard input, whole, into `path`.
void SaveStandardInput(const std::string& path) {
    std::vector<uint8_t> bytes;
    const int error = ReadToEnd(STDIN_FILENO, [&](const unsigned char* piece, size_t size) {
        bytes.insert(bytes.end(), piece, piece + size);
    });
    if (error != 0) {
        throw KestrovaError("standard input: " +
                            std::error_code(error, std::generic_category()).message());
    }
    WriteFileAtomically(path, bytes.data(), bytes.size());
}

// A file's bytes, whole.
std::vector<uint8_t> ReadWhole(const std::string& path) {
    ReadableFile file(path);
    std::vector<uint8_t> bytes;
    uint8_t piece[65536];
    for (size_t got; (got = file.ReadAt(bytes.size(), piece, sizeof piece)) > 0;) {
        bytes.insert(bytes.end(), piece, piece + got);
    }
    file.RaiseIfFailed();
    return bytes;
}

}  // namespace

bool IsPipeConversion(const CommandLineOptions& options) {
    return options.files.size() == 1 && options.files.front() == "-" && options.list_file.empty();
}

ExitStatus ConvertPipe(const CommandLineOptions& options) {
    if (options.image_set) {
        throw CommandLineError{"an image set cannot go through a pipe: name files and a folder"};
    }
    if (options.as_window) {
        throw CommandLineError{"--as-window cannot read a pipe: the window reads files"};
    }
    if (::isatty(STDOUT_FILENO)) {
        throw CommandLineError{
            "standard output is a terminal: send the picture to a file or a pipe"};
    }
    // The size and format checks of any run; the pipe needs no target folder.
    CommandLineOptions checked = options;
    checked.target_folder = "-";
    CheckRunOptions(checked);

    ConversionOptions conversion = ConversionOptionsOf(options);
    conversion.keep_modification_time = false;
    try {
        const ScratchFolder scratch;
        const std::string input = scratch.Path() + "/input";
        SaveStandardInput(input);
        const OutputLocation output{scratch.Path(), "output"};
        ConversionWorkspace workspace;
        const FileConversionResult result = ConvertFile(workspace, input, output, conversion);
        for (const std::string& warning : result.warnings)
            PrintToolMessage("warning: " + warning, "-");
        const std::vector<uint8_t> bytes = ReadWhole(output.Path());
        size_t written = 0;
        if (const int error = WriteAll(STDOUT_FILENO, bytes.data(), bytes.size(), written)) {
            throw KestrovaError("standard output: " +
                                std::error_code(error, std::generic_category()).message());
        }
    } catch (const KestrovaError& error) {
        PrintToolMessage(error.what(), "-");
        return ExitStatus::Failed;
    }
    return ExitStatus::Converted;
}

}  // namespace kestrova
