// Start-up, the main window's controls, the default error display and the language file.

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "core/FileAccess.h"
#include "tests/frmMain/WindowControls.h"
#include "tests/frmMain/WindowFixture.h"

using namespace kestrova;
using namespace kestrova::testing;

// Drives the main window against a scripted platform and checks start-up, captions, menus and
// keys. Each test builds its own WindowFixture and takes its windows from it, so language files
// and recorded boxes are not shared between tests; the application title is set through a static
// call, and each fixture sets it again. A slot ending in _data supplies the rows for the slot
// named without that ending. Messages to the user are read back from fixture.platform.boxes, whose
// count, text and caption show which error was raised and that it was raised once.
class StartupAndLanguageTest : public QObject {
    Q_OBJECT

private slots:
    void windowHasEveryControlAtItsDesignBounds_data();
    void windowHasEveryControlAtItsDesignBounds();
    void commandLineFilesAreListedInOrder();
    void missingLanguageFileShowsOneBoxAndSkipsTheRest();
    void captionPass_data();
    void captionPass();
    void controlWithoutCaptionStopsThePass();
    void emptyLanguageFileEmptiesTheRadioItems();
    void languageMenuSwitchesAndToggles();
    void missingRussianFileKeepsThePreviousLanguage();
    void languageMenuOpensBelowTheButton();
    void defaultErrorDisplayAddsAFullStopAndTakesTheTitle();
    void escapeClosesAndEnterStarts();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void accessKeysAreUniqueInEachLanguage_data();
    void accessKeysAreUniqueInEachLanguage();
    void toolkitTextsFollowTheLanguage();
    void captionsFitTheirControls_data();
    void captionsFitTheirControls();
};

void StartupAndLanguageTest::windowHasEveryControlAtItsDesignBounds_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("bounds");
    // Bounds are left, top, width and height as geometry() reports them, relative to the control's
    // parent. A control inside a group box therefore counts from the corner of the box, not from
    // that of the window.
    const struct {
        const char* name;
        int l, t, w, h;
    } controls[] = {
        {"lvFiles", 8, 24, 441, 126},
        {"btnAdd", 456, 24, 97, 23},
        {"btnAddFromList", 456, 52, 97, 23},
        {"btnRemove", 456, 88, 97, 23},
        {"btnClear", 456, 116, 97, 23},
        {"edTargetFolder", 96, 156, 328, 21},
        {"btnBrowse", 425, 156, 24, 21},
        {"grpSize", 8, 184, 273, 145},
        {"rbtnPixelSize", 16, 19, 185, 17},
        {"edWidth", 73, 41, 57, 21},
        {"edHeight", 196, 41, 57, 21},
        {"rbtnPercent", 16, 69, 185, 17},
        {"edPercentWidth", 73, 91, 57, 21},
        {"edPercentHeight", 196, 91, 57, 21},
        {"chkProportional", 16, 119, 249, 17},
        {"rgrpEncoding", 288, 184, 161, 145},
        {"grpCompression", 8, 336, 441, 113},
        {"chkChangeCompression", 16, 19, 209, 17},
        {"trkCompression", 124, 44, 293, 33},
        {"edQuality", 48, 67, 33, 21},
        {"lblCompressionLowest", 129, 76, 91, 33},
        {"lblCompressionBest", 327, 76, 85, 33},
        {"btnStart", 456, 190, 97, 23},
        {"btnStop", 456, 219, 97, 23},
        {"btnLanguage", 456, 341, 97, 25},
        {"btnClose", 456, 426, 97, 23},
    };
    // The control's name doubles as the row's tag, so a failure names the control. Qt Test stores
    // a const char* as a QString, which is what the column type asks for.
    for (const auto& c : controls) QTest::newRow(c.name) << c.name << QRect(c.l, c.t, c.w, c.h);
}

