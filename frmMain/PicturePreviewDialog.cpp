/*
 * Adds a preview column to Qt's widget-based file dialog and refills it as the current entry
 * changes. The constructor builds the pane and connects currentChanged to ShowPreview. That slot
 * empties both labels first and fills them only once its checks and the decoding have succeeded,
 * so a file that fails leaves a blank pane, not the previous picture.
 */
#include "frmMain/PicturePreviewDialog.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QVBoxLayout>

#include "core/JpegFileNames.h"

namespace kestrova {

namespace {
constexpr int kPaneSize = 180;
}

PicturePreviewDialog::PicturePreviewDialog(QWidget* parent) : QFileDialog(parent) {
    // Set before layout() is used below: a native dialog need not have a grid for the pane to
    // join.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::ReadOnly);
    setFileMode(QFileDialog::ExistingFiles);
    setSizeGripEnabled(true);

    auto* pane = new QWidget(this);
    auto* pane_layout = new QVBoxLayout(pane);
    picture_ = new QLabel(pane);
    picture_->setFixedSize(kPaneSize, kPaneSize);
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setFrameShape(QFrame::StyledPanel);
    size_ = new QLabel(pane);
    size_->setAlignment(Qt::AlignCenter);
    pane_layout->addWidget(picture_);
    pane_layout->addWidget(size_);
    pane_layout->addStretch();

    // The non-native dialog lays itself out on a grid; the pane takes a column of its own.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        // Columns count from 0, so columnCount() is the first free one; the pane spans all the
        // existing rows.
        grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
    }
    connect(this, &QFileDialog::currentChanged, this, &PicturePreviewDialog::ShowPreview);
}

bool PicturePreviewDialog::IsPreviewed(const QString& path) {
    return HasJpegExtension(QFile::encodeName(QFileInfo(path).fileName()).toStdString(), true);
}

void PicturePreviewDialog::ShowPreview(const QString& path) {
    picture_->clear();
    size_->clear();
    if (!IsPreviewed(path) || !QFileInfo(path).isFile()) return;
    QImageReader reader(path);
    // Kept apart from the decoded image, whose size is the scaled one: a 4000 x 3000 picture is
    // decoded at 180 x 135 but labelled 4000 x 3000.
    const QSize full = reader.size();
    if (!full.isValid()) return;
    // Decoding straight at the pane's size keeps large photographs quick to preview.
    reader.setScaledSize(full.scaled(kPaneSize, kPaneSize, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull()) return;
    picture_->setPixmap(QPixmap::fromImage(image));
    size_->setText(QStringLiteral("%1 x %2").arg(full.width()).arg(full.height()));
}

}  // namespace kestrova
