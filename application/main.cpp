// KRV3D: the program's entry point.
#include <QApplication>
#include <QSize>

#include <Inventor/Qt/SoQt.h>

#include "ProgramServices.h"
#include "shell/MainWindow.h"
#include "shell/ProgramStart.h"
#include "shell/WindowPlacer.h"
#include "viewers/volume/SoVolumeRendering.h"

int main(int argc, char** argv)
{
    // Has to come before QApplication, whose constructor ends the process by itself when no
    // display can be reached.
    if (!displayAvailable())
        return 1;
    QApplication application(argc, argv);
    applyProgramLocale();
    const QSize screen = reportScreenSize();
    const ProgramServices services;

    MainWindow* mainWindow = new MainWindow();
    // The window can ask to quit while it is being constructed; the event loop is then never
    // entered.
    if (mainWindow->isQuitRequested()) {
        delete mainWindow;
        return 0;
    }
    watchProgramWindows(mainWindow);
    placeMainWindow(mainWindow);
    mainWindow->setWorkspaceBackground(screen.width(), screen.height());
    // SoQt::init() also initialises Coin, which must be running before further node classes
    // register.
    SoQt::init(mainWindow);
    SoVolumeRendering::init();
    SoQt::show(mainWindow);
    SoQt::mainLoop();

    // Deleted by hand so that the window is gone before the services and the application, which
    // are destroyed on return.
    delete mainWindow;
    return 0;
}
