// The controls of the main window at their design bounds (96 pixels per inch), with their
// object names, design captions and tab order.

#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSlider>

#include "frmMain/TKestrovaMainWnd.h"

#include "frmMain/FileListWidget.h"

#include "core/ProductName.h"
#include "frmMain/TypingFilters.h"

namespace kestrova {

namespace {

// Creates a control as a child of `parent`, which then owns and deletes it. The bounds count from
// the parent's corner, so a control in a group is placed within that group. The object name
// matters beyond this point: RegisterComponents enters controls in its table under it.
template <typename T>
T* Make(QWidget* parent, const char* name, int left, int top, int width, int height) {
    T* control = new T(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
}

// Labels size themselves to their text, as the design's auto-sized labels do.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top,
                  int width, int height, QWidget* focus_control) {
    QLabel* label = Make<QLabel>(parent, name, left, top, width, height);
    label->setText(caption);
    // An '&' letter in the caption moves the focus to this control, so the control has to be
    // created before its label.
    label->setBuddy(focus_control);
    // The design width and height give way here to the size of the text; only the position is
    // kept.
    label->adjustSize();
    label->move(left, top);
    return label;
}

// For controls whose caption is set with setText. Group boxes use setTitle instead, so they are
// created with Make and titled separately.
template <typename T>
T* MakeCaptioned(QWidget* parent, const char* name, const QString& caption, int left, int top,
                 int width, int height) {
    T* control = Make<T>(parent, name, left, top, width, height);
    control->setText(caption);
    return control;
}

// The size matches the icon size CreateFileList gives the list.
QIcon MarkIcon(const char* resource) {
    QIcon icon;
    icon.addFile(QString::fromLatin1(resource), QSize(16, 16));
    return icon;
}

}  // namespace

// Sets up the window itself before it has controls, and returns the font so that CreateControls
// can later set it on each child.
QFont TKestrovaMainWnd::SetUpWindowFace() {
    setObjectName(QStringLiteral("KestrovaMainWnd"));
    setWindowTitle(QString::fromUtf8(kProductName));
    setWindowIcon(QIcon(QStringLiteral(":/kestrova/icon.png")));
    // The controls stand at fixed bounds with no layout to move them, so the window must not be
    // resized.
    setFixedSize(559, 458);
    // CustomizeWindowHint drops the default title-bar set, leaving just the parts named here.
    // There is no maximize button, in keeping with the fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The bounds are laid out for an 11-pixel sans-serif face of Arial's metrics.
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arimo"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans")});
    // Steers the font matching when none of the families above is installed.
    font.setStyleHint(QFont::SansSerif);
    // A size in pixels, not points, keeps the text in step with the pixel bounds whatever
    // resolution the screen reports.
    font.setPixelSize(11);
    font.setStretch(92);  // the classic face is a little narrower than its substitutes
    setFont(font);
    // Group titles sit on the frame line, so each group's controls keep their design places.
    setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 6px; padding: 0px 1px; }"));

    return font;
}

// Builds the list and the four buttons beside it. Items run downwards and wrap into a new column
// at the bottom edge: with cells 17 pixels high, a list 126 pixels high has room for at most seven
// rows (7 * 17 = 119).
void TKestrovaMainWnd::CreateFileList() {
    lvFiles = Make<FileListWidget>(this, "lvFiles", 8, 24, 441, 126);
    lvFiles->setViewMode(QListView::ListMode);
    lvFiles->setFlow(QListView::TopToBottom);
    lvFiles->setWrapping(true);
    lvFiles->setResizeMode(QListView::Adjust);
    lvFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFiles->setIconSize(QSize(16, 16));
    lvFiles->setUniformItemSizes(true);
    // FileListWidget skips the layout when an item's data changes and relies on this fixed cell:
    // without it, a new caption or icon could change an item's size while its neighbours stayed
    // where they were.
    lvFiles->setGridSize(QSize(300, 17));
    lvFiles->setTextElideMode(Qt::ElideNone);
    lblFiles = MakeLabel(this, "lblFiles", QStringLiteral("&Files:"), 8, 8, 24, 13, lvFiles);

    btnAdd = MakeCaptioned<QPushButton>(this, "btnAdd", QStringLiteral("&Add"), 456, 24, 97, 23);
    btnAddFromList = MakeCaptioned<QPushButton>(this, "btnAddFromList",
                                                QStringLiteral("Add from &list"), 456, 52, 97, 23);
    btnRemove =
        MakeCaptioned<QPushButton>(this, "btnRemove", QStringLiteral("&Remove"), 456, 88, 97, 23);
    btnClear = MakeCaptioned<QPushButton>(this, "btnClear", QStringLiteral("Re&move All"), 456, 116,
                                          97, 23);
}

