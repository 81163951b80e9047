// The 2D peak-search tool: its thresholds, the search on a small synthetic tilt series, what it stores and the result view.
#include "analysis/findReflex2dGUI.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoSelection.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSphere.h>

#include "analysis/AnalysisServicesImpl.h"
#include "analysis/SoSpherehkl.h"
#include "analysis/ViewerWidget.h"
#include "gui_support/ScriptedPrompts.h"
#include "krvcore/data/FindReflections2D.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflectionTransformation.h"
#include "krvcore/data/Reflex2d.h"
#include "krvcore/data/ReflexMerger2d.h"
#include "krvcore/data/ReflexVector.h"
#include "shell/MRCDataHandler.h"
#include "support/LogRecorder.h"
#include "support/TiltSeries.h"
#include "viewers/SoQtForTests.h"

namespace {

// Three 32 x 32 patterns at -20, 0 and 20 degrees with four square spots of 1000: one in each of
// the first two, two in the last that lie 2.2 pixels apart.
std::unique_ptr<TyxMRCData> spotSeries()
{
    // Every spot set below is two neighbouring pixels in one row, so spot(0, 5, 5) fills columns 5
    // and 6 of row 5. All other pixels stay as makeTiltSeries leaves them.
    std::unique_ptr<TyxMRCData> data = makeTiltSeries(32, 32, {-20.0f, 0.0f, 20.0f});
    auto spot = [&](int slice, int column, int row) {
        setPixel(*data, slice, column, row, 1000);
        setPixel(*data, slice, column + 1, row, 1000);
    };
    spot(0, 5, 5);
    spot(1, 20, 8);
    // The last two spots are one column and two rows apart, a distance of sqrt(1 + 4), about 2.24.
    // Row 26 between them stays unset, so the search reports two peaks, which a merge distance of
    // 3 joins and a distance of 0 leaves apart.
    spot(2, 10, 25);
    spot(2, 11, 27);
    return data;
}

// The same steps straight from the core, for comparison with what the tool stored.
struct CoreResult {
    std::unique_ptr<ReflexVector> reflections;
    // Indices into reflections, as the list stands after merging, of the entries that absorbed
    // another one.
    std::vector<int> merged;
};

// Runs find, lift to 3D and merge in that order, with the parameters the tool takes from its mode,
// threshold and distance box. The core functions return raw pointers that the caller owns; the 2D
// peaks are freed on return, the 3D list leaves with the result.
CoreResult searchWithCore(TyxMRCData* data, bool byIntensity, int threshold, int distance)
{
    CoreResult result;
    std::unique_ptr<Reflex2dVector> peaks(FindReflections2D::findReflection2DPositions(data, byIntensity, threshold));
    result.reflections.reset(ReflectionTransformation::transformTo3DPositions(peaks.get(), data));
    // Merging works in place: for the spot series with threshold 500 and distance 3 the list
    // shrinks from 4 entries to 3 and merged becomes {2}.
    ReflexMerger2d::mergeReflexes(result.reflections.get(), &result.merged, distance);
    return result;
}

// Finds the result view among the application's top-level widgets, since the tests get no pointer
// to it from the tool. It returns the first visible viewer in mode 0, so a view left open by one
// test would be mistaken for that of the next.
ViewerWidget* openResultView()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<ViewerWidget*>(w))
            if (v->mode() == 0 && v->isVisible())
                return v;
    return nullptr;
}

