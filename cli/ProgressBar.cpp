/*
 * Redraws one terminal line in place and remembers whether a bar is standing there. Show sets that
 * state and ClearLine and Finish reset it, so calling either of them with no bar on screen writes
 * nothing.
 */
#include "cli/ProgressBar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "cli/DisplayWidth.h"

namespace kestrova {

int ProgressBar::Columns() const {
    if (columns_ > 0) return columns_;
    winsize size{};
    if (::ioctl(::fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

void ProgressBar::Show(int done, int total, const std::string& current_name) {
    // The last column stays free: a line that fills it wraps on some terminals.
    const int columns = Columns() - 1;
    // An 80-column terminal leaves 79, which gives the full 30 cells; 65 columns give 64 - 49 =
    // 15.
    const int bar_width = std::clamp(columns - 49, 10, 30);
    // Widened to long long so that done * 100 cannot overflow an int. Rounding down keeps 100% for
    // the end: 199 of 200 shows 99%.
    const int percent =
        total > 0 ? static_cast<int>(static_cast<long long>(done) * 100 / total) : 0;
    const int filled =
        total > 0 ? static_cast<int>(static_cast<long long>(done) * bar_width / total) : 0;
    std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(bar_width - filled), '.') + "] " +
                       std::to_string(done) + "/" + std::to_string(total) + " ";
    const std::string percentage = std::to_string(percent) + "%";
    // Padded to four cells, so that growing from 7% to 100% does not shift the name.
    line += std::string(4 - std::min<size_t>(4, percentage.size()), ' ') + percentage + " ";
    const int room = columns - static_cast<int>(line.size());
    // The line holds only ASCII so far, so cutting bytes cuts whole cells.
    if (room < 0) line.resize(static_cast<size_t>(std::max(columns, 0)));
    if (room > 0) line += TailInCells(current_name, static_cast<size_t>(room));
    // \r returns to the line's start; \033[K clears what a longer earlier line left.
    std::fprintf(out_, "\r%s\033[K", line.c_str());
    std::fflush(out_);
    shown_ = true;
}

void ProgressBar::ClearLine() {
    if (!shown_) return;
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
    shown_ = false;
}

void ProgressBar::Finish() {
    if (shown_) std::fputc('\n', out_);
    std::fflush(out_);
    shown_ = false;
}

}  // namespace kestrova
