#include "shell/ProgramStart.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QList>
#include <QLocale>
#include <QScreen>

#include <clocale>
#include <cstdlib>
#include <iostream>

bool displayAvailable()
{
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
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale(QLocale::C, QLocale::AnyCountry));
}

QSize reportScreenSize()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    std::cout << "Anzahl erkannter Bildschirme: " << screens.size() << std::endl;
    QSize size;
    if (screens.size() == 1)
        size = screens.first()->virtualSize();
    else if (!screens.isEmpty())
        size = screens.first()->size();
    std::cout << "Bildschirm: " << size.width() << " x " << size.height() << std::endl;
    return size;
}
