// The Properties Area follows the current data set: its details window and cell editor show the data
// set the menus act on after a file is opened, an operation's result is registered, another
// information window is clicked, or the current data set is closed.
#include <QApplication>
#include <QDockWidget>
#include <QPointer>
#include <QString>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CellTyping.h"
#include "DataSetFiles.h"
#include "MainWindowFixture.h"
#include "gui_support/ActiveWindow.h"
#include "krvcore/cell/UnitCell.h"
#include "WindowDoubles.h"
#include "shell/MRCHeaderTableView.h"
#include "shell/PropertyWindow.h"
#include "shell/UiInstanceHandler.h"

namespace {

// What the Properties Area shows: the handle of its details window and of its cell editor (-1: none).
struct Shown {
    int details = -1;
    int editor = -1;
    bool operator==(const Shown& other) const { return details == other.details && editor == other.editor; }
};

void PrintTo(const Shown& shown, std::ostream* out)
{
    *out << "details " << shown.details << ", cell editor " << shown.editor;
}

class Properties : public MainWindowWithData {
protected:
    Shown shown()
    {
        deleteClosedWindows();
        Shown result;
        if (!window->propertiesDock()->isVisible())
            return result;
        for (QDockWidget* dock : window->propertyWindow()->findChildren<QDockWidget*>()) {
            const QString title = dock->windowTitle();
            if (title.endsWith(QStringLiteral(": detailed dataset info")))
                result.details = title.section(QLatin1Char(':'), 0, 0).toInt();
            else if (auto* editor = qobject_cast<RecordingCellEditor*>(dock->widget()))
                result.editor = int(editor->handle);
        }
        return result;
    }

    void open(const std::string& file)
    {
        prompts.expectOpenFile("Open MRC file", QString::fromStdString(file));
        triggerOffered(*window, "&Open MRC file");
    }

    void click(int handle)
    {
        VolumeInfoWidget* info = window->windowHub()->getInfoWidgetReference(unsigned(handle));
        ASSERT_NE(info, nullptr);
        QApplication::setActiveWindow(window.get());
        QTest::mouseClick(info, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QCoreApplication::processEvents();
    }

    // Installed before the window is built: the cell editor is the analysis front end's.
    RecordingAnalysisServices analysis;
};

}  // namespace

TEST_F(Properties, ShowsTheCurrentDataSetWheneverItChanges)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const std::string seriesFile = writeDataSet(*makeTiltSeriesFile(16, 16, 5, 0.02f), data.file("s.mrc"));
    // A volume whose header gives its pixel size is not asked about.
    const std::string volumeFile = writeDataSet(*makeVolumeFile(16, 16, 8, 8.0f), data.file("v.mrc"));
    const int series = base, volume = base + 1, smoothed = base + 2, reconstruction = base + 3;

    struct Step {
        const char* what;
        std::function<void()> run;
        Shown expected;  // none: the data set that is current afterwards
    };
    const std::vector<Step> steps = {
        {"open a tilt series", [&] { open(seriesFile); }, {series, -1}},
        {"open a volume", [&] { open(volumeFile); }, {volume, volume}},
        {"click the tilt series' window", [&] { click(series); }, {series, -1}},
        {"smooth the tilt series", [&] { triggerOffered(*window, "&Smooth"); }, {smoothed, -1}},
        {"reconstruct the smoothed series", [&] { triggerOffered(*window, "&3D interpolation"); },
         {reconstruction, reconstruction}},
        {"click the volume's window", [&] { click(volume); }, {volume, volume}},
        // Another data set becomes current (the one with the highest handle, or the one whose window
        // takes the keyboard focus next); the closed volume's editor goes with it.
        {"close the current volume",
         [&] {
             window->windowHub()->getInfoWidgetReference(unsigned(volume))->close();
             deleteClosedWindows();
             QCoreApplication::processEvents();
         },
         {}},
        {"click the smoothed series' window", [&] { click(smoothed); }, {smoothed, -1}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        Shown expected = step.expected;
        if (expected.details < 0) {
            const int current = registry->getCurrentHandle();
            ASSERT_TRUE(current == smoothed || current == reconstruction) << current;
            expected = {current, current == reconstruction ? current : -1};
        }
        EXPECT_EQ(shown(), expected);
        EXPECT_EQ(registry->getCurrentHandle(), expected.details) << "the menus act on what is shown";
        EXPECT_EQ(actionState(*window), expected.editor < 0 ? 2 : 3);
    }
    EXPECT_TRUE(prompts.records().size() >= 2u) << "the two file dialogs";
}

// A close while the main window is not active: no information window takes the keyboard focus and
// makes a data set current, so what the area shows comes from the step that runs after the close
// alone. It shows the data set that became current (the remaining one with the highest handle), its
// cell editor when it is a volume, and nothing once none is left.
TEST_F(Properties, FollowsACloseWhileTheMainWindowIsNotActive)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const std::string seriesFile = writeDataSet(*makeTiltSeriesFile(16, 16, 5, 0.02f), data.file("s.mrc"));
    const std::string volumeFile = writeDataSet(*makeVolumeFile(16, 16, 8, 8.0f), data.file("v.mrc"));
    const int series = base, volume = base + 1, firstOfTwo = base + 2, secondOfTwo = base + 3;
    open(seriesFile);
    open(volumeFile);
    open(volumeFile);
    open(volumeFile);
    ASSERT_EQ(registry->getCurrentHandle(), secondOfTwo);
    ASSERT_EQ(shown(), (Shown{secondOfTwo, secondOfTwo}));

