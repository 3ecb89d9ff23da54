// Start and Stop: the batch run in the window, and the conversion options its controls give.

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "batch/BatchRun.h"
#include "core/PathNames.h"
#include "frmMain/EntryData.h"
#include "frmMain/LocalText.h"
#include "frmMain/Platform.h"
#include "frmMain/TKestrovaMainWnd.h"

#include "frmMain/FileListWidget.h"

namespace kestrova {

// The batch run's view of the window.
class WindowBatchHost : public BatchRunHost {
public:
    explicit WindowBatchHost(TKestrovaMainWnd& window) : w_(window) {}

    int EntryCount() override { return w_.lvFiles->count(); }
    EntryId EntryAt(int position) override {
        return w_.lvFiles->item(position)->data(kEntryIdRole).toULongLong();
    }
    std::optional<int> PositionOf(EntryId entry) override {
        QListWidgetItem* item = Item(entry);
        if (item == nullptr) return std::nullopt;
        return w_.lvFiles->row(item);
    }
    std::string PathOf(EntryId entry) override {
        return Item(entry)->data(kEntryPathRole).toByteArray().toStdString();
    }
    // The file-name part of the path exactly as it was added, not of the caption shown: a
    // name that is not text in the locale's character set still names the same file.
    std::string OutputNameOf(EntryId entry) override { return FileNamePart(PathOf(entry)); }
    std::string TargetFolderText() override { return TextOf(w_.edTargetFolder); }
    ConversionOptions OptionsForNextFile() override { return w_.ConversionOptionsOfControls(); }
    std::string Message(const char* key) override { return w_.FLanguageStrings.Value(key); }
    bool StopRequested() override { return w_.FStopRequested; }

    void RunStarted() override {
        w_.FStopRequested = false;
        w_.FRunning = true;
        w_.btnStart->setEnabled(false);
        w_.btnStop->setEnabled(true);
        w_.FPlatform.SetBusyPointer(true);
    }
    void RunEnded() override {
        w_.btnStart->setEnabled(true);
        w_.btnStop->setEnabled(false);
        w_.FPlatform.SetBusyPointer(false);
        w_.FRunning = false;
    }
    void MarkChanged(EntryId entry, EntryMark mark) override {
        if (QListWidgetItem* item = Item(entry)) w_.SetEntryMark(item, mark);
    }
    void EntryReached(EntryId entry) override {
        // Scrolled to when the window's events next run: between two frames the list moves
        // once, to the latest entry, not once for each of many small files.
        const bool queued = w_.FEntryToShow.has_value();
        w_.FEntryToShow = entry;
        if (!queued) {
            QMetaObject::invokeMethod(
                &w_, [&window = w_] { window.ShowReachedEntry(); }, Qt::QueuedConnection);
        }
    }
    void TitleChanged(const std::string& title) override {
        TKestrovaMainWnd::SetApplicationTitle(QString::fromLocal8Bit(title));
        w_.setWindowTitle(TKestrovaMainWnd::ApplicationTitle().left(255));
    }
    void LetPendingEventsRun() override { w_.FPlatform.ProcessPendingEvents(); }
    // The run's error box: the message exactly, no full stop added.
    void RunFailed(const std::string& message, std::optional<EntryId>) override {
        w_.FPlatform.ShowRunErrorBox(&w_, QString::fromLocal8Bit(message));
    }

private:
    QListWidgetItem* Item(EntryId entry) { return w_.FEntriesById.value(entry, nullptr); }

    TKestrovaMainWnd& w_;
};

void TKestrovaMainWnd::btnStartClick() {
    WindowBatchHost host(*this);
    // One file at a time on this thread, with the window's events between files.
    RunBatch(host, std::span(&FWorkspace, 1));
    if (FCloseAfterRun) {
        FCloseAfterRun = false;
        close();
    }
}

void TKestrovaMainWnd::btnStopClick() { FStopRequested = true; }

void TKestrovaMainWnd::ShowReachedEntry() {
    if (!FEntryToShow) return;
    QListWidgetItem* item = FEntriesById.value(*FEntryToShow, nullptr);
    FEntryToShow.reset();
    if (item != nullptr) lvFiles->scrollToItem(item);  // unless it was removed meanwhile
}

ConversionOptions TKestrovaMainWnd::ConversionOptionsOfControls() const {
    ConversionOptions options;
    options.size = SizeOptionsOf(
        rbtnPixelSize->isChecked() ? SizeMode::Pixels : SizeMode::Percent,
        chkProportional->isChecked(),
        {TextOf(edWidth), TextOf(edHeight), TextOf(edPercentWidth), TextOf(edPercentHeight)});
    options.change_quality = chkChangeCompression->isChecked();
    options.encoder.quality = trkCompression->value();
    options.encoder.progressive = EncodingIndex() == 1;
    return options;
}

}  // namespace kestrova
