// Start and Stop in the window: checks, marks, progress title, Stop, errors, and what other
// handlers may do while a run lets events through.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QtTest>
#include <filesystem>

#include "core/FileAccess.h"
#include "frmMain/FileListWidget.h"
#include "tests/frmMain/WindowControls.h"
#include "tests/frmMain/WindowFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestImages.h"
#include "tests/support/TestProfiles.h"

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Language texts the window loads in place of real ones, short and distinct so that a test can
// compare a box or title exactly. The title pattern is a bare %d, so the title after one file of
// three reads "33".
constexpr const char* kMessages =
    "SNoFiles=No files\n"
    "STargetDirRequired=No folder\n"
    "SAppTitleProgress=%d\n"
    "SWidthOrHeightRequired=Size needed\n";

// Gives each test a window ready to run: one sample photo as source, an existing target folder,
// and a proportional width of 50. A test changes only what it is about, adds entries with
// AddFiles, clicks Start and then looks at Marks, Boxes and the output folder. The language file
// is written before MakeWindow so that the new window finds its texts.
struct RunFixture {
    RunFixture() {
        program.WriteProgramFile("en.lng", kMessages);
        window = program.MakeWindow();
        source = QString::fromStdString(folder.File("photo.jpg"));
        QFile::copy(QString::fromStdString(SamplePath("baseline_420_227x149.jpg")), source);
        out = QString::fromStdString(folder.File("out"));
        QDir().mkpath(out);
        Controls(window).edTargetFolder()->setText(out);
        Controls(window).chkProportional()->setChecked(true);
        Controls(window).edWidth()->setText(QStringLiteral("50"));
    }
    // Adds entries the way a user does: queues the answer the picture dialog will give, then
    // clicks Add. The same path may be given many times, and each occurrence becomes its own
    // entry. It also works from inside an event handler during a run.
    void AddFiles(int count, const QString& path) {
        // The optional holds a list even for a count of 0, so the queued answer is then an empty
        // selection and not a missing value.
        std::optional<QStringList> files = QStringList();
        for (int i = 0; i < count; ++i) files->append(path);
        program.platform.picture_answers.push_back(files);
        Controls(window).btnAdd()->click();
    }
    // The title after each file, read when the run lets events through after it.
    QStringList RunAndCollectTitles() {
        QStringList titles;
        // A file that runs through has two event points: an odd one before it is loaded and an
        // even one after its title is set. For three files the points are 1 to 6, and the titles
        // are read at 2, 4 and 6.
        program.platform.on_pending_events = [&](int point) {
            if (point % 2 == 0) titles.append(TKestrovaMainWnd::ApplicationTitle());
        };
        Controls(window).btnStart()->click();
        return titles;
    }
    // One mark per entry in list order: -1 for an entry the run has not reached, 0 for one it
    // started but did not finish, 1 for one converted.
    QList<int> Marks() const {
        QList<int> marks;
        for (int i = 0; i < Controls(window).lvFiles()->count(); ++i)
            marks.append(window->MarkAt(i));
        return marks;
    }
    std::vector<FakePlatform::Box>& Boxes() { return program.platform.boxes; }

    // Members are destroyed in reverse order, so the window goes before the fake platform it works
    // with, and the temporary folder goes last of these three. Keep this order when adding
    // members.
    TemporaryFolder folder;
    WindowFixture program;
    std::unique_ptr<TKestrovaMainWnd> window;
    QString source;
    QString out;
};

QStringList Numbers(std::initializer_list<int> values) {
    QStringList list;
    for (int v : values) list.append(QString::number(v));
    return list;
}

}  // namespace

// Each test builds its own RunFixture, so no window or folder carries over from one test to the
// next. A slot whose name ends in _data supplies the rows for the slot of the same name without
// the suffix, which Qt Test runs once per row.
class BatchRunTest : public QObject {
    Q_OBJECT

private slots:
    void progressValues_data();
    void progressValues();
    void checksBeforeARun_data();
    void checksBeforeARun();
    void missingTargetFolder();
    void stopDuringTheSecondOfFive();
    void languageSwitchChangesTheNextTitle();
    void entriesAddedDuringARunCountInTheDivisor();
    void entriesRemovedDuringARunAreNeverAddressed();
    void progressFormatErrors_data();
    void progressFormatErrors();
    void samePathTwiceIntoItsOwnFolder();
    void closeDuringARunFinishesItFirst();
    void qualityCarriesOverAcrossRuns();
    void sizeErrorsEndTheRun();
    void staleTemporariesOfDeadProcessesGo();
    void aLinkAtTheOutputNameIsReplacedNotFollowed();
    void aTaggedPhotoGetsItsColoursInSrgb();
    void aNameThatIsNotTextKeepsItsBytes();
    void marksNeverLayOutTheWholeList();
};

