/*
 * Carries out the window's services with Qt dialogs, the override cursor and the event loop,
 * holding no state but the time that limits how often events are run.
 */
#pragma once

#include <chrono>

#include "frmMain/Platform.h"

namespace kestrova {

// The platform services of the running program, on Qt.
class QtPlatform : public Platform {
public:
    void ShowErrorBox(QWidget* owner, const QString& text, const QString& caption) override;
    void ShowRunErrorBox(QWidget* owner, const QString& text) override;
    std::optional<QStringList> ChoosePictures(QWidget* owner, const QString& proposed) override;
    std::optional<QString> ChooseListFile(QWidget* owner, const QString& proposed) override;
    std::optional<QString> BrowseForFolder(QWidget* owner, const QString& prompt,
                                           const QString& folder) override;
    void ProcessPendingEvents() override;
    // Qt stacks override cursors, so each call with true needs one later call with false.
    void SetBusyPointer(bool busy) override;
    void PopupMenu(QMenu* menu, const QPoint& screen_point) override;
    std::string ExecutableDirectory() override;

private:
    // Moved only when events are really run, not on a skipped call, so frequent calls still get
    // through once 16 ms have passed.
    std::chrono::steady_clock::time_point events_last_run_{};
};

}  // namespace kestrova
