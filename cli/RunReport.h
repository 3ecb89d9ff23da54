#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "conversion/ImageConversion.h"

namespace kestrova {

// The per-file report of a run: one JSON object per line (JSON Lines), each written whole with
// one write as its file ends, so the report stays valid however the run ends.
//
//   {"input":"a.jpg","output":"out/a.jpg","status":"converted","source_size":[4000,3000],
//    "output_size":[800,600],"bytes_read":2811403,"bytes_written":120311,"milliseconds":95.2}
//   {"input":"b.jpg","output":"out/b.jpg","status":"failed","message":"JPEG error #53"}
//   {"input":"c.jpg","output":"out/c.jpg","status":"skipped"}
//
// An image set's line lists its outputs (those standing already with "existed":true in place
// of their bytes; one made at the source's size for a larger size with "at_source_size":true):
//
//   {"input":"d.jpg","output":"out/d.jpg","status":"converted",...,"outputs":[
//    {"path":"out/d-400.jpg","format":"jpeg","size":[400,300],"bytes":31022},...]}
//
// Paths are bytes: valid UTF-8 is written as it is, any other byte as the escape \udcXX.
//
// A report that cannot be written in full (a full disk) stops at its last whole line: a file is
// cut back to it, and nothing more is written; Failure() then says why, and the run's status
// must say that the report is incomplete.
class RunReport {
public:
    // "-" is standard output. Raises "PATH: <reason>" when the file cannot be made.
    explicit RunReport(const std::string& path);
    ~RunReport();
    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;

    void Converted(const std::string& input, const std::string& output,
                   const FileConversionResult& result, double milliseconds);
    // A failed image set's line lists the outputs that stand (`standing`, when given).
    void Failed(const std::string& input, const std::string& output, const std::string& message,
                const FileConversionResult* standing = nullptr);
    // `standing`: an image set whose outputs all stood already.
    void Skipped(const std::string& input, const std::string& output,
                 const FileConversionResult* standing = nullptr);
    // Closes the report file (standard output stays open); a failure shows in Failure().
    void Close();

    // The first failure to write or close the report, as "PATH: <reason>".
    const std::optional<std::string>& Failure() const { return failure_; }

private:
    void WriteLine(const std::string& line);
    void Fail(int error_number);

    std::string path_;
    int fd_ = -1;
    bool own_fd_ = false;
    uint64_t whole_lines_bytes_ = 0;
    std::optional<std::string> failure_;
};

// `text` as a JSON string literal, quotes included, by the rules above.
std::string JsonString(const std::string& text);

}  // namespace kestrova