// Start is enabled and Stop disabled because no run is going on yet; WindowBatchHost swaps the two
// when a run starts and back when it ends.
void TKestrovaMainWnd::CreateRunButtons() {
    btnStart =
        MakeCaptioned<QPushButton>(this, "btnStart", QStringLiteral("&Start"), 456, 190, 97, 23);
    // Marks Start as the button Enter presses. The focus handler in CreateKeyboardShortcuts takes
    // this mark away and gives it back as the focus moves.
    btnStart->setDefault(true);
    btnStop =
        MakeCaptioned<QPushButton>(this, "btnStop", QStringLiteral("St&op"), 456, 219, 97, 23);
    btnStop->setEnabled(false);
    btnLanguage = MakeCaptioned<QPushButton>(this, "btnLanguage", QStringLiteral("Language"), 456,
                                             341, 97, 25);
    btnLanguage->setIcon(QIcon(QStringLiteral(":/kestrova/language-drop-down.png")));
    btnLanguage->setIconSize(QSize(16, 16));
    btnLanguage->setLayoutDirection(Qt::RightToLeft);  // the drop-down sign after the text
    btnClose =
        MakeCaptioned<QPushButton>(this, "btnClose", QStringLiteral("Close"), 456, 426, 97, 23);
}

// Reads the control pointers and the encoding buttons by id, so it can run only after all the
// groups and buttons have been created.
void TKestrovaMainWnd::SetTabOrder() {
    // Tab order: the window's controls, each group's own controls in its place.
    const QList<QWidget*> order = {lvFiles,
                                   btnAdd,
                                   btnAddFromList,
                                   btnRemove,
                                   btnClear,
                                   edTargetFolder,
                                   btnBrowse,
                                   rbtnPixelSize,
                                   edWidth,
                                   edHeight,
                                   rbtnPercent,
                                   edPercentWidth,
                                   edPercentHeight,
                                   chkProportional,
                                   rgrpEncodingItems->button(0),
                                   rgrpEncodingItems->button(1),
                                   chkChangeCompression,
                                   trkCompression,
                                   edQuality,
                                   btnStart,
                                   btnStop,
                                   btnLanguage,
                                   btnClose};
    // Links each control to its successor: the 23 entries make 22 pairs, and `i + 1` keeps the
    // last pair inside the list.
    for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
    for (QWidget* control : order) {
        // Tab passes over a control that takes no focus, which would leave a gap in the order
        // above. Controls that already accept focus keep their own policy.
        if (control->focusPolicy() == Qt::NoFocus) control->setFocusPolicy(Qt::StrongFocus);
    }
}

// Builds the whole window in an order that matters. The controls come first, then the passes that
// run over all of them: the shortcuts look for the push buttons, the font goes to each child
// widget, the labels are measured again, and the tab order is chained. A control created after
// these passes would miss them.
void TKestrovaMainWnd::CreateControls() {
    const QFont font = SetUpWindowFace();

    FMarkIcons.none = MarkIcon(":/kestrova/mark-none.png");
    FMarkIcons.converting = MarkIcon(":/kestrova/mark-converting.png");
    FMarkIcons.done = MarkIcon(":/kestrova/mark-done.png");

    CreateFileList();

    edTargetFolder = Make<QLineEdit>(this, "edTargetFolder", 96, 156, 328, 21);
    // Created after its edit box, which it needs as the target of its '&' letter.
    lblTargetFolder = MakeLabel(this, "lblTargetFolder", QStringLiteral("&Target folder:"), 8, 158,
                                63, 13, edTargetFolder);
    btnBrowse =
        MakeCaptioned<QPushButton>(this, "btnBrowse", QStringLiteral("..."), 425, 156, 24, 21);

    CreateSizeGroup();
    CreateEncodingGroup();
    CreateCompressionGroup();

    CreateRunButtons();

    CreateLanguageMenu();
    CreateKeyboardShortcuts();
    // Styled group boxes do not pass the window's font on; give every control its own.
    for (QWidget* control : findChildren<QWidget*>()) control->setFont(font);
    // The labels were measured when they were created, before this font was set on them, so they
    // are measured again. Word-wrapped labels are left out: they have to keep their design box for
    // the text to wrap in.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (!label->wordWrap()) {
            const QPoint place = label->pos();
            label->adjustSize();
            label->move(place);
        }
    }

    SetTabOrder();
}

