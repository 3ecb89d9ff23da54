// The option controls and the language read at start-up and written at shutdown.

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QtTest>

#include "core/FileAccess.h"
#include "tests/frmMain/WindowControls.h"
#include "tests/frmMain/WindowFixture.h"

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// The backslash belongs to the name. The settings file has one top-level member with this whole
// name, not an object nested inside another.
const QString kKey = QStringLiteral("Software\\Kestrova");

// A set of values that loads without a message, from which each test changes what it needs. Of the
// size values only PixelSizeWidth is present; the load takes an absent one as an empty box.
QJsonObject CompleteKey() {
    return QJsonObject{{"TargetFolder", "/out"},   {"PixelSize", 1},
                       {"PixelSizeWidth", 640},    {"Proportional", 1},
                       {"ProgressiveEncoding", 1}, {"ChangeCompressionQuality", 1},
                       {"CompressionQuality", 75}, {"Language", "en"}};
}

// Call it before MakeWindow, since the window reads the settings while it starts. It takes raw
// bytes so that a test can also store something that is not JSON.
void WriteSettings(const WindowFixture& fixture, const QByteArray& bytes) {
    const QString path = QString::fromStdString(const_cast<WindowFixture&>(fixture).SettingsPath());
    // The folder of the settings file may not exist yet in a new fixture, and QFile does not
    // create folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

void WriteKey(const WindowFixture& fixture, const QJsonObject& key) {
    WriteSettings(fixture, QJsonDocument(QJsonObject{{kKey, key}}).toJson());
}

// Call it after the window is destroyed, which is when the settings are written. A file that
// cannot be read or parsed gives an empty object, so the caller's comparison fails instead of the
// helper.
QJsonObject ReadKey(WindowFixture& fixture) {
    QFile file(QString::fromStdString(fixture.SettingsPath()));
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object().value(kKey).toObject();
}

}  // namespace

// The tests share one path: store a file if the case needs one, build the window, which loads it,
// check the controls, destroy the window, which saves, and read the file back.
class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void firstRunShowsTheDesignAndWritesEverything();
    void storedValuesComeBack();
    void valuesAreLimitedOnLoad_data();
    void valuesAreLimitedOnLoad();
    void missingValueStopsTheLoad();
    void wrongTypesStopTheLoad_data();
    void wrongTypesStopTheLoad();
    void languageCodes_data();
    void languageCodes();
    void sizeBoxesOnSave();
    void corruptFileIsKeptBeside();
};

// With no settings file the load shows no message and the controls keep their design values.
void SettingsTest::firstRunShowsTheDesignAndWritesEverything() {
    WindowFixture fixture;
    auto window = fixture.MakeWindow();
    QVERIFY(fixture.platform.boxes.empty());
    QVERIFY(Controls(window).rbtnPixelSize()->isChecked());
    QCOMPARE(Controls(window).edTargetFolder()->text(), QString());
    QCOMPARE(window->EncodingIndex(), 0);
    QCOMPARE(Controls(window).trkCompression()->value(), 20);
    QCOMPARE(Controls(window).edQuality()->text(), QStringLiteral("20"));
    QCOMPARE(window->Language(), std::string("en"));
    // The destructor does the saving, so the file has to be read after this line.
    window.reset();
    const QJsonObject key = ReadKey(fixture);
    // Compares the whole object, so a surplus member fails too. The size boxes are empty, and none
    // of them may appear here, not even as 0.
    QCOMPARE(key, (QJsonObject{{"TargetFolder", ""},
                               {"PixelSize", 1},
                               {"Proportional", 0},
                               {"ProgressiveEncoding", 0},
                               {"ChangeCompressionQuality", 0},
                               {"CompressionQuality", 20},
                               {"Language", "en"}}));
}

void SettingsTest::storedValuesComeBack() {
    WindowFixture fixture;
    QJsonObject stored = CompleteKey();
    // 0 selects percent and 1 selects pixel size.
    stored.insert("PixelSize", 0);
    stored.insert("PixelSizeWidth", -640);
    stored.insert("PercentageHeight", 50);
    stored.insert("Language", "ru");
    WriteKey(fixture, stored);
    auto window = fixture.MakeWindow();
    QVERIFY(fixture.platform.boxes.empty());
    QCOMPARE(Controls(window).edTargetFolder()->text(), QStringLiteral("/out"));
    QVERIFY(Controls(window).rbtnPercent()->isChecked());
    QCOMPARE(Controls(window).edWidth()->text(), QStringLiteral("-640"));  // sign and all
    // No height was stored, so the box is empty, and the comparison at the end shows that saving
    // adds none.
    QCOMPARE(Controls(window).edHeight()->text(), QString());
    QCOMPARE(Controls(window).edPercentHeight()->text(), QStringLiteral("50"));
    QVERIFY(Controls(window).chkProportional()->isChecked());
    QCOMPARE(window->EncodingIndex(), 1);
    QVERIFY(Controls(window).chkChangeCompression()->isChecked());
    QCOMPARE(Controls(window).edQuality()->text(), QStringLiteral("75"));
    QVERIFY(Controls(window).miLangRu()->isChecked());
    // The translated caption shows that the stored code also had its strings applied, not merely
    // its menu item ticked.
    QCOMPARE(Controls(window).btnStart()->text(), QString::fromUtf8("&Старт"));
    window.reset();
    QCOMPARE(ReadKey(fixture), stored);  // written back unchanged
}

