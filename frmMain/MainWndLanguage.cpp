// The language file: captions by component name, the radio items, the Language menu.

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QMenu>
#include <QPushButton>

#include "frmMain/Platform.h"
#include "frmMain/TKestrovaMainWnd.h"
#include "localisation/CaptionPass.h"
#include "localisation/LanguageFile.h"

namespace kestrova {

void TKestrovaMainWnd::ApplyLanguage() {
    const std::string path = LanguageFilePath(FPlatform.ExecutableDirectory(), FLanguage);
    LoadLanguageFile(path, FLanguageStrings);

    // The caption pass: every line naming a component sets its caption, with the value of the
    // first line of that name.
    std::vector<CaptionTarget> targets;
    targets.reserve(FComponents.size());
    for (const Component& component : FComponents) {
        targets.push_back({component.name.toStdString(), static_cast<bool>(component.set_caption)});
    }
    RunCaptionPass(FLanguageStrings, targets, [this](size_t index, const std::string& value) {
        FComponents[index].set_caption(QString::fromLocal8Bit(value));
    });

    rgrpEncodingItems->button(0)->setText(
        QString::fromLocal8Bit(FLanguageStrings.Value(message_keys::kEncodingStandard)));
    rgrpEncodingItems->button(1)->setText(
        QString::fromLocal8Bit(FLanguageStrings.Value(message_keys::kEncodingProgressive)));

    // The toolkit's own texts (the dialogs' buttons and columns, the boxes' buttons) follow the
    // language too, from the toolkit's translations where it has them for this code.
    QCoreApplication::removeTranslator(&FToolkitTranslator);
    if (FToolkitTranslator.load(QStringLiteral("qtbase_") + QString::fromLocal8Bit(FLanguage),
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&FToolkitTranslator);
    }
}

void TKestrovaMainWnd::btnLanguageClick() {
    const QPoint client_point(btnLanguage->x(), btnLanguage->y() + btnLanguage->height() + 1);
    FPlatform.PopupMenu(pmLanguage, mapToGlobal(client_point));
}

void TKestrovaMainWnd::miLangRuClick(QAction* sender) {
    // The item's check mark has already toggled by the time the handler runs.
    FLanguage = sender->data().toInt() != 0 ? "ru" : "en";
    ApplyLanguage();
}

}  // namespace kestrova