void BatchRunTest::progressValues_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("1") << 1 << Numbers({100});
    QTest::newRow("3") << 3 << Numbers({33, 66, 100});
    // Percentages are cut, not rounded: file 4 of 7 gives 400 / 7 = 57, and file 5 gives 500 / 7 =
    // 71, though 71.4 and 85.7 would show a rounding error only at file 6.
    QTest::newRow("7") << 7 << Numbers({14, 28, 42, 57, 71, 85, 100});
    QStringList many;
    // The product is formed before the division; with integers, (p + 1) / 250 first would give 0
    // up to the last file.
    for (int p = 0; p < 250; ++p) many.append(QString::number((p + 1) * 100 / 250));
    QTest::newRow("250") << 250 << many;  // 0, 0, 1, 1, 2, ...
}

void BatchRunTest::progressValues() {
    QFETCH(int, files);
    QFETCH(QStringList, titles);
    RunFixture f;
    f.AddFiles(files, f.source);
    const QStringList seen = f.RunAndCollectTitles();
    QCOMPARE(seen, titles);
    // Spelled out by hand because the expected list comes from a formula: 100 / 250 and 200 / 250
    // are 0, 300 / 250 is 1.
    if (files == 250) QCOMPARE(seen.mid(0, 3), QStringList({"0", "0", "1"}));
    QCOMPARE(f.Marks(), QList<int>(files, 1));
    QVERIFY(f.Boxes().empty());
    QCOMPARE(TKestrovaMainWnd::ApplicationTitle(), QStringLiteral("Kestrova"));
    QCOMPARE(f.window->windowTitle(), QStringLiteral("Kestrova"));
    QVERIFY(Controls(f.window).btnStart()->isEnabled());
    QVERIFY(!Controls(f.window).btnStop()->isEnabled());
    // One change to busy and one back for the whole run, however many files it has.
    QCOMPARE(f.program.platform.busy_pointer, std::vector<bool>({true, false}));
    const Bitmap converted = DecodeForTest(ReadBytes(f.folder.File("out/photo.jpg")));
    QCOMPARE(converted.Width(), 50);
    // The height follows from the proportional width and is cut down: 149 * 50 / 227 = 32.8, so
    // 32.
    QCOMPARE(converted.Height(), 32);
}

void BatchRunTest::checksBeforeARun_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");
    // The folder here is a usable one, so only the empty list can cause the message. The other
    // rows have files, so only the folder can.
    QTest::newRow("empty list") << 0 << "/tmp"
                                << "No files";
    QTest::newRow("blank folder") << 2 << " \t "
                                  << "No folder";
    QTest::newRow("empty folder") << 2 << ""
                                  << "No folder";
}

// A failed check must stop Start before the run begins: the pointer is never set to busy, no event
// point is reached and every mark keeps its -1.
void BatchRunTest::checksBeforeARun() {
    QFETCH(int, files);
    QFETCH(QString, folder);
    QFETCH(QString, message);
    RunFixture f;
    f.AddFiles(files, f.source);
    Controls(f.window).edTargetFolder()->setText(folder);
    Controls(f.window).btnStart()->click();
    QCOMPARE(f.Boxes().size(), size_t(1));
    QCOMPARE(f.Boxes()[0].text, message);  // no full stop added
    QVERIFY(f.Boxes()[0].run_box);
    QVERIFY(f.program.platform.busy_pointer.empty());
    QCOMPARE(f.program.platform.pending_event_points, 0);
    QCOMPARE(f.Marks(), QList<int>(files, -1));
}

