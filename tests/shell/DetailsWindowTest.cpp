// The data-set details window: its tabs by data-set kind, the values of its info tab and the cell tab
// that follows cell changes.
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>

#include <limits>
#include <string>
#include <vector>

#include "WindowDoubles.h"
#include "shell/MRCHeaderTableView.h"
#include "shell/ViewDataSetInfoWidget.h"

namespace {
// Builds ViewDataSetInfoWidget windows over data sets put into the registry and reads back what
// they show. A window is given just a handle, so a test that changes the data, by setting cell 1
// or releasing the volume, goes through MRCDataHandler and then calls updateCellTab to make the
// window look again. The helpers find tabs by position and values by label, so the tests rely on
// the tab order: info at 0, the header at 1 and the cell tab, where there is one, at 2.
QStringList tabTitles(const QTabWidget& tabs)
{
    QStringList titles;
    for (int i = 0; i < tabs.count(); ++i)
        titles << tabs.tabText(i);
    return titles;
}

// The value beside a left label in a tab's grid.
QLabel* valueBeside(QWidget* tab, const QString& label, int occurrence = 0)
{
    // A scrolled tab keeps its grid in the scroll area's inner widget, so the search steps into
    // that first.
    if (auto* scrolled = qobject_cast<QScrollArea*>(tab))
        tab = scrolled->widget();
    auto* grid = qobject_cast<QGridLayout*>(tab->layout());
    if (!grid)
        return nullptr;
    for (int row = 0; row < grid->rowCount(); ++row) {
        QLayoutItem* left = grid->itemAtPosition(row, 0);
        QLayoutItem* right = grid->itemAtPosition(row, 1);
        auto* text = left ? qobject_cast<QLabel*>(left->widget()) : nullptr;
        // The count drops only on a row whose label matches exactly, blanks included, and which
        // has a right cell, because the earlier conditions short-circuit. With occurrence 1 the
        // first "C:" row lowers it to 0 and the second is returned, which is how cell 1 is read
        // below cell 0.
        if (text && text->text() == label && right && occurrence-- == 0)
            return qobject_cast<QLabel*>(right->widget());
    }
    return nullptr;
}
}  // namespace

