#pragma once

// kestrova-batch as the end-to-end tests run it, and the files they give it.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestImages.h"

namespace kestrova::testing {

inline const std::string kBatch = KESTROVA_BATCH_EXECUTABLE;

// Runs kestrova-batch in `working_directory` (the test's own when empty).
inline ProcessResult Batch(const std::vector<std::string>& arguments,
                           const std::string& working_directory = "") {
    return RunProgram(kBatch, arguments, working_directory);
}

// Runs kestrova-batch with `input` on its standard input.
inline ProcessResult BatchWithInput(const std::vector<std::string>& arguments,
                                    const std::string& input) {
    return RunProgram(kBatch, arguments, "", input);
}

// Copies a file to `to`, making its folders and replacing what is there.
inline void CopyFile(const std::string& from, const std::string& to) {
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// Copies one of the shared samples (by its name) to `to`.
inline void CopySample(const std::string& sample, const std::string& to) {
    CopyFile(SamplePath(sample), to);
}

// The size of a JPEG file's picture.
inline std::pair<int, int> SizeOf(const std::string& path) {
    const Bitmap picture = DecodeForTest(ReadBytes(path));
    return {picture.Width(), picture.Height()};
}

}  // namespace kestrova::testing
