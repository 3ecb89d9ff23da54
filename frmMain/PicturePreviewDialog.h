#pragma once

#include <QFileDialog>

class QLabel;

namespace kestrova {

// The picture dialog: Qt's own (non-native) file dialog for several existing files, with a
// pane beside the file list that previews the selected picture, scaled to fit with its
// proportions kept, and gives its size in pixels. Only names ending in .jpg or .jpeg are
// previewed.
class PicturePreviewDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit PicturePreviewDialog(QWidget* parent);

    // The JPEG names the pane previews.
    static bool IsPreviewed(const QString& path);

private:
    void ShowPreview(const QString& path);

    QLabel* picture_;
    QLabel* size_;
};

}  // namespace kestrova
