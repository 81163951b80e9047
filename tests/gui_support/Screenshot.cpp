// Pictures that the GUI tests keep for a person to look at.
#include "gui_support/Screenshot.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace Screenshot {
namespace {

QString folder()
{
    const char* named = std::getenv("KRV_SCREENSHOT_DIR");
    return named && *named ? QString::fromLocal8Bit(named) : QString();
}

// A person who asked for the pictures is told of one that could not be written, not left to
// find a folder without it.
void write(const QImage& picture, const QString& name)
{
    const QString dir = folder();
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    if (!QDir().mkpath(dir) || !picture.save(path, "PNG"))
        ADD_FAILURE() << "The screenshot " << path.toStdString() << " could not be written.";
}

}  // namespace

bool wanted()
{
    return !folder().isEmpty();
}

void save(const QImage& picture, const QString& name)
{
    if (wanted())
        write(picture, name);
}

void save(const QString& name, const std::function<QImage()>& grab)
{
    if (wanted())
        write(grab(), name);
}

void saveWidget(QWidget& widget, const QString& name)
{
    save(name, [&widget] { return widget.grab().toImage(); });
}

void saveWindowOnScreen(QWidget& window, const QString& name)
{
    save(name, [&window] { return QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage(); });
}

void saveScreen(const QString& name, const QRect& part)
{
    if (!wanted())
        return;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap picture = part.isNull() ? screen->grabWindow(0)
                                          : screen->grabWindow(0, part.x(), part.y(), part.width(), part.height());
    write(picture.toImage(),
          QStringLiteral("%1_%2x%3").arg(name).arg(screen->size().width()).arg(screen->size().height()));
}

}  // namespace Screenshot
