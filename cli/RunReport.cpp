#include "cli/RunReport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/FileAccess.h"
#include "core/KestrovaError.h"
#include "core/PathNames.h"

namespace kestrova {

namespace {

// The length of the valid UTF-8 sequence starting at `i`, or 0.
size_t Utf8SequenceLength(const std::string& text, size_t i) {
    // Gathers the code point while checking the bytes: E2 82 AC starts with 0x02, becomes 0x82 and
    // ends as 0x20AC, so the length is 3. Leads C0 and C1 could only start overlong pairs and
    // those above F4 only codes past 0x10FFFF, so they are refused at once.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    uint32_t code = 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and this test also keeps the loop
    // below within the text.
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // E0 80 AF decodes to 0x2F, which fits in one byte, so it is refused as overlong. Two-byte
    // forms need no such test, as their leads start at C2.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return overlong || surrogate || code > 0x10FFFF ? 0 : length;
}

std::string SizePair(int width, int height) {
    // Two ints take at most 11 characters each, so the pair fits with its brackets, comma and
    // terminator.
    char pair[32];
    std::snprintf(pair, sizeof pair, "[%d,%d]", width, height);
    return pair;
}

}  // namespace

std::string JsonString(const std::string& text) {
    std::string json = "\"";
    char escape[8];
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\udc%02x", c);
            json += escape;
            ++i;
        } else if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            json += escape;
            ++i;
        } else {
            json.append(text, i, length);
            i += length;
        }
    }
    return json + "\"";
}

namespace {

// ,"warnings":[...] when there are any.
std::string WarningsMember(const std::vector<std::string>& warnings) {
    if (warnings.empty()) return "";
    std::string member = ",\"warnings\":[";
    for (size_t i = 0; i < warnings.size(); ++i) {
        if (i > 0) member += ',';
        member += JsonString(warnings[i]);
    }
    return member + "]";
}

// ,"reconstructible":true for a JPEG XL output that keeps a JPEG's coefficients, so that the
// JPEG comes back byte for byte; false with its "reason" for one made of pixels instead.
std::string ReconstructionMembers(
    const std::optional<FileConversionResult::Reconstruction>& reconstruction) {
    if (!reconstruction) return "";
    if (reconstruction->reconstructible) return ",\"reconstructible\":true";
    return ",\"reconstructible\":false,\"reason\":" + JsonString(reconstruction->why_not);
}

// ,"outputs":[...] for an image set: each output's path, format, size and bytes, whether it
// was made at the source's size for a larger one asked, and whether it stood already.
std::string OutputsMember(const FileConversionResult& result) {
    if (result.set_outputs.empty()) return "";
    std::string member = ",\"outputs\":[";
    for (size_t i = 0; i < result.set_outputs.size(); ++i) {
        const FileConversionResult::SetOutput& output = result.set_outputs[i];
        if (i > 0) member += ',';
        member += "{\"path\":" + JsonString(output.path) + ",\"format\":\"" +
                  std::string(OutputFormatName(output.format)) +
                  "\",\"size\":" + SizePair(output.width, output.height);
        member +=
            output.existed ? ",\"existed\":true" : ",\"bytes\":" + std::to_string(output.bytes);
        if (output.at_source_size) member += ",\"at_source_size\":true";
        member += ReconstructionMembers(output.reconstruction);
        member += "}";
    }
    return member + "]";
}

}  // namespace

RunReport::RunReport(const std::string& path) : path_(path) {
    if (path == "-") {
        fd_ = STDOUT_FILENO;
        return;
    }
    // In a folder others may write (a shared one, /tmp), a link at the report's name may have
    // been planted to make this run overwrite another file: it is not followed.
    const std::string folder = NameStart(path) == 0 ? "." : path.substr(0, NameStart(path));
    // If stat fails, the folder counts as not shared, and the open below decides whether the path
    // can be used.
    struct stat info {};
    const bool shared =
        ::stat(folder.c_str(), &info) == 0 && (info.st_mode & (S_IWOTH | S_ISVTX)) != 0;
    // Appended to, so that a run started again to finish the work keeps the first run's lines.
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (shared ? O_NOFOLLOW : 0);
    fd_ = ::open(path.c_str(), flags, 0666);
    // With O_NOFOLLOW, open reports a link at the last part of the path as ELOOP, which gets a
    // message of its own here.
    if (fd_ < 0 && shared && errno == ELOOP) {
        throw KestrovaError(path + ": a link in a folder others may write; not followed");
    }
    if (fd_ < 0) throw KestrovaError(path + ": " + SystemErrorDescription(errno));
    own_fd_ = true;
    struct stat opened {};
    // Counting starts at the size the file already has, so cutting off a partial line later keeps
    // the lines of earlier runs.
    if (::fstat(fd_, &opened) == 0 && S_ISREG(opened.st_mode)) {
        whole_lines_bytes_ = static_cast<uint64_t>(opened.st_size);
    }
}

RunReport::~RunReport() { Close(); }

void RunReport::Close() {
    if (!own_fd_) return;
    // Cleared before closing, so that the destructor does not close the descriptor again after an
    // explicit Close.
    own_fd_ = false;
    if (::close(fd_) != 0) Fail(errno);
}

void RunReport::Fail(int error_number) {
    // The first reason stays: a close that fails after a full disk does not replace it.
    if (!failure_) failure_ = path_ + ": " + SystemErrorDescription(error_number);
}

void RunReport::Converted(const std::string& input, const std::string& output,
                          const FileConversionResult& result, double milliseconds) {
    char time[32];
    std::snprintf(time, sizeof time, "%.1f", milliseconds);
    WriteLine("{\"input\":" + JsonString(input) + ",\"output\":" + JsonString(output) +
              ",\"status\":\"converted\",\"source_size\":" +
              SizePair(result.source_width, result.source_height) +
              ",\"output_size\":" + SizePair(result.width, result.height) +
              ",\"bytes_read\":" + std::to_string(result.bytes_read) +
              ",\"bytes_written\":" + std::to_string(result.bytes_written) +
              ",\"quality\":" + std::to_string(result.quality) +
              ReconstructionMembers(result.reconstruction) + ",\"milliseconds\":" + time +
              OutputsMember(result) + WarningsMember(result.warnings) + "}");
}

void RunReport::Failed(const std::string& input, const std::string& output,
                       const std::string& message, const FileConversionResult* standing) {
    WriteLine("{\"input\":" + JsonString(input) + ",\"output\":" + JsonString(output) +
              ",\"status\":\"failed\",\"message\":" + JsonString(message) +
              (standing ? OutputsMember(*standing) : "") + "}");
}

void RunReport::Skipped(const std::string& input, const std::string& output,
                        const FileConversionResult* standing) {
    WriteLine("{\"input\":" + JsonString(input) + ",\"output\":" + JsonString(output) +
              ",\"status\":\"skipped\"" + (standing ? OutputsMember(*standing) : "") + "}");
}

void RunReport::WriteLine(const std::string& line) {
    // After a failure nothing more is added, so the file keeps ending at the last whole line.
    if (failure_ || fd_ < 0) return;
    const std::string whole = line + "\n";
    size_t written = 0;
    if (const int error = WriteAll(fd_, whole.data(), whole.size(), written)) {
        Fail(error);
        // Never end inside a line: cut the file back to the last whole one.
        if (written > 0 && own_fd_) {
            [[maybe_unused]] const int ignored =
                ::ftruncate(fd_, static_cast<off_t>(whole_lines_bytes_));
        }
        return;
    }
    // Added only once the whole line is written, so the count stays at a line's end.
    whole_lines_bytes_ += whole.size();
}

}  // namespace kestrova