// Runs once for each row with a fresh window, so the size and title are checked again each time
// and one misplaced control does not hide the next.
void StartupAndLanguageTest::windowHasEveryControlAtItsDesignBounds() {
    QFETCH(QString, name);
    QFETCH(QRect, bounds);
    WindowFixture fixture;
    auto window = fixture.MakeWindow();
    QCOMPARE(window->size(), QSize(559, 458));
    QCOMPARE(window->windowTitle(), QStringLiteral("Kestrova"));
    QWidget* control = window->findChild<QWidget*>(name);
    // A failed QVERIFY returns from the slot, which keeps the next line from using a null pointer.
    QVERIFY(control != nullptr);
    QCOMPARE(control->geometry(), bounds);
}

// The same path is passed twice on purpose: the list keeps duplicates and the order given, so
// three arguments make three entries.
void StartupAndLanguageTest::commandLineFilesAreListedInOrder() {
    WindowFixture fixture;
    auto window = fixture.MakeWindow({"a.jpg", "/photos/b c.jpg", "a.jpg"});
    QVERIFY(fixture.platform.boxes.empty());
    QCOMPARE(Controls(window).lvFiles()->count(), 3);
    // The list shows the file name alone, while EntryPath keeps the full path: "/photos/b c.jpg"
    // is displayed as "b c.jpg". The blank in the name must survive in both.
    QCOMPARE(Controls(window).lvFiles()->item(1)->text(), QStringLiteral("b c.jpg"));
    QCOMPARE(window->EntryPath(1), std::string("/photos/b c.jpg"));
    // No run has taken place, and an entry that has not been processed has the mark -1.
    QCOMPARE(window->MarkAt(1), -1);
    QCOMPARE(Controls(window).lvFiles()->item(2)->text(), QStringLiteral("a.jpg"));
    QVERIFY(window->acceptDrops());
    QCOMPARE(Controls(window).btnStart()->text(), QStringLiteral("&Start"));
    // button() looks up by id, not by position, so the radio items must be registered under the
    // ids 0 and 1.
    QCOMPARE(Controls(window).rgrpEncodingItems()->button(1)->text(),
             QStringLiteral("Progressive"));
}

void StartupAndLanguageTest::missingLanguageFileShowsOneBoxAndSkipsTheRest() {
    WindowFixture fixture;
    // The file has to go before MakeWindow, because the window reads its language file while it is
    // being built.
    fixture.RemoveProgramFile("en.lng");
    auto window = fixture.MakeWindow({"a.jpg", "b.jpg"});
    QCOMPARE(fixture.platform.boxes.size(), size_t(1));
    const FakePlatform::Box& box = fixture.platform.boxes[0];
    QCOMPARE(box.caption, QStringLiteral("Kestrova"));
    // The expected text comes from the message function itself, given ENOENT, the error number for
    // a file that does not exist. The full stop is not part of that message; the error display
    // adds it.
    QCOMPARE(box.text, QString::fromStdString(
                           CannotOpenFileMessage(fixture.ProgramFile("en.lng"), ENOENT) + "."));
    QCOMPARE(Controls(window).lvFiles()->count(), 0);  // command-line files are not listed
    QVERIFY(!window->acceptDrops());                   // nor are drops accepted
    // With en.lng gone these captions can come from nowhere but the window itself, so they show
    // its built-in texts before any caption pass.
    QCOMPARE(Controls(window).btnStart()->text(), QStringLiteral("&Start"));
    QCOMPARE(Controls(window).rgrpEncodingItems()->button(0)->text(), QStringLiteral("Standard"));
    QCOMPARE(window->LanguageStrings().LineCount(), size_t(0));
}

