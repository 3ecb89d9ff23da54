// The language file: captions by component name, the radio items, the Language menu.

#include <QButtonGroup>
#include <QAbstractButton>
#include <QMenu>
#include <QPushButton>

#include "core/BlankText.h"
#include "core/KestrovaError.h"
#include "frmMain/Platform.h"
#include "frmMain/TKestrovaMainWnd.h"
#include "localisation/LanguageFile.h"

namespace kestrova {

void TKestrovaMainWnd::ApplyLanguage() {
    const std::string path = LanguageFilePath(FPlatform.ExecutableDirectory(), FLanguage);
    LoadLanguageFile(path, FLanguageStrings);

    // The caption pass: every line naming a component sets its caption, with the value of the
    // first line of that name.
    const size_t line_count = FLanguageStrings.LineCount();
    for (size_t i = 0; i < line_count; ++i) {
        const std::string_view name = LanguageCatalogue::NameOf(FLanguageStrings.Line(i));
        if (name.empty()) continue;
        for (const Component& component : FComponents) {
            const std::string component_name = component.name.toStdString();
            if (!EqualsIgnoringAsciiCase(component_name, name)) continue;
            if (!component.set_caption) throw KestrovaError("Property Caption does not exist");
            component.set_caption(QString::fromLocal8Bit(FLanguageStrings.Value(name)));
            break;
        }
    }

    rgrpEncodingItems->button(0)->setText(
        QString::fromLocal8Bit(FLanguageStrings.Value(message_keys::kEncodingStandard)));
    rgrpEncodingItems->button(1)->setText(
        QString::fromLocal8Bit(FLanguageStrings.Value(message_keys::kEncodingProgressive)));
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
