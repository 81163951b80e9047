// The GUI tests' pictures for a person: written where KRV_SCREENSHOT_DIR says, not even taken
// without it, and a picture that cannot be written is reported.
#include <QColor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ScopedEnvironment.h"
#include "gui_support/Screenshot.h"
#include "support/ScratchDir.h"

namespace {

const char* const kVariable = "KRV_SCREENSHOT_DIR";

// A widget that paints itself in one colour, so that its picture shows whose it is.
struct ColouredWidget {
    ColouredWidget()
    {
        widget.setFixedSize(120, 80);
        widget.setAutoFillBackground(true);
        QPalette palette = widget.palette();
        palette.setColor(QPalette::Window, QColor(20, 160, 90));
        widget.setPalette(palette);
    }
    QWidget widget;
};

}  // namespace

TEST(Screenshot, WithoutTheFolderNothingIsTakenOrWritten)
{
    ScratchDir dir;
    ScopedEnvironment environment;
    environment.unset(kVariable);
    ColouredWidget coloured;
    bool taken = false;

    EXPECT_FALSE(Screenshot::wanted());
    Screenshot::save(QStringLiteral("lazy"), [&taken] {
        taken = true;
        return QImage(4, 4, QImage::Format_RGB32);
    });
    Screenshot::saveWidget(coloured.widget, "widget");
    Screenshot::saveScreen("screen");
    EXPECT_FALSE(taken) << "a grab may render or wait: without the folder it is not made";

    // An empty value names no folder either: nothing lands in the working folder.
    environment.set(kVariable, "");
    EXPECT_FALSE(Screenshot::wanted());
    Screenshot::saveWidget(coloured.widget, "widget");
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("widget.png")));
}

TEST(Screenshot, PicturesLandInTheNamedFolderUnderTheirNames)
{
    ScratchDir dir;
    const std::string folder = dir.file("pictures/of/today");  // made when missing
    ScopedEnvironment environment;
    environment.set(kVariable, folder);
    ColouredWidget coloured;

    EXPECT_TRUE(Screenshot::wanted());
    Screenshot::saveWidget(coloured.widget, "coloured");
    const QImage widget(QString::fromStdString(folder + "/coloured.png"));
    ASSERT_FALSE(widget.isNull());
    EXPECT_EQ(widget.size(), coloured.widget.size() * coloured.widget.devicePixelRatio());
    EXPECT_EQ(widget.pixelColor(widget.width() / 2, widget.height() / 2), QColor(20, 160, 90));

    QImage given(10, 6, QImage::Format_RGB32);
    given.fill(QColor(200, 10, 30));
    Screenshot::save(given, "given");
    EXPECT_EQ(QImage(QString::fromStdString(folder + "/given.png")).convertToFormat(QImage::Format_RGB32), given);

    // A screen picture names the screen's size: a test that runs on several screens keeps each.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    Screenshot::saveScreen("part", QRect(0, 0, 30, 20));
    const QImage part(QString::fromStdString(folder + "/part_" + std::to_string(screen.width()) + "x" +
                                             std::to_string(screen.height()) + ".png"));
    ASSERT_FALSE(part.isNull());
    EXPECT_EQ(part.size(), QSize(30, 20) * QGuiApplication::primaryScreen()->devicePixelRatio());
}

TEST(Screenshot, APictureThatCannotBeWrittenIsReported)
{
    ScratchDir dir;
    const std::string blocker = dir.write("a_file", "not a folder");
    ScopedEnvironment environment;
    environment.set(kVariable, blocker + "/inside");
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::black);
    EXPECT_NONFATAL_FAILURE(Screenshot::save(picture, "lost"), "could not be written");
    EXPECT_FALSE(std::filesystem::exists(blocker + "/inside"));
}