// Each row gives the complete bytes of en.lng, then the captions expected on btnStart and on the
// first radio item. The two fall back differently: a button without a matching line keeps its
// built-in "&Start", while a radio item without one ends up empty.
void StartupAndLanguageTest::captionPass_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("encoding0");
    QTest::newRow("plain") << QByteArray("btnStart=Go\nrgrpEncoding[0]=Std\n") << "Go"
                           << "Std";
    // The blank counts as part of the key, so "btnStart " matches no control and the caption stays
    // as it was.
    QTest::newRow("blank before =") << QByteArray("btnStart =Go\n") << "&Start"
                                    << "";
    QTest::newRow("other letter case") << QByteArray("BTNSTART=Go\nRGRPENCODING[0]=Std\n") << "Go"
                                       << "Std";
    // Keys are compared without regard to letter case, which makes these two lines duplicates; the
    // first one wins.
    QTest::newRow("first of duplicates")
        << QByteArray("btnstart=First\nbtnStart=Second\n") << "First"
        << "";
    // The line is split at its first equals sign, and later ones belong to the value.
    QTest::newRow("value with =") << QByteArray("btnStart=a=b\n") << "a=b"
                                  << "";
    // An empty value is still a value: the caption becomes empty instead of keeping "&Start".
    QTest::newRow("ends after =") << QByteArray("btnStart=\n") << ""
                                  << "";
    // Lines without an equals sign, or with nothing in front of it, are passed over. They raise no
    // error box either, which the test checks for every row.
    QTest::newRow("no =, leading =, empty") << QByteArray("btnStart\n=btnStart\n\n") << "&Start"
                                            << "";
    // A lone carriage return ends a line. If it did not, the whole file would be a single line and
    // its rest would land in the caption of btnStart.
    QTest::newRow("CR only") << QByteArray("btnStart=Go\rrgrpEncoding[0]=Std\r") << "Go"
                             << "Std";
    // The mark is not stripped but becomes part of the first key, so the btnStart line matches
    // nothing. The literal is split after \xbf because the b of btnStart is a hexadecimal digit
    // and would otherwise be read into the escape.
    QTest::newRow("byte-order mark") << QByteArray(
                                            "\xef\xbb\xbf"
                                            "btnStart=Go\nbtnStop=Halt\n")
                                     << "&Start"
                                     << "";
    // The literal has 12 bytes before its terminating zero, so the length 13 takes in that zero as
    // well and the file ends in a NUL byte after the last line end.
    QTest::newRow("binary junk") << QByteArray("\x01\x02=\xff\xfe\r\n\x7f=\n=\n", 13) << "&Start"
                                 << "";
}

void StartupAndLanguageTest::captionPass() {
    QFETCH(QByteArray, file);
    QFETCH(QString, start);
    QFETCH(QString, encoding0);
    WindowFixture fixture;
    // Replaces the copied language file before the window exists, so the captions checked below
    // come from the start-up pass.
    fixture.WriteProgramFile("en.lng", file.toStdString());
    auto window = fixture.MakeWindow();
    // Odd content is not an error: even the junk rows must get through the pass without a box.
    QVERIFY(fixture.platform.boxes.empty());
    QCOMPARE(Controls(window).btnStart()->text(), start);
    QCOMPARE(Controls(window).rgrpEncodingItems()->button(0)->text(), encoding0);
}

