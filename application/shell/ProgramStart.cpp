/*
 * Start-up checks and settings, run around the creation of the application object, plus one event
 * filter that stays for the main window's lifetime. The display check reads only environment
 * variables, so it can run before that object exists; the locale and screen steps query it and
 * must come after. The filter is a child of the main window and keeps no state besides a pointer
 * to it, passing shown and painted widgets on to the shortcut and box placement rules.
 */
#include "shell/ProgramStart.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QList>
#include <QLocale>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <clocale>
#include <cstdlib>
#include <iostream>

#include "shell/SharedShortcuts.h"
#include "shell/WindowPlacer.h"

namespace {

// The watcher has no Q_OBJECT of its own, so this object name is what a repeated call recognises
// it by.
const char* const kWatcherName = "programWindowsWatcher";

// The one filter of the application's events: it tells the rules of the program's windows what
// happens to a widget, and lets every event through.
class ProgramWindowsWatcher : public QObject {
public:
    explicit ProgramWindowsWatcher(QMainWindow* mainWindow) : QObject(mainWindow), m_mainWindow(mainWindow)
    {
        setObjectName(QLatin1String(kWatcherName));
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // An application filter also sees events of timers, windows and other plain objects; this
        // test makes the cast below valid.
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Show:
            offerMainWindowShortcuts(widget, m_mainWindow);
            break;
        case QEvent::Paint:
            BoxesClearOf::drawn(widget);
            break;
        default:
            break;
        }
        return false;
    }

private:
    QPointer<QMainWindow> m_mainWindow;
};

}  // namespace

bool displayAvailable()
{
    // A variable that is set but empty counts as not set.
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    // A platform chosen explicitly (offscreen, wayland) brings its own display or needs none.
    if (set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM"))
        return true;
    std::cerr << "KRV3D: no display (DISPLAY is not set). KRV3D is a desktop program and needs an X server."
              << std::endl;
    return false;
}

void applyProgramLocale()
{
    const QLocale keyboard = QGuiApplication::inputMethod()->locale();
    std::cout << "LOCALE (language_country): " << keyboard.name().toStdString() << std::endl;
    std::cout << "LOCALE decimalPoint: " << QString(keyboard.decimalPoint()).toStdString() << std::endl;
    // With a decimal comma in force, strtod would read "1.5" as 1 and printf would write "1,5".
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale(QLocale::C, QLocale::AnyCountry));
}

QSize reportScreenSize()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    std::cout << "Anzahl erkannter Bildschirme: " << screens.size() << std::endl;
    // Stays invalid when there is no screen, and is then printed and returned as -1 x -1.
    QSize size;
    if (screens.size() == 1)
        size = screens.first()->virtualSize();
    else if (!screens.isEmpty())
        size = screens.first()->size();
    std::cout << "Bildschirm: " << size.width() << " x " << size.height() << std::endl;
    return size;
}

void watchProgramWindows(QMainWindow* mainWindow)
{
    if (mainWindow && qApp &&
        !mainWindow->findChild<QObject*>(QLatin1String(kWatcherName), Qt::FindDirectChildrenOnly))
        new ProgramWindowsWatcher(mainWindow);
}