    QWidget elsewhere;
    elsewhere.setWindowTitle(QStringLiteral("another program's window"));
    elsewhere.resize(200, 100);
    elsewhere.show();
    const auto closeElsewhere = [&](int handle) {
        // Other test programs on the same X server may take the activation from it in turn; what
        // matters is that the main window does not have it.
        activateForKeys(&elsewhere);
        ASSERT_FALSE(window->isActiveWindow());
        VolumeInfoWidget* info = window->windowHub()->getInfoWidgetReference(unsigned(handle));
        ASSERT_NE(info, nullptr);
        info->close();
        deleteClosedWindows();
        QCoreApplication::processEvents();
        ASSERT_FALSE(window->isActiveWindow()) << "a focus event could have done the close's work";
    };
    const struct {
        const char* what;
        int closed;
        Shown expected;  // -1: no data set is left
        int actions;
    } steps[] = {
        {"a volume after another volume: that one, with its cell editor", secondOfTwo, {firstOfTwo, firstOfTwo}, 3},
        {"a volume that was not current: the current one stays", volume, {firstOfTwo, firstOfTwo}, 3},
        {"the last volume after a tilt series: the series, and no cell editor", firstOfTwo, {series, -1}, 2},
        {"the last data set: nothing", series, {-1, -1}, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        closeElsewhere(step.closed);
        EXPECT_EQ(registry->getCurrentHandle(), step.expected.details);
        EXPECT_EQ(shown(), step.expected);
        EXPECT_EQ(actionState(*window), step.actions);
    }
}

// The area hidden by its toggle in "&View" and shown again, by the toggle or by the program when the
// user chooses a data set or a command that shows its details: each time the details and the cell
// editor are built once, each in a dock of its own that holds it.
TEST_F(Properties, ShownAgainItHoldsOneDockForTheDetailsAndOneForTheCellEditor)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const std::string seriesFile = writeDataSet(*makeTiltSeriesFile(16, 16, 5, 0.02f), data.file("s.mrc"));
    const std::string volumeFile = writeDataSet(*makeVolumeFile(16, 16, 8, 8.0f), data.file("v.mrc"));
    const int series = base, volume = base + 1;
    open(seriesFile);
    open(volumeFile);
    ASSERT_EQ(shown(), (Shown{volume, volume}));

