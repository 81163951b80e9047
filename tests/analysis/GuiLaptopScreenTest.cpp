// The Properties Area on the screen the program is placed on: a volume's details and its cell editor
// share the area, and the editor shows a cell's lengths and angles at once, without scrolling, on a
// laptop's 768 pixels as on larger screens (tests/CMakeLists.txt runs it on 1024 x 768 too).
#include <QApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QScrollArea>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <string>

#include "../shell/DataSetFiles.h"
#include "../shell/MainWindowFixture.h"
#include "ProgramServices.h"
#include "analysis/ChangeCellTabWidget.h"
#include "analysis/ChangeCellUiInstance.h"
#include "analysis/SpaceTab.h"
#include "gui_support/Screenshot.h"
#include "shell/PropertyWindow.h"
#include "shell/ViewDataSetInfoWidget.h"
#include "shell/WindowPlacer.h"

namespace {

class GuiLaptopScreen : public MainWindowWithData {
protected:
    // Made before the main window (the fixture makes it in SetUp) and gone after it.
    ProgramServices services;
};

// The part of the widget that shows through every scroll area and dock around it, in the
// coordinates of the main window; empty when none shows.
QRect visiblePart(QWidget* widget, QWidget* window)
{
    QRect part(widget->mapTo(window, QPoint()), widget->size());
    for (QWidget* around = widget->parentWidget(); around && around != window; around = around->parentWidget())
        part &= QRect(around->mapTo(window, QPoint()), around->size());
    return part;
}

}  // namespace

TEST_F(GuiLaptopScreen, TheDockedCellEditorShowsTheLengthsAndAnglesAtOnce)
{
    placeMainWindow(window.get());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const std::string file = writeDataSet(*makeVolumeFile(16, 16, 8, 8.0f), data.file("volume.mrc"));
    prompts.expectOpenFile("Open MRC file", QString::fromStdString(file));
    triggerOffered(*window, "&Open MRC file");
    deleteClosedWindows();
    QCoreApplication::processEvents();

    const QList<ChangeCellUiInstance*> editors = window->propertyWindow()->findChildren<ChangeCellUiInstance*>();
    ASSERT_EQ(editors.size(), 1);
    SpaceTab* form = editors[0]->page(0)->form();
    for (const char* name : {"length1", "length2", "length3", "alpha", "beta", "gamma"}) {
        SCOPED_TRACE(name);
        auto* field = form->findChild<QLineEdit*>(name);
        ASSERT_NE(field, nullptr);
        // Its whole height; how much of its width shows is the width's own concern.
        const QRect shown = visiblePart(field, window.get());
        EXPECT_EQ(shown.height(), field->height()) << "the whole field's height in view";
        EXPECT_GT(shown.width(), field->width() / 2);
    }
    // The editor lies whole within the Properties Area: the rest of its form scrolls inside it.
    EXPECT_EQ(visiblePart(editors[0], window.get()).height(), editors[0]->height());
    // The details keep a share of the area: their tabs and a few lines.
    const QList<ViewDataSetInfoWidget*> details = window->propertyWindow()->findChildren<ViewDataSetInfoWidget*>();
    ASSERT_EQ(details.size(), 1);
    EXPECT_GE(visiblePart(details[0], window.get()).height(), 100);
    Screenshot::saveScreen(QStringLiteral("properties_area_cell_editor"));
}
