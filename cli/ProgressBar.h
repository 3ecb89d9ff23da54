#pragma once

#include <cstdio>
#include <string>

namespace kestrova {

// A one-line progress bar redrawn in place on a terminal: file count, percentage and the name
// of the file being converted, within the terminal's width (`columns`, or asked of the terminal
// at each redraw when 0, so a resized window is followed), measured in display cells.
class ProgressBar {
public:
    explicit ProgressBar(std::FILE* terminal, int columns = 0)
        : out_(terminal), columns_(columns) {}
    void Show(int done, int total, const std::string& current_name);
    void Finish();
    // Clears the bar's line so that a message can take it; the next Show draws it again.
    void ClearLine();

private:
    int Columns() const;

    std::FILE* out_;
    const int columns_;
    bool shown_ = false;
};

}  // namespace kestrova