void BatchRunTest::missingTargetFolder() {
    RunFixture f;
    f.AddFiles(3, f.source);
    const QString missing = f.out + QStringLiteral("/not there");
    Controls(f.window).edTargetFolder()->setText(missing);
    // The state is recorded while the box is being shown, since after the click returns it could
    // no longer be told whether the window was reset before or after the box.
    bool idle_before_box = false;
    f.program.platform.on_run_box = [&] {
        idle_before_box = Controls(f.window).btnStart()->isEnabled() &&
                          !Controls(f.window).btnStop()->isEnabled() &&
                          TKestrovaMainWnd::ApplicationTitle() == QStringLiteral("Kestrova") &&
                          f.program.platform.busy_pointer.back() == false;
    };
    Controls(f.window).btnStart()->click();
    QVERIFY(idle_before_box);
    QCOMPARE(f.Boxes().size(), size_t(1));
    const std::string output = missing.toStdString() + "/photo.jpg";
    QCOMPARE(f.Boxes()[0].text, QString::fromStdString(CannotCreateFileMessage(output, ENOENT)));
    // The error ends the run at the first file: its mark stays 0, the other two are not tried, and
    // so there is one box instead of three.
    QCOMPARE(f.Marks(), QList<int>({0, -1, -1}));
    QVERIFY(!QDir(missing).exists());
}

void BatchRunTest::stopDuringTheSecondOfFive() {
    RunFixture f;
    f.AddFiles(5, f.source);
    // Point 3 is where the run lets events through before loading file 2.
    f.program.platform.on_pending_events = [&](int point) {
        if (point == 3) Controls(f.window).btnStop()->click();
    };
    Controls(f.window).btnStart()->click();
    // Stop takes effect between files. The click comes when file 2 is already under way, so file 2
    // is still finished and files 3 to 5 are left unreached.
    QCOMPARE(f.Marks(), QList<int>({1, 1, -1, -1, -1}));
    QVERIFY(f.Boxes().empty());
    QCOMPARE(TKestrovaMainWnd::ApplicationTitle(), QStringLiteral("Kestrova"));
    // Start again: every mark is reset and the run begins with file 1.
    f.program.platform.on_pending_events = nullptr;
    Controls(f.window).btnStart()->click();
    QCOMPARE(f.Marks(), QList<int>(5, 1));
}

void BatchRunTest::languageSwitchChangesTheNextTitle() {
    RunFixture f;
    f.program.WriteProgramFile("ru.lng", "SAppTitleProgress=ru %d%%\n");
    f.AddFiles(3, f.source);
    QStringList titles;
    f.program.platform.on_pending_events = [&](int point) {
        // The title is read before the switch in the next line, so the first one belongs to the
        // old language. From file 2 on the new pattern is used, in which %% stands for a single
        // percent sign.
        if (point % 2 == 0) titles.append(TKestrovaMainWnd::ApplicationTitle());
        if (point == 2) Controls(f.window).miLangRu()->trigger();
    };
    Controls(f.window).btnStart()->click();
    QCOMPARE(titles, QStringList({"33", "ru 66%", "ru 100%"}));
}

void BatchRunTest::entriesAddedDuringARunCountInTheDivisor() {
    RunFixture f;
    f.AddFiles(3, f.source);
    QStringList titles;
    f.program.platform.on_pending_events = [&](int point) {
        if (point == 1) f.AddFiles(1, f.source);
        if (point % 2 == 0) titles.append(TKestrovaMainWnd::ApplicationTitle());
    };
    Controls(f.window).btnStart()->click();
    // The divisor is the list's count at the time of each title, now 4: 100 / 4, 200 / 4 and 300 /
    // 4. The title therefore ends at 75, not 100.
    QCOMPARE(titles, Numbers({25, 50, 75}));
    QCOMPARE(f.Marks(), QList<int>({1, 1, 1, -1}));  // the added entry is not converted
}

void BatchRunTest::entriesRemovedDuringARunAreNeverAddressed() {
    RunFixture f;
    f.AddFiles(5, f.source);
    QStringList titles;
    f.program.platform.on_pending_events = [&](int point) {
        if (point == 1) {
            // While file 1 is being converted: remove entries 2 and 4.
            Controls(f.window).lvFiles()->clearSelection();
            // List rows count from 0, so rows 1 and 3 are entries 2 and 4. Both are selected
            // before the one click, because removing row 1 first would shift the later rows.
            Controls(f.window).lvFiles()->item(1)->setSelected(true);
            Controls(f.window).lvFiles()->item(3)->setSelected(true);
            Controls(f.window).btnRemove()->click();
        }
        if (point == 4) Controls(f.window).btnClear()->click();  // all of them, once file 3 is done
        // Reads the title after the list was cleared at point 4; it was set before that point,
        // while three entries were left, and so still says 200 / 3 = 66.
        if (point % 2 == 0) titles.append(TKestrovaMainWnd::ApplicationTitle());
    };
    Controls(f.window).btnStart()->click();
    QVERIFY(f.Boxes().empty());
    QCOMPARE(Controls(f.window).lvFiles()->count(), 0);
    // Files 1 and 3 of the three left were converted; 2, 4 and 5 were removed before their turn.
    QCOMPARE(titles, Numbers({33, 66}));
    // Two points for each of the two converted files. Entry 5 was cleared before its turn, so it
    // adds none.
    QCOMPARE(f.program.platform.pending_event_points, 4);

    // Removing the entry being converted ends its conversion before the file is loaded.
    RunFixture g;
    g.AddFiles(2, g.source);
    g.program.platform.on_pending_events = [&](int point) {
        if (point == 1) {
            Controls(g.window).lvFiles()->item(0)->setSelected(true);
            Controls(g.window).btnRemove()->click();
        }
    };
    Controls(g.window).btnStart()->click();
    QCOMPARE(g.Marks(), QList<int>({1}));
    // The removed entry uses only its first point, the remaining one uses both, which makes three.
    // Odd and even points therefore change places after such a removal.
    QCOMPARE(g.program.platform.pending_event_points, 3);
}

