// The HKL comparison window without drawing: its controls, the files it opens, what its switches and picks do.
#include "analysis/ViewerWidget.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoPath.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoLineSet.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoPointSet.h>
#include <Inventor/nodes/SoSelection.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>

#include "OptionDialogFixtures.h"
#include "analysis/AnalysisServicesImpl.h"
#include "analysis/Factory.h"
#include "analysis/ReflectionPointSet.h"
#include "analysis/SoSpherehkl.h"
#include "gui_support/ScriptedPrompts.h"
#include "krvcore/cell/CellFileImportExport.h"
#include "support/ScratchDir.h"
#include "viewers/SoQtForTests.h"

namespace {

// Second argument of the expectMessage calls for the boxes that the difference view, its switches
// and the scaling put up. These share it, so the tests tell them apart by their text, such as
// "m_man: 100" or "ja0".
const QString kBox = QStringLiteral("beenden?");

// Looks only in the first menu found under the window, so the window must have one, as mode 1
// does. The whole label is compared, umlauts included. An unknown label is recorded as a test
// failure and gives null.
QAction* windowActionWithText(ViewerWidget& window, const QString& text)
{
    for (QAction* a : window.findChildren<QMenu*>().value(0)->actions())
        if (a->text() == text)
            return a;
    ADD_FAILURE() << "no action " << text.toStdString();
    return nullptr;
}

// The reflections a scene draws now: the points of every point set that its traversal reaches.
int reflectionsDrawn(SoNode* from)
{
    // The search keeps its default of not looking into switched-off children, which is what makes
    // the count one of drawn points. A set that is reached by two paths is counted twice, just as
    // it would be drawn twice.
    SoSearchAction search;
    search.setType(SoPointSet::getClassTypeId());
    // Without ALL the search stops at the first point set, and getPaths() would stay empty.
    search.setInterest(SoSearchAction::ALL);
    search.apply(from);
    int count = 0;
    for (int i = 0; i < search.getPaths().getLength(); ++i)
        if (auto* set = dynamic_cast<ReflectionPointSet*>(search.getPaths()[i]->getTail()))
            count += int(set->size());
    return count;
}

// A click at (x, y) as the viewer's selection takes it: a ray along -z through the scene, the pick
// through the viewer's filter, the path it gives selected alone. False when nothing was hit. The
// selection is emptied first, so that no sphere of an earlier pick stands in the way.
bool pickAt(Viewer* viewer, float x, float y)
{
    viewer->selection()->deselectAll();
    SoRayPickAction pick(SbViewportRegion(900, 900));
    // The ray is given in scene coordinates, so x and y are positions in the scene and not pixels,
    // and neither the camera nor the 900 x 900 region changes what it hits. It starts at z = 1000,
    // far above the reflections used here, the highest of which lies at z = 12, and the action
    // returns the hit nearest to that start.
    pick.setRay(SbVec3f(x, y, 1000.0f), SbVec3f(0.0f, 0.0f, -1.0f));
    pick.apply(viewer->root());
    const SoPickedPoint* picked = pick.getPickedPoint();
    if (!picked)
        return false;
    // The filter may swap the path that was hit for another one, or refuse it with null, which
    // counts as no hit here.
    SoPath* path = Viewer::pickFilter(viewer, picked);
    if (!path)
        return false;
    // A new path can arrive with a reference count of zero. Holding one reference across select()
    // keeps it alive while the selection's callbacks run, and unref() then frees it unless the
    // selection has kept it.
    path->ref();
    viewer->selection()->select(path);
    path->unref();
    return true;
}

// Each test gets a new fixture, so the files and the scripted prompts of one test never reach the
// next, and the indexes into prompts.records() count from 0 in every test.
class HKLWindow : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so SoQt is ready before any window builds its
    // 3D view.
    static void SetUpTestSuite() { initSoQtForTests(); }