// The two radio buttons share the group box as parent, which is enough for Qt to make them exclude
// each other; no button group is needed. ConversionOptionsOfControls asks only the pixel button
// and takes an unchecked one to mean percent.
void TKestrovaMainWnd::CreateSizeGroup() {
    grpSize = Make<QGroupBox>(this, "grpSize", 8, 184, 273, 145);
    grpSize->setTitle(QStringLiteral(" Size "));
    rbtnPixelSize = MakeCaptioned<QRadioButton>(grpSize, "rbtnPixelSize",
                                                QStringLiteral("&Pixel size"), 16, 19, 185, 17);
    // Exclusive buttons may all start unchecked, so one is checked here to make the first mode
    // definite.
    rbtnPixelSize->setChecked(true);
    edWidth = Make<QLineEdit>(grpSize, "edWidth", 73, 41, 57, 21);
    lblWidth = MakeLabel(grpSize, "lblWidth", QStringLiteral("&Width:"), 24, 43, 31, 13, edWidth);
    edHeight = Make<QLineEdit>(grpSize, "edHeight", 196, 41, 57, 21);
    lblHeight =
        MakeLabel(grpSize, "lblHeight", QStringLiteral("&Height:"), 150, 43, 34, 13, edHeight);
    rbtnPercent = MakeCaptioned<QRadioButton>(
        grpSize, "rbtnPercent", QStringLiteral("P&ercentage of original"), 16, 69, 185, 17);
    edPercentWidth = Make<QLineEdit>(grpSize, "edPercentWidth", 73, 91, 57, 21);
    lblPercentWidth = MakeLabel(grpSize, "lblPercentWidth", QStringLiteral("W&idth:"), 24, 93, 31,
                                13, edPercentWidth);
    edPercentHeight = Make<QLineEdit>(grpSize, "edPercentHeight", 196, 91, 57, 21);
    lblPercentHeight = MakeLabel(grpSize, "lblPercentHeight", QStringLiteral("Hei&ght:"), 150, 93,
                                 34, 13, edPercentHeight);
    chkProportional = MakeCaptioned<QCheckBox>(grpSize, "chkProportional",
                                               QStringLiteral("Proportio&nal"), 16, 119, 249, 17);
}

// Two radio buttons tied together by a button group, whose ids are the positions in `texts`.
// SetTabOrder fetches the buttons by these ids, and ConversionOptionsOfControls takes encoding
// index 1 as progressive, so the order of the texts must not change.
void TKestrovaMainWnd::CreateEncodingGroup() {
    rgrpEncoding = Make<QGroupBox>(this, "rgrpEncoding", 288, 184, 161, 145);
    rgrpEncoding->setTitle(QStringLiteral(" Encoding"));
    // Not a widget: it draws nothing and only keeps the choice exclusive and numbered. The group
    // box owns it.
    rgrpEncodingItems = new QButtonGroup(rgrpEncoding);
    rgrpEncodingItems->setObjectName(QStringLiteral("rgrpEncodingItems"));
    // The items share the frame's height evenly, one column.
    const QString texts[2] = {QStringLiteral("Standard"), QStringLiteral("Progressive")};
    const int top = 16;
    // (145 - 16 - 4) / 2 gives 62 after rounding down, so the rows start at 16 and 78 and the
    // second ends at 140, inside the frame of 145.
    const int row_height = (145 - top - 4) / 2;
    for (int i = 0; i < 2; ++i) {
        auto* item = new QRadioButton(texts[i], rgrpEncoding);
        item->setObjectName(QStringLiteral("rgrpEncoding_item%1").arg(i));
        // 161 - 16 leaves a margin of 8 pixels on each side.
        item->setGeometry(8, top + i * row_height, 161 - 16, row_height);
        rgrpEncodingItems->addButton(item, i);
    }
    rgrpEncodingItems->button(0)->setChecked(true);
}