void StartupAndLanguageTest::controlWithoutCaptionStopsThePass() {
    WindowFixture fixture;
    auto window = fixture.MakeWindow({"a.jpg"});
    QCOMPARE(Controls(window).lvFiles()->count(), 1);
    // The line for edWidth names a control that has no caption. It stands between btnStop and
    // btnStart so that the lines before and after the stop can be told apart.
    fixture.WriteProgramFile(
        "ru.lng", "btnStop=Halt\nedWidth=x\nbtnStart=Go\nrgrpEncoding[0]=Std\nSNoFiles=n\n");
    Controls(window).miLangRu()->trigger();
    QCOMPARE(fixture.platform.boxes.size(), size_t(1));
    QCOMPARE(fixture.platform.boxes[0].text, QStringLiteral("Property Caption does not exist."));
    QCOMPARE(Controls(window).btnStop()->text(),
             QStringLiteral("Halt"));  // applied before the line
    QCOMPARE(Controls(window).btnStart()->text(), QStringLiteral("&Start"));  // not after it
    // A completed pass over a file without radio lines would have emptied this item. That it still
    // reads "Standard" shows that the error cut off the handling of the radio items too.
    QCOMPARE(Controls(window).rgrpEncodingItems()->button(0)->text(), QStringLiteral("Standard"));
    // The catalogue holds the new file all the same.
    QCOMPARE(window->LanguageStrings().Value("SNoFiles"), std::string("n"));

    // At start-up the same error skips the rest of the sequence.
    WindowFixture again;
    // Here the faulty line is in en.lng from the beginning, so the error arises while the window
    // is being built and the file from the command line is not listed.
    again.WriteProgramFile("en.lng", "edWidth=x\n");
    auto second = again.MakeWindow({"a.jpg"});
    QCOMPARE(again.platform.boxes.size(), size_t(1));
    QCOMPARE(Controls(second).lvFiles()->count(), 0);
}

void StartupAndLanguageTest::emptyLanguageFileEmptiesTheRadioItems() {
    WindowFixture fixture;
    auto window = fixture.MakeWindow();
    // The window has already loaded its English captions; the file emptied here is not read until
    // the menu item is triggered.
    fixture.WriteProgramFile("ru.lng", "");
    Controls(window).miLangRu()->trigger();
    QVERIFY(fixture.platform.boxes.empty());
    QCOMPARE(Controls(window).btnStart()->text(), QStringLiteral("&Start"));
    // An empty file opens without an error and leaves the button captions alone, but the radio
    // items are set from the catalogue even when it has no line for them, so both lose their text.
    QCOMPARE(Controls(window).rgrpEncodingItems()->button(0)->text(), QString());
    QCOMPARE(Controls(window).rgrpEncodingItems()->button(1)->text(), QString());
    QCOMPARE(window->LanguageStrings().LineCount(), size_t(0));
}

void StartupAndLanguageTest::languageMenuSwitchesAndToggles() {
    WindowFixture fixture;
    auto window = fixture.MakeWindow();
    // A new window starts in English, with the matching item checked.
    QVERIFY(Controls(window).miLangEn()->isChecked());
    Controls(window).miLangRu()->trigger();
    QCOMPARE(window->Language(), std::string("ru"));
    QVERIFY(Controls(window).miLangRu()->isChecked());
    QVERIFY(!Controls(window).miLangEn()->isChecked());
    QCOMPARE(Controls(window).btnStart()->text(), QString::fromUtf8("&Старт"));
    QCOMPARE(Controls(window).rgrpEncodingItems()->button(1)->text(),
             QString::fromUtf8("Прогрессивное"));
    // Choosing the checked item reloads the same file and leaves neither item checked.
    Controls(window).miLangRu()->trigger();
    // trigger() flips a checkable action, so a second choice clears its mark. In an exclusive
    // QActionGroup the item would stay checked, and this expectation would fail.
    QVERIFY(!Controls(window).miLangRu()->isChecked());
    QVERIFY(!Controls(window).miLangEn()->isChecked());
    QCOMPARE(window->Language(), std::string("ru"));
    // English can be chosen from the state with no item checked, and its captions come back
    // without an error.
    Controls(window).miLangEn()->trigger();
    QCOMPARE(Controls(window).btnStart()->text(), QStringLiteral("&Start"));
    QVERIFY(fixture.platform.boxes.empty());
}