// The columns hold the stored number, what the control shows and what the next save writes. Any
// non-zero pixel size counts as 1. The encoding index is cut to the range -1 to 1, so 5 gives 1
// and -7 gives -1, and the quality is held between 0 and 100.
void SettingsTest::valuesAreLimitedOnLoad_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("written");
    QTest::newRow("pixel size 7") << "PixelSize" << 7 << 1 << 1;
    QTest::newRow("progressive 5") << "ProgressiveEncoding" << 5 << 1 << 1;
    QTest::newRow("progressive -7") << "ProgressiveEncoding" << -7 << -1 << -1;
    QTest::newRow("quality 250") << "CompressionQuality" << 250 << 100 << 100;
    QTest::newRow("quality -3") << "CompressionQuality" << -3 << 0 << 0;
    QTest::newRow("quality 20") << "CompressionQuality" << 20 << 20 << 20;
}

void SettingsTest::valuesAreLimitedOnLoad() {
    QFETCH(QString, name);
    QFETCH(int, stored);
    QFETCH(int, shown);
    QFETCH(int, written);
    WindowFixture fixture;
    QJsonObject key = CompleteKey();
    key.insert(name, stored);
    WriteKey(fixture, key);
    auto window = fixture.MakeWindow();
    QVERIFY(fixture.platform.boxes.empty());
    if (name == "PixelSize") QCOMPARE(int(Controls(window).rbtnPixelSize()->isChecked()), shown);
    if (name == "ProgressiveEncoding") QCOMPARE(window->EncodingIndex(), shown);
    if (name == "CompressionQuality") {
        QCOMPARE(Controls(window).trkCompression()->value(), shown);
        QCOMPARE(Controls(window).edQuality()->text(), QString::number(shown));
    }
    window.reset();
    // Saving takes the value from the control, so the limited number replaces the stored one: 250
    // in the file becomes 100 after one start and shutdown.
    QCOMPARE(ReadKey(fixture).value(name).toInt(), written);
}

// Values are read in a fixed order and the first failure ends the load. The folder comes before
// PixelSize and is applied; the Proportional flag and the language come after it and keep their
// defaults, although the file holds values for them.
void SettingsTest::missingValueStopsTheLoad() {
    WindowFixture fixture;
    QJsonObject key = CompleteKey();
    key.remove("PixelSize");
    key.insert("Language", "ru");
    WriteKey(fixture, key);
    // The file given at start-up shows how far the failure reaches: the list stays empty, so the
    // steps that follow the load are skipped as well.
    auto window = fixture.MakeWindow({"a.jpg"});
    QCOMPARE(fixture.platform.boxes.size(), size_t(1));
    // The message ends in a quote, which takes no full stop.
    QCOMPARE(fixture.platform.boxes[0].text, QStringLiteral("Failed to get data for 'PixelSize'"));
    QCOMPARE(Controls(window).edTargetFolder()->text(), QStringLiteral("/out"));  // read before it
    QVERIFY(!Controls(window).chkProportional()->isChecked());                    // not read
    QCOMPARE(window->Language(), std::string("en"));
    QCOMPARE(Controls(window).btnStart()->text(),
             QStringLiteral("&Start"));  // no language file applied
    QCOMPARE(window->LanguageStrings().LineCount(), size_t(0));
    QCOMPARE(Controls(window).lvFiles()->count(), 0);
    window.reset();
    // The save works from the controls, and the pixel size button is on by default, so the missing
    // value is filled in with 1.
    QCOMPARE(ReadKey(fixture).value("PixelSize").toInt(), 1);  // the next shutdown writes it
}

// The two messages separate a wrong type from a number that does not fit. A fraction has the wrong
// type.
void SettingsTest::wrongTypesStopTheLoad_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("text for an integer")
        << "CompressionQuality" << QJsonValue("75") << "Invalid data type for 'CompressionQuality'";
    QTest::newRow("integer for a text")
        << "TargetFolder" << QJsonValue(5) << "Invalid data type for 'TargetFolder'";
    // A size value may be absent, but one that is present must be an integer.
    QTest::newRow("size value of text")
        << "PixelSizeHeight" << QJsonValue("x") << "Invalid data type for 'PixelSizeHeight'";
    // 1 << 40 is 1099511627776. It is a whole number, so the type is right, but it does not fit
    // into 32 bits.
    QTest::newRow("more than 32 bits")
        << "Proportional" << QJsonValue(qint64(1) << 40) << "Failed to get data for 'Proportional'";
    QTest::newRow("fraction") << "PixelSize" << QJsonValue(1.5)
                              << "Invalid data type for 'PixelSize'";
}

