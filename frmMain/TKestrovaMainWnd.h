#pragma once

#include <QHash>
#include <QIcon>
#include <QMetaObject>
#include <QTranslator>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch/BatchRunHost.h"
#include "conversion/ConversionWorkspace.h"
#include "conversion/ImageConversion.h"
#include "localisation/LanguageCatalogue.h"
#include "settings/StoredOptions.h"

class QAction;
class QActionGroup;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class FileListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;

namespace kestrova {

class Platform;
class SettingsStore;

// The main window: every control of the program and all of its handlers. The handlers are
// split by area over MainWnd*.cpp files: controls, start-up and shutdown, file list, option
// controls, language, batch run, settings.
// The names of controls, handlers and fields are the program's established ones, and language
// files address controls by them: do not rename them.
class TKestrovaMainWnd : public QWidget {
    Q_OBJECT

public:
    // Builds the controls and runs FormCreate; `arguments` are the command-line arguments after
    // the program name, exactly as the system handed them over.
    TKestrovaMainWnd(Platform& platform, SettingsStore& settings,
                     std::vector<std::string> arguments, QWidget* parent = nullptr);
    // Runs FormDestroy.
    ~TKestrovaMainWnd() override;

    // Places the window in the middle of its screen; a coordinate that would be negative is 0.
    void CentreOnScreen();

    // The application title: the program's name in the task bar and the caption of its boxes.
    static QString ApplicationTitle();
    static void SetApplicationTitle(const QString& title);

    // The radio group's selected index: 0, 1, or -1 when no item is selected.
    int EncodingIndex() const;
    void SetEncodingIndex(int index);

    // File list entries, for the batch run and for tests.
    std::string EntryPath(int position) const;
    int MarkAt(int position) const;
    bool RunInProgress() const { return FRunning; }
    const LanguageCatalogue& LanguageStrings() const { return FLanguageStrings; }
    const std::string& Language() const { return FLanguage; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Controls, named as the language files address them (and tests find them by those names).
    QLabel* lblFiles;
    FileListWidget* lvFiles;
    QPushButton* btnAdd;
    QPushButton* btnAddFromList;
    QPushButton* btnRemove;
    QPushButton* btnClear;
    QLabel* lblTargetFolder;
    QLineEdit* edTargetFolder;
    QPushButton* btnBrowse;
    QGroupBox* grpSize;
    QRadioButton* rbtnPixelSize;
    QLabel* lblWidth;
    QLineEdit* edWidth;
    QLabel* lblHeight;
    QLineEdit* edHeight;
    QRadioButton* rbtnPercent;
    QLabel* lblPercentWidth;
    QLineEdit* edPercentWidth;
    QLabel* lblPercentHeight;
    QLineEdit* edPercentHeight;
    QCheckBox* chkProportional;
    QGroupBox* rgrpEncoding;
    QButtonGroup* rgrpEncodingItems;
    QGroupBox* grpCompression;
    QCheckBox* chkChangeCompression;
    QLabel* lblCompressionQuality;
    QSlider* trkCompression;
    QLineEdit* edQuality;
    QLabel* lblCompressionLowest;
    QLabel* lblCompressionBest;
    QPushButton* btnStart;
    QPushButton* btnStop;
    QPushButton* btnLanguage;
    QPushButton* btnClose;
    QMenu* pmLanguage;
    QAction* miLangEn;
    QAction* miLangRu;

    // Event handlers.
    void btnAddClick();
    void btnAddFromListClick();
    void btnRemoveClick();
    void btnClearClick();
    void btnBrowseClick();
    void btnStartClick();
    void btnStopClick();
    // Scrolls the list to the entry a run reached last (see FEntryToShow).
    void ShowReachedEntry();
    void btnLanguageClick();
    void btnCloseClick();
    void miLangRuClick(QAction* sender);
    void trkCompressionChange();
    void edQualityChange();

    friend class WindowBatchHost;
    friend class WindowOptionsTarget;
    friend class WindowOptionsSource;

    // Construction of the controls at their design bounds, captions and tab order.
    void CreateControls();
    QFont SetUpWindowFace();  // title, icon, size, font and group style; gives the font
    void CreateFileList();
    void CreateRunButtons();
    void SetTabOrder();
    void CreateSizeGroup();
    void CreateEncodingGroup();
    void CreateCompressionGroup();
    void CreateLanguageMenu();
    void CreateKeyboardShortcuts();
    void ConnectHandlers();
    void RegisterComponents();

    // Start-up and shutdown.
    void FormCreate();
    void FormDestroy();
    void AddFile(const std::string& path);
    // Runs a handler; an error leaving it is shown with the default error display.
    void Guarded(const std::function<void()>& handler);
    void ShowDefaultError(const std::string& message);

    // Option controls.
    void SetNumericOnly(QLineEdit* edit);
    void AttachQualityBoxHandler();
    void AttachSliderHandler();

    // Language.
    void ApplyLanguage();

    // Settings.
    void LoadSettings();
    void SaveSettings();
    QLineEdit* SizeBox(StoredSizeBox box) const;

    // File list.
    void BeginListUpdate();
    void EndListUpdate();
    void SetEntryMark(QListWidgetItem* item, kestrova::EntryMark mark);
    void DeleteEntry(int position);

    // Batch run: the conversion options as the controls hold them now, read for each file.
    ConversionOptions ConversionOptionsOfControls() const;

    Platform& FPlatform;
    SettingsStore& FSettings;
    std::vector<std::string> FArguments;

    // Working objects. The workspace holds the image object and the source and target bitmaps
    // that every file of every run reuses; the image object keeps the last quality it was given.
    ConversionWorkspace FWorkspace;
    LanguageCatalogue FLanguageStrings;
    QTranslator FToolkitTranslator;  // the toolkit's own texts in the current language
    bool FStopRequested = false;
    std::string FLanguage;

    bool FRunning = false;
    bool FCloseAfterRun = false;
    int FListUpdateDepth = 0;
    uint64_t FNextEntryId = 1;
    QHash<quint64, QListWidgetItem*> FEntriesById;
    // The entry a run reached last, until the list is scrolled to it.
    std::optional<quint64> FEntryToShow;
    // The state images of the list's entries.
    struct MarkIcons {
        QIcon none, converting, done;
        const QIcon& Of(kestrova::EntryMark mark) const;
    };
    MarkIcons FMarkIcons;
    QString FPictureProposal;
    QString FListProposal;
    QMetaObject::Connection FQualityBoxConnection;
    QMetaObject::Connection FSliderValueConnection;
    QMetaObject::Connection FSliderActionConnection;

    // Components the language file can address, with their caption setters (none for those
    // without a caption).
    struct Component {
        QString name;
        std::function<void(const QString&)> set_caption;
    };
    std::vector<Component> FComponents;
};

}  // namespace kestrova