void StartupAndLanguageTest::missingRussianFileKeepsThePreviousLanguage() {
    WindowFixture fixture;
    auto window = fixture.MakeWindow();
    fixture.RemoveProgramFile("ru.lng");
    Controls(window).miLangRu()->trigger();
    QCOMPARE(fixture.platform.boxes.size(), size_t(1));
    QCOMPARE(
        fixture.platform.boxes[0].text,
        QString::fromStdString(CannotOpenFileMessage(fixture.ProgramFile("ru.lng"), ENOENT) + "."));
    // Only the captions stay English. The check mark and Language() have already moved to ru when
    // opening the file fails, and they are not moved back.
    QCOMPARE(Controls(window).btnStart()->text(), QStringLiteral("&Start"));
    QVERIFY(Controls(window).miLangRu()->isChecked());
    QCOMPARE(window->Language(), std::string("ru"));
}

void StartupAndLanguageTest::languageMenuOpensBelowTheButton() {
    WindowFixture fixture;
    auto window = fixture.MakeWindow();
    // Moves the window away from the screen's origin, so that window coordinates passed on without
    // conversion would not match the expected global point.
    window->move(100, 50);
    Controls(window).btnLanguage()->click();
    QCOMPARE(fixture.platform.popup_menu, Controls(window).pmLanguage());
    // The button starts at y 341 and is 25 high, so its last pixel row is 365. The menu's corner
    // at 367 lies in line with the button's left edge and leaves row 366 free.
    QCOMPARE(fixture.platform.popup_point, window->mapToGlobal(QPoint(456, 367)));
}

void StartupAndLanguageTest::defaultErrorDisplayAddsAFullStopAndTakesTheTitle() {
    WindowFixture fixture;
    auto window = fixture.MakeWindow();
    // A handler error: the quality box fed a letter by pasting.
    TKestrovaMainWnd::SetApplicationTitle(QString(300, QLatin1Char('t')));
    // setText runs the change handler before it returns, so the error is shown while the
    // 300-character title is in force, and the title can be put back on the next line.
    Controls(window).edQuality()->setText(QStringLiteral("1x"));
    TKestrovaMainWnd::SetApplicationTitle(QStringLiteral("Kestrova"));
    QCOMPARE(fixture.platform.boxes.size(), size_t(1));
    // This message already ends in a full stop, and no second one is added. The missing-file tests
    // cover the other case, where the stop has to be supplied.
    QCOMPARE(fixture.platform.boxes[0].text, QStringLiteral("'1x' is not a valid integer value."));
    // The caption is the title as it stood at the time of the error, cut from 300 characters to
    // 255.
    QCOMPARE(fixture.platform.boxes[0].caption, QString(255, QLatin1Char('t')));
    // Tells this box from one raised by the run itself, which the Enter test below expects to have
    // run_box set.
    QVERIFY(!fixture.platform.boxes[0].run_box);
}

