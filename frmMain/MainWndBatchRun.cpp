// Start and Stop: the batch run in the window, and the conversion of one loaded file.

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "batch/BatchRun.h"
#include "conversion/ImageConversion.h"
#include "frmMain/Platform.h"
#include "frmMain/TKestrovaMainWnd.h"

namespace kestrova {

// The batch run's view of the window.
class WindowBatchHost : public BatchRunHost {
public:
    explicit WindowBatchHost(TKestrovaMainWnd& window) : w_(window) {}

    int EntryCount() override { return w_.lvFiles->count(); }
    EntryId EntryAt(int position) override {
        return w_.lvFiles->item(position)->data(Qt::UserRole + 1).toULongLong();
    }
    std::optional<int> PositionOf(EntryId entry) override {
        QListWidgetItem* item = Item(entry);
        if (item == nullptr) return std::nullopt;
        return w_.lvFiles->row(item);
    }
    std::string PathOf(EntryId entry) override {
        return Item(entry)->data(Qt::UserRole).toByteArray().toStdString();
    }
    std::string CaptionOf(EntryId entry) override {
        return Item(entry)->text().toLocal8Bit().toStdString();
    }
    void SetMark(EntryId entry, EntryMark mark) override {
        if (QListWidgetItem* item = Item(entry)) w_.SetEntryMark(item, static_cast<int>(mark));
    }
    void ScrollTo(EntryId entry) override {
        if (QListWidgetItem* item = Item(entry)) w_.lvFiles->scrollToItem(item);
    }
    std::string TargetFolderText() override {
        return w_.edTargetFolder->text().toLocal8Bit().toStdString();
    }
    std::string Message(const char* key) override { return w_.FLanguageStrings.Value(key); }
    bool StopRequested() override { return w_.FStopRequested; }
    void ClearStopRequest() override { w_.FStopRequested = false; }
    void EnterRunningState() override {
        w_.FRunning = true;
        w_.btnStart->setEnabled(false);
        w_.btnStop->setEnabled(true);
        w_.FPlatform.SetBusyPointer(true);
    }
    void LeaveRunningState() override {
        w_.btnStart->setEnabled(true);
        w_.btnStop->setEnabled(false);
        w_.FPlatform.SetBusyPointer(false);
        w_.FRunning = false;
    }
    void SetTitle(const std::string& title) override {
        TKestrovaMainWnd::SetApplicationTitle(QString::fromLocal8Bit(title));
        w_.setWindowTitle(TKestrovaMainWnd::ApplicationTitle().left(255));
    }
    void LetPendingEventsRun() override { w_.FPlatform.ProcessPendingEvents(); }
    TJPEGImage& Image() override { return w_.FImage; }
    void ProcessImage() override { w_.ProcessImage(); }
    void ShowRunError(const std::string& message) override {
        w_.FPlatform.ShowRunErrorBox(&w_, QString::fromLocal8Bit(message));
    }

private:
    QListWidgetItem* Item(EntryId entry) { return w_.FEntriesById.value(entry, nullptr); }

    TKestrovaMainWnd& w_;
};

void TKestrovaMainWnd::btnStartClick() {
    WindowBatchHost host(*this);
    RunBatch(host);
    if (FCloseAfterRun) {
        FCloseAfterRun = false;
        close();
    }
}

void TKestrovaMainWnd::btnStopClick() { FStopRequested = true; }

void TKestrovaMainWnd::ProcessImage() {
    ConversionOptions options;
    const bool pixels = rbtnPixelSize->isChecked();
    options.size.mode = pixels ? SizeMode::Pixels : SizeMode::Percent;
    options.size.proportional = chkProportional->isChecked();
    QLineEdit* width_box = pixels ? edWidth : edPercentWidth;
    QLineEdit* height_box = pixels ? edHeight : edPercentHeight;
    options.size.width_text = width_box->text().toLocal8Bit().toStdString();
    options.size.height_text = height_box->text().toLocal8Bit().toStdString();
    options.change_quality = chkChangeCompression->isChecked();
    options.quality_position = trkCompression->value();
    options.encoding_index = EncodingIndex();
    kestrova::ProcessImage(FImage, FSourceBitmap, FTargetBitmap, FResampler, options,
                           FLanguageStrings);
}

}  // namespace kestrova