void closeAndDelete(QWidget* w)
{
    // Without a running event loop nothing delivers deferred deletes, so they are flushed by hand.
    // The repeated rounds catch a request still pending after the first, as when one widget's end
    // brings about another's. A widget that deletes itself on close is gone afterwards, so w must
    // not be used again.
    w->close();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct SphereOfView {
    // The value of getH(), which the tests compare with the reflection's position in the stored
    // list.
    short index;
    bool blue;
};

// The spheres of a result view in scene order, with the colour in force for each.
std::vector<SphereOfView> viewSpheres(ViewerWidget* view)
{
    std::vector<SphereOfView> out;
    SoSelection* selection = view->viewer()->selection();
    // A selection without exactly one child gives an empty result, the same as a scene without
    // spheres.
    if (selection->getNumChildren() != 1)
        return out;
    auto* scene = static_cast<SoSeparator*>(selection->getChild(0));
    bool blue = false;
    for (int i = 0; i < scene->getNumChildren(); ++i) {
        if (auto* colour = dynamic_cast<SoBaseColor*>(scene->getChild(i))) {
            // An Inventor colour node applies to the siblings after it, so the flag stays in force
            // until the next colour node. Only pure blue counts; any other colour just reads as
            // not blue.
            blue = colour->rgb[0] == SbColor(0, 0, 1);
            continue;
        }
        // This cast is unchecked: it relies on every child that is not a colour node being a
        // separator with at least two children, the sphere being the second.
        auto* sep = static_cast<SoSeparator*>(scene->getChild(i));
        auto* sphere = dynamic_cast<SoSpherehkl*>(sep->getChild(1));
        if (sphere)
            out.push_back({sphere->getH(), blue});
    }
    return out;
}

class PeakSearchTool : public ::testing::Test {
protected:
    // Runs once, before any test of the suite creates a viewer.
    static void SetUpTestSuite() { initSoQtForTests(); }

    void SetUp() override
    {
        // release() gives up the test's ownership, and TearDown hands the handle back through
        // releaseVolume().
        handle = registry()->AddVolume(spotSeries().release(), QStringLiteral("/data/spots.mrc"));
        ASSERT_GE(handle, 0);
        // As if reflections had been loaded from a peak file and every stage were current.
        auto* old = new ReflexVector;
        // One old entry is enough to show replacement: a search that finds nothing must leave 0
        // reflections here, not 1.
        old->push_back(new Reflex(1, 1, 1));
        registry()->setReflections(unsigned(handle), old);
        Parameter* p = parameter();
        // The loaded flag and the three later-stage flags start opposite to what a successful
        // search must leave, so the checks on them cannot pass by doing nothing.
        p->setLoadedReflections(true);
        p->setReflexOptionsChanged(false);
        p->setDiffVectorOptionsChanged(false);
        p->setClusterOptionsChanged(false);
        p->setCellOptionsChanged(false);
    }
    void TearDown() override
    {
        // Also covers a test that stopped at a failed assertion with its view still open. The view
        // goes before the data set is released.
        if (ViewerWidget* view = openResultView())
            closeAndDelete(view);
        registry()->releaseVolume(unsigned(handle));
    }

    static MRCDataHandler* registry() { return MRCDataHandler::getInstance(); }
    Parameter* parameter() const { return registry()->getParameter(unsigned(handle)); }
    TyxMRCData* data() const { return registry()->getVolumeByHandle(handle); }

    int handle = -1;
};

TEST_F(PeakSearchTool, StartsInIntensityModeWithBothThresholdsAt100)
{
    findReflex2dGUI tool(handle, registry(), KRVLogger::getInstance());
    EXPECT_EQ(tool.windowTitle(), "Peak Search");
    EXPECT_EQ(tool.parentWidget(), nullptr);
    EXPECT_TRUE(tool.intensityMode());
    EXPECT_EQ(tool.intensityThreshold(), 100);
    EXPECT_EQ(tool.gradientThreshold(), 100);
    EXPECT_EQ(tool.mergeDistance(), 0);
    // findChildren() lists children in the order they were added. All tests here rely on it: box 0
    // is the threshold and box 1 the distance, radio button 0 is intensity and 1 is gradient.
    QList<QSpinBox*> boxes = tool.findChildren<QSpinBox*>();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0]->value(), 100);
    EXPECT_EQ(boxes[1]->value(), 0) << "the distance box shows the distance the search uses";
    for (QSpinBox* box : boxes) {
        EXPECT_EQ(box->minimum(), 0);
        EXPECT_EQ(box->maximum(), 999999);
    }
    QList<QRadioButton*> radios = tool.findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 2);
    EXPECT_EQ(radios[0]->text(), "Intensity");
    EXPECT_TRUE(radios[0]->isChecked());
    EXPECT_EQ(radios[1]->text(), "Gradient");
    QStringList labels;
    for (QLabel* l : tool.findChildren<QLabel*>())
        labels << l->text();
    EXPECT_EQ(labels, (QStringList{"Threshold: ", "Dist: "}));
}

TEST_F(PeakSearchTool, EachModeKeepsItsOwnThreshold)
{
    findReflex2dGUI tool(handle, registry(), KRVLogger::getInstance());
    QSpinBox* threshold = tool.findChildren<QSpinBox*>()[0];
    QRadioButton* intensity = tool.findChildren<QRadioButton*>()[0];
    QRadioButton* gradient = tool.findChildren<QRadioButton*>()[1];
    // One box serves both modes. The 700 belongs to intensity; switching to gradient must load 100
    // into the box without writing it over the 700, and the 250 entered next must reach the
    // gradient threshold alone.
    threshold->setValue(700);
    gradient->click();
    EXPECT_FALSE(tool.intensityMode());
    EXPECT_EQ(threshold->value(), 100) << "the gradient threshold";
    threshold->setValue(250);
    EXPECT_EQ(tool.gradientThreshold(), 250);
    EXPECT_EQ(tool.intensityThreshold(), 700);
    intensity->click();
    EXPECT_TRUE(tool.intensityMode());
    EXPECT_EQ(threshold->value(), 700);
    tool.findChildren<QSpinBox*>()[1]->setValue(12);
    EXPECT_EQ(tool.mergeDistance(), 12);
    // The first argument picks the mode, false meaning gradient, whatever mode is active.
    // Intensity is active here and keeps its 700.
    tool.setTreshold(false, 40);
    EXPECT_EQ(tool.gradientThreshold(), 40);
    EXPECT_EQ(tool.intensityThreshold(), 700);
}

