/*
 * Shows reflections as a 3D scene in a Coin viewer and, in a nonzero mode, adds a menu and
 * controls for comparing an experimental with a theoretical HKL data set. The window makes one
 * Factory as its model and hands it to the Viewer, which uses it to load data and build scenes and
 * deletes it at the end. Menu actions load files into the model, and the viewer then replaces its
 * scene. A click in the scene runs through the pick filter and the selection callback back to the
 * window's information line. The comparison needs both HKL files and a cell file opened first.
 */
#include "analysis/ViewerWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

#include <Inventor/SoPath.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/actions/SoBoxHighlightRenderAction.h>
#include <Inventor/details/SoPointDetail.h>
#include <Inventor/lists/SoPathList.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoComplexity.h>
#include <Inventor/nodes/SoSelection.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTranslation.h>

#include "analysis/Factory.h"
#include "analysis/FieldWidth.h"
#include "analysis/ReflectionPointSet.h"
#include "analysis/SoSpherehkl.h"
#include "krvcore/cell/CellFileImportExport.h"
#include "shell/Prompts.h"
#include "shell/ShowOnTop.h"
#include "viewers/DrawnWhenShown.h"

namespace viewer_detail {
RenderActionHolder::RenderActionHolder() : action(new SoBoxHighlightRenderAction) {}
RenderActionHolder::~RenderActionHolder() = default;
}  // namespace viewer_detail

// Takes over the model: the destructor deletes it, so the caller must not. The window is kept only
// for reporting picks.
Viewer::Viewer(ViewerWidget* window, Factory* model, QWidget* parent, const char* name, SbBool embed,
               SoQtFullViewer::BuildFlag flag, SoQtViewer::Type type)
    : SoQtExaminerViewer(parent, name, embed, flag, type), m_window(window), m_model(model)
{
    setTitle("Difference");
    m_cellNode = new SoSeparator;
    // A Coin node starts with a reference count of zero and dies when its last reference goes. The
    // viewer's own reference keeps this node, and likewise the selection and the marker switch,
    // alive while they hang in no scene, as between two scenes.
    m_cellNode->ref();
    m_root = new SoSeparator;
    m_root->ref();
    toggleCameraType();
    m_selection = new SoSelection;
    m_selection->ref();
    // With SHIFT a plain click replaces the selection and a click with the Shift key adds or
    // removes one path. Several paths can therefore be selected at once, which is why the
    // deselection callback looks through the whole list.
    m_selection->policy = SoSelection::SHIFT;
    // Each viewer hears only its own selection, so several windows can be open side by side.
    m_selection->addSelectionCallback(&Viewer::selectionCallback, this);
    m_selection->addDeselectionCallback(&Viewer::deselectionCallback, this);
    // The filter runs before the selection changes, so it can hand the selection a path to the
    // marker sphere in place of the path to a whole point set.
    m_selection->setPickFilterCallback(&Viewer::pickFilter, this);
    // This action finds the SoSelection in the graph it draws and puts a box around each selected
    // path.
    setGLRenderAction(action.get());

    // A sphere drawn as the comparison scene draws it, for the picked point: colour, complexity,
    // place, sphere (replaced at each pick, as a sphere's hkl is fixed).
    m_markerSwitch = new SoSwitch;
    m_markerSwitch->ref();
    // Hidden until markReflection has given the marker a reflection; the indices 0, 0, 0 below are
    // only a placeholder.
    m_markerSwitch->whichChild = SO_SWITCH_NONE;
    m_marker = new SoSeparator;
    m_markerColour = new SoBaseColor;
    m_marker->addChild(m_markerColour);
    auto* complexity = new SoComplexity;
    complexity->value.setValue(0.2f);
    m_marker->addChild(complexity);
    m_markerPlace = new SoTranslation;
    m_marker->addChild(m_markerPlace);
    // The sphere must stay the last child: markReflection replaces the child at getNumChildren() -
    // 1.
    m_marker->addChild(new SoSpherehkl(0, 0, 0));
    m_markerSwitch->addChild(m_marker);
}