TEST(DetailsWindow, TabsByKindOfDataSet)
{
    // Declared before the windows and therefore destroyed after them.
    RegisteredDataSets registered;
    struct Case {
        mrcH::MRCType type;
        QStringList tabs;
    };
    const std::vector<Case> cases = {
        {mrcH::TILT_SERIES, {"info", "MRC Header"}},
        {mrcH::MRCVOLUME, {"info", "MRC Header", "Cell"}},
        {mrcH::UNKOWN, {"info", "MRC Header"}},
        {mrcH::UNINITIALISED, {"info", "MRC Header"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        const int handle = registered.add(makeDataSet(c.type, 8, 8, 4), "/data/set.mrc");
        ViewDataSetInfoWidget details(nullptr, unsigned(handle));
        EXPECT_EQ(tabTitles(details), c.tabs);
        EXPECT_EQ(details.windowTitle(), QString::number(handle) + ": detailed dataset info");
        // The attribute is only read. The window lives on the stack, so closing it here would make
        // Qt delete an object that was not made with new.
        EXPECT_TRUE(details.testAttribute(Qt::WA_DeleteOnClose));
        // 140 high, leaving the cell editor below room on a laptop screen; at least 10 wide and
        // wide enough for what its tabs cannot wrap.
        EXPECT_EQ(details.minimumHeight(), 140);
        EXPECT_EQ(details.minimumWidth(), std::max(10, details.minimumSizeHint().width()));
        // A missing tab gives a null widget, which qobject_cast passes on, so this check then
        // fails without a crash.
        EXPECT_NE(qobject_cast<MRCHeaderTableView*>(details.widget(1)), nullptr);
    }
}

TEST(DetailsWindow, InfoTabValues)
{
    RegisteredDataSets registered;
    TyxMRCData* data = makeDataSet(mrcH::TILT_SERIES, 512, 512, 100);
    ASSERT_NE(data, nullptr);
    // 1e10 / 3e7 is 333.33, shown below with one decimal as 1 / 333.3.
    data->header.m_pixelsize = 3e7f;
    const int handle = registered.add(data, "/data/run 7/series.mrc");
    ViewDataSetInfoWidget details(nullptr, unsigned(handle));
    QWidget* info = details.widget(0);
    EXPECT_EQ(valueBeside(info, "TYPE:")->text(), "TILT_SERIES");
    // Shown with zero-width break marks after the separators, so that a long name can wrap.
    const QChar mark(0x200B);
    EXPECT_EQ(valueBeside(info, "File name:")->text(), QString("series.") + mark + "mrc");
    EXPECT_EQ(valueBeside(info, "Path:")->text(), QString("/") + mark + "data/" + mark + "run 7");
    // 512 * 512 * 100 is 26214400 pixels; at two bytes each that is 52428800 bytes, or 50 * 1024 *
    // 1024.
    EXPECT_EQ(valueBeside(info, "Memory :")->text(), "50 MB");
    QLabel* pixel = valueBeside(info, "pixel/voxel size :");
    // The two escaped bytes are the UTF-8 form of the angstrom letter, hence fromUtf8. The tags
    // show as a superscript only in rich text, which the next check requires.
    EXPECT_EQ(pixel->text(), QString::fromUtf8("( 1 / 333.3 )  \xC3\x85 <sup><b>-1</b></sup>"));
    EXPECT_EQ(pixel->textFormat(), Qt::RichText);
    EXPECT_EQ(valueBeside(info, "Memory :")->toolTip(), "System memory allocated\nby this data set.");
    EXPECT_EQ(valueBeside(info, "TYPE:")->font().pointSize(), 11);
    EXPECT_EQ(valueBeside(info, "TYPE:")->font().weight(), 75);
}

TEST(DetailsWindow, ReciprocalPixelSize)
{
    struct Case {
        float pixelSize;
        std::string shown;
    };
    // With v = 1e10 / pixelSize, one decimal is kept by truncating v * 10 + 0.5. For 3e7 that is
    // 3333.8, cut to 3333 and shown as 333.3; for -4e8 it is -249.5, cut to -249 and shown as
    // -24.9, not -25.
    const std::vector<Case> cases = {
        {1e8f, "100"},
        {3e7f, "333.3"},
        {2e10f, "0.5"},
        // Truncated toward zero after adding one half, also below zero.
        {-4e8f, "-24.9"},
        {0.0f, "inf"},
        // v beyond the int range: written as it is, unrounded.
        {1.0f, "1e+10"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixelSize);
        EXPECT_EQ(reciprocalPixelSizeText(c.pixelSize), c.shown);
    }
}

TEST(DetailsWindow, TheCellTabFollowsCellChangesAndStaysLast)
{
    RegisteredDataSets registered;
    const int handle = registered.add(makeDataSet(mrcH::MRCVOLUME, 16, 16, 16), "/data/v.mrc");
    ViewDataSetInfoWidget details(nullptr, unsigned(handle));
    QWidget* info = details.widget(0);
    QWidget* header = details.widget(1);
    // A QPointer turns null when its widget is destroyed, which is how the test sees that the old
    // tab is really gone and not merely removed.
    QPointer<QWidget> oldCell = details.widget(2);
    EXPECT_EQ(valueBeside(oldCell, "A:")->text(), "1 , 0 , 0");
    EXPECT_EQ(valueBeside(oldCell, "C:", 1)->text(), "0 , 0 , 1");
    EXPECT_EQ(valueBeside(oldCell, "A:")->font().pointSize(), 8);

    // The last component has more digits than the tab shows: 7.123456789 appears as 7.12346, six
    // significant digits, and 3.0 as plain 3.
    const double a[3] = {0.5, -1.25, 3.0}, b[3] = {0.0, 2.0, 0.0}, c[3] = {1.0, 1.0, 7.123456789};
    UnitCell cell(a, b, c, 1e8, false, true, LATTICE::aP);
    MRCDataHandler::getInstance()->setCellPRIVATE_DONT_USE(handle, 1, &cell);
    details.updateCellTab();
    runDeferredDeletes();
    EXPECT_TRUE(oldCell.isNull());
    ASSERT_EQ(details.count(), 3);
    EXPECT_EQ(details.tabText(2), "Cell");
    EXPECT_EQ(details.widget(0), info);
    EXPECT_EQ(details.widget(1), header);
    QWidget* newCell = details.widget(2);
    EXPECT_EQ(valueBeside(newCell, "A:")->text(), "1 , 0 , 0") << "cell 0 is unchanged";
    EXPECT_EQ(valueBeside(newCell, "A:", 1)->text(), "0.5 , -1.25 , 3");
    EXPECT_EQ(valueBeside(newCell, "C:", 1)->text(), "1 , 1 , 7.12346");
}

TEST(DetailsWindow, AReleasedDataSetIsNotReadAgain)
{
    RegisteredDataSets registered;
    const int series = registered.add(makeDataSet(mrcH::TILT_SERIES, 8, 8, 3), "/data/s.mrc");
    ViewDataSetInfoWidget seriesDetails(nullptr, unsigned(series));
    seriesDetails.updateCellTab();
    EXPECT_EQ(seriesDetails.count(), 2) << "a tilt series has no cell tab to update";

    const int volume = registered.add(makeDataSet(mrcH::MRCVOLUME, 8, 8, 8), "/data/v.mrc");
    ViewDataSetInfoWidget details(nullptr, unsigned(volume));
    QWidget* cellTab = details.widget(2);
    // The window stays open on a handle whose data set is gone; the update that follows must keep
    // the old tab.
    MRCDataHandler::getInstance()->releaseVolume(unsigned(volume));
    details.updateCellTab();
    // Carries out pending deletions before the tab is compared, so a scheduled removal could not
    // go unnoticed.
    runDeferredDeletes();
    EXPECT_EQ(details.widget(2), cellTab);

    ViewDataSetInfoWidget released(nullptr, unsigned(volume));
    EXPECT_EQ(tabTitles(released), QStringList{"info"});
}
