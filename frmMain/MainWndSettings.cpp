// The option controls and the language code, read at start-up and written at shutdown.

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

#include <algorithm>

#include "core/BlankText.h"
#include "core/IntegerConversion.h"
#include "frmMain/TKestrovaMainWnd.h"
#include "settings/StoredOptions.h"

namespace kestrova {

namespace {

std::string TextOf(const QLineEdit* box) { return box->text().toLocal8Bit().toStdString(); }

}  // namespace

// The stored options, read into the controls.
class WindowOptionsTarget : public StoredOptionsTarget {
public:
    explicit WindowOptionsTarget(TKestrovaMainWnd& window) : w_(window) {}

    void SetTargetFolder(const std::string& text) override {
        w_.edTargetFolder->setText(QString::fromLocal8Bit(text));
    }
    void SetPixelSize(bool pixel_size) override {
        (pixel_size ? w_.rbtnPixelSize : w_.rbtnPercent)->setChecked(true);
    }
    void SetSize(StoredSizeBox box, int32_t value) override {
        w_.SizeBox(box)->setText(QString::number(value));
    }
    void SetProportional(bool proportional) override {
        w_.chkProportional->setChecked(proportional);
    }
    void SetEncodingIndex(int index) override { w_.SetEncodingIndex(index); }
    void SetChangeQuality(bool change) override { w_.chkChangeCompression->setChecked(change); }
    void SetQuality(int quality) override { w_.trkCompression->setValue(quality); }
    void SetLanguage(const std::string& code) override { w_.FLanguage = code; }

private:
    TKestrovaMainWnd& w_;
};

QLineEdit* TKestrovaMainWnd::SizeBox(StoredSizeBox box) const {
    switch (box) {
        case StoredSizeBox::PixelWidth: return edWidth;
        case StoredSizeBox::PixelHeight: return edHeight;
        case StoredSizeBox::PercentWidth: return edPercentWidth;
        case StoredSizeBox::PercentHeight: break;
    }
    return edPercentHeight;
}

void TKestrovaMainWnd::LoadSettings() {
    FLanguage = "en";
    WindowOptionsTarget target(*this);
    ReadStoredOptions(FSettings, target);
}

void TKestrovaMainWnd::SaveSettings() {
    using namespace stored_names;
    std::unique_ptr<SettingsKey> key = FSettings.OpenForWriting(kSettingsKeyPath);
    if (!key) return;

    key->WriteText(kTargetFolder, TextOf(edTargetFolder));
    key->WriteBoolean(kPixelSize, rbtnPixelSize->isChecked());
    for (const StoredSizeBox box : {StoredSizeBox::PixelWidth, StoredSizeBox::PixelHeight,
                                    StoredSizeBox::PercentWidth, StoredSizeBox::PercentHeight}) {
        const std::string text = TextOf(SizeBox(box));
        if (IsBlank(text)) {
            key->DeleteValue(StoredNameOf(box));
        } else {
            key->WriteInteger(StoredNameOf(box), TextToInteger(text));
        }
    }
    key->WriteBoolean(kProportional, chkProportional->isChecked());
    key->WriteInteger(kProgressiveEncoding, EncodingIndex());
    key->WriteBoolean(kChangeCompressionQuality, chkChangeCompression->isChecked());
    key->WriteInteger(kCompressionQuality, trkCompression->value());
    key->WriteText(kLanguage, FLanguage);
}

}  // namespace kestrova
