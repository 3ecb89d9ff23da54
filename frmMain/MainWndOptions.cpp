// Option controls: digits-only boxes, the quality slider and box that follow each other, and
// the folder picker.

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSlider>

#include "core/BlankText.h"
#include "core/IntegerConversion.h"
#include "frmMain/LocalText.h"
#include "frmMain/Platform.h"
#include "frmMain/ScopeExit.h"
#include "frmMain/TKestrovaMainWnd.h"
#include "frmMain/TypingFilters.h"
#include "localisation/LanguageFile.h"

namespace kestrova {

void TKestrovaMainWnd::SetNumericOnly(QLineEdit* edit) { InstallDigitsOnlyFilter(edit); }

void TKestrovaMainWnd::AttachQualityBoxHandler() {
    FQualityBoxConnection = connect(edQuality, &QLineEdit::textChanged, this,
                                    [this] { Guarded([this] { edQualityChange(); }); });
}

void TKestrovaMainWnd::AttachSliderHandler() {
    auto report = [this] { Guarded([this] { trkCompressionChange(); }); };
    FSliderValueConnection = connect(trkCompression, &QSlider::valueChanged, this, report);
    // Every scroll action of the user reports, also one that leaves the position where it was.
    FSliderActionConnection = connect(trkCompression, &QSlider::actionTriggered, this, report);
}

void TKestrovaMainWnd::trkCompressionChange() {
    disconnect(FQualityBoxConnection);
    ScopeExit reattach([this] { AttachQualityBoxHandler(); });
    const QString position = QString::number(trkCompression->value());
    if (edQuality->text() != position) edQuality->setText(position);
}

void TKestrovaMainWnd::edQualityChange() {
    const std::string text = TextOf(edQuality);
    if (IsBlank(text)) return;
    disconnect(FSliderValueConnection);
    disconnect(FSliderActionConnection);
    ScopeExit reattach([this] { AttachSliderHandler(); });
    trkCompression->setValue(TextToInteger(text));  // the slider clamps into 0..100
}

void TKestrovaMainWnd::btnBrowseClick() {
    const QString folder_text = edTargetFolder->text();
    const QString prompt =
        QString::fromLocal8Bit(FLanguageStrings.Value(message_keys::kSelectFolder));
    // The picker opens on the box's folder only when that is an existing folder.
    const QString start = QFileInfo(folder_text).isDir() ? folder_text : QString();
    const std::optional<QString> chosen = FPlatform.BrowseForFolder(this, prompt, start);
    if (chosen) edTargetFolder->setText(*chosen);
}

}  // namespace kestrova
