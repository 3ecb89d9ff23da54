/*
 * Converts one picture from standard input to standard output by way of two files in a temporary
 * folder. ConvertPipe first refuses what a pipe cannot do, then saves the input, runs the ordinary
 * file conversion on it and copies the finished output out. Usage errors leave as CommandLineError
 * before any input is read, while a KestrovaError during the work becomes a message and a Failed
 * status. The folder lives as long as the ScratchFolder object, so the copying has to end within
 * its scope.
 */
#include "cli/PipeConversion.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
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
        // mkdtemp replaces the X's in the buffer itself, so the pattern is the folder's real path
        // only after this call. If it throws here, the destructor does not run, and there is no
        // folder to remove.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw KestrovaError("no temporary folder for the pipe: " +
                                SystemErrorDescription(errno));
        }
        path_ = pattern;
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // may be running because of another exception.
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The words of a failed call on standard input or output.
KestrovaError StreamError(const char* stream, int error) {
    return KestrovaError(std::string(stream) + ": " + SystemErrorDescription(error));
}

// Standard input into a new file at `path`, piece by piece as it comes.
void SaveStandardInput(const std::string& path) {
    // O_EXCL refuses a name that already exists, and mode 0600 keeps the picture readable by its
    // owner only.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw KestrovaError(CannotCreateFileMessage(path, errno));
    int write_error = 0;
    const int read_error = ReadToEnd(STDIN_FILENO, [&](const unsigned char* piece, size_t size) {
        size_t written = 0;
        // After the first write error the later pieces are dropped, so that error is the one kept.
        if (write_error == 0) write_error = WriteAll(fd, piece, size, written);
    });
    // Closing can bring up a write error that was held back; it counts only if no earlier one is
    // known.
    if (::close(fd) != 0 && write_error == 0) write_error = errno;
    if (read_error != 0) throw StreamError("standard input", read_error);
    if (write_error != 0) throw KestrovaError(CannotCreateFileMessage(path, write_error));
}

// A whole file to standard output, piece by piece.
void SendToStandardOutput(const std::string& path) {
    ReadableFile file(path);
    uint8_t piece[65536];
    uint64_t offset = 0;
    // A result of 0 ends the loop, which alone does not tell the end of the file from a failed
    // read; RaiseIfFailed below settles that.
    for (size_t got; (got = file.ReadAt(offset, piece, sizeof piece)) > 0; offset += got) {
        size_t written = 0;
        if (const int error = WriteAll(STDOUT_FILENO, piece, got, written)) {
            throw StreamError("standard output", error);
        }
    }
    file.RaiseIfFailed();
}

}  // namespace

// With a second file or a list beside it, "-" does not make a pipe conversion.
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
    // The "-" is set only in the copy made for the checks; the conversion options below come from
    // the caller's own.
    checked.target_folder = "-";
    CheckRunOptions(checked);

    ConversionOptions conversion = ConversionOptionsOf(options);
    // The output is a temporary file, and a modification time set on it would not pass through the
    // pipe.
    conversion.keep_modification_time = false;
    try {
        // Created inside the try, so that failing to make the folder is reported like a failed
        // conversion.
        const ScratchFolder scratch;
        const std::string input = scratch.Path() + "/input";
        SaveStandardInput(input);
        const OutputLocation output{scratch.Path(), "output"};
        ConversionWorkspace workspace;
        const FileConversionResult result = ConvertFile(workspace, input, output, conversion);
        for (const std::string& warning : result.warnings)
            PrintToolMessage("warning: " + warning, "-");
        // Reached only once ConvertFile has returned, so a picture that cannot be converted leaves
        // standard output empty.
        SendToStandardOutput(output.Path());
    } catch (const KestrovaError& error) {
        PrintToolMessage(error.what(), "-");
        return ExitStatus::Failed;
    }
    return ExitStatus::Converted;
}

}  // namespace kestrova
