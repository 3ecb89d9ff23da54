// File list commands: the picture dialog, a list file, drops, Remove and Remove All.

#include <QDropEvent>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <fstream>

#include "core/FileAccess.h"
#include "tests/frmMain/WindowControls.h"
#include "tests/frmMain/WindowFixture.h"

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Reads the texts from top to bottom, so a comparison checks order and duplicates as well as
// content. The full paths behind them are checked through EntryPath.
QStringList Captions(const TKestrovaMainWnd& window) {
    QStringList captions;
    const QListWidget* list = Controls(&window).lvFiles();
    for (int i = 0; i < list->count(); ++i) captions.append(list->item(i)->text());
    return captions;
}

// Sends the pair of events that a real drag produces. Both go through sendEvent, which returns
// after the window has handled them, so the mime data can live on the stack.
void Drop(TKestrovaMainWnd& window, const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    // Each path becomes a file URL, which encodes blanks, so a name such as "holiday photos" has
    // to be turned back into a local path by the window.
    for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    // Qt sends no drop to a widget that refused the drag. A refusal leaves the list as it was, and
    // the caller's comparison then fails.
    if (!enter.isAccepted()) return;
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
}

}  // namespace

// Each slot builds its own WindowFixture, so no list or queue carries over from one test to the
// next. A slot whose name ends in _data supplies the rows that the slot of the same name fetches.
class FileListTest : public QObject {
    Q_OBJECT

private slots:
    void pictureDialogAddsInItsOrder();
    void removeAndRemoveAll();
    void listFile_data();
    void listFile();
    void missingListFileAddsNothing();
    void drops();
    void manyEntriesKeepTheirOrderAndGoTogether();
};

// A file given at start-up comes first, followed by the dialog's files unsorted and with the
// repeated b.jpeg kept.
void FileListTest::pictureDialogAddsInItsOrder() {
    WindowFixture fixture;
    auto window = fixture.MakeWindow({"/a/first.jpg"});
    fixture.platform.picture_answers.push_back(
        QStringList({"/p/b.jpeg", "/p/a.jpe", "/p/b.jpeg", "/p/c.jfif"}));
    Controls(window).btnAdd()->click();
    QCOMPARE(Captions(*window), QStringList({"first.jpg", "b.jpeg", "a.jpe", "b.jpeg", "c.jfif"}));
    // Cancelled: nothing added, and the next dialog proposes the first file of the last
    // confirmed selection.
    fixture.platform.picture_answers.push_back(std::nullopt);
    Controls(window).btnAdd()->click();
    // The queue is empty by now, so this dialog counts as cancelled as well, and the list stays at
    // 1 + 4 = 5 entries.
    Controls(window).btnAdd()->click();
    QCOMPARE(Controls(window).lvFiles()->count(), 5);
    // The first proposal is empty although the window started with a file: a start-up file does
    // not count as a confirmed selection. The two cancels do not change the proposal either.
    QCOMPARE(fixture.platform.picture_proposals,
             std::vector<QString>(
                 {QString(), QStringLiteral("/p/b.jpeg"), QStringLiteral("/p/b.jpeg")}));
}

void FileListTest::removeAndRemoveAll() {
    WindowFixture fixture;
    auto window = fixture.MakeWindow();
    Controls(window).btnRemove()->click();  // empty list
    Controls(window).btnClear()->click();
    QCOMPARE(Controls(window).lvFiles()->count(), 0);

    // The paths lie directly under the root, so each caption equals the entry's original index and
    // the survivors are easy to read off.
    fixture.platform.picture_answers.push_back(QStringList({"/0", "/1", "/2", "/3", "/4", "/5"}));
    Controls(window).btnAdd()->click();
    Controls(window).btnRemove()->click();  // nothing selected
    QCOMPARE(Controls(window).lvFiles()->count(), 6);
    // The choice mixes neighbours (1 and 2) with a separate entry (4). Removing by old index from
    // the front would shift the later ones and take the wrong entries; 0, 3 and 5 must remain.
    for (int i : {1, 2, 4}) Controls(window).lvFiles()->item(i)->setSelected(true);
    Controls(window).btnRemove()->click();
    QCOMPARE(Captions(*window), QStringList({"0", "3", "5"}));
    Controls(window).btnClear()->click();
    QCOMPARE(Controls(window).lvFiles()->count(), 0);
    QVERIFY(fixture.platform.boxes.empty());
    // If a command switched painting off and left it off, the list would hold the right entries
    // but no longer show changes.
    QVERIFY(Controls(window).lvFiles()->updatesEnabled());
}