void StartupAndLanguageTest::escapeClosesAndEnterStarts() {
    WindowFixture fixture;
    auto window = fixture.MakeWindow();
    window->show();
    // Keyboard focus is given to a widget only in an active window, so the test waits for that
    // before it calls setFocus.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    Controls(window).edWidth()->setFocus();
    // Enter presses Start: with an empty list the run's own box says so.
    QTest::keyClick(Controls(window).edWidth(), Qt::Key_Return);
    QCOMPARE(fixture.platform.boxes.size(), size_t(1));
    QVERIFY(fixture.platform.boxes[0].run_box);
    Controls(window).btnStart()->setEnabled(false);
    QTest::keyClick(Controls(window).edWidth(), Qt::Key_Enter);
    // With Start disabled Enter does nothing: the count stays at 1, and no other button takes over
    // as the default.
    QCOMPARE(fixture.platform.boxes.size(), size_t(1));
    Controls(window).btnStart()->setEnabled(true);
    // The keypad's Enter comes with the keypad modifier, and presses Start all the same.
    QTest::keyClick(Controls(window).edWidth(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(fixture.platform.boxes.size(), size_t(2));

    QSignalSpy clicked(Controls(window).btnClose(), &QPushButton::clicked);
    // Escape is sent to a different control from the Enter keys, since it has to work from any
    // field. It must go through a click of btnClose, which the spy counts, and not merely hide the
    // window.
    QTest::keyClick(Controls(window).edTargetFolder(), Qt::Key_Escape);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(!window->isVisible());
}

void StartupAndLanguageTest::enterPressesTheFocusedButton_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("pressed");
    for (const char* button : {"btnAdd", "btnAddFromList", "btnRemove", "btnClear", "btnBrowse",
                               "btnStop", "btnLanguage", "btnClose", "btnStart"}) {
        // A button that has the focus is itself the one Enter presses, so both columns hold the
        // same name.
        QTest::newRow(button) << button << button;
    }
    // Anywhere else Enter presses Start, the default button.
    for (const char* control : {"lvFiles", "edTargetFolder", "chkProportional", "trkCompression"}) {
        QTest::newRow(control) << control << "btnStart";
    }
}

void StartupAndLanguageTest::enterPressesTheFocusedButton() {
    QFETCH(QString, focus);
    QFETCH(QString, pressed);
    WindowFixture fixture;
    auto window = fixture.MakeWindow();
    // A disabled widget cannot take the focus, so without this the btnStop row would fail at the
    // focus check.
    Controls(window).btnStop()->setEnabled(true);  // as during a run
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto* focused = window->findChild<QWidget*>(focus);
    auto* button = window->findChild<QPushButton*>(pressed);
    QVERIFY(focused != nullptr && button != nullptr);
    focused->setFocus();
    // Makes sure the focus really moved; otherwise the key press would test some other starting
    // point than the row names.
    QCOMPARE(QApplication::focusWidget(), focused);
    QSignalSpy pressed_spy(button, &QPushButton::clicked);
    QSignalSpy start_spy(Controls(window).btnStart(), &QPushButton::clicked);
    QTest::keyClick(focused, Qt::Key_Return);
    QCOMPARE(pressed_spy.count(), 1);
    // In the rows that expect Start both spies watch the same button, so the check that Start
    // stayed untouched applies to the other rows alone.
    if (button != Controls(window).btnStart()) QCOMPARE(start_spy.count(), 0);
}

void StartupAndLanguageTest::accessKeysAreUniqueInEachLanguage_data() {
    QTest::addColumn<bool>("russian");
    QTest::newRow("en") << false;
    QTest::newRow("ru") << true;
}

// Two controls of the window with one access key: Alt and the letter would reach only one.
void StartupAndLanguageTest::accessKeysAreUniqueInEachLanguage() {
    QFETCH(bool, russian);
    WindowFixture fixture;
    auto window = fixture.MakeWindow();
    if (russian) Controls(window).miLangRu()->trigger();
    // Confirms that the wanted language is in force. If the switch failed, the Russian row would
    // quietly check the English captions again.
    QCOMPARE(Controls(window).btnStart()->text().startsWith(QStringLiteral("&Start")), !russian);
    // Maps each access key, in lower case, to the control that claimed it first.
    QMap<QChar, QString> owner;
    // Finds the first single ampersand in a caption and claims the letter behind it: "&Start"
    // claims s, and "A && &B" skips the pair and claims b. A caption without one claims nothing. A
    // failed QVERIFY2 leaves just this lambda, so the failure is recorded and the loops below
    // carry on.
    auto check = [&](const QString& name, const QString& caption) {
        // Stops one short of the end because the letter after the ampersand is read; an ampersand
        // in last place has no letter and is ignored.
        for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
            if (caption[i] != QLatin1Char('&')) continue;
            if (caption[i + 1] == QLatin1Char('&')) {
                ++i;  // "&&" is a plain ampersand
                continue;
            }
            const QChar key = caption[i + 1].toLower();
            QVERIFY2(!owner.contains(key), qPrintable(QStringLiteral("'%1' is the key of %2 and %3")
                                                          .arg(key, owner.value(key), name)));
            owner.insert(key, name);
            return;
        }
    };
    // findChildren searches all levels, so buttons inside group boxes are included, and
    // QAbstractButton covers radio buttons and check boxes as well as push buttons.
    for (QAbstractButton* control : window->findChildren<QAbstractButton*>()) {
        // The text is joined to the name so that a button without an object name can still be
        // recognised in the failure message.
        check(control->objectName() + control->text(), control->text());
    }
    for (QLabel* control : window->findChildren<QLabel*>()) {
        check(control->objectName(), control->text());
    }
    for (QGroupBox* control : window->findChildren<QGroupBox*>()) {
        check(control->objectName(), control->title());
    }
    // Keeps the test from passing on nothing: captions that had lost their access keys would have
    // no clashes either.
    QVERIFY(owner.size() >= 15);
}