    const auto toggleTheArea = [&] {
        triggerOffered(*window, "Properties Area");
        QCoreApplication::processEvents();
    };
    const auto hideTheArea = [&] {
        ASSERT_TRUE(window->propertiesDock()->isVisible());
        toggleTheArea();
        ASSERT_FALSE(window->propertiesDock()->isVisible());
    };
    const struct {
        const char* what;
        std::function<void()> run;
        Shown expected;
    } steps[] = {
        // A cell stored while the area is hidden goes into the header, which the header table read
        // when it was built: shown again, the area reads its data set anew.
        {"shown again by its toggle, with the header changed meanwhile",
         [&] {
             hideTheArea();
             float* headerA = registry->getVolumeByHandle(volume)->header.cellBaseVectors;
             const double a[3] = {double(headerA[0]) + 2.5, 0.0, 0.0}, b[3] = {0.0, 3.0, 0.0}, c[3] = {0.0, 0.0, 4.0};
             UnitCell cell(a, b, c, 1e8, false, true, LATTICE::aP);
             window->windowHub()->SetCell(unsigned(volume), 0, &cell);
             ASSERT_EQ(headerA[0], float(a[0]));
             toggleTheArea();
             deleteClosedWindows();
             const QList<MRCHeaderTableView*> tables = window->propertyWindow()->findChildren<MRCHeaderTableView*>();
             ASSERT_EQ(tables.size(), 1);
             EXPECT_EQ(tables[0]->model()->index(17, 1).data().toDouble(), double(headerA[0]))
                 << "the first cell base vector's x in the header table";
         },
         {volume, volume}},
        {"the tilt series' window clicked while hidden", [&] { hideTheArea(); click(series); }, {series, -1}},
        {"the volume's window clicked while hidden", [&] { hideTheArea(); click(volume); }, {volume, volume}},
        {"\"&View MRC Header\" while hidden", [&] { hideTheArea(); triggerOffered(*window, "&View MRC Header"); },
         {volume, volume}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        if (testing::Test::HasFatalFailure())
            return;
        EXPECT_EQ(shown(), step.expected);
        int details = 0, editors = 0;
        for (QDockWidget* dock : window->propertyWindow()->findChildren<QDockWidget*>()) {
            EXPECT_NE(dock->widget(), nullptr) << dock->windowTitle().toStdString() << " holds no window";
            details += dock->windowTitle().endsWith(QStringLiteral(": detailed dataset info"));
            editors += qobject_cast<RecordingCellEditor*>(dock->widget()) != nullptr;
        }
        EXPECT_EQ(details, 1);
        EXPECT_EQ(editors, step.expected.editor < 0 ? 0 : 1);
    }
}

// The details and the cell editor read and write their data set's record in the registry. When the
// last data set closes, the area is emptied and hidden; shown again by its toggle it holds nothing,
// and the header table the user typed into before the close is gone with the record it wrote to.
TEST_F(Properties, IsEmptiedWhenTheLastDataSetCloses)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const struct {
        const char* what;
        bool volume;
    } rows[] = {{"a tilt series", false}, {"a volume, with its cell editor", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string file =
            writeDataSet(row.volume ? *makeVolumeFile(16, 16, 8, 8.0f) : *makeTiltSeriesFile(16, 16, 5, 0.02f),
                         data.file(row.volume ? "v.mrc" : "s.mrc"));
        open(file);
        const int handle = registry->getCurrentHandle();
        triggerOffered(*window, "&View MRC Header");
        deleteClosedWindows();
        const QPointer<MRCHeaderTableView> table = window->propertyWindow()->findChild<MRCHeaderTableView*>();
        ASSERT_FALSE(table.isNull());
        ASSERT_TRUE(typeIntoCell(*table, table->model()->index(4, 1), "7"));
        EXPECT_EQ(registry->getVolumeByHandle(handle)->header.mx, 7) << "the edit before the close is written";
        ASSERT_EQ(shown(), (Shown{handle, row.volume ? handle : -1}));

        triggerOffered(*window, "&Close Current");
        deleteClosedWindows();
        ASSERT_EQ(registry->getVolumeByHandle(handle), nullptr);
        EXPECT_FALSE(window->propertiesDock()->isVisible());
        EXPECT_TRUE(table.isNull()) << "the header table of the released data set";
        EXPECT_TRUE(window->propertyWindow()->findChildren<QDockWidget*>().isEmpty());

        triggerOffered(*window, "Properties Area");
        deleteClosedWindows();
        EXPECT_TRUE(window->propertiesDock()->isVisible()) << "the toggle shows the area";
        EXPECT_TRUE(window->propertyWindow()->findChildren<QDockWidget*>().isEmpty()) << "and it is empty";
        // The user's edit after the close finds no table; one left would write into the freed
        // record, which the sanitizer stage stops.
        MRCHeaderTableView* left = window->propertyWindow()->findChild<MRCHeaderTableView*>();
        EXPECT_EQ(left, nullptr);
        if (left)
            typeIntoCell(*left, left->model()->index(4, 1), "9");
        triggerOffered(*window, "Properties Area");
    }
}
