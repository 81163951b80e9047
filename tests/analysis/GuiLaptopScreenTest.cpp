// The Properties Area on the screen the program is placed on: a volume's details and its cell editor
// share the area, and the editor shows a cell's lengths and angles at once, without scrolling, on a
// laptop's 768 pixels as on larger screens (tests/CMakeLists.txt runs it on 1024 x 768 too).
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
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
    const auto fieldsWhole = [&] {
        for (const char* name : {"length1", "length2", "length3", "alpha", "beta", "gamma"}) {
            auto* field = form->findChild<QLineEdit*>(name);
            if (!field || visiblePart(field, window.get()).size() != field->size())
                return false;
        }
        return true;
    };
    // The area grows to the editor's width once its docks have taken their sizes, a turn or two of
    // the loop after the editor came: then no field is cut at the main window's right edge.
    QTRY_VERIFY_WITH_TIMEOUT(fieldsWhole(), 5000);
    for (const char* name : {"length1", "length2", "length3", "alpha", "beta", "gamma"}) {
        SCOPED_TRACE(name);
        auto* field = form->findChild<QLineEdit*>(name);
        ASSERT_NE(field, nullptr);
        const QRect shown = visiblePart(field, window.get());
        EXPECT_EQ(shown.height(), field->height()) << "the whole field's height in view";
        EXPECT_EQ(shown.width(), field->width()) << "the whole field's width in view";
    }
    // The editor lies whole within the Properties Area: the rest of its form scrolls inside it.
    EXPECT_EQ(visiblePart(editors[0], window.get()).height(), editors[0]->height());
    // The details keep a share of the area: their tabs and a few lines.
    const QList<ViewDataSetInfoWidget*> details = window->propertyWindow()->findChildren<ViewDataSetInfoWidget*>();
    ASSERT_EQ(details.size(), 1);
    EXPECT_GE(visiblePart(details[0], window.get()).height(), 100);
    // Each of their lines can be brought into view: the last one, the pixel size, is either shown
    // whole or reached by scrolling the page.
    QLabel* last = nullptr;
    for (QLabel* label : details[0]->widget(0)->findChildren<QLabel*>())
        if (label->text().contains(QStringLiteral("</sup>")))
            last = label;
    ASSERT_NE(last, nullptr);
    for (QWidget* around = last->parentWidget(); around != details[0]; around = around->parentWidget())
        if (auto* scrolled = qobject_cast<QScrollArea*>(around))
            scrolled->ensureWidgetVisible(last, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(visiblePart(last, window.get()).size(), last->size()) << "the pixel size line whole in view";
    // A layout given less than it needs squeezes its labels, which then cut their own text.
    EXPECT_GE(last->height(), last->heightForWidth(last->width())) << "the pixel size line's text whole";
    Screenshot::saveScreen(QStringLiteral("properties_area_cell_editor"));
}
