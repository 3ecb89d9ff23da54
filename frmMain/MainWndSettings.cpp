// The option controls and the language code, read at start-up and written at shutdown.

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

#include <algorithm>

#include "frmMain/LocalText.h"
#include "frmMain/TKestrovaMainWnd.h"
#include "settings/StoredOptions.h"

namespace kestrova {

// The stored options, read into the controls.
class WindowOptionsTarget : public StoredOptionsTarget {
public:
    explicit WindowOptionsTarget(TKestrovaMainWnd& window) : w_(window) {}

    void SetTargetFolder(const std::string& text) override {
        w_.edTargetFolder->setText(QString::fromLocal8Bit(text));
    }
    // Only checks a button and never unchecks one; the radio buttons' exclusivity clears the
    // other.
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
    // Only the slider is set. Its valueChanged handler, connected before the settings load, copies
    // the number to edQuality, so moving to 75 puts "75" in the box.
    void SetQuality(int quality) override { w_.trkCompression->setValue(quality); }
    // Just stores the code; the captions change when FormCreate calls ApplyLanguage afterwards.
    void SetLanguage(const std::string& code) override { w_.FLanguage = code; }

private:
    TKestrovaMainWnd& w_;
};

// The controls, as the stored options take them.
class WindowOptionsSource : public StoredOptionsSource {
public:
    explicit WindowOptionsSource(TKestrovaMainWnd& window) : w_(window) {}

    std::string TargetFolder() override { return TextOf(w_.edTargetFolder); }
    // One button decides: whenever rbtnPixelSize is unchecked, the size counts as a percentage.
    bool PixelSize() override { return w_.rbtnPixelSize->isChecked(); }
    // Passes on the text as it stands in the box, possibly empty, without converting it to a
    // number.
    std::string SizeText(StoredSizeBox box) override { return TextOf(w_.SizeBox(box)); }
    bool Proportional() override { return w_.chkProportional->isChecked(); }
    int EncodingIndex() override { return w_.EncodingIndex(); }
    bool ChangeQuality() override { return w_.chkChangeCompression->isChecked(); }
    // Taken from the slider, which holds a number even when the box is blank, as edQualityChange
    // leaves it alone then.
    int Quality() override { return w_.trkCompression->value(); }
    std::string Language() override { return w_.FLanguage; }

private:
    TKestrovaMainWnd& w_;
};

// Loading and saving both find their box here, so a stored size returns to the box it came from.
// PercentHeight leaves the switch and is answered by the final return, which gives every path a
// result.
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
    // Set before reading, so "en" stands unless the stored options supply a code through
    // SetLanguage.
    FLanguage = "en";
    WindowOptionsTarget target(*this);
    ReadStoredOptions(FSettings, target);
}

// Called from FormDestroy while the controls still exist. The language written is the current
// FLanguage, including a choice made from the menu during the session.
void TKestrovaMainWnd::SaveSettings() {
    WindowOptionsSource source(*this);
    WriteStoredOptions(FSettings, source);
}

}  // namespace kestrova
