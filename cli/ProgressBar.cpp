#include "cli/ProgressBar.h"

namespace kestrova {

void ProgressBar::Show(int done, int total, const std::string& current_name) {
    constexpr int kWidth = 30;
    const int percent =
        total > 0 ? static_cast<int>(static_cast<long long>(done) * 100 / total) : 0;
    const int filled =
        total > 0 ? static_cast<int>(static_cast<long long>(done) * kWidth / total) : 0;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kWidth - filled), '.');
    std::string name = current_name;
    if (name.size() > 40) name = "..." + name.substr(name.size() - 37);
    // \r returns to the line's start; \033[K clears what a longer earlier line left.
    std::fprintf(out_, "\r[%s] %d/%d %3d%% %s\033[K", bar.c_str(), done, total, percent,
                 name.c_str());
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