// The callbacks come off first, so that nothing calls into a viewer that is being destroyed. Each
// unref matches one ref of the constructor or of a scene change; the selection outlives the root
// that holds it because of its own reference. The model is deleted here and nowhere else.
Viewer::~Viewer()
{
    m_selection->removeSelectionCallback(&Viewer::selectionCallback, this);
    m_selection->removeDeselectionCallback(&Viewer::deselectionCallback, this);
    m_root->unref();
    m_markerSwitch->unref();
    m_selection->unref();
    m_cellNode->unref();
    delete m_model;
}

bool Viewer::loadData(bool experimental, std::string fileName, std::string* error)
{
    return experimental ? m_model->loadExperimentalData(fileName, error)
                        : m_model->loadTheoreticalData(fileName, error);
}

// Builds the scene anew from the model. The former reflections are taken down before the model is
// asked, so a false result, for missing data or no scene, leaves none of them under the selection.
bool Viewer::showDifference()
{
    // The selected paths lead through the nodes that are about to be removed, so they are dropped
    // while those nodes are still in place. This also switches the marker off through the
    // deselection callback.
    m_selection->deselectAll();
    m_selection->removeAllChildren();
    // The viewer holds its own reference to the graph it is drawing, so a root still on show
    // survives this unref until setSceneGraph replaces it.
    m_root->unref();
    m_root = new SoSeparator;
    m_root->ref();
    if (!m_model->bothDataLoaded())
        return false;
    SoSeparator* scene = m_model->createComparisonScene();
    if (!scene)
        return false;
    m_selection->addChild(scene);
    // The marker stands beside the reflections but under the selection, since a path can be
    // selected only if it passes through the selection node. markReflection refuses a pick when
    // the marker is not here.
    m_selection->addChild(m_markerSwitch);
    m_root->addChild(m_selection);
    setSceneGraph(m_root);
    show();
    return true;
}

// Replaces the scene with a single node; a null node gives an empty scene. The marker is not
// added, so markReflection turns down picks on point sets in such a scene.
void Viewer::showNode(SoNode* node)
{
    m_selection->deselectAll();
    m_selection->removeAllChildren();
    m_root->unref();
    m_root = new SoSeparator;
    m_root->ref();
    if (node)
        m_selection->addChild(node);
    m_root->addChild(m_selection);
    setSceneGraph(m_root);
    show();
}

// When the model has no lines to give, this returns false before anything changes, so lines
// already on show stay.
bool Viewer::showCell()
{
    SoSeparator* lines = m_model->createCellVectors();
    if (!lines)
        return false;
    m_cellShown = true;
    // Lines of a cell shown before would stand beside the new ones.
    m_cellNode->removeAllChildren();
    m_cellNode->addChild(lines);
    // On a redraw the cell node already hangs under the root, on a first show it does not. Adding
    // it twice would draw the lines twice, and toggleCell, which removes one entry, would leave
    // the other.
    if (m_root->findChild(m_cellNode) == -1)
        m_root->addChild(m_cellNode);
    return true;
}

void Viewer::toggleCell()
{
    // showCell sets m_cellShown itself, and only once it has lines. After a failure the flag stays
    // false and the next toggle tries again.
    if (!m_cellShown) {
        showCell();
        return;
    }
    m_cellShown = false;
    const int at = m_root->findChild(m_cellNode);
    if (at != -1)
        m_root->removeChild(at);
    // Asks for a redraw even when the node was not found under the present root.
    m_root->touch();
}

// Runs when a path enters the selection. If the path ends in a sphere, its Miller indices are the
// key for asking the model for both intensities and the length, and the window shows the result.
// The marker's sphere is an SoSpherehkl too, so a reflection drawn as a point reports itself in
// the same way.
void Viewer::selectionCallback(void* userData, SoPath* path)
{
    auto* viewer = static_cast<Viewer*>(userData);
    if (!viewer || !path)
        return;
    // Cell lines and the spheres' own separators are picked too; only spheres name a reflection.
    auto* sphere = dynamic_cast<SoSpherehkl*>(path->getTail());
    if (sphere && viewer->m_window && viewer->m_window->mode() != 0) {
        const short h = sphere->getH(), k = sphere->getK(), l = sphere->getL();
        const float distance = float(viewer->m_model->reciprocalLength(h, k, l));
        // The flag chooses the data set as in loadData: false is the theoretical one, true the
        // experimental one.
        const float theo = float(viewer->m_model->getIntensity(false, h, k, l));
        const float exp = float(viewer->m_model->getIntensity(true, h, k, l));
        viewer->m_window->showPickedReflection(h, k, l, exp, theo, distance);
    }
    // Where a click first ends the former selection, the deselection callback may just have
    // switched the marker off. A marker that is now selected has to be visible.
    if (path->containsNode(viewer->m_markerSwitch))
        viewer->m_markerSwitch->whichChild = 0;
    // A change of the selection list alters no node's fields, so the touch is what makes the
    // viewer redraw with the new box.
    viewer->m_selection->touch();
}

