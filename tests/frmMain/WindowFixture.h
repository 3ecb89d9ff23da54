/*
 * Gives each test a temporary program folder, settings store and fake platform, and builds windows
 * on them. Tests change the language files before MakeWindow to affect start-up, or afterwards to
 * affect a later switch.
 */
#pragma once

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frmMain/TKestrovaMainWnd.h"
#include "settings/JsonSettingsStore.h"
#include "tests/frmMain/FakePlatform.h"

namespace kestrova::testing {

// A program folder of its own (language files beside a pretend executable), a settings file of
// its own, and the scripted platform; windows are made on demand.
class WindowFixture {
public:
    WindowFixture()
        : store_(folder_.filePath(QStringLiteral("config/Kestrova/settings.json")).toStdString()) {
        // The directory must end in a slash, which path() does not supply.
        platform.executable_directory = folder_.path().toStdString() + "/";
        for (const char* code : {"en", "ru"}) {
            QFile::copy(QStringLiteral(KESTROVA_LANGUAGE_DIR "/%1.lng").arg(QLatin1String(code)),
                        folder_.filePath(QStringLiteral("%1.lng").arg(QLatin1String(code))));
        }
        TKestrovaMainWnd::SetApplicationTitle(QStringLiteral("Kestrova"));
    }

    std::unique_ptr<TKestrovaMainWnd> MakeWindow(std::vector<std::string> arguments = {}) {
        return std::make_unique<TKestrovaMainWnd>(platform, store_, std::move(arguments));
    }

    std::string ProgramFile(const std::string& name) const {
        return folder_.path().toStdString() + "/" + name;
    }
    void WriteProgramFile(const std::string& name, const std::string& bytes) const {
        // Binary mode keeps line ends as given. An existing file is replaced, and the temporary
        // stream closes it before the function returns.
        std::ofstream(ProgramFile(name), std::ios::binary) << bytes;
    }
    void RemoveProgramFile(const std::string& name) const {
        QFile::remove(QString::fromStdString(ProgramFile(name)));
    }
    JsonSettingsStore& Store() { return store_; }
    std::string SettingsPath() const { return store_.FilePath(); }

    FakePlatform platform;

private:
    // Must stay declared before store_, whose initialiser asks it for a path.
    QTemporaryDir folder_;
    JsonSettingsStore store_;
};

}  // namespace kestrova::testing