TEST_F(PeakSearchTool, SearchStoresTheMergedReflectionsAndShowsThem)
{
    LogRecorder log;
    // Allocated on the heap because closing the result view deletes the tool; the QPointer turns
    // null when that happens.
    QPointer<findReflex2dGUI> tool = new findReflex2dGUI(handle, registry(), KRVLogger::getInstance());
    tool->show();
    // 500 lies below the spot value of 1000, so all four spots pass.
    tool->findChildren<QSpinBox*>()[0]->setValue(500);
    tool->findChildren<QSpinBox*>()[1]->setValue(3);
    QTest::mouseClick(tool->findChild<QPushButton*>(), Qt::LeftButton);
    EXPECT_FALSE(tool->isVisible()) << "OK closes the tool";

    // The comparison search uses the same mode, threshold and distance on the same registered
    // data, so the lists must agree entry by entry, order included.
    CoreResult expected = searchWithCore(data(), true, 500, 3);
    ASSERT_EQ(expected.reflections->size(), 3u);
    EXPECT_EQ(expected.merged, std::vector<int>{2}) << "the two spots of the last pattern lie 2.2 px apart";
    ReflexVector* stored = registry()->getReflections(unsigned(handle));
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->size(), expected.reflections->size());
    for (std::size_t i = 0; i < stored->size(); ++i) {
        EXPECT_DOUBLE_EQ((*stored)[i]->getCenterInX(), (*expected.reflections)[i]->getCenterInX()) << i;
        EXPECT_DOUBLE_EQ((*stored)[i]->getCenterInY(), (*expected.reflections)[i]->getCenterInY()) << i;
        EXPECT_DOUBLE_EQ((*stored)[i]->getCenterInZ(), (*expected.reflections)[i]->getCenterInZ()) << i;
    }

    // The reflections count as searched, not loaded; every later stage must be computed again.
    Parameter* p = parameter();
    EXPECT_FALSE(p->reflectionLoaded());
    EXPECT_FALSE(p->getReflexOptionsChanged());
    EXPECT_TRUE(p->getDiffVectorOptionsChanged());
    EXPECT_TRUE(p->getClusterOptionsChanged());
    EXPECT_TRUE(p->getCellOptionsChanged());

    std::vector<std::string> lines;
    // Keeps only normal information messages, then compares text and order: 4 found, 1 merged
    // away, 3 left.
    for (const LogRecorder::Entry& e : log.entries)
        if (e.type == KRV::Normal && e.debugType == KRV::Information)
            lines.push_back(e.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"  Number of reflections found: 4\n", "  merged: 1\n",
                                               "  Number of reflections found: 3\n"}));

    ViewerWidget* view = openResultView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), "Reflex Viewer");
    const std::vector<SphereOfView> spheres = viewSpheres(view);
    // The scene does not follow list order: the merged reflection, index 2, comes first under
    // blue, then the others, 0 and 1, under another colour.
    ASSERT_EQ(spheres.size(), 3u);
    EXPECT_EQ(spheres[0].index, 2);
    EXPECT_TRUE(spheres[0].blue) << "the reflection that absorbed another";
    EXPECT_EQ(spheres[1].index, 0);
    EXPECT_FALSE(spheres[1].blue);
    EXPECT_EQ(spheres[2].index, 1);
    EXPECT_FALSE(spheres[2].blue);

    // Closing the result view ends the tool too.
    ASSERT_FALSE(tool.isNull());
    closeAndDelete(view);
    EXPECT_TRUE(tool.isNull());
}

TEST_F(PeakSearchTool, GradientSearchWithoutMergingLeavesEverySphereGreen)
{
    LogRecorder log;
    findReflex2dGUI* tool = new findReflex2dGUI(handle, registry(), KRVLogger::getInstance());
    tool->findChildren<QRadioButton*>()[1]->click();
    // The distance box keeps its initial 0, so nothing merges.
    tool->findChildren<QSpinBox*>()[0]->setValue(300);
    tool->findAllReflex();

    CoreResult expected = searchWithCore(data(), false, 300, 0);
    EXPECT_TRUE(expected.merged.empty());
    // The number of gradient peaks is not fixed here, only compared with the core; this check
    // keeps two empty lists from passing as a match.
    ASSERT_GT(expected.reflections->size(), 0u);
    ASSERT_EQ(registry()->getReflections(unsigned(handle))->size(), expected.reflections->size());
    EXPECT_TRUE(log.contains("  merged: 0\n", KRV::Normal));
    ViewerWidget* view = openResultView();
    ASSERT_NE(view, nullptr);
    const std::vector<SphereOfView> spheres = viewSpheres(view);
    ASSERT_EQ(spheres.size(), expected.reflections->size());
    for (std::size_t i = 0; i < spheres.size(); ++i) {
        // With nothing merged, the spheres follow the order of the stored list.
        EXPECT_EQ(spheres[i].index, short(i));
        EXPECT_FALSE(spheres[i].blue);
    }
    closeAndDelete(view);  // takes the tool with it
}