void Viewer::deselectionCallback(void* userData, SoPath*)
{
    auto* viewer = static_cast<Viewer*>(userData);
    if (!viewer)
        return;
    // The marker is hidden only when no remaining selected path runs through it. Deselecting some
    // other sphere with Shift therefore leaves a selected marker on show.
    const SoPathList& selected = *viewer->m_selection->getList();
    for (int i = 0; i < selected.getLength(); ++i)
        if (selected[i]->containsNode(viewer->m_markerSwitch))
            return;
    viewer->m_markerSwitch->whichChild = SO_SWITCH_NONE;
}

// Decides which path a pick stands for. A pick on anything but a ReflectionPointSet keeps its own
// path. A point set draws many reflections in one node, so its path cannot tell them apart; the
// coordinate index in the pick's detail can, and markReflection turns it into a path to the marker
// sphere. A null result counts as nothing picked.
SoPath* Viewer::pickFilter(void* userData, const SoPickedPoint* pick)
{
    auto* viewer = static_cast<Viewer*>(userData);
    if (!pick)
        return nullptr;
    SoPath* path = pick->getPath();
    auto* set = path ? dynamic_cast<ReflectionPointSet*>(path->getTail()) : nullptr;
    if (!viewer || !set)
        return path;
    const auto* detail = dynamic_cast<const SoPointDetail*>(pick->getDetail(set));
    return detail ? viewer->markReflection(*path, *set, detail->getCoordinateIndex()) : nullptr;
}

// Gives the marker the colour, position, radius and indices of one point and returns a path to its
// sphere.
SoPath* Viewer::markReflection(const SoPath& picked, const ReflectionPointSet& set, int index)
{
    // All conditions are tested before anything changes, so a refused pick leaves the marker and
    // the selection as they were. The entry must exist, the pick must have come through this
    // viewer's selection, and the marker must be in the scene.
    const ReflectionPointSet::Entry* entry = set.entry(index);
    const int selectionAt = picked.findNode(m_selection);
    if (!entry || selectionAt < 0 || m_selection->findChild(m_markerSwitch) == -1)
        return nullptr;
    // A selected path to the sphere would follow it to the new reflection and then look selected
    // already: the selection of the former one ends first.
    m_selection->deselectAll();
    m_markerColour->rgb.setValue(set.colour());
    m_markerPlace->translation.setValue(set.position(index));
    auto* sphere = new SoSpherehkl(entry->h, entry->k, entry->l);
    sphere->radius.setValue(entry->radius);
    m_marker->replaceChild(m_marker->getNumChildren() - 1, sphere);
    // Switched on already here, at the press of the button, so that the pick at its release can
    // hit the sphere.
    m_markerSwitch->whichChild = 0;
    // From where the pick's path starts (the viewer's own nodes above the scene), as the pick of
    // the sphere itself, at the release of the button, will start: the selection takes a click
    // only when press and release give the same path.
    SoPath* path = picked.copy(0, selectionAt + 1);
    // The copy ends with the selection node: if that is node 3 of the pick's path, four nodes are
    // copied, 0 to 3, and the switch, the marker and the sphere become 4, 5 and 6. Each append
    // looks for the node among the children of the path's tail, so the order must run from parent
    // to child.
    path->append(m_markerSwitch);
    path->append(m_marker);
    path->append(sphere);
    return path;
}

