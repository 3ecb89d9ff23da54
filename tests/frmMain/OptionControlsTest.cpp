// Digits-only boxes, the quality slider and box that follow each other, and the folder picker.

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/frmMain/WindowControls.h"
#include "tests/frmMain/WindowFixture.h"

using namespace kestrova;
using namespace kestrova::testing;

class OptionControlsTest : public QObject {
    Q_OBJECT

private slots:
    void numberBoxesTakeDigitsOnly_data();
    void numberBoxesTakeDigitsOnly();
    void pastingIsNotFiltered();
    void qualityBoxMovesTheSlider_data();
    void qualityBoxMovesTheSlider();
    void qualityBoxTakesThreeTypedCharacters();
    void unconvertibleQualityTextShowsTheError();
    void sliderKeysRewriteTheBox();
    void browse_data();
    void browse();
    void nothingEnablesOrDisablesAnything();
};

// These are object names, by which findChild looks the boxes up, so they must match the names the
// window gives its controls.
void OptionControlsTest::numberBoxesTakeDigitsOnly_data() {
    QTest::addColumn<QString>("box");
    for (const char* name :
         {"edWidth", "edHeight", "edPercentWidth", "edPercentHeight", "edQuality"}) {
        QTest::newRow(name) << name;
    }
}

void OptionControlsTest::numberBoxesTakeDigitsOnly() {
    QFETCH(QString, box);
    WindowFixture fixture;
    auto window = fixture.MakeWindow();
    window->show();
    auto* edit = window->findChild<QLineEdit*>(box);
    edit->clear();
    edit->setFocus();
    // Of these characters only the 1 and the 2 get through. The sign, the blank and both decimal
    // separators are dropped, so a typed value cannot be negative or fractional.
    QTest::keyClicks(edit, QStringLiteral("a-1+ .2,x"));
    QCOMPARE(edit->text(), QStringLiteral("12"));
    // Backspace arrives as a key press too, so the filter must let editing keys pass.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QStringLiteral("1"));
    // This matters most for edQuality, whose text is converted at each change: emptying it, typing
    // and deleting must all pass without a message.
    QVERIFY(fixture.platform.boxes.empty());
}

// The filter works on typed characters and not on the content of the box. Code that reads these
// boxes must therefore expect any text, such as a sign, a unit or letters.
void OptionControlsTest::pastingIsNotFiltered() {
    WindowFixture fixture;
    auto window = fixture.MakeWindow();
    window->show();
    Controls(window).edWidth()->setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("-12 px"));
    // Sent as the platform's own paste shortcut, so the key filter has to let that combination
    // through.
    QTest::keySequence(Controls(window).edWidth(), QKeySequence::Paste);
    QCOMPARE(Controls(window).edWidth()->text(), QStringLiteral("-12 px"));
    Controls(window).edHeight()->setText(
        QStringLiteral("abc"));  // set by the program: not filtered
    QCOMPARE(Controls(window).edHeight()->text(), QStringLiteral("abc"));
}

// Numbers outside 0 to 100 move the slider to the nearer end: 999 gives 100 and -5 gives 0. A
// leading $ marks hexadecimal, so $20 gives 2 * 16 = 32. Empty or blank text is no number and no
// error, and leaves the slider at the 55 that the test sets first.
void OptionControlsTest::qualityBoxMovesTheSlider_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::newRow("999") << "999" << 100;
    QTest::newRow("007") << "007" << 7;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("000") << "000" << 0;
    QTest::newRow("-5 pasted") << "-5" << 0;
    QTest::newRow("hex pasted") << "$20" << 32;
    QTest::newRow("emptied") << "" << 55;
    QTest::newRow("blanks") << "  " << 55;
}

void OptionControlsTest::qualityBoxMovesTheSlider() {
    QFETCH(QString, text);
    QFETCH(int, position);
    WindowFixture fixture;
    auto window = fixture.MakeWindow();
    // No row with a number expects 55, so a slider still standing there shows that the text did
    // not move it.
    Controls(window).trkCompression()->setValue(55);
    QCOMPARE(Controls(window).edQuality()->text(), QStringLiteral("55"));
    Controls(window).edQuality()->setText(text);
    QCOMPARE(Controls(window).trkCompression()->value(), position);
    // The slider move caused by the box must not be written back to the box. Otherwise 007 would
    // turn into 7 while the user is still typing.
    QCOMPARE(Controls(window).edQuality()->text(), text);  // the box keeps what it was given
    QVERIFY(fixture.platform.boxes.empty());
}

void OptionControlsTest::qualityBoxTakesThreeTypedCharacters() {
    WindowFixture fixture;
    auto window = fixture.MakeWindow();
    window->show();
    Controls(window).edQuality()->clear();
    Controls(window).edQuality()->setFocus();
    // The slider follows after each key: 9, then 99, then 999 held at 100. The fourth character is
    // refused.
    QTest::keyClicks(Controls(window).edQuality(), QStringLiteral("9999"));
    QCOMPARE(Controls(window).edQuality()->text(), QStringLiteral("999"));
    QCOMPARE(Controls(window).trkCompression()->value(), 100);
    // The slider's next report rewrites the box, even one that leaves the position.
    Controls(window).trkCompression()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // The slider is already at its maximum, so this step changes no value and Qt emits no
    // valueChanged. The box must be rewritten on the slider's action itself, not just on a change
    // of value.
    QCOMPARE(Controls(window).trkCompression()->value(), 100);
    QCOMPARE(Controls(window).edQuality()->text(), QStringLiteral("100"));
}

