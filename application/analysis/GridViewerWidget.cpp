#include "analysis/GridViewerWidget.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "analysis/FieldWidth.h"
#include "analysis/GridViewer.h"
#include "krvcore/cell/CellFileImportExport.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/KRVLogger.h"
#include "shell/DialogFolder.h"
#include "shell/MRCDataHandler.h"
#include "shell/Prompts.h"
#include "shell/UiInstanceHandler.h"
#include "viewers/DrawnWhenShown.h"

namespace {

void logGridWidget(const char* text, KRV::MessageType type, KRV::DebugMessageType debugType)
{
    KRVLogger::getInstance()->log(text, type, debugType);
}

}  // namespace

GridViewerWidget::GridViewerWidget(UiInstanceHandler* hub, uint handle, ReflexVector* reflections, int* dimensions,
                                   std::vector<UnitCell*>* cells, QWidget* parent)
    : QWidget(parent), m_hub(hub), m_handle(handle)
{
    logGridWidget(">> constructor GridViewerWidget", KRV::Debug, KRV::ObjectControl);
    try {
        createActions();
        createMenus();
        createForm();
    } catch (const std::bad_alloc&) {
        logGridWidget("Could not allocate enough memory.", KRV::Error, KRV::Information);
        throw;
    }
    if (cells) {
        // Cells without a quality index (-1) come first, as the predicate orders them.
        std::stable_sort(cells->begin(), cells->end(), [](UnitCell* l, UnitCell* r) {
            return l && r ? UnitCell::compareByQualityIndex(l, r) : bool(r) && !l;
        });
    }
    m_viewer = new GridViewer(reflections, cells, dimensions, m_viewerFrame, nullptr, true,
                              SoQtFullViewer::BUILD_POPUP, SoQtViewer::BROWSER);
    hostDrawnView(m_viewerFrame, m_viewer);

    changeUnit(false);
    if (m_comboBox->count() > 0)
        m_comboBox->setCurrentIndex(0);
    setLayout(m_layout);
    // Small enough, with its frame, to stand in the room beside its difference-vector viewer on a
    // laptop's screen (454 pixels on a 1366 x 768 one), its view of the lattice still large enough
    // to turn and read.
    setMinimumSize(440, 330);
    logGridWidget("<< constructor GridViewerWidget", KRV::Debug, KRV::ObjectControl);
}

GridViewerWidget::~GridViewerWidget()
{
    logGridWidget(">> destructor GridViewerWidget", KRV::Debug, KRV::ObjectControl);
    delete m_viewer;
    m_viewer = nullptr;
    logGridWidget("<< destructor GridViewerWidget", KRV::Debug, KRV::ObjectControl);
}

void GridViewerWidget::createActions()
{
    auto make = [this](const char* text, bool checkable, bool checked) {
        auto* action = new QAction(tr(text), this);
        action->setCheckable(checkable);
        if (checkable)
            action->setChecked(checked);
        return action;
    };
    m_saveAct = make("save cell", false, false);
    connect(m_saveAct, &QAction::triggered, this, [this] { saveCell(); });
    m_sendAct = make("send cell", false, false);
    connect(m_sendAct, &QAction::triggered, this, [this] { sendCell(); });
    m_cellAct = make("cell", true, true);
    connect(m_cellAct, &QAction::triggered, this, &GridViewerWidget::showCell);
    m_reflectionsAct = make("reflections", true, true);
    connect(m_reflectionsAct, &QAction::triggered, this, &GridViewerWidget::showReflections);
    m_gridAct = make("grid of cell", true, true);
    connect(m_gridAct, &QAction::triggered, this, &GridViewerWidget::showGridOfCell);
    m_goodAct = make("good reflections", true, false);
    connect(m_goodAct, &QAction::triggered, this, &GridViewerWidget::showGoodReflections);
    m_wrongAct = make("wrong reflections", true, false);
    connect(m_wrongAct, &QAction::triggered, this, &GridViewerWidget::showWrongReflections);
    m_missingAct = make("missing reflections", true, false);
    connect(m_missingAct, &QAction::triggered, this, &GridViewerWidget::showMissingReflections);
    // Checked and in no menu: it stands for the cell chosen in the list and does nothing.
    m_chooseAct = make("chose cell", true, true);
    m_unitAct = make("in angstrom", true, false);
    connect(m_unitAct, &QAction::triggered, this, &GridViewerWidget::changeUnit);
}