// Mode 0 gives a bare view of a scene; any other mode adds the menu, the information line and the
// controls. The slots that can also run in mode 0 test the pointers to these widgets before using
// them.
ViewerWidget::ViewerWidget(int mode, QWidget* parent) : QWidget(parent), m_mode(mode)
{
    m_model = new Factory();
    m_layout = new QGridLayout;
    // Row 2 holds the viewer, so it takes the extra height while the menu and the controls above
    // keep theirs.
    m_layout->setRowStretch(2, 100);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);

    if (mode != 0) {
        createMenu();
        m_layout->addWidget(m_menuBar, 0, 0);
        m_information = new QLineEdit(this);
        m_information->setEnabled(false);
        // At least wide enough for the longest line a pick writes: indices of five digits and a sign,
        // intensities and distance of six significant digits with an exponent.
        const QString longest = QStringLiteral(
            "h = -32768  k = -32768  l = -32768  exp = -8.88888e+38  theo = -8.88888e+38  diff = 8.88888e+38  "
            "Abstand = 8.88888e+38");
        m_information->setFixedWidth(std::max(500, widthShowing(m_information, longest)));
        m_layout->addWidget(m_information, 0, 1);

        m_showCell = new QCheckBox(tr("Show Cell-Vectors"));
        m_showTheo = new QCheckBox(tr("Show Theo"));
        m_showExp = new QCheckBox(tr("Show Exp"));
        m_showExpOnly = new QRadioButton(tr("Show Exp only"));
        m_showTheoOnly = new QRadioButton(tr("Show Theo only"));
        m_showDiff = new QRadioButton(tr("Show Difference"));
        m_showDiff->setChecked(true);
        auto* group = new QGroupBox(this);
        auto* row = new QHBoxLayout(group);
        for (QWidget* control : std::initializer_list<QWidget*>{m_showCell, m_showTheo, m_showExp, m_showDiff,
                                                                m_showExpOnly, m_showTheoOnly})
            row->addWidget(control);
        m_layout->addWidget(group, 1, 0, 1, 3);

        // clicked comes only from the user, not from setChecked, so showDifference() can tick
        // these boxes without running setDiffVisibility. The cell box is connected through
        // stateChanged instead, so a change made by code reaches the model as well.
        connect(m_showTheo, &QCheckBox::clicked, this, &ViewerWidget::setDiffVisibility);
        connect(m_showExp, &QCheckBox::clicked, this, &ViewerWidget::setDiffVisibility);
        connect(m_showCell, &QCheckBox::stateChanged, m_model, &Factory::setCellVisibility);
        connect(m_showDiff, &QRadioButton::clicked, this, &ViewerWidget::setDiffVisibility);
        connect(m_showExpOnly, &QRadioButton::clicked, m_model, &Factory::setDataExp);
        connect(m_showTheoOnly, &QRadioButton::clicked, m_model, &Factory::setDataTheo);
        // A selection whose sphere leaves the scene would leave its box drawn around what remains.
        auto forgetSelection = [this] { m_viewer->selection()->deselectAll(); };
        // The lambda reads m_viewer when a control is clicked, not now: the viewer is made further
        // down.
        for (QAbstractButton* control : std::initializer_list<QAbstractButton*>{
                 m_showCell, m_showTheo, m_showExp, m_showDiff, m_showExpOnly, m_showTheoOnly})
            connect(control, &QAbstractButton::clicked, this, forgetSelection);
    }

    m_viewerFrame = new QFrame(this);
    m_layout->addWidget(m_viewerFrame, 2, 0, 1, 3);
    setLayout(m_layout);
    // A laptop screen of 768 pixels has no room for 900: the window opens at that size where the
    // screen has the room and may become smaller down to a view that still shows the scene. The
    // result of a peak search opens smaller, beside the main window.
    m_viewerFrame->setMinimumSize(kSmallestView);
    resize(mode != 0 ? QSize(900, 900) : QSize(600, 600));

    // Embedded in the frame, with the popup menu but without the decorations around the view. From
    // here on the viewer owns m_model, and the window goes on using the same pointer.
    m_viewer = new Viewer(this, m_model, m_viewerFrame, nullptr, TRUE, SoQtFullViewer::BUILD_POPUP,
                          SoQtViewer::BROWSER);
    hostDrawnView(m_viewerFrame, m_viewer);
    if (mode != 0)
        showComparedFiles();
}