void BatchRunTest::progressFormatErrors_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("message");
    QTest::newRow("string") << "%s"
                            << "Format '%s' invalid or incompatible with argument";
    QTest::newRow("two") << "%d of %d"
                         << "No argument for format '%d of %d'";
}

void BatchRunTest::progressFormatErrors() {
    QFETCH(QString, pattern);
    QFETCH(QString, message);
    RunFixture f;
    // Replaces the language file the window has already loaded, so the menu item must be triggered
    // for the new pattern to be read.
    f.program.WriteProgramFile("en.lng", "SAppTitleProgress=" + pattern.toStdString() + "\n");
    Controls(f.window).miLangEn()->trigger();
    f.AddFiles(2, f.source);
    Controls(f.window).btnStart()->click();
    QCOMPARE(f.Boxes().size(), size_t(1));
    QCOMPARE(f.Boxes()[0].text, message);
    // The title is formatted after the file is saved and marked, so the bad pattern ends the run
    // with file 1 done and file 2 not reached.
    QCOMPARE(f.Marks(), QList<int>({1, -1}));  // saved before the title failed
}

// Source and output are the same file here, so the second entry must read what the first one
// wrote. Percent sizing makes this visible: a fixed width would give the same result either way.
void BatchRunTest::samePathTwiceIntoItsOwnFolder() {
    RunFixture f;
    Controls(f.window).edTargetFolder()->setText(QString::fromStdString(f.folder.Path()));
    Controls(f.window).rbtnPercent()->setChecked(true);
    Controls(f.window).edPercentWidth()->setText(QStringLiteral("50"));
    f.AddFiles(2, f.source);
    Controls(f.window).btnStart()->click();
    QVERIFY(f.Boxes().empty());
    const Bitmap result = DecodeForTest(ReadBytes(f.source.toStdString()));
    QCOMPARE(result.Width(), 56);  // 227 -> 113 -> 56
    // Each pass cuts the half pixel off: 149 -> 74 -> 37.
    QCOMPARE(result.Height(), 37);
}

void BatchRunTest::closeDuringARunFinishesItFirst() {
    RunFixture f;
    // The window has to be shown first, or the final check for a hidden window would hold without
    // any close.
    f.window->show();
    f.AddFiles(3, f.source);
    f.program.platform.on_pending_events = [&](int point) {
        if (point == 1) Controls(f.window).btnClose()->click();
    };
    Controls(f.window).btnStart()->click();
    // Close, clicked before file 1 is loaded, does not cut the run short as Stop would: all three
    // files are converted, and the window is hidden by the time the click on Start returns.
    QCOMPARE(f.Marks(), QList<int>(3, 1));
    QVERIFY(!f.window->isVisible());
}

void BatchRunTest::qualityCarriesOverAcrossRuns() {
    // Reads the quality back from the output itself: the first quantisation entry grows as quality
    // falls. From the usual base value 16, quality 90 scales by 20 percent to 3, and quality 40 by
    // 125 percent to 20.
    auto first_luminance_entry = [](const std::vector<uint8_t>& stream) {
        const std::vector<int> entries = QuantisationEntries(stream);
        return entries.empty() ? -1 : entries.front();
    };
    RunFixture f;
    f.AddFiles(1, f.source);
    Controls(f.window).btnStart()->click();
    QCOMPARE(first_luminance_entry(ReadBytes(f.folder.File("out/photo.jpg"))), 3);  // 90
    Controls(f.window).chkChangeCompression()->setChecked(true);
    Controls(f.window).trkCompression()->setValue(40);
    Controls(f.window).btnStart()->click();
    QCOMPARE(first_luminance_entry(ReadBytes(f.folder.File("out/photo.jpg"))), 20);  // 40
    Controls(f.window).chkChangeCompression()->setChecked(false);
    // The slider is moved while the box is unchecked, so its value must not count. Had 100 been
    // used, the entry would be 1 instead of 20.
    Controls(f.window).trkCompression()->setValue(100);
    Controls(f.window).btnStart()->click();
    QCOMPARE(first_luminance_entry(ReadBytes(f.folder.File("out/photo.jpg"))), 20);  // still 40
}

