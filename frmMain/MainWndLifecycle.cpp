// Start-up, shutdown, the file-list entry and the default error display.

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSlider>

#include <algorithm>

#include "core/FullStop.h"
#include "core/KestrovaError.h"
#include "core/PathNames.h"
#include "frmMain/EntryData.h"
#include "frmMain/Platform.h"
#include "frmMain/TKestrovaMainWnd.h"

#include "frmMain/FileListWidget.h"

namespace kestrova {

// Construction goes from controls to component names, then handlers, then FormCreate.
// ConnectHandlers dereferences the buttons, and ApplyLanguage walks FComponents, so neither can
// come earlier. With handlers already connected, a slider value loaded by FormCreate also reaches
// the quality box.
TKestrovaMainWnd::TKestrovaMainWnd(Platform& platform, SettingsStore& settings,
                                   std::vector<std::string> arguments, QWidget* parent)
    : QWidget(parent), FPlatform(platform), FSettings(settings), FArguments(std::move(arguments)) {
    CreateControls();
    RegisterComponents();
    ConnectHandlers();
    // Guarded shows a std::exception from start-up in an error box and lets construction finish.
    // If it left the constructor instead, the destructor body, and with it SaveSettings, would not
    // run.
    Guarded([this] { FormCreate(); });
}

TKestrovaMainWnd::~TKestrovaMainWnd() {
    // An exception leaving a destructor would end the program. This body runs before QWidget's
    // destructor deletes the child widgets, so SaveSettings can still read them.
    Guarded([this] { FormDestroy(); });
}

QString TKestrovaMainWnd::ApplicationTitle() { return QGuiApplication::applicationDisplayName(); }

void TKestrovaMainWnd::SetApplicationTitle(const QString& title) {
    // The window system would append the display name to a caption that lacks it; title and
    // caption are always the same text, so it never does.
    QGuiApplication::setApplicationDisplayName(title);
}

void TKestrovaMainWnd::ConnectHandlers() {
    // Each click runs its handler inside Guarded, because an exception must not travel through
    // Qt's event loop.
    auto on_click = [this](QPushButton* button, void (TKestrovaMainWnd::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    on_click(btnAdd, &TKestrovaMainWnd::btnAddClick);
    on_click(btnAddFromList, &TKestrovaMainWnd::btnAddFromListClick);
    on_click(btnRemove, &TKestrovaMainWnd::btnRemoveClick);
    on_click(btnClear, &TKestrovaMainWnd::btnClearClick);
    on_click(btnBrowse, &TKestrovaMainWnd::btnBrowseClick);
    on_click(btnStart, &TKestrovaMainWnd::btnStartClick);
    on_click(btnStop, &TKestrovaMainWnd::btnStopClick);
    on_click(btnLanguage, &TKestrovaMainWnd::btnLanguageClick);
    on_click(btnClose, &TKestrovaMainWnd::btnCloseClick);
    // Both language items share one handler, which tells them apart by the item's data: zero gives
    // "en", any other number "ru".
    for (QAction* item : {miLangEn, miLangRu}) {
        connect(item, &QAction::triggered, this,
                [this, item] { Guarded([this, item] { miLangRuClick(item); }); });
    }
    AttachSliderHandler();
    AttachQualityBoxHandler();
}

void TKestrovaMainWnd::FormCreate() {
    FWorkspace = ConversionWorkspace();
    FLanguageStrings.Clear();
    for (QLineEdit* box : {edWidth, edHeight, edPercentWidth, edPercentHeight, edQuality}) {
        SetNumericOnly(box);
    }
    // LoadSettings sets FLanguage, which ApplyLanguage needs to build the language file's path, so
    // this order matters.
    LoadSettings();
    // setChecked does not emit triggered, so miLangRuClick stays out of this and ApplyLanguage is
    // called explicitly below.
    if (FLanguage == "ru") miLangRu->setChecked(true);
    ApplyLanguage();
    setAcceptDrops(true);
    for (const std::string& argument : FArguments) AddFile(argument);
}

void TKestrovaMainWnd::FormDestroy() {
    FWorkspace = ConversionWorkspace();
    FLanguageStrings.Clear();
    // Saving reads the controls and FLanguage, not the strings cleared above.
    SaveSettings();
}

// The caption is decoded text, while the path is kept as its original bytes for EntryPath to
// return unchanged. Duplicates are not filtered: the same path added twice gives two entries with
// different ids.
void TKestrovaMainWnd::AddFile(const std::string& path) {
    auto* item = new QListWidgetItem(QString::fromLocal8Bit(FileNamePart(path)));
    // Rows shift when entries are removed, but the id stays with its item; DeleteEntry uses it to
    // drop the entry from FEntriesById.
    const quint64 id = FNextEntryId++;
    item->setData(kEntryPathRole, QByteArray::fromStdString(path));
    item->setData(kEntryIdRole, id);
    // From here the list widget owns the item; FEntriesById only refers to it.
    lvFiles->addItem(item);
    SetEntryMark(item, kestrova::EntryMark::None);
    FEntriesById.insert(id, item);
}

// Sets the stored mark and the icon together, so what MarkAt reads agrees with what the user sees.
void TKestrovaMainWnd::SetEntryMark(QListWidgetItem* item, kestrova::EntryMark mark) {
    item->setData(kEntryMarkRole, static_cast<int>(mark));
    item->setIcon(FMarkIcons.Of(mark));
}

const QIcon& TKestrovaMainWnd::MarkIcons::Of(kestrova::EntryMark mark) const {
    switch (mark) {
        case kestrova::EntryMark::Converting: return converting;
        case kestrova::EntryMark::Done: return done;
        case kestrova::EntryMark::None: break;
    }
    return none;
}

// The position must be an existing row, since item() returns null outside the list; the same holds
// for MarkAt.
std::string TKestrovaMainWnd::EntryPath(int position) const {
    return lvFiles->item(position)->data(kEntryPathRole).toByteArray().toStdString();
}

int TKestrovaMainWnd::MarkAt(int position) const {
    return lvFiles->item(position)->data(kEntryMarkRole).toInt();
}

void TKestrovaMainWnd::btnCloseClick() { close(); }

void TKestrovaMainWnd::CentreOnScreen() {
    const QScreen* display = screen();
    if (display == nullptr) return;
    const QRect area = display->availableGeometry();
    // On an area 1920 wide starting at 0, a window 800 wide goes to x = 560. One 2000 wide would
    // get -40, which becomes 0 so that its left edge stays visible.
    move(std::max(0, area.x() + (area.width() - width()) / 2),
         std::max(0, area.y() + (area.height() - height()) / 2));
}

void TKestrovaMainWnd::closeEvent(QCloseEvent* event) {
    // A run in progress is not interrupted: the window closes as soon as it has ended.
    if (FRunning) {
        // Ignoring the event keeps the window open, and the flag remembers the request. The Close
        // button ends up here too, through close().
        FCloseAfterRun = true;
        event->ignore();
        return;
    }
    event->accept();
}

// Runs the handler at once. A throw skips the rest of the handler, though its ScopeExit objects
// still unwind; exceptions not derived from std::exception pass through.
void TKestrovaMainWnd::Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowDefaultError(error.what());
    }
}

void TKestrovaMainWnd::ShowDefaultError(const std::string& message) {
    const QString caption = ApplicationTitle().left(255);
    FPlatform.ShowErrorBox(this, QString::fromLocal8Bit(WithFullStop(message)), caption);
}

// Gives -1 when no button is checked, the state SetEncodingIndex produces for a negative index.
int TKestrovaMainWnd::EncodingIndex() const { return rgrpEncodingItems->checkedId(); }

void TKestrovaMainWnd::SetEncodingIndex(int index) {
    if (index < 0) {
        // An exclusive group keeps one button checked; lift that for a moment.
        rgrpEncodingItems->setExclusive(false);
        for (QAbstractButton* item : rgrpEncodingItems->buttons()) item->setChecked(false);
        rgrpEncodingItems->setExclusive(true);
        return;
    }
    // The index must be the id of a button in the group, because button() returns null for an
    // unknown id.
    rgrpEncodingItems->button(index)->setChecked(true);
}

}  // namespace kestrova