// Each row gives the raw bytes of a list file, the captions expected from it and the exact path of
// the first entry.
void FileListTest::listFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QByteArray>("firstPath");
    const QStringList abc = {"a.jpg", "b c.jpg", "d.jpg"};
    QTest::newRow("LF") << QByteArray("/x/a.jpg\n/x/b c.jpg\n/x/d.jpg") << abc
                        << QByteArray("/x/a.jpg");
    // The separator after the last path must not produce a fourth, empty entry.
    QTest::newRow("CR") << QByteArray("/x/a.jpg\r/x/b c.jpg\r/x/d.jpg\r") << abc
                        << QByteArray("/x/a.jpg");
    QTest::newRow("CR LF") << QByteArray("/x/a.jpg\r\n/x/b c.jpg\r\n/x/d.jpg\r\n") << abc
                           << QByteArray("/x/a.jpg");
    // The reversed pair must not leave an empty entry between two paths.
    QTest::newRow("LF CR") << QByteArray("/x/a.jpg\n\r/x/b c.jpg\n\r/x/d.jpg") << abc
                           << QByteArray("/x/a.jpg");
    // Lines made up of blanks or tabs are skipped wherever they stand, before the first path as
    // well as between paths.
    QTest::newRow("blank lines") << QByteArray("\n  \n\t\n/x/a.jpg\n \n/x/b c.jpg\n\n/x/d.jpg")
                                 << abc << QByteArray("/x/a.jpg");
    // Nothing is trimmed from a path. The caption starts after the last slash, so the leading
    // blanks disappear with the folder part while the trailing ones stay visible.
    QTest::newRow("padded") << QByteArray("  /x/a.jpg  \n") << QStringList({"a.jpg  "})
                            << QByteArray("  /x/a.jpg  ");
    // The mark stays in the path of the first entry. It stands before the slash, so the caption
    // does not show it.
    QTest::newRow("byte-order mark")
        << QByteArray("\xef\xbb\xbf/x/a.jpg\n/x/d.jpg") << QStringList({"a.jpg", "d.jpg"})
        << QByteArray("\xef\xbb\xbf/x/a.jpg");
    // Only the bytes before the first zero: the mark and a slash, so the caption is empty.
    QTest::newRow("UTF-16") << QByteArray("\xff\xfe/\0x\0/\0a\0\n\0", 13) << QStringList({""})
                            << QByteArray("\xff\xfe/");
    // Far longer than a usual path, to show that a line is neither cut nor split at some buffer
    // size.
    const QByteArray long_name(3000, 'n');
    QTest::newRow("long line") << QByteArray("/x/" + long_name)
                               << QStringList({QString::fromLatin1(long_name)})
                               << QByteArray("/x/" + long_name);
}

void FileListTest::listFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, captions);
    QFETCH(QByteArray, firstPath);
    QTemporaryDir folder;
    const QString list = folder.filePath(QStringLiteral("list.txt"));
    {
        // The enclosing block closes the file, which flushes it to disk before the window reads
        // it.
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    WindowFixture fixture;
    auto window = fixture.MakeWindow();
    fixture.platform.list_answers.push_back(list);
    Controls(window).btnAddFromList()->click();
    QVERIFY(fixture.platform.boxes.empty());
    QCOMPARE(Controls(window).lvFiles()->count(), captions.size());
    QCOMPARE(Captions(*window), captions);
    // Compared as bytes because a path may hold bytes that are not valid UTF-8, such as the FF FE
    // mark, and a QString would not keep them apart.
    QCOMPARE(QByteArray::fromStdString(window->EntryPath(0)), firstPath);
}