TEST_F(PeakSearchTool, ASearchThatFindsNothingStoresAnEmptyList)
{
    LogRecorder log;
    findReflex2dGUI* tool = new findReflex2dGUI(handle, registry(), KRVLogger::getInstance());
    // 5000 is above the brightest pixel value, 1000, so no peak can pass the intensity threshold.
    tool->findChildren<QSpinBox*>()[0]->setValue(5000);
    tool->findAllReflex();
    ReflexVector* stored = registry()->getReflections(unsigned(handle));
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->empty());
    int zeroCounts = 0;
    for (const LogRecorder::Entry& e : log.entries)
        zeroCounts += e.text == "  Number of reflections found: 0\n" ? 1 : 0;
    EXPECT_EQ(zeroCounts, 2) << "before and after merging";
    EXPECT_TRUE(log.contains("  merged: 0\n", KRV::Normal));
    // A view opens for an empty result too, just without spheres.
    ViewerWidget* view = openResultView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(viewSpheres(view).empty());
    closeAndDelete(view);
}

TEST_F(PeakSearchTool, ToolClosedByTheShellLeavesTheResultViewWorking)
{
    QPointer<findReflex2dGUI> tool = new findReflex2dGUI(handle, registry(), KRVLogger::getInstance());
    // As the operations facade opens it.
    tool->setAttribute(Qt::WA_DeleteOnClose);
    tool->show();
    QTest::mouseClick(tool->findChild<QPushButton*>(), Qt::LeftButton);
    // The click closed the tool, and its attribute turned that into a deferred delete, which needs
    // this flush to take effect. Here the tool goes first and the view must outlive it, the
    // reverse of the order in the search test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tool.isNull());
    ViewerWidget* view = openResultView();
    ASSERT_NE(view, nullptr);
    QPointer<ViewerWidget> viewGuard(view);
    closeAndDelete(view);
    EXPECT_TRUE(viewGuard.isNull());
}

TEST_F(PeakSearchTool, RefusesDataItCannotSearchAndKeepsTheStoredReflections)
{
    ScriptedPrompts prompts;
    ReflexVector* before = registry()->getReflections(unsigned(handle));

    // A volume: its slices carry no tilt angles to lift peaks by.
    data()->header.type = mrcH::MRCVOLUME;
    // The expectation has to be in place before the search that raises the message.
    prompts.expectMessage(QMessageBox::Critical, "ERROR");
    {
        findReflex2dGUI tool(handle, registry(), KRVLogger::getInstance());
        tool.findAllReflex();
    }
    EXPECT_TRUE(prompts.records().back().text.contains("tilt series"));
    // Compares pointers, so the stored list must be the very same object, not an equal copy.
    EXPECT_EQ(registry()->getReflections(unsigned(handle)), before);
    EXPECT_TRUE(parameter()->reflectionLoaded());

    // A data set released while its tool stayed open.
    prompts.expectMessage(QMessageBox::Critical, "ERROR").expectMessage(QMessageBox::Critical, "ERROR");
    const int other = registry()->AddVolume(spotSeries().release(), QStringLiteral("/data/gone.mrc"));
    // The tool is built while its handle is still valid, so the search itself has to notice that
    // the data set has gone.
    findReflex2dGUI orphan(other, registry(), KRVLogger::getInstance());
    registry()->releaseVolume(unsigned(other));
    orphan.findAllReflex();
    EXPECT_TRUE(prompts.records().back().text.contains("no longer loaded"));
    // With neither registry nor logger, construction must succeed and the search must end in a
    // message.
    findReflex2dGUI nowhere(0, nullptr, nullptr);
    nowhere.findAllReflex();
    // Covers all three refusals at once, as none of them may open a result view.
    EXPECT_EQ(openResultView(), nullptr);
}

TEST_F(PeakSearchTool, TheServicesMakeTheTool)
{
    AnalysisServicesImpl services;
    // The null parent leaves the unique_ptr as sole owner of the tool. The factory returns a plain
    // widget, so the cast below checks its real type.
    std::unique_ptr<QWidget> tool(services.createFindReflex2dGUI(handle, registry(), KRVLogger::getInstance(), nullptr));
    EXPECT_NE(qobject_cast<findReflex2dGUI*>(tool.get()), nullptr);
}

}  // namespace