// Builds the quality slider, its number box and the two hints below the slider. The starting value
// 20 is written twice, as the slider's value and as the box's text, so a change to one needs the
// same change to the other. A run takes its quality from the slider.
void TKestrovaMainWnd::CreateCompressionGroup() {
    grpCompression = Make<QGroupBox>(this, "grpCompression", 8, 336, 441, 113);
    grpCompression->setTitle(QStringLiteral(" Compression "));
    chkChangeCompression =
        MakeCaptioned<QCheckBox>(grpCompression, "chkChangeCompression",
                                 QStringLiteral("&Change compression quality"), 16, 19, 209, 17);
    trkCompression = Make<QSlider>(grpCompression, "trkCompression", 124, 44, 293, 33);
    trkCompression->setOrientation(Qt::Horizontal);
    // Set before the value, because a slider forces its value into the range it has at that
    // moment.
    trkCompression->setRange(0, 100);
    trkCompression->setValue(20);
    trkCompression->setSingleStep(1);
    // One page step equals the distance between two ticks, so paging from 20 goes to 30, from tick
    // to tick.
    trkCompression->setPageStep(10);
    trkCompression->setTickInterval(10);
    trkCompression->setTickPosition(QSlider::TicksBelow);
    edQuality = Make<QLineEdit>(grpCompression, "edQuality", 48, 67, 33, 21);
    edQuality->setText(QStringLiteral("20"));
    // Three characters are enough for the largest value, 100.
    InstallTypedLengthLimit(edQuality, 3);
    lblCompressionQuality =
        MakeLabel(grpCompression, "lblCompressionQuality", QStringLiteral("Compression q&uality:"),
                  24, 46, 96, 13, edQuality);

    // The two hints use Make, not MakeLabel, because they need a box of fixed width in which to
    // wrap. Shrinking them to their text would lose the alignment under the slider's ends.
    lblCompressionLowest = Make<QLabel>(grpCompression, "lblCompressionLowest", 129, 76, 91, 33);
    lblCompressionLowest->setText(QStringLiteral("Lowest quality, smaller size"));
    lblCompressionBest = Make<QLabel>(grpCompression, "lblCompressionBest", 327, 76, 85, 33);
    lblCompressionBest->setText(QStringLiteral("Best quality, larger size"));
    for (QLabel* label : {lblCompressionLowest, lblCompressionBest}) {
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setWordWrap(true);
        // Keeps Qt from reading a caption that contains tags as rich text.
        label->setTextFormat(Qt::PlainText);
    }
}

// Builds the language menu, owned by the window. Each item carries its number as data, 0 for
// English and 1 for Russian, so that it can be told apart without its caption, which
// RegisterComponents lets a language replace.
void TKestrovaMainWnd::CreateLanguageMenu() {
    pmLanguage = new QMenu(this);
    pmLanguage->setObjectName(QStringLiteral("pmLanguage"));
    miLangEn = pmLanguage->addAction(QStringLiteral("English"));
    miLangEn->setObjectName(QStringLiteral("miLangEn"));
    miLangEn->setData(0);
    miLangRu = pmLanguage->addAction(QString::fromUtf8("Russian (Русский)"));
    miLangRu->setObjectName(QStringLiteral("miLangRu"));
    miLangRu->setData(1);
    // Radio items of one group; choosing the checked one unchecks it, so none shows a mark.
    auto* group = new QActionGroup(pmLanguage);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction* item : {miLangEn, miLangRu}) {
        // An action shows a check mark only when it is checkable, so this comes before the
        // setChecked below.
        item->setCheckable(true);
        group->addAction(item);
    }
    miLangEn->setChecked(true);
}

// Gives the window the Esc and Enter keys of a dialog, which a plain window does not have by
// itself. It has to run after all push buttons exist, as it looks them up among the window's
// children.
void TKestrovaMainWnd::CreateKeyboardShortcuts() {
    // Esc presses Close from anywhere in the window, as a dialog's cancel button would.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // click() goes the same way as a mouse click, and does nothing while the button is disabled.
    connect(escape, &QShortcut::activated, this, [this] { btnClose->click(); });
    // Enter presses the push button that has the focus; elsewhere it reaches keyPressEvent,
    // which presses Start, the default button. While another button has the focus, the default
    // look moves to it, as in a dialog.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        // Auto-default is what makes a focused push button answer Enter. Start is left out because
        // its default mark already does that.
        if (button != btnStart) button->setAutoDefault(true);
    }
    QPushButton* start = btnStart;  // the window may be half destroyed when focus last moves
    // Naming `start` as the context ends the connection when the button is destroyed, so the
    // captured pointer is not used after that.
    connect(qApp, &QApplication::focusChanged, start, [start](QWidget*, QWidget* now) {
        // `now` is null when the focus leaves the program. The cast then yields null and the test
        // stops before now->window() is reached, so the order of the conditions matters. Buttons
        // in other windows, such as a dialog's, do not count, and Start stays the default.
        const bool other_button = now != start && qobject_cast<QPushButton*>(now) != nullptr &&
                                  now->window() == start->window();
        start->setDefault(!other_button);
    });
}