void StartupAndLanguageTest::toolkitTextsFollowTheLanguage() {
    WindowFixture fixture;
    auto window = fixture.MakeWindow();
    // Without a translation translate() returns the source text, so this is the English state to
    // which the last line must return.
    QCOMPARE(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Open"));
    Controls(window).miLangRu()->trigger();
    QCOMPARE(QCoreApplication::translate("QFileDialog", "&Open"), QString::fromUtf8("&Открыть"));
    QCOMPARE(QCoreApplication::translate("QFileSystemModel", "Name"), QString::fromUtf8("Имя"));
    Controls(window).miLangEn()->trigger();
    // Translators are installed on the application and not on the window, so switching back has to
    // take the Russian one out again.
    QCOMPARE(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Open"));
}

void StartupAndLanguageTest::captionsFitTheirControls_data() {
    // Rows are added to the table of the test that is running, so calling the other data slot
    // gives this test its own en and ru rows.
    accessKeysAreUniqueInEachLanguage_data();
}

// At the window's fixed size every caption is whole: no label, box or button needs more room
// than its design bounds give it.
void StartupAndLanguageTest::captionsFitTheirControls() {
    QFETCH(bool, russian);
    WindowFixture fixture;
    auto window = fixture.MakeWindow();
    if (russian) Controls(window).miLangRu()->trigger();
    // Showing the window applies style and fonts, on which the size hints measured below depend.
    window->show();
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // A wrapping label is measured at its present width, so only its height can turn out too
        // large. Other labels are compared in both directions.
        const QSize needed = label->wordWrap()
                                 ? QSize(label->width(), label->heightForWidth(label->width()))
                                 : label->sizeHint();
        QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                 qPrintable(label->objectName() + QStringLiteral(" needs %1 x %2, has %3 x %4")
                                                      .arg(needed.width())
                                                      .arg(needed.height())
                                                      .arg(label->width())
                                                      .arg(label->height())));
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (qobject_cast<QPushButton*>(button) != nullptr) {
            // A push button's hint adds generous margins; the text itself must fit inside.
            const int text = button->fontMetrics().horizontalAdvance(
                QString(button->text()).remove(QLatin1Char('&')));
            // iconSize() gives a size even when there is no icon, so the null check keeps buttons
            // without one from being charged for it.
            const int icon = button->icon().isNull() ? 0 : button->iconSize().width();
            // Leaves 8 pixels besides text and icon: a button 97 wide without an icon has room for
            // 89 pixels of text, and btnBrowse with its 24 has room for 16.
            QVERIFY2(text + icon + 8 <= button->width(), qPrintable(button->objectName()));
        } else {
            // For radio buttons and check boxes the hint takes in the indicator beside the text,
            // so it can be compared directly.
            QVERIFY2(button->sizeHint().width() <= button->width(),
                     qPrintable(button->text() + QStringLiteral(" needs %1, has %2")
                                                     .arg(button->sizeHint().width())
                                                     .arg(button->width())));
        }
    }
}

// Supplies main() with a QApplication and runs the slots. The class is declared in a source file,
// so its moc output has to be included after it.
QTEST_MAIN(StartupAndLanguageTest)
#include "StartupAndLanguageTest.moc"