void BatchRunTest::sizeErrorsEndTheRun() {
    RunFixture f;
    f.AddFiles(2, f.source);
    Controls(f.window).edWidth()->clear();
    Controls(f.window).btnStart()->click();
    QCOMPARE(f.Boxes().size(), size_t(1));
    QCOMPARE(f.Boxes()[0].text, QStringLiteral("Size needed"));
    // A size error is found only once the run has reached a file, unlike the checks for files and
    // folder: entry 1 has mark 0, not -1, and entry 2 is not tried.
    QCOMPARE(f.Marks(), QList<int>({0, -1}));
    QVERIFY(!QFile::exists(f.out + QStringLiteral("/photo.jpg")));
}

// Liveness is the writer's lock on its temporary, not the process id in its name.
void BatchRunTest::staleTemporariesOfDeadProcessesGo() {
    RunFixture f;
    // The ids are crossed on purpose: the file without a lock carries the id of a running process,
    // our parent, and the locked one the id of a process that has ended. Judging by the id would
    // remove the wrong file.
    const QString dead = f.out + QStringLiteral("/.kestrova-%1-abcdef").arg(::getppid());
    const QString live = f.out + QStringLiteral("/.kestrova-%1-ghijkl").arg(EndedProcessId());
    for (const QString& name : {dead, live}) WriteBytes(name.toStdString(), {1, 2, 3});
    const int held = ::open(live.toStdString().c_str(), O_RDONLY | O_CLOEXEC);
    // An flock lock belongs to the open file, not to the process, so the run meets it as a foreign
    // lock although it happens in this same process. It lasts until the descriptor is closed,
    // which must therefore come after the run.
    QCOMPARE(::flock(held, LOCK_EX), 0);
    f.AddFiles(1, f.source);
    Controls(f.window).btnStart()->click();
    ::close(held);
    QVERIFY(f.Boxes().empty());
    QVERIFY(!QFile::exists(dead));
    QVERIFY(QFile::exists(live));  // its writer may still rename it
}

// A link planted at an output's name in the target folder is replaced by the output; the file it
// points to, outside the folder, stays as it was.
void BatchRunTest::aLinkAtTheOutputNameIsReplacedNotFollowed() {
    RunFixture f;
    const std::string outside = f.folder.File("precious.txt");
    WriteBytes(outside, {'k', 'e', 'e', 'p'});
    const std::string output = (f.out + QStringLiteral("/photo.jpg")).toStdString();
    std::filesystem::create_symlink(outside, output);
    f.AddFiles(1, f.source);
    Controls(f.window).btnStart()->click();
    QVERIFY(f.Boxes().empty());
    QCOMPARE(ReadBytes(outside), std::vector<uint8_t>({'k', 'e', 'e', 'p'}));
    // Looks at the name itself, without following it. Decoding alone would also succeed through a
    // link.
    QVERIFY(!std::filesystem::is_symlink(output));
    QCOMPARE(DecodeForTest(ReadBytes(output)).Width() > 0, true);
}

