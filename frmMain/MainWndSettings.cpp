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
#include "settings/SettingsStore.h"

namespace kestrova {

namespace {

std::string TextOf(const QLineEdit* box) { return box->text().toLocal8Bit().toStdString(); }

struct SizeValue {
    const char* name;
    QLineEdit* box;
};

}  // namespace

void TKestrovaMainWnd::LoadSettings() {
    FLanguage = "en";
    std::unique_ptr<SettingsKey> key = FSettings.OpenForReading(kSettingsKeyPath);
    if (!key) return;

    edTargetFolder->setText(QString::fromLocal8Bit(key->ReadText("TargetFolder")));
    if (key->ReadBoolean("PixelSize")) {
        rbtnPixelSize->setChecked(true);
    } else {
        rbtnPercent->setChecked(true);
    }
    const SizeValue sizes[] = {{"PixelSizeWidth", edWidth},
                               {"PixelSizeHeight", edHeight},
                               {"PercentageWidth", edPercentWidth},
                               {"PercentageHeight", edPercentHeight}};
    for (const SizeValue& size : sizes) {
        if (key->ValueExists(size.name)) {
            size.box->setText(QString::number(key->ReadInteger(size.name)));
        }
    }
    chkProportional->setChecked(key->ReadBoolean("Proportional"));
    SetEncodingIndex(std::clamp(key->ReadInteger("ProgressiveEncoding"), -1, 1));
    chkChangeCompression->setChecked(key->ReadBoolean("ChangeCompressionQuality"));
    trkCompression->setValue(std::clamp(key->ReadInteger("CompressionQuality"), 0, 100));
    const std::string language = key->ReadText("Language");
    FLanguage = IsBlank(language) ? "en" : language;
}

void TKestrovaMainWnd::SaveSettings() {
    std::unique_ptr<SettingsKey> key = FSettings.OpenForWriting(kSettingsKeyPath);
    if (!key) return;

    key->WriteText("TargetFolder", TextOf(edTargetFolder));
    key->WriteBoolean("PixelSize", rbtnPixelSize->isChecked());
    const SizeValue sizes[] = {{"PixelSizeWidth", edWidth},
                               {"PixelSizeHeight", edHeight},
                               {"PercentageWidth", edPercentWidth},
                               {"PercentageHeight", edPercentHeight}};
    for (const SizeValue& size : sizes) {
        const std::string text = TextOf(size.box);
        if (IsBlank(text)) {
            key->DeleteValue(size.name);
        } else {
            key->WriteInteger(size.name, TextToInteger(text));
        }
    }
    key->WriteBoolean("Proportional", chkProportional->isChecked());
    key->WriteInteger("ProgressiveEncoding", EncodingIndex());
    key->WriteBoolean("ChangeCompressionQuality", chkChangeCompression->isChecked());
    key->WriteInteger("CompressionQuality", trkCompression->value());
    key->WriteText("Language", FLanguage);
}

}  // namespace kestrova