void ViewerWidget::showComparedFiles()
{
    const auto file = [](const QString& name) {
        return name.isEmpty() ? tr("(none opened)") : QFileInfo(name).fileName();
    };
    // Both names go into one arg() call, which fills the two places in a single pass. With two
    // chained calls a file name that contains "%2" would be taken for a place to fill.
    setWindowTitle(tr("HKL comparison: experimental %1 against theoretical %2").arg(file(m_expFile), file(m_theoFile)));
}

ViewerWidget::~ViewerWidget()
{
    // The viewer's widget lives in the frame; the viewer goes first, and takes the model with it.
    delete m_viewer;
}

void ViewerWidget::createMenu()
{
    m_menuBar = new QMenuBar(this);
    m_menu = m_menuBar->addMenu(tr("&File"));
    auto add = [this](const QString& text) {
        auto* action = new QAction(text, this);
        m_menu->addAction(action);
        return action;
    };
    // The literal is split after the second escape because a hex escape takes in every hex digit
    // that follows, and the letter f is one.
    m_openExpAction = add(tr("experimentelle Daten \xC3\xB6""ffnen"));
    m_openTheoAction = add(tr("theoretische Daten \xC3\xB6""ffnen"));
    m_openCellAction = add(tr("Cell-File \xC3\xB6""ffnen"));
    m_scaleAction = add(tr("Scale Datasets"));
    m_showDifferenceAction = add(tr("Show Difference"));
    m_showDifferenceAction->setEnabled(false);
    m_showDifferenceAction->setToolTip(tr("Show Difference: enabled once an experimental HKL file, a theoretical "
                                          "HKL file and a cell file have been opened."));
    m_showDifferenceAction->setStatusTip(m_showDifferenceAction->toolTip());
    // A menu shows its entries' tips only when asked to.
    m_menu->setToolTipsVisible(true);
    // Removing single reflections was never given a meaning; the entry stays without one.
    m_removeAction = add(tr("einzelne Reflexe entfernen"));
    m_friedelAction = add(tr("Friedel-Paare bestimmen"));

    connect(m_openExpAction, &QAction::triggered, this, &ViewerWidget::openhkle);
    connect(m_openTheoAction, &QAction::triggered, this, &ViewerWidget::openhklt);
    connect(m_openCellAction, &QAction::triggered, this, &ViewerWidget::openCellFile);
    connect(m_scaleAction, &QAction::triggered, this, &ViewerWidget::scaleData);
    connect(m_showDifferenceAction, &QAction::triggered, this, &ViewerWidget::showDifference);
    connect(m_friedelAction, &QAction::triggered, this, &ViewerWidget::findFriedel);
}

void ViewerWidget::setLogger(KRVLogger* logger)
{
    m_model->setLogger(logger);
}

// Takes ownership of the indices, which must come from new and are gone after the call; the
// reflections are not deleted here.
void ViewerWidget::showReflexes(ReflexVector* reflections, std::vector<int>* indices)
{
    m_viewer->showNode(m_model->createReflexScene(reflections, indices));
    delete indices;
}

void ViewerWidget::setViewerTitle(std::string title)
{
    m_viewer->setTitle(title.c_str());
    // Embedded, the viewer's title reaches no window bar; the window carries it.
    setWindowTitle(QString::fromStdString(title));
}

void ViewerWidget::showPickedReflection(short h, short k, short l, float exp, float theo, float distance)
{
    // Without the information line there is nothing to write to.
    if (!m_information)
        return;
    // The difference carries no sign: exp 100 with theo 120.5 and exp 120.5 with theo 100 both
    // show 20.5.
    const float diff = std::fabs(theo - exp);
    m_information->setText(QStringLiteral("h = ") + QString::number(h) + QStringLiteral("  k = ") +
                           QString::number(k) + QStringLiteral("  l = ") + QString::number(l) +
                           QStringLiteral("  exp = ") + QString::number(exp, 'g', 6) + QStringLiteral("  theo = ") +
                           QString::number(theo, 'g', 6) + QStringLiteral("  diff = ") +
                           QString::number(diff, 'g', 6) + QStringLiteral("  Abstand = ") +
                           QString::number(distance, 'g', 6));
    m_information->show();
}