// The window converts an embedded profile's colours to sRGB as kestrova-batch does.
void BatchRunTest::aTaggedPhotoGetsItsColoursInSrgb() {
    RunFixture f;
    const std::array<uint8_t, 3> orange = {200, 120, 60};
    // A single flat colour, so scaling to 32 x 32 leaves it as it is and any change comes from the
    // colour conversion or from JPEG loss.
    const Bitmap patch = MakeRgb(64, 64, [&](int, int) { return orange; });
    const std::vector<uint8_t> p3 = DisplayP3();
    WriteBytes(f.source.toStdString(), Tagged(EncodeForTest(patch, 100), p3));
    Controls(f.window).chkProportional()->setChecked(false);
    Controls(f.window).edWidth()->setText(QStringLiteral("32"));
    Controls(f.window).edHeight()->setText(QStringLiteral("32"));
    f.AddFiles(1, f.source);
    Controls(f.window).btnStart()->click();
    QVERIFY(f.Boxes().empty());
    Bitmap out = DecodeForTest(ReadBytes(f.folder.File("out/photo.jpg")));
    const std::array<uint8_t, 3> expected = LcmsSrgb(p3, TYPE_RGB_8, orange.data());
    // The pixel in column 16 of row 16, at 3 bytes per pixel; the middle of the picture, away from
    // its edges.
    const uint8_t* centre = out.Row(16) + 3 * 16;
    int moved = 0;
    for (int c = 0; c < 3; ++c) {
        // The allowance of 4 covers the losses of two JPEG encodings and rounding.
        QVERIFY(std::abs(int(centre[c]) - int(expected[c])) <= 4);
        moved = std::max(moved, std::abs(int(expected[c]) - int(orange[c])));
    }
    // Guards the test itself: some channel must differ by at least 8 between the converted and the
    // unconverted colour, twice the allowance above, or an output left unconverted could pass.
    QVERIFY(moved >= 8);  // P3's orange is more saturated than the same numbers in sRGB
}

// A file name is bytes: the caption shows it converted for display, but the output is written
// under the very bytes of the source's name.
void BatchRunTest::aNameThatIsNotTextKeepsItsBytes() {
    RunFixture f;
    // Neither byte forms valid UTF-8 here. The space and the dot also end the hex escapes, which
    // would otherwise take in any hex digits that follow.
    const std::string name = "caf\xe9 \xff.jpg";  // Latin-1, not UTF-8
    const std::string source = f.folder.File(name);
    WriteBytes(source, ReadBytes(SamplePath("baseline_420_227x149.jpg")));
    const std::string list = f.folder.File("list.txt");
    const std::string line = source + "\n";
    // The name reaches the window through a list file because that holds raw bytes. The picture
    // dialog's answer is a QStringList, and turning the name into a QString would lose the two
    // bytes.
    WriteBytes(list, std::vector<uint8_t>(line.begin(), line.end()));
    f.program.platform.list_answers.push_back(QString::fromStdString(list));
    Controls(f.window).btnAddFromList()->click();
    QCOMPARE(Controls(f.window).lvFiles()->count(), 1);
    Controls(f.window).btnStart()->click();
    QVERIFY(f.Boxes().empty());
    const std::string output = f.out.toStdString() + "/" + name;
    QVERIFY(std::filesystem::exists(output));
    QCOMPARE(DecodeForTest(ReadBytes(output)).Width(), 50);
    // Counts the entries of the output folder, which was empty before the run, so a second copy
    // under a converted name would be noticed.
    QCOMPARE(std::distance(std::filesystem::directory_iterator(f.out.toStdString()),
                           std::filesystem::directory_iterator()),
             1);  // the one output, under no other name
}

// Makes a main that runs the slots declared in the class. The test defined below it is included
// too, since the declaration counts and not the place of the definition.
QTEST_MAIN(BatchRunTest)
// A mark changed after each file repaints its row: a layout of every item for each file would
// make a run's cost grow with the list's length. The list still scrolls to the entry reached.
void BatchRunTest::marksNeverLayOutTheWholeList() {
    RunFixture f;
    f.AddFiles(300, f.source);
    f.window->show();
    // Lets the layouts caused by showing the window happen now, so that they are not counted as
    // the run's.
    QCoreApplication::processEvents();
    auto* list = static_cast<FileListWidget*>(Controls(f.window).lvFiles());
    const int before = list->LayoutCount();
    // Without this, layouts that Qt puts off would be merged into one after the run, and a layout
    // requested for each of the 300 files would go unseen.
    f.program.platform.on_pending_events = [](int) { QCoreApplication::processEvents(); };
    Controls(f.window).btnStart()->click();
    QCOMPARE(f.Marks(), QList<int>(300, 1));
    // The limit is a small constant, not a share of the 300 entries: one layout per file would
    // give about 300.
    QVERIFY2(list->LayoutCount() - before <= 2,
             qPrintable(QString::number(list->LayoutCount() - before) + " layouts"));
    // The last row is in view and the first is not, which shows that the list scrolled along.
    // Skipping layouts must not cost that.
    QVERIFY(list->viewport()->rect().intersects(list->visualItemRect(list->item(299))));
    QVERIFY(!list->viewport()->rect().intersects(list->visualItemRect(list->item(0))));
}

#include "BatchRunTest.moc"
