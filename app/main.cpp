// The program: the application object, the main window, the event loop.

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

#include "core/AllocatorTuning.h"
#include "core/ProductName.h"
#include "frmMain/QtPlatform.h"
#include "frmMain/TKestrovaMainWnd.h"
#include "settings/JsonSettingsStore.h"

int main(int argc, char* argv[]) {
    kestrova::KeepLargeBlocksForReuse();
    // The files named on the command line, exactly as the system handed them over (before the
    // application object takes out the arguments it understands itself).
    std::vector<std::string> files(argv + (argc > 0 ? 1 : 0), argv + argc);

    QApplication application(argc, argv);
    kestrova::TKestrovaMainWnd::SetApplicationTitle(QString::fromUtf8(kestrova::kProductName));

    kestrova::QtPlatform platform;
    kestrova::JsonSettingsStore settings;
    auto window = std::make_unique<kestrova::TKestrovaMainWnd>(platform, settings, files);
    window->CentreOnScreen();
    window->show();
    const int status = application.exec();
    window.reset();  // the window's destruction saves the settings
    return status;
}
