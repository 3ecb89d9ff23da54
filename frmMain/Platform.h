#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

class QMenu;
class QWidget;

namespace kestrova {

// Every platform service the window uses that a test cannot click through. The program uses
// QtPlatform; tests use a scripted fake and read what it saw.
class Platform {
public:
    virtual ~Platform() = default;

    // A modal box owned by the whole program: stop icon, one OK button.
    virtual void ShowErrorBox(QWidget* owner, const QString& text, const QString& caption) = 0;
    // The batch run's box: the system's default caption, stop icon, one OK button.
    virtual void ShowRunErrorBox(QWidget* owner, const QString& text) = 0;

    // The picture dialog (several existing JPEG files, with a preview); nothing when cancelled.
    // `proposed` is the file name it opens with.
    virtual std::optional<QStringList> ChoosePictures(QWidget* owner, const QString& proposed) = 0;
    // The list-file dialog (one existing file of any kind); nothing when cancelled.
    virtual std::optional<QString> ChooseListFile(QWidget* owner, const QString& proposed) = 0;
    // The folder picker: `prompt` above a folder tree, `folder` selected when not empty.
    // The rest of the program is disabled while it is open. Nothing when cancelled.
    virtual std::optional<QString> BrowseForFolder(QWidget* owner, const QString& prompt,
                                                   const QString& folder) = 0;

    // Handles every event already waiting, then returns without waiting for more.
    virtual void ProcessPendingEvents() = 0;
    // The busy pointer over every window of the program, or the normal one again.
    virtual void SetBusyPointer(bool busy) = 0;
    // Opens a popup menu with its top-left corner at a screen point.
    virtual void PopupMenu(QMenu* menu, const QPoint& screen_point) = 0;

    // The folder of the running executable, with its trailing separator.
    virtual std::string ExecutableDirectory() = 0;
};

}  // namespace kestrova