// Text that does not convert shows one message, keeps the slider where it was and leaves the text
// in place for the user to correct.
void OptionControlsTest::unconvertibleQualityTextShowsTheError() {
    WindowFixture fixture;
    auto window = fixture.MakeWindow();
    Controls(window).edQuality()->setText(QStringLiteral("4x"));
    QCOMPARE(fixture.platform.boxes.size(), size_t(1));
    QCOMPARE(fixture.platform.boxes[0].text, QStringLiteral("'4x' is not a valid integer value."));
    QCOMPARE(fixture.platform.boxes[0].caption, QStringLiteral("Kestrova"));
    // 20 is the position the window starts with.
    QCOMPARE(Controls(window).trkCompression()->value(), 20);
    QCOMPARE(Controls(window).edQuality()->text(), QStringLiteral("4x"));
    // The slider's handler was attached again: moving it still rewrites the box.
    Controls(window).trkCompression()->setValue(30);
    QCOMPARE(Controls(window).edQuality()->text(), QStringLiteral("30"));
    Controls(window).edQuality()->setText(QStringLiteral("12 "));
    // A trailing blank makes a number invalid, although a box holding nothing but blanks is
    // accepted as empty.
    QCOMPARE(fixture.platform.boxes.size(), size_t(2));
    QCOMPARE(Controls(window).trkCompression()->value(), 30);
}

// Starts from the design position 20. Right adds 1 and Page Up adds 10, giving 31; Page Down and
// Left take the same amounts off again and end at 20.
void OptionControlsTest::sliderKeysRewriteTheBox() {
    WindowFixture fixture;
    auto window = fixture.MakeWindow();
    window->show();
    Controls(window).trkCompression()->setFocus();
    QTest::keyClick(Controls(window).trkCompression(), Qt::Key_Right);
    QCOMPARE(Controls(window).edQuality()->text(), QStringLiteral("21"));
    QTest::keyClick(Controls(window).trkCompression(), Qt::Key_PageUp);
    QCOMPARE(Controls(window).edQuality()->text(), QStringLiteral("31"));
    QTest::keyClick(Controls(window).trkCompression(), Qt::Key_PageDown);
    QTest::keyClick(Controls(window).trkCompression(), Qt::Key_Left);
    QCOMPARE(Controls(window).edQuality()->text(), QStringLiteral("20"));
    QCOMPARE(Controls(window).trkCompression()->tickInterval(), 10);
    QCOMPARE(Controls(window).trkCompression()->tickPosition(), QSlider::TicksBelow);
    QCOMPARE(Controls(window).trkCompression()->minimum(), 0);
    QCOMPARE(Controls(window).trkCompression()->maximum(), 100);
}

// A row with an existing folder leaves the box column empty, because the path of the temporary
// folder is known only when the test runs. The blank at the end of the missing folder's name shows
// that a cancel restores nothing and trims nothing.
void OptionControlsTest::browse_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("empty box, cancelled") << "" << false << false;
    QTest::newRow("missing folder, cancelled") << "/no/such/folder " << false << false;
    QTest::newRow("existing folder, confirmed") << "" << true << true;
    QTest::newRow("existing folder, cancelled") << "" << true << false;
}

void OptionControlsTest::browse() {
    QFETCH(QString, box);
    QFETCH(bool, existing);
    QFETCH(bool, confirm);
    QTemporaryDir folder;
    if (existing) box = folder.path();
    WindowFixture fixture;
    // Written before MakeWindow because the window reads its language file while it starts, and
    // the prompt comes from there.
    fixture.WriteProgramFile("en.lng", "SSelectFolder=Pick one\n");
    auto window = fixture.MakeWindow();
    Controls(window).edTargetFolder()->setText(box);
    fixture.platform.folder_answers.push_back(
        confirm ? std::optional<QString>(QStringLiteral("/chosen")) : std::nullopt);
    Controls(window).btnBrowse()->click();
    QCOMPARE(fixture.platform.folder_prompts, std::vector<QString>({QStringLiteral("Pick one")}));
    // A folder that exists is handed to the dialog as its starting point. An empty box or a
    // missing folder gives an empty start instead.
    QCOMPARE(fixture.platform.folder_starts[0], existing ? box : QString());
    QCOMPARE(Controls(window).edTargetFolder()->text(), confirm ? QStringLiteral("/chosen") : box);
}

// Choosing percent leaves the pixel boxes usable, and unticking the compression option leaves the
// slider and its box usable. Values can thus be entered before the option that uses them is
// chosen.
void OptionControlsTest::nothingEnablesOrDisablesAnything() {
    WindowFixture fixture;
    auto window = fixture.MakeWindow();
    Controls(window).rbtnPercent()->setChecked(true);
    Controls(window).chkChangeCompression()->setChecked(false);
    // The casts give the list a single element type, which the range loop needs.
    for (QWidget* control : {static_cast<QWidget*>(Controls(window).edWidth()),
                             static_cast<QWidget*>(Controls(window).edHeight()),
                             static_cast<QWidget*>(Controls(window).edPercentWidth()),
                             static_cast<QWidget*>(Controls(window).trkCompression()),
                             static_cast<QWidget*>(Controls(window).edQuality())}) {
        QVERIFY(control->isEnabled());
    }
    // The two size buttons exclude each other, so this confirms that the choice of percent took
    // effect.
    QVERIFY(!Controls(window).rbtnPixelSize()->isChecked());
}

QTEST_MAIN(OptionControlsTest)
#include "OptionControlsTest.moc"