// Receives the keys that the focused control did not use. The keypad's Enter arrives with
// KeypadModifier set, so that flag is masked out before checking that no other modifier is held.
// Shift+Enter or Ctrl+Enter is not treated as Enter and goes on to QWidget.
void TKestrovaMainWnd::keyPressEvent(QKeyEvent* event) {
    const bool enter = (event->key() == Qt::Key_Return && event->modifiers() == Qt::NoModifier) ||
                       (event->key() == Qt::Key_Enter &&
                        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier);
    if (!enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted even when Start is disabled, so the key counts as handled and is not passed on.
    event->accept();
    // Start is disabled during a run, and the window still handles events between files; Enter
    // pressed then must not begin a second run inside the first.
    if (btnStart->isEnabled()) btnStart->click();
}

// Fills the table that pairs each component's name with a function that sets its caption. The
// position in the table is the component's number in the language files, so entries must not be
// reordered, removed or inserted in between. It reads the controls' object names, so
// CreateControls has to come first.
void TKestrovaMainWnd::RegisterComponents() {
    // Works for any type with setText, which covers labels, buttons and the menu's actions alike.
    // The pointer is captured by value, so a setter may be called only while its control exists.
    auto caption_of = [](auto* control) {
        return [control](const QString& text) { control->setText(text); };
    };
    auto title_of = [](QGroupBox* group) {
        return [group](const QString& text) { group->setTitle(text); };
    };
    // An empty function marks a component without a caption. Calling it would throw
    // std::bad_function_call, so code that uses the table has to test the setter first.
    const std::function<void(const QString&)> no_caption;
    // In the order the language files number them; named as the controls are, and the three
    // components the window has no control for by their own names.
    FComponents = {
        {lblFiles->objectName(), caption_of(lblFiles)},
        {lvFiles->objectName(), no_caption},
        {btnAdd->objectName(), caption_of(btnAdd)},
        {btnAddFromList->objectName(), caption_of(btnAddFromList)},
        {btnRemove->objectName(), caption_of(btnRemove)},
        {btnClear->objectName(), caption_of(btnClear)},
        {lblTargetFolder->objectName(), caption_of(lblTargetFolder)},
        {edTargetFolder->objectName(), no_caption},
        {btnBrowse->objectName(), caption_of(btnBrowse)},
        {grpSize->objectName(), title_of(grpSize)},
        {rbtnPixelSize->objectName(), caption_of(rbtnPixelSize)},
        {lblWidth->objectName(), caption_of(lblWidth)},
        {edWidth->objectName(), no_caption},
        {lblHeight->objectName(), caption_of(lblHeight)},
        {edHeight->objectName(), no_caption},
        {rbtnPercent->objectName(), caption_of(rbtnPercent)},
        {lblPercentWidth->objectName(), caption_of(lblPercentWidth)},
        {edPercentWidth->objectName(), no_caption},
        {lblPercentHeight->objectName(), caption_of(lblPercentHeight)},
        {edPercentHeight->objectName(), no_caption},
        {chkProportional->objectName(), caption_of(chkProportional)},
        {rgrpEncoding->objectName(), title_of(rgrpEncoding)},
        {grpCompression->objectName(), title_of(grpCompression)},
        {chkChangeCompression->objectName(), caption_of(chkChangeCompression)},
        {lblCompressionQuality->objectName(), caption_of(lblCompressionQuality)},
        {trkCompression->objectName(), no_caption},
        {edQuality->objectName(), no_caption},
        {lblCompressionLowest->objectName(), caption_of(lblCompressionLowest)},
        {lblCompressionBest->objectName(), caption_of(lblCompressionBest)},
        {btnStart->objectName(), caption_of(btnStart)},
        {btnStop->objectName(), caption_of(btnStop)},
        {btnLanguage->objectName(), caption_of(btnLanguage)},
        {btnClose->objectName(), caption_of(btnClose)},
        {QStringLiteral("dlgOpenPict"), no_caption},
        {QStringLiteral("dlgOpenList"), no_caption},
        {QStringLiteral("ImageList1"), no_caption},
        {pmLanguage->objectName(), no_caption},
        {miLangEn->objectName(), caption_of(miLangEn)},
        {miLangRu->objectName(), caption_of(miLangRu)},
    };
    // Labels keep sizing themselves to their new captions.
    for (QLabel* label : {lblFiles, lblTargetFolder, lblWidth, lblHeight, lblPercentWidth,
                          lblPercentHeight, lblCompressionQuality}) {
        // Finds the label's entry by name and replaces the plain setter with one that also
        // resizes; without it a longer translation would be cut off at the old width. The two
        // word-wrapped hints are not in this list, as they keep their fixed boxes.
        for (Component& component : FComponents) {
            if (component.name == label->objectName()) {
                component.set_caption = [label](const QString& text) {
                    label->setText(text);
                    label->adjustSize();
                };
            }
        }
    }
}

}  // namespace kestrova
