// File list commands: the picture dialog, a list file, dropped files, Remove and Remove All.

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>

#include "core/BlankText.h"
#include "core/TextLines.h"
#include "frmMain/EntryData.h"
#include "frmMain/Platform.h"
#include "frmMain/ScopeExit.h"
#include "frmMain/TKestrovaMainWnd.h"

#include "frmMain/FileListWidget.h"

namespace kestrova {

namespace {

std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The local paths of a drop, in the drop's order. A folder arrives as its own path, without
// a trailing separator so that its caption is the folder's name.
QStringList DroppedPaths(const QMimeData* data) {
    QStringList paths;
    if (data == nullptr) return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        QString path = url.toLocalFile();
        while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
        paths.append(path);
    }
    return paths;
}

}  // namespace

// Updates nest: repainting stops at the outermost begin and resumes, with one repaint, at the
// matching end.
void TKestrovaMainWnd::BeginListUpdate() {
    if (FListUpdateDepth++ == 0) lvFiles->setUpdatesEnabled(false);
}

void TKestrovaMainWnd::EndListUpdate() {
    if (--FListUpdateDepth == 0) lvFiles->setUpdatesEnabled(true);
}

void TKestrovaMainWnd::btnAddClick() {
    const std::optional<QStringList> chosen = FPlatform.ChoosePictures(this, FPictureProposal);
    if (!chosen || chosen->isEmpty()) return;
    FPictureProposal = chosen->first();
    BeginListUpdate();
    ScopeExit end_update([this] { EndListUpdate(); });
    for (const QString& path : *chosen) AddFile(ToPath(path));
}

void TKestrovaMainWnd::btnAddFromListClick() {
    const std::optional<QString> chosen = FPlatform.ChooseListFile(this, FListProposal);
    if (!chosen) return;
    FListProposal = *chosen;
    const std::vector<std::string> lines = ReadTextFileLines(ToPath(*chosen));
    for (const std::string& line : lines) {
        if (!IsBlank(line)) AddFile(line);
    }
}

void TKestrovaMainWnd::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedPaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TKestrovaMainWnd::dropEvent(QDropEvent* event) {
    const QStringList paths = DroppedPaths(event->mimeData());
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    Guarded([this, &paths] {
        for (const QString& path : paths) AddFile(ToPath(path));
    });
}

void TKestrovaMainWnd::DeleteEntry(int position) {
    QListWidgetItem* item = lvFiles->takeItem(position);
    FEntriesById.remove(item->data(kEntryIdRole).toULongLong());
    delete item;
}

void TKestrovaMainWnd::btnRemoveClick() {
    BeginListUpdate();
    ScopeExit end_update([this] { EndListUpdate(); });
    for (int position = lvFiles->count() - 1; position >= 0; --position) {
        if (lvFiles->item(position)->isSelected()) DeleteEntry(position);
    }
}

void TKestrovaMainWnd::btnClearClick() {
    BeginListUpdate();
    ScopeExit end_update([this] { EndListUpdate(); });
    for (int position = lvFiles->count() - 1; position >= 0; --position) DeleteEntry(position);
}

}  // namespace kestrova
