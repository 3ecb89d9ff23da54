#pragma once

#include <QDialog>

class QFileSystemModel;
class QTreeView;

namespace kestrova {

// The folder picker: a prompt above a tree of the file system's folders, OK and Cancel. Only
// folders can be chosen and there is no command to make one. Modal for the whole program.
class FolderPickerDialog : public QDialog {
    Q_OBJECT
public:
    // `folder` is selected when it is not empty.
    FolderPickerDialog(QWidget* parent, const QString& prompt, const QString& folder);
    QString ChosenFolder() const;

private:
    QFileSystemModel* model_;
    QTreeView* tree_;
};

}  // namespace kestrova