void FileListTest::missingListFileAddsNothing() {
    WindowFixture fixture;
    auto window = fixture.MakeWindow();
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("gone.txt"));
    fixture.platform.list_answers.push_back(missing);
    Controls(window).btnAddFromList()->click();
    QCOMPARE(Controls(window).lvFiles()->count(), 0);
    QCOMPARE(fixture.platform.boxes.size(), size_t(1));
    // The expected text comes from the same helper that core/FileAccess.h offers, plus the full
    // stop that the box adds after the message.
    QCOMPARE(fixture.platform.boxes[0].text,
             QString::fromStdString(CannotOpenFileMessage(missing.toStdString(), ENOENT) + "."));
    // A folder chosen as the list is refused the same way.
    fixture.platform.list_answers.push_back(folder.path());
    Controls(window).btnAddFromList()->click();
    QCOMPARE(Controls(window).lvFiles()->count(), 0);
    // One more box than before. Its text is left unchecked because the error for a folder differs
    // from ENOENT.
    QCOMPARE(fixture.platform.boxes.size(), size_t(2));
}

void FileListTest::drops() {
    QTemporaryDir folder;
    const QString sub = folder.filePath(QStringLiteral("holiday photos"));
    // The folder is the one dropped item that exists. The other three are never created, so the
    // test also shows that a drop adds names without looking for the files or at their extensions.
    QDir().mkpath(sub);
    WindowFixture fixture;
    auto window = fixture.MakeWindow();
    // The name has 304 characters, more than common file systems allow in one component, so it
    // would show any fixed-size name buffer.
    const QString long_name =
        folder.filePath(QString(300, QLatin1Char('l')) + QStringLiteral(".jpg"));
    Drop(*window, {folder.filePath(QStringLiteral("z.jpg")), sub,
                   folder.filePath(QStringLiteral("a.txt")), long_name});
    QCOMPARE(Captions(*window), QStringList({"z.jpg", "holiday photos", "a.txt",
                                             QString(300, QLatin1Char('l')) + ".jpg"}));
    // The folder is a single entry under its own path and is not expanded into its contents.
    QCOMPARE(window->EntryPath(1), sub.toStdString());
    QCOMPARE(window->EntryPath(3), long_name.toStdString());  // taken whole
}

// Uses a list long enough to show a slip in the mapping between rows and paths, which the window
// must keep in step through a large insertion and a scattered removal.
void FileListTest::manyEntriesKeepTheirOrderAndGoTogether() {
    WindowFixture fixture;
    auto window = fixture.MakeWindow();
    window->show();
    QListWidget* list = Controls(window).lvFiles();
    QStringList many;
    for (int i = 0; i < 10000; ++i) many.append(QStringLiteral("/photos/p%1.jpg").arg(i));
    fixture.platform.picture_answers.push_back(many);
    Controls(window).btnAdd()->click();
    QCOMPARE(list->count(), 10000);
    QCOMPARE(list->item(0)->text(), QStringLiteral("p0.jpg"));
    QCOMPARE(list->item(9999)->text(), QStringLiteral("p9999.jpg"));
    QCOMPARE(window->EntryPath(5000), std::string("/photos/p5000.jpg"));
    // Every second entry of the first hundred selected and removed: the others stay, in their
    // order.
    for (int i = 0; i < 100; i += 2) list->item(i)->setSelected(true);
    Controls(window).btnRemove()->click();
    // The loop selects rows 0, 2, ... 98, which is 50 entries, so 10000 - 50 = 9950 remain.
    QCOMPARE(list->count(), 9950);
    // The odd entries p1 to p99 move up into rows 0 to 49, and p100, the first one beyond the
    // selected range, lands on row 50.
    QCOMPARE(window->EntryPath(0), std::string("/photos/p1.jpg"));
    QCOMPARE(window->EntryPath(49), std::string("/photos/p99.jpg"));
    QCOMPARE(window->EntryPath(50), std::string("/photos/p100.jpg"));
    list->selectAll();
    Controls(window).btnRemove()->click();
    QCOMPARE(list->count(), 0);
}

QTEST_MAIN(FileListTest)
#include "FileListTest.moc"
