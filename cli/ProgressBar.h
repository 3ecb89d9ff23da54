#pragma once

#include <cstdio>
#include <string>

namespace kestrova {

// A one-line progress bar redrawn in place on a terminal: file count, percentage and the name
// of the file being converted.
class ProgressBar {
public:
    explicit ProgressBar(std::FILE* terminal) : out_(terminal) {}
    void Show(int done, int total, const std::string& current_name);
    void Finish();
    // Clears the bar's line so that a message can take it; the next Show draws it again.
    void ClearLine();

private:
    std::FILE* out_;
    bool shown_ = false;
};

}  // namespace kestrova