    // Opens both lists and a cell of a* = (2,0,0), b* = (0,3,0), c* = (0,0,4) through the menu.
    void openAll(ViewerWidget& window, const std::string& exp, const std::string& theo)
    {
        // The steps are queued before any action is triggered, in the order of the triggers below:
        // measured list, calculated list, cell. In the lists the first four columns are h, k, l
        // and the intensity.
        prompts.expectOpenFile("Open HKL file", QString::fromStdString(scratch.write("exp.hkl", exp)))
            .expectOpenFile("Open HKL file", QString::fromStdString(scratch.write("theo.hkl", theo)))
            .expectOpenFile("Open CELL file", QString::fromStdString(cellFile("cell.cell", 2, 3, 4)));
        // The literal is split after \xB6 because a hex escape takes every hex digit that follows,
        // and the "ff" of "ffnen" would be read as part of it.
        windowActionWithText(window, "experimentelle Daten \xC3\xB6""ffnen")->trigger();
        windowActionWithText(window, "theoretische Daten \xC3\xB6""ffnen")->trigger();
        windowActionWithText(window, "Cell-File \xC3\xB6""ffnen")->trigger();
    }

    // Writes a cell whose three vectors lie along x, y and z, so that with lengths 2, 3 and 4
    // reflection h k l sits at (2h, 3k, 4l). A failed write is reported, but the path is returned
    // all the same.
    std::string cellFile(const std::string& name, double a, double b, double c)
    {
        double va[3] = {a, 0, 0}, vb[3] = {0, b, 0}, vc[3] = {0, 0, c};
        const std::string path = scratch.file(name);
        EXPECT_TRUE(CellFileImportExport::writeCellFile_version_1(path, va, vb, vc));
        return path;
    }

    ScratchDir scratch;
    ScriptedPrompts prompts;
};

TEST_F(HKLWindow, ComparisonModeHasMenuControlsAndInformationLine)
{
    ViewerWidget window(1);
    EXPECT_EQ(window.mode(), 1);
    // 900 x 900 where the screen has the room; a laptop's 1024 x 768 holds it all the same, frame and
    // task bar included, with the 3D view still of a useful size.
    EXPECT_EQ(window.size(), QSize(900, 900));
    // The limits leave some of the 1024 x 768 for the window frame and the task bar.
    EXPECT_LE(window.minimumSizeHint().width(), 1000);
    EXPECT_LE(window.minimumSizeHint().height(), 700);
    EXPECT_GT(window.minimumSizeHint().height(), ViewerWidget::kSmallestView.height());
    QMenuBar* bar = window.findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions()[0]->text(), "&File");
    QStringList texts;
    for (QAction* a : window.findChildren<QMenu*>()[0]->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{QString::fromUtf8("experimentelle Daten \xC3\xB6""ffnen"),
                                  QString::fromUtf8("theoretische Daten \xC3\xB6""ffnen"),
                                  QString::fromUtf8("Cell-File \xC3\xB6""ffnen"), "Scale Datasets", "Show Difference",
                                  "einzelne Reflexe entfernen", "Friedel-Paare bestimmen"}));
    EXPECT_FALSE(window.showDifferenceAction()->isEnabled());
    ASSERT_NE(window.informationLine(), nullptr);
    EXPECT_FALSE(window.informationLine()->isEnabled());
    // Fixed, 500 pixels or as wide as the longest line a pick writes.
    EXPECT_GE(window.informationLine()->width(), 500);
    // Equal minimum and maximum are what make the width fixed, so a layout cannot stretch or
    // squeeze the line.
    EXPECT_EQ(window.informationLine()->minimumWidth(), window.informationLine()->maximumWidth());

    QStringList controls;
    // QAbstractButton covers check boxes and radio buttons alike. The names are looked up one by
    // one, so further buttons in the window do no harm.
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
        controls << b->text();
    for (const char* name : {"Show Cell-Vectors", "Show Theo", "Show Exp", "Show Difference", "Show Exp only",
                             "Show Theo only"})
        EXPECT_TRUE(controls.contains(name)) << name;
    EXPECT_TRUE(buttonWithText<QRadioButton>(window, "Show Difference")->isChecked());
    EXPECT_FALSE(buttonWithText<QCheckBox>(window, "Show Cell-Vectors")->isChecked());

    EXPECT_EQ(window.viewer()->getCameraType(), SoOrthographicCamera::getClassTypeId());
    // With SHIFT a plain click replaces the selection, and a click with the shift key held adds to
    // it or takes away from it.
    EXPECT_EQ(window.viewer()->selection()->policy.getValue(), SoSelection::SHIFT);
}

