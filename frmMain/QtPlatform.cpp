#include "frmMain/QtPlatform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>

#include "core/JpegFileNames.h"
#include "core/PathNames.h"
#include "frmMain/FolderPickerDialog.h"
#include "frmMain/PicturePreviewDialog.h"

namespace kestrova {

namespace {

void ShowStopBox(QWidget* owner, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

void QtPlatform::ShowErrorBox(QWidget* owner, const QString& text, const QString& caption) {
    ShowStopBox(owner, text, caption);
}

void QtPlatform::ShowRunErrorBox(QWidget* owner, const QString& text) {
    ShowStopBox(owner, text, QStringLiteral("Error"));
}

std::optional<QStringList> QtPlatform::ChoosePictures(QWidget* owner, const QString& proposed) {
    PicturePreviewDialog dialog(owner);
    // Qt reads a filter's patterns from its last parentheses, separated by blanks; the
    // semicolon form is shown and the blank form, hidden, does the matching.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    QStringList patterns;
    for (const std::string_view extension : kJpegExtensions) {
        patterns.append(QStringLiteral("*.") + QLatin1String(extension.data(), extension.size()));
    }
    dialog.setNameFilter(
        QStringLiteral("JPEG Image Files (%1) (%2)")
            .arg(patterns.join(QLatin1Char(';')), patterns.join(QLatin1Char(' '))));
    if (!proposed.isEmpty()) dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.selectedFiles();
}

std::optional<QString> QtPlatform::ChooseListFile(QWidget* owner, const QString& proposed) {
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("All Files (*)"));
    dialog.setSizeGripEnabled(true);
    if (!proposed.isEmpty()) dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first();
}

std::optional<QString> QtPlatform::BrowseForFolder(QWidget* owner, const QString& prompt,
                                                   const QString& folder) {
    FolderPickerDialog picker(owner, prompt, folder);
    if (picker.exec() != QDialog::Accepted) return std::nullopt;
    return picker.ChosenFolder();
}

void QtPlatform::ProcessPendingEvents() {
    // A run lets events through after each file. Doing so more often than a screen refreshes
    // shows nothing more (clicks wait a frame at most), and with thousands of small files the
    // painting and the display server's round trips would cost more than the conversions.
    constexpr std::chrono::milliseconds kFrame(16);
    const auto now = std::chrono::steady_clock::now();
    if (now - events_last_run_ < kFrame) return;
    events_last_run_ = now;
    QCoreApplication::processEvents();
}

void QtPlatform::SetBusyPointer(bool busy) {
    if (busy) {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
}

void QtPlatform::PopupMenu(QMenu* menu, const QPoint& screen_point) { menu->popup(screen_point); }

std::string QtPlatform::ExecutableDirectory() { return kestrova::ExecutableDirectory(); }

}  // namespace kestrova