void GridViewerWidget::createMenus()
{
    m_menuBar = new QMenuBar(this);
    m_fileMenu = m_menuBar->addMenu(tr("&File"));
    m_fileMenu->addAction(m_saveAct);
    m_fileMenu->addAction(m_sendAct);
    m_viewMenu = m_menuBar->addMenu(tr("&View"));
    m_viewMenu->addAction(m_cellAct);
    m_viewMenu->addAction(m_reflectionsAct);
    m_viewMenu->addAction(m_gridAct);
    m_differencesMenu = m_viewMenu->addMenu(tr("&differences"));
    m_differencesMenu->addAction(m_goodAct);
    m_differencesMenu->addAction(m_wrongAct);
    m_differencesMenu->addAction(m_missingAct);
    m_optionsMenu = m_menuBar->addMenu(tr("&Options"));
    m_optionsMenu->addAction(m_unitAct);
}

void GridViewerWidget::createForm()
{
    m_layout = new QGridLayout;
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    m_layout->setRowStretch(1, 100);
    m_labelField = new QLineEdit(tr("current cell:"), this);
    m_labelField->setEnabled(false);
    // At least wide enough for its text in the font in force.
    m_labelField->setFixedWidth(std::max(80, widthShowing(m_labelField, m_labelField->text())));
    m_comboBox = new QComboBox(this);
    m_comboBox->setMinimumContentsLength(40);
    connect(m_comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &GridViewerWidget::comboboxIndexChanged);
    m_viewerFrame = new QFrame(this);
    m_layout->addWidget(m_menuBar, 0, 0);
    m_layout->addWidget(m_labelField, 0, 2);
    m_layout->addWidget(m_comboBox, 0, 3);
    m_layout->addWidget(m_viewerFrame, 1, 0, 1, 4);
}

void GridViewerWidget::showCell(bool on) { on ? m_viewer->showCell() : m_viewer->hideCell(); }
void GridViewerWidget::showReflections(bool on) { on ? m_viewer->showReflections() : m_viewer->hideReflections(); }
void GridViewerWidget::showGridOfCell(bool on) { on ? m_viewer->showGridOfCell() : m_viewer->hideGridOfCell(); }
void GridViewerWidget::showGoodReflections(bool on)
{
    on ? m_viewer->showGoodReflections() : m_viewer->hideGoodReflections();
}
void GridViewerWidget::showWrongReflections(bool on)
{
    on ? m_viewer->showWrongReflections() : m_viewer->hideWrongReflections();
}
void GridViewerWidget::showMissingReflections(bool on)
{
    on ? m_viewer->showMissingReflections() : m_viewer->hideMissingReflections();
}

void GridViewerWidget::comboboxIndexChanged(int index)
{
    if (index == -1 || !m_viewer)
        return;
    m_viewer->setCurrentCell(index);
}

void GridViewerWidget::changeUnit(bool angstrom)
{
    const int remembered = m_comboBox->currentIndex();
    m_comboBox->clear();
    for (int i = 0; i < m_viewer->getNumberOfCells(); ++i)
        m_comboBox->addItem(tr(m_viewer->getCellDescription(i, angstrom, int(m_handle)).c_str()));
    if (remembered >= 0 && remembered < m_comboBox->count())
        m_comboBox->setCurrentIndex(remembered);
}

void GridViewerWidget::saveCell()
{
    const UnitCell* cell = m_viewer->getCurrentCell();
    if (!cell)
        return;
    const QString filter = tr("cell file (*.cell)");
    const QString name = prompt::getSuffixedSaveFileName(
        nullptr, tr("Save main CELL file"),
        dialogStartFolderFor(MRCDataHandler::getInstance()->getFileName(int(m_handle))), filter);
    if (name.isEmpty())
        return;
    UnitCell copy(*cell);
    if (!CellFileImportExport::writeCellFile_version_2(name.toLocal8Bit().toStdString(),
                                                       &copy))
        prompt::critical(nullptr, tr("ERROR"), tr("Save cell parameters failed."), QMessageBox::Ok);
}

void GridViewerWidget::sendCell()
{
    const UnitCell* cell = m_viewer->getCurrentCell();
    if (!cell || !m_hub)
        return;
    // The viewer holds its cells in the data set's frame already (it exchanges x and y only to draw
    // them), so the cell goes to the data set as it is: exchanging it again would store the
    // reflections' frame as the data set's cell. It keeps its lattice type, case and quality: made
    // primitive with its fit reset, the conventional cell of a centred lattice would lose its
    // centring, and the data set's lattice grid and HKL file would take it for a primitive cell.
    UnitCell copy(*cell);
    m_hub->SetCell(m_handle, 0, &copy);
}