void SettingsTest::wrongTypesStopTheLoad() {
    QFETCH(QString, name);
    QFETCH(QJsonValue, value);
    QFETCH(QString, message);
    WindowFixture fixture;
    QJsonObject key = CompleteKey();
    // Replaces one value in an otherwise complete set, so the single box can only come from that
    // value.
    key.insert(name, value);
    WriteKey(fixture, key);
    auto window = fixture.MakeWindow();
    QCOMPARE(fixture.platform.boxes.size(), size_t(1));
    QCOMPARE(fixture.platform.boxes[0].text, message);
}

// A code of nothing but blanks falls back to en. Any other code is taken exactly as stored,
// without trimming or a change of case, so " ru" and RU are not the Russian entry and lead to an
// error about their language file.
void SettingsTest::languageCodes_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("russianTicked");
    QTest::addColumn<bool>("fileError");
    QTest::newRow("blanks") << "  \t"
                            << "en" << false << false;
    QTest::newRow("leading blank") << " ru"
                                   << " ru" << false << true;
    QTest::newRow("capitals") << "RU"
                              << "RU" << false << true;
    QTest::newRow("ru") << "ru"
                        << "ru" << true << false;
}

void SettingsTest::languageCodes() {
    QFETCH(QString, stored);
    QFETCH(QString, language);
    QFETCH(bool, russianTicked);
    QFETCH(bool, fileError);
    WindowFixture fixture;
    QJsonObject key = CompleteKey();
    key.insert("Language", stored);
    WriteKey(fixture, key);
    auto window = fixture.MakeWindow();
    QCOMPARE(QString::fromStdString(window->Language()), language);
    QCOMPARE(Controls(window).miLangRu()->isChecked(), russianTicked);
    // A code that matches neither menu item leaves English ticked.
    QCOMPARE(Controls(window).miLangEn()->isChecked(), !russianTicked);
    QCOMPARE(fixture.platform.boxes.size(), size_t(fileError ? 1 : 0));
    if (fileError) {
        // The file name is the code as it stands plus .lng, so the leading blank is part of the
        // name in the message.
        const std::string file = fixture.ProgramFile(language.toStdString() + ".lng");
        QCOMPARE(fixture.platform.boxes[0].text,
                 QString::fromStdString(CannotOpenFileMessage(file, ENOENT) + "."));
    }
    window.reset();
    // The code in use is written back even if its file could not be opened. For the row of blanks
    // the file now holds en.
    QCOMPARE(ReadKey(fixture).value("Language").toString(), language);
}

// Saving also runs in a fixed order and stops at the first box that does not convert. What was
// written before that point stays, and later values keep what the file held.
void SettingsTest::sizeBoxesOnSave() {
    WindowFixture fixture;
    QJsonObject stored = CompleteKey();
    stored.insert("PixelSizeHeight", 480);
    WriteKey(fixture, stored);
    auto window = fixture.MakeWindow();
    Controls(window).edWidth()->setText(
        QStringLiteral("   "));  // blanks only: the value is deleted
    // The number is above 2147483647, the largest 32-bit integer, so it is refused although it has
    // digits only.
    Controls(window).edPercentWidth()->setText(QStringLiteral("12345678901"));
    Controls(window).chkProportional()->setChecked(false);
    // The message appears while the window is being destroyed, so the platform in the fixture has
    // to outlive the window. Declaring the fixture first ensures that.
    window.reset();
    QCOMPARE(fixture.platform.boxes.size(), size_t(1));
    QCOMPARE(fixture.platform.boxes[0].text,
             QStringLiteral("'12345678901' is not a valid integer value."));
    const QJsonObject key = ReadKey(fixture);
    // The width comes before the failing box, so its deletion reached the file. Blank text removes
    // the member instead of storing 0.
    QVERIFY(!key.contains("PixelSizeWidth"));
    QCOMPARE(key.value("PixelSizeHeight").toInt(), 480);
    QCOMPARE(key.value("Proportional").toInt(), 1);  // written after the failure: kept as it was
}

// A settings file that does not parse is treated like a first run, with no message and the design
// values, and its content must survive the save at shutdown.
void SettingsTest::corruptFileIsKeptBeside() {
    WindowFixture fixture;
    WriteSettings(fixture, "{ not json");
    auto window = fixture.MakeWindow();
    QVERIFY(fixture.platform.boxes.empty());
    QCOMPARE(Controls(window).trkCompression()->value(), 20);
    window.reset();
    // The unreadable content is found byte for byte under the same name with .bad added, while the
    // original name now holds a new, valid file.
    QFile kept(QString::fromStdString(fixture.SettingsPath() + ".bad"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("{ not json"));
    QCOMPARE(ReadKey(fixture).value("CompressionQuality").toInt(), 20);
}

QTEST_MAIN(SettingsTest)
#include "SettingsTest.moc"
