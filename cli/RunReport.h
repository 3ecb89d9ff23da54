#pragma once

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
// Paths are bytes: valid UTF-8 is written as it is, any other byte as the escape \udcXX.
class RunReport {
public:
    // "-" is standard output. Raises "Cannot create file ..." when the file cannot be made.
    explicit RunReport(const std::string& path);
    ~RunReport();
    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;

    void Converted(const std::string& input, const std::string& output,
                   const FileConversionResult& result, double milliseconds);
    void Failed(const std::string& input, const std::string& output, const std::string& message);
    void Skipped(const std::string& input, const std::string& output);

private:
    void WriteLine(const std::string& line);

    int fd_ = -1;
    bool own_fd_ = false;
};

// `text` as a JSON string literal, quotes included, by the rules above.
std::string JsonString(const std::string& text);

}  // namespace kestrova
