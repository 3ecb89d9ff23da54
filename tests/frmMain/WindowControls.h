/*
 * Gives tests typed access to the main window's controls by object name. Every accessor goes
 * through Find, which searches the window anew at each call and ends the process when nothing
 * matches, so callers use the result without a null check. The object holds just a borrowed
 * pointer and can be a temporary, as in Controls(window).btnStart(), because the returned controls
 * belong to the window.
 */
#pragma once

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <memory>

namespace kestrova::testing {

// The window's controls, found by the names the language files address them by, as a test
// reaches them from outside the window.
class Controls {
public:
    explicit Controls(const QWidget* window) : window_(window) {}
    // Takes the smart pointer by reference, so the test keeps ownership, and delegates to the
    // constructor above. It suits any window class whose pointer converts to const QWidget*.
    template <typename Window>
    explicit Controls(const std::unique_ptr<Window>& window) : Controls(window.get()) {}

    QLabel* lblFiles() const { return Find<QLabel>("lblFiles"); }
    QListWidget* lvFiles() const { return Find<QListWidget>("lvFiles"); }
    QPushButton* btnAdd() const { return Find<QPushButton>("btnAdd"); }
    QPushButton* btnAddFromList() const { return Find<QPushButton>("btnAddFromList"); }
    QPushButton* btnRemove() const { return Find<QPushButton>("btnRemove"); }
    QPushButton* btnClear() const { return Find<QPushButton>("btnClear"); }
    QLabel* lblTargetFolder() const { return Find<QLabel>("lblTargetFolder"); }
    QLineEdit* edTargetFolder() const { return Find<QLineEdit>("edTargetFolder"); }
    QPushButton* btnBrowse() const { return Find<QPushButton>("btnBrowse"); }
    QGroupBox* grpSize() const { return Find<QGroupBox>("grpSize"); }
    QRadioButton* rbtnPixelSize() const { return Find<QRadioButton>("rbtnPixelSize"); }
    QLabel* lblWidth() const { return Find<QLabel>("lblWidth"); }
    QLineEdit* edWidth() const { return Find<QLineEdit>("edWidth"); }
    QLabel* lblHeight() const { return Find<QLabel>("lblHeight"); }
    QLineEdit* edHeight() const { return Find<QLineEdit>("edHeight"); }
    QRadioButton* rbtnPercent() const { return Find<QRadioButton>("rbtnPercent"); }
    QLabel* lblPercentWidth() const { return Find<QLabel>("lblPercentWidth"); }
    QLineEdit* edPercentWidth() const { return Find<QLineEdit>("edPercentWidth"); }
    QLabel* lblPercentHeight() const { return Find<QLabel>("lblPercentHeight"); }
    QLineEdit* edPercentHeight() const { return Find<QLineEdit>("edPercentHeight"); }
    QCheckBox* chkProportional() const { return Find<QCheckBox>("chkProportional"); }
    QGroupBox* rgrpEncoding() const { return Find<QGroupBox>("rgrpEncoding"); }
    // The button group is an object without a geometry that holds the radio items by id; the
    // visible frame around them is rgrpEncoding, a separate child.
    QButtonGroup* rgrpEncodingItems() const { return Find<QButtonGroup>("rgrpEncodingItems"); }
    QGroupBox* grpCompression() const { return Find<QGroupBox>("grpCompression"); }
    QCheckBox* chkChangeCompression() const { return Find<QCheckBox>("chkChangeCompression"); }
    QLabel* lblCompressionQuality() const { return Find<QLabel>("lblCompressionQuality"); }
    QSlider* trkCompression() const { return Find<QSlider>("trkCompression"); }
    QLineEdit* edQuality() const { return Find<QLineEdit>("edQuality"); }
    QLabel* lblCompressionLowest() const { return Find<QLabel>("lblCompressionLowest"); }
    QLabel* lblCompressionBest() const { return Find<QLabel>("lblCompressionBest"); }
    QPushButton* btnStart() const { return Find<QPushButton>("btnStart"); }
    QPushButton* btnStop() const { return Find<QPushButton>("btnStop"); }
    QPushButton* btnLanguage() const { return Find<QPushButton>("btnLanguage"); }
    QPushButton* btnClose() const { return Find<QPushButton>("btnClose"); }
    QMenu* pmLanguage() const { return Find<QMenu>("pmLanguage"); }
    // Actions are not widgets, but findChild covers every QObject below the window, so the menu
    // items are found the same way.
    QAction* miLangEn() const { return Find<QAction>("miLangEn"); }
    QAction* miLangRu() const { return Find<QAction>("miLangRu"); }

private:
    template <typename T>
    T* Find(const char* name) const {
        // Matches name and type together: a control that has the right name but another class
        // counts as not found. The search is recursive and hands out a non-const pointer even from
        // a const window.
        T* found = window_->findChild<T*>(QString::fromLatin1(name));
        // A renamed control stops the whole test program here with its name, instead of crashing
        // later on a null pointer.
        if (found == nullptr) qFatal("no control %s", name);
        return found;
    }

    // Not owned; the window must outlive this object.
    const QWidget* window_;
};

}  // namespace kestrova::testing