void ViewerWidget::showDebugBox(QString label, int value)
{
    prompt::warning(nullptr, QStringLiteral("beenden?"), label + QString::number(value, 10));
}

QString ViewerWidget::startFolder()
{
    return QDir::homePath();
}

// A cancelled dialog changes nothing, and a failed load shows the model's message and leaves the
// opened flag, the file name and the window title as they were. Only a successful load can help to
// enable the comparison.
void ViewerWidget::openHKL(bool experimental)
{
    const QString name = prompt::getOpenFileName(this, tr("Open HKL file"), startFolder(), tr("HKL File (*.hkl)"));
    if (name.isEmpty())
        return;
    std::string error;
    if (!m_viewer->loadData(experimental, name.toStdString(), &error)) {
        prompt::critical(this, QStringLiteral("ERROR"), QString::fromStdString(error));
        return;
    }
    (experimental ? m_expOpened : m_theoOpened) = true;
    (experimental ? m_expFile : m_theoFile) = name;
    showComparedFiles();
    enableShowDifference();
}

void ViewerWidget::openhkle()
{
    openHKL(true);
}

void ViewerWidget::openhklt()
{
    openHKL(false);
}

void ViewerWidget::openCellFile()
{
    const QString name =
        prompt::getOpenFileName(this, tr("Open CELL file"), startFolder(), tr("cell file (*.cell)"));
    if (name.isEmpty())
        return;
    double a[3], b[3], c[3];
    // The three vectors hold values to use only when the load succeeds, so the model gets them
    // after this test.
    if (!CellFileImportExport::loadCellFile(name.toStdString(), a, b, c, 1.0)) {
        prompt::critical(this, QStringLiteral("ERROR"), tr("Can't read the cell file ") + name + ".");
        return;
    }
    m_model->setReciprocalVectors(a, b, c);
    // A cell on show is redrawn with the new vectors; otherwise the display toggles on.
    if (m_viewer->cellShown())
        m_viewer->showCell();
    else
        m_viewer->toggleCell();
    m_cellOpened = true;
    enableShowDifference();
}

void ViewerWidget::enableShowDifference()
{
    // Runs after each file that was taken, so the entry becomes available with the last of the
    // three kinds, in whichever order they were opened. Opening further files does not disable it
    // again.
    if (m_showDifferenceAction && m_expOpened && m_theoOpened && m_cellOpened)
        m_showDifferenceAction->setEnabled(true);
}

void ViewerWidget::showDifference()
{
    // Asks the model itself rather than the window's flags, so the slot also holds its condition
    // when it is called by something other than the menu entry.
    if (!m_model->bothDataLoaded() || !m_model->cellSet()) {
        prompt::critical(this, QStringLiteral("ERROR"),
                         tr("Open an experimental and a theoretical HKL file and a cell file first."));
        return;
    }
    m_viewer->showDifference();
    if (m_showTheo) {
        m_showTheo->setChecked(true);
        m_showExp->setChecked(true);
        m_showCell->setChecked(true);
    }
}

void ViewerWidget::scaleData()
{
    std::string error;
    if (!m_model->scaleData(&error))
        prompt::critical(this, QStringLiteral("ERROR"), tr("Nothing scaled: ") + QString::fromStdString(error));
}

void ViewerWidget::findFriedel()
{
    m_model->findFriedel();
}

void ViewerWidget::setDiffVisibility()
{
    showDebugBox(QStringLiteral("ja"), 0);
    // The Theo and Exp boxes count only while Show Difference is chosen. In the two "only" modes a
    // click on them does not reach the model; choosing Show Difference comes through here too and
    // then reads both boxes.
    if (!m_showDiff || !m_showDiff->isChecked())
        return;
    m_model->setDiffBoth();
    m_model->setTheoVisibility(m_showTheo->isChecked());
    m_model->setExpVisibility(m_showExp->isChecked());
    m_model->changeVisibility();
}