TEST_F(HKLWindow, ResultModeIsTheBareView)
{
    ViewerWidget window(0);
    EXPECT_EQ(window.findChild<QMenuBar*>(), nullptr);
    // Mode 0 has no information line at all, so code that serves both modes must check for null
    // before writing to it.
    EXPECT_EQ(window.informationLine(), nullptr);
    EXPECT_TRUE(window.findChildren<QCheckBox*>().isEmpty());
    EXPECT_TRUE(window.findChildren<QRadioButton*>().isEmpty());
    window.setViewerTitle("Reflex Viewer");
    EXPECT_EQ(window.windowTitle(), "Reflex Viewer");
}

TEST_F(HKLWindow, ShowDifferenceIsEnabledOnceAllThreeFilesAreRead)
{
    ViewerWidget window(1);
    QAction* show = window.showDifferenceAction();
    // A cancelled dialog loads nothing and enables nothing.
    prompts.expectOpenFile("Open HKL file", "");
    // The empty path scripted above stands for the cancelled dialog. It still leaves a record,
    // which shifts the indexes of the later ones by one.
    windowActionWithText(window, "experimentelle Daten \xC3\xB6""ffnen")->trigger();
    EXPECT_EQ(window.model()->experimentalList(), nullptr);

    openAll(window, "1 2 3 100 1\n", "1 2 3 80 1\n");
    EXPECT_TRUE(show->isEnabled());
    // The last record is the cell dialog, the third that openAll() opens. Record 1 below is its
    // first HKL dialog, since record 0 is the cancelled one.
    EXPECT_EQ(prompts.records().back().folder, QDir::homePath());
    EXPECT_EQ(prompts.records().back().filter, "cell file (*.cell)");
    EXPECT_EQ(prompts.records()[1].filter, "HKL File (*.hkl)");
    EXPECT_TRUE(window.model()->bothDataLoaded());
    // Reflection 1 1 1 lies at (2, 3, 4), and 4 + 9 + 16 = 29.
    EXPECT_DOUBLE_EQ(window.model()->reciprocalLength(1, 1, 1), std::sqrt(29.0));
    // Nothing left in the queue proves that every scripted dialog really came up.
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

TEST_F(HKLWindow, UnreadableFilesAreReportedAndKeepWhatWasThere)
{
    ViewerWidget window(1);
    // The records follow this order: 0 and 1 are the HKL dialogs, 2 is the first error box, 3 the
    // cell dialog and 4 the second error box.
    prompts.expectOpenFile("Open HKL file", QString::fromStdString(scratch.write("good.hkl", "1 2 3 5 1\n")))
        .expectOpenFile("Open HKL file", QString::fromStdString(scratch.write("bad.hkl", "1 2 3 5 1\n1 2 q 5 1\n")))
        .expectMessage(QMessageBox::Critical, "ERROR")
        .expectOpenFile("Open CELL file", QString::fromStdString(scratch.write("bad.cell", "no cell")))
        .expectMessage(QMessageBox::Critical, "ERROR");
    QAction* openExp = windowActionWithText(window, "experimentelle Daten \xC3\xB6""ffnen");
    openExp->trigger();
    openExp->trigger();
    // The message names the file, the line counted from 1, and the column: the "q" stands where l
    // belongs.
    EXPECT_TRUE(prompts.records()[2].text.contains("bad.hkl, line 2: l is no whole number")) << prompts.records()[2].text.toStdString();
    ASSERT_NE(window.model()->experimentalList(), nullptr);
    // The refused file must neither clear the list nor add to it, although its first line reads
    // well.
    EXPECT_EQ(window.model()->experimentalList()->size(), 1u);
    windowActionWithText(window, "Cell-File \xC3\xB6""ffnen")->trigger();
    EXPECT_TRUE(prompts.records()[4].text.contains("bad.cell"));
    EXPECT_FALSE(window.model()->cellSet());
    EXPECT_FALSE(window.viewer()->cellShown());
    EXPECT_FALSE(window.showDifferenceAction()->isEnabled());
}

TEST_F(HKLWindow, ShowDifferenceBuildsTheSceneAndChecksTheBoxes)
{
    ViewerWidget window(1);
    // One reflection is in both lists, 1 2 3. The measured list alone has 0 0 1, the calculated
    // one alone has 0 1 0, so each of the three nodes of the difference view gets a point.
    openAll(window, "1 2 3 100 1\n0 0 1 5 1\n", "1 2 3 80 1\n0 1 0 7 1\n");
    // Has to be scripted before the trigger, because the box comes up while the action is still
    // running.
    prompts.expectMessage(QMessageBox::Warning, kBox);
    window.showDifferenceAction()->trigger();
    EXPECT_EQ(prompts.records().back().text, "m_man: 100");
    for (const char* box : {"Show Cell-Vectors", "Show Theo", "Show Exp"})
        EXPECT_TRUE(buttonWithText<QCheckBox>(window, box)->isChecked()) << box;
    Viewer* viewer = window.viewer();
    // The chain checked here is viewer root, selection, then the model's root beside the switch
    // for the picked sphere. The model's scene has to lie below the selection node, or picks in it
    // could not be selected.
    EXPECT_EQ(viewer->getSceneGraph(), viewer->root());
    ASSERT_EQ(viewer->root()->getNumChildren(), 1);
    EXPECT_EQ(viewer->root()->getChild(0), viewer->selection());
    EXPECT_EQ(viewer->selection()->getChild(0), window.model()->root());
    ASSERT_EQ(viewer->selection()->getNumChildren(), 2);
    EXPECT_EQ(viewer->selection()->getChild(1), viewer->pickedSphere()) << "hidden until a pick";
    // One point per reflection below the difference, white and grey nodes; the matched one
    // twice more in the single-list nodes, which are not under the root yet.
    EXPECT_EQ(reflectionsDrawn(viewer->root()), 3);

    // The cell box hides and shows the model's cell lines.
    QCheckBox* cell = buttonWithText<QCheckBox>(window, "Show Cell-Vectors");
    cell->click();
    // findChild() gives -1 for a node that is no child: the lines are taken out of the root rather
    // than switched off in place.
    EXPECT_EQ(window.model()->root()->findChild(window.model()->cellNode()), -1);
    cell->click();
    EXPECT_NE(window.model()->root()->findChild(window.model()->cellNode()), -1);
}

TEST_F(HKLWindow, RadioButtonsSwitchBetweenSingleListsAndTheDifference)
{
    ViewerWidget window(1);
    openAll(window, "1 0 0 100 1\n0 0 1 5 1\n", "1 0 0 80 1\n0 1 0 7 1\n");
    prompts.expectMessage(QMessageBox::Warning, kBox);
    window.showDifferenceAction()->trigger();
    Factory* model = window.model();
    SoSeparator* root = model->root();

    buttonWithText<QRadioButton>(window, "Show Exp only")->click();
    EXPECT_EQ(root->findChild(model->differenceNode()), -1);
    EXPECT_EQ(root->findChild(model->theoreticalNode()), -1);
    EXPECT_NE(root->findChild(model->experimentalNode()), -1);
    EXPECT_NE(root->findChild(model->experimentalOnlyNode()), -1);
    // 1 0 0 and 0 0 1. The matched 1 0 0 counts here too, whereas the difference view leaves it
    // out of the measured node.
    EXPECT_EQ(reflectionsDrawn(root), 2) << "every measured reflection, white";

    // Back to the difference, after the box "ja0", with both boxes still checked.
    prompts.expectMessage(QMessageBox::Warning, kBox);
    buttonWithText<QRadioButton>(window, "Show Difference")->click();
    EXPECT_EQ(prompts.records().back().text, "ja0");
    EXPECT_EQ(root->findChild(model->experimentalOnlyNode()), -1);
    // All three nodes return only because both boxes are still checked; the boxes decide which of
    // the unmatched reflections join the difference.
    for (SoNode* node : std::initializer_list<SoNode*>{model->differenceNode(), model->experimentalNode(),
                                                         model->theoreticalNode()})
        EXPECT_NE(root->findChild(node), -1);

    // Unchecking "Show Theo" hides the calculated reflections that have no measured partner.
    prompts.expectMessage(QMessageBox::Warning, kBox);
    buttonWithText<QCheckBox>(window, "Show Theo")->click();
    EXPECT_EQ(root->findChild(model->theoreticalNode()), -1);
    EXPECT_NE(root->findChild(model->differenceNode()), -1);

    buttonWithText<QRadioButton>(window, "Show Theo only")->click();
    // 1 0 0, which has a measured partner, and 0 1 0, which has none.
    EXPECT_EQ(reflectionsDrawn(root), 2) << "every calculated reflection, grey";
    // Outside the difference view the boxes change no scene, but the box still comes.
    prompts.expectMessage(QMessageBox::Warning, kBox);
    buttonWithText<QCheckBox>(window, "Show Exp")->click();
    EXPECT_EQ(root->findChild(model->experimentalNode()), -1);
}

TEST_F(HKLWindow, PickingAReflectionDescribesIt)
{
    ViewerWidget window(1);
    openAll(window, "1 2 3 100 1\n0 0 1 5 1\n", "1 2 3 80 1\n0 1 0 7 1\n");
    prompts.expectMessage(QMessageBox::Warning, kBox);
    window.showDifferenceAction()->trigger();
    Viewer* viewer = window.viewer();
    Factory* model = window.model();
    // Radii against the strongest measured 100 and the shortest axis 2: r = (I / 100)^(1/4).
    const struct {
        short h, k, l;
        float radius;
        const char* text;
    } cases[] = {
        {1, 2, 3, float(std::pow(0.8, 0.25)), "h = 1  k = 2  l = 3  exp = 100  theo = 80  diff = 20  Abstand = 13.5647"},
        {0, 0, 1, float(std::pow(0.05, 0.25)), "h = 0  k = 0  l = 1  exp = 5  theo = 0  diff = 5  Abstand = 4"},
        {0, 1, 0, float(std::pow(0.07, 0.25)), "h = 0  k = 1  l = 0  exp = 0  theo = 7  diff = 7  Abstand = 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Seen along z the three lie at (2, 6), (0, 0) and (0, 3), further apart than their radii
        // reach, so a ray through one disc misses the others.
        const float x = 2.0f * c.h, y = 3.0f * c.k, z = 4.0f * c.l;
        // Anywhere on the reflection's disc, its rim included, names it.
        for (const SbVec2f off : {SbVec2f(0, 0), SbVec2f(0.9f * c.radius, 0), SbVec2f(0, -0.9f * c.radius)}) {
            // Emptied each time, so that the text checked below can only come from this pick.
            window.informationLine()->clear();
            ASSERT_TRUE(pickAt(viewer, x + off[0], y + off[1]));
            EXPECT_EQ(window.informationLine()->text(), c.text);
            // The selection is a sphere of the reflection in its place, shown while it is selected.
            ASSERT_EQ(viewer->selection()->getNumSelected(), 1);
            // The tail of the selected path is a sphere and not the point set of the reflection:
            // the filter hands the selection a path to the one sphere it has fitted to the
            // reflection.
            SoPath* selected = viewer->selection()->getPath(0);
            auto* sphere = dynamic_cast<SoSpherehkl*>(selected->getTail());
            ASSERT_NE(sphere, nullptr);
            EXPECT_EQ(sphere->getH(), c.h);
            EXPECT_EQ(sphere->getK(), c.k);
            EXPECT_EQ(sphere->getL(), c.l);
            EXPECT_NEAR(sphere->radius.getValue(), c.radius, 1e-5f);
            // Child 0 switched on means that the sphere is drawn.
            EXPECT_EQ(viewer->pickedSphere()->whichChild.getValue(), 0);
            SoGetBoundingBoxAction box(SbViewportRegion(900, 900));
            // Applied to the whole path, the action takes in the transformations above the sphere,
            // so the centre of the box is its place in the scene.
            box.apply(selected);
            EXPECT_TRUE(box.getBoundingBox().getCenter().equals(SbVec3f(x, y, z), 1e-5f));
        }
        viewer->selection()->deselectAll();
        EXPECT_EQ(viewer->pickedSphere()->whichChild.getValue(), SO_SWITCH_NONE) << "gone with its selection";
    }
    // Just outside a reflection's disc nothing of it is picked.
    window.informationLine()->clear();
    // At y = 3 + 1.1 * 0.514, about 3.57, the ray passes the rim of 0 1 0. The result is not
    // checked, since hitting something other than a reflection would be fine; only the line has to
    // stay empty.
    pickAt(viewer, 0.0f, 3.0f + 1.1f * cases[2].radius);
    EXPECT_TRUE(window.informationLine()->text().isEmpty()) << window.informationLine()->text().toStdString();
    // With false the calculated list is asked, the only one that holds 0 1 0.
    EXPECT_DOUBLE_EQ(model->getIntensity(false, 0, 1, 0), 7.0);

    // A cell line names no reflection: the line keeps what it said.
    ASSERT_TRUE(pickAt(viewer, 0.0f, 3.0f));
    SoSearchAction search;
    search.setType(SoLineSet::getClassTypeId());
    // Only the first line set is needed, which is what the search looks for by default; getPath()
    // is null when there is none.
    search.apply(viewer->root());
    ASSERT_NE(search.getPath(), nullptr);
    // Called directly with the path, because a ray would have to meet a thin line exactly.
    Viewer::selectionCallback(viewer, search.getPath());
    EXPECT_EQ(window.informationLine()->text(), cases[2].text);
}

TEST_F(HKLWindow, AnotherCellFileReplacesTheShownCellLines)
{
    ViewerWidget window(1);
    prompts.expectOpenFile("Open CELL file", QString::fromStdString(cellFile("one.cell", 2, 3, 4)))
        .expectOpenFile("Open CELL file", QString::fromStdString(cellFile("two.cell", 5, 6, 7)));
    QAction* open = windowActionWithText(window, "Cell-File \xC3\xB6""ffnen");
    open->trigger();
    Viewer* viewer = window.viewer();
    EXPECT_TRUE(viewer->cellShown());
    EXPECT_NE(viewer->root()->findChild(viewer->cellNode()), -1);
    open->trigger();
    EXPECT_TRUE(viewer->cellShown());
    // The second file must replace the child of the cell node; lines added beside the old ones
    // would make it two.
    ASSERT_EQ(viewer->cellNode()->getNumChildren(), 1) << "one set of lines, the new cell's";
    // The length of 1 0 0 is that of the first vector, 5 in the second file and 2 in the first.
    EXPECT_DOUBLE_EQ(window.model()->reciprocalLength(1, 0, 0), 5.0);
    viewer->toggleCell();
    EXPECT_FALSE(viewer->cellShown());
    EXPECT_EQ(viewer->root()->findChild(viewer->cellNode()), -1);
}

TEST_F(HKLWindow, MenuScalesAddsMatesAndTheRemoveEntryDoesNothing)
{
    ViewerWidget window(1);
    openAll(window, "1 0 0 50 1\n", "1 0 0 100 1\n");
    prompts.expectMessage(QMessageBox::Warning, kBox);
    windowActionWithText(window, "Scale Datasets")->trigger();
    EXPECT_EQ(prompts.records().back().text, "scale: 1");
    // True asks for the measured list. Its 50 has become 100, the calculated intensity of the same
    // reflection.
    EXPECT_DOUBLE_EQ(window.model()->getIntensity(true, 1, 0, 0), 100.0);

    windowActionWithText(window, "einzelne Reflexe entfernen")->trigger();
    EXPECT_EQ(window.model()->experimentalList()->size(), 1u);
    windowActionWithText(window, "Friedel-Paare bestimmen")->trigger();
    // 1 0 0 gains its mate -1 0 0, and the calculated list grows in the same way.
    EXPECT_EQ(window.model()->experimentalList()->size(), 2u);
    EXPECT_EQ(window.model()->theoreticalList()->size(), 2u);

    // A second window without any data: scaling has nothing to work on and says so in an error
    // box.
    ViewerWidget lonely(1);
    prompts.expectMessage(QMessageBox::Critical, "ERROR");
    windowActionWithText(lonely, "Scale Datasets")->trigger();
    EXPECT_TRUE(prompts.records().back().text.startsWith("Nothing scaled"));
}

TEST_F(HKLWindow, LatticeConstantWindowSetsTheShortestAxis)
{
    ViewerWidget window(1);
    // setGitterconstwid() hands back no pointer to the window it opens. The list taken beforehand
    // lets the loop below find it as the new top-level widget that has a push button.
    const QWidgetList before = QApplication::topLevelWidgets();
    window.setGitterconstwid();
    QWidget* lattice = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!before.contains(w) && w->findChild<QPushButton*>())
            lattice = w;
    ASSERT_NE(lattice, nullptr);
    // Turns null by itself when the window is deleted, so it can be asked after the raw pointer
    // has become invalid.
    QPointer<QWidget> guard(lattice);
    const QList<QLineEdit*> fields = lattice->findChildren<QLineEdit*>();
    ASSERT_EQ(fields.size(), 6);
    QStringList values;
    for (QLineEdit* f : fields)
        values << f->text();
    // findChildren() lists the fields in the order they were made: the three angles first, then
    // the three lengths, so fields[3] to fields[5] are the lengths.
    EXPECT_EQ(values, (QStringList{"90", "90", "90", "14.2088", "57.2368", "19.994"}));
    const char* base = std::getenv("KRV_TEST_TMP");
    QDir().mkpath(QString::fromLocal8Bit(base && *base ? base : "/tmp") + "/screenshots");
    // The picture is for looking at; whether it could be saved is not checked. It goes below
    // KRV_TEST_TMP, or below /tmp when that is unset or empty.
    lattice->grab().save(QString::fromLocal8Bit(base && *base ? base : "/tmp") + "/screenshots/lattice_constants.png");
    // What is no positive number is refused with a box, and the window stays for the mending.
    for (const char* text : {"abc", "0", "-3", "", "1e50"}) {
        SCOPED_TRACE(text);
        fields[4]->selectAll();
        // Typing over a selection would replace it, but the empty text types nothing, so the old
        // value has to be deleted by a key of its own.
        QTest::keyClick(fields[4], Qt::Key_Delete);
        QTest::keyClicks(fields[4], text);
        prompts.expectMessage(QMessageBox::Warning, "Invalid number");
        QTest::mouseClick(lattice->findChild<QPushButton*>(), Qt::LeftButton);
        // The axis stays at 14.2088, the smallest of the three lengths the window started with.
        EXPECT_FLOAT_EQ(window.model()->shortestAxis(), 14.2088f);
        // Deferred deletions wait for an event loop that this test does not run. Carrying them out
        // here makes the check that follows mean something: a window closed by mistake would be
        // gone by now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(guard.isNull());
    }
    // The last refused text, 1e50, is still in the field and would make OK fail again.
    fields[4]->selectAll();
    QTest::keyClicks(fields[4], "57.2368");
    // Field "a" (the fourth made) typed anew.
    fields[3]->selectAll();
    QTest::keyClicks(fields[3], "3.5");
    QTest::mouseClick(lattice->findChild<QPushButton*>(), Qt::LeftButton);
    // 3.5 is now the smallest beside 57.2368 and 19.994, so it becomes the shortest axis.
    EXPECT_FLOAT_EQ(window.model()->shortestAxis(), 3.5f);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()) << "the window goes when OK closes it";
}

TEST_F(HKLWindow, TheServicesMakeComparisonWindows)
{
    AnalysisServicesImpl services;
    // Made without a parent, so the smart pointer is its only owner and no parent widget deletes
    // it a second time.
    std::unique_ptr<AnalysisServices::ComparisonViewer> viewer(services.createViewerWidget(1, nullptr));
    auto* window = dynamic_cast<ViewerWidget*>(viewer.get());
    ASSERT_NE(window, nullptr);
    // The interface's widget() is the window itself, not a wrapper around it.
    EXPECT_EQ(viewer->widget(), window);
    EXPECT_EQ(window->mode(), 1);
}

}  // namespace