// Opens a separate window for the lattice constants, filled from the present members. It has no
// parent and deletes itself on closing, and its fields, being its children, go with it.
void ViewerWidget::setGitterconstwid()
{
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* grid = new QGridLayout(window);
    grid->setRowStretch(1, 100);
    auto field = [window](float value) { return new QLineEdit(QString::number(value, 'g', 6), window); };
    QLineEdit* alpha = field(m_alpha);
    QLineEdit* beta = field(m_beta);
    QLineEdit* gamma = field(m_gamma);
    QLineEdit* a = field(m_a);
    QLineEdit* b = field(m_b);
    QLineEdit* c = field(m_c);
    grid->addWidget(new QLabel(tr("alpha: "), window), 0, 0);
    grid->addWidget(alpha, 0, 1);
    grid->addWidget(new QLabel(tr("a : "), window), 0, 2);
    grid->addWidget(a, 0, 3);
    grid->addWidget(new QLabel(tr("beta: "), window), 1, 0);
    grid->addWidget(beta, 1, 1);
    grid->addWidget(new QLabel(tr("b : "), window), 1, 2);
    grid->addWidget(b, 1, 3);
    grid->addWidget(new QLabel(tr("gamma: "), window), 2, 0);
    grid->addWidget(gamma, 2, 1);
    grid->addWidget(new QLabel(tr("c : "), window), 2, 2);
    grid->addWidget(c, 2, 3);
    auto* ok = new QPushButton(tr("OK"), window);
    grid->addWidget(ok, 3, 1, 3, 3);

    // Each keystroke writes straight to the member, so closing the window without OK keeps the
    // typed numbers but does not pass them to the model. textEdited reports only the user's
    // changes: an untouched field leaves its member at full precision, not at the six digits
    // shown. seth, setk and setl write m_a, m_b and m_c.
    connect(a, &QLineEdit::textEdited, this, &ViewerWidget::seth);
    connect(b, &QLineEdit::textEdited, this, &ViewerWidget::setk);
    connect(c, &QLineEdit::textEdited, this, &ViewerWidget::setl);
    connect(alpha, &QLineEdit::textEdited, this, &ViewerWidget::setalpha);
    connect(beta, &QLineEdit::textEdited, this, &ViewerWidget::setbeta);
    connect(gamma, &QLineEdit::textEdited, this, &ViewerWidget::setgamma);
    // The window stays open while a value is refused, so that the user can mend it.
    connect(ok, &QPushButton::clicked, window, [this, window] {
        if (applyLatticeConstants())
            window->close();
    });
    showOnTop(window);
}

// Drops the result, as there is no window to keep open; the user has already seen the warning.
void ViewerWidget::setGitter() { applyLatticeConstants(); }

// The model decides whether the six numbers are acceptable. The result tells the OK button whether
// its window may close.
bool ViewerWidget::applyLatticeConstants()
{
    if (m_model->setLatticeConstants(m_a, m_b, m_c, m_alpha, m_beta, m_gamma))
        return true;
    prompt::warning(this, QStringLiteral("Invalid number"),
                    tr("The lattice constants a, b, c, alpha, beta and gamma must be positive numbers."));
    return false;
}

namespace {

// The field's number, or NaN (refused on OK) for text that is no number.
float fieldValue(const QString& text)
{
    // toFloat reads the C locale whatever the user's language: "5.43" gives 5.43, while "5,43" and
    // an empty field give NaN. Since this runs at each keystroke, typing "1e2" passes through
    // "1e", which is NaN until the last digit arrives, so no message may be shown here.
    bool ok = false;
    const float value = text.trimmed().toFloat(&ok);
    return ok ? value : std::numeric_limits<float>::quiet_NaN();
}

}  // namespace

void ViewerWidget::seth(QString h) { m_a = fieldValue(h); }

void ViewerWidget::setk(QString k) { m_b = fieldValue(k); }

void ViewerWidget::setl(QString l) { m_c = fieldValue(l); }

void ViewerWidget::setalpha(QString alpha) { m_alpha = fieldValue(alpha); }

void ViewerWidget::setbeta(QString beta) { m_beta = fieldValue(beta); }

void ViewerWidget::setgamma(QString gamma) { m_gamma = fieldValue(gamma); }
