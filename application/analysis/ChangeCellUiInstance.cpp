#include "analysis/ChangeCellUiInstance.h"

#include "analysis/ChangeCellTabWidget.h"
#include "krvcore/data/KRVLogger.h"
#include "shell/MRCDataHandler.h"
#include "shell/MinimumFloor.h"
#include "tyxcore/datamodel/TyxPoint.h"

ChangeCellUiInstance::ChangeCellUiInstance(QWidget* parent, uint handle)
    : QTabWidget(parent), m_parent(parent), m_handle(handle)
{
    m_registry = MRCDataHandler::getInstance();
    m_logger = KRVLogger::getInstance();
    m_logger->log(" >> constructor ChangeCellUiInstance()", KRV::Debug, KRV::ObjectControl);
    setWindowTitle(QString::fromStdString(numberToString<unsigned int>(handle)) +
                   ": edit / change cell informations");
    setAttribute(Qt::WA_DeleteOnClose);
    addCellTab(0);
    addCellTab(1);
    // At least 320 pixels wide, and more where the number fields need it to show all their digits.
    // No higher than its tabs and a scroll area need: in the Properties Area of a laptop screen,
    // below the details, the form scrolls to the fields further down.
    keepMinimumAtLeast(this, QSize(320, 0));
    m_logger->log(" << constructor ChangeCellUiInstance()", KRV::Debug, KRV::ObjectControl);
}

ChangeCellUiInstance::~ChangeCellUiInstance()
{
    m_logger->log(" >> destructor ChangeCellUiInstance()", KRV::Debug, KRV::ObjectControl);
    for (ChangeCellTabWidget* p : m_pages)
        delete p;
    m_pages.clear();
    m_logger->log(" << destructor ChangeCellUiInstance()", KRV::Debug, KRV::ObjectControl);
}

void ChangeCellUiInstance::addCellTab(int cellNumber)
{
    // Both pages start from cell 0; the window hub then gives each page its own cell.
    auto* p = new ChangeCellTabWidget(m_parent, m_handle, cellNumber, m_registry->getCell(int(m_handle)));
    connect(p, &ChangeCellTabWidget::fireSaveCell, this, &ChangeCellUiInstance::updateCell);
    m_pages.push_back(p);
    addTab(p, tr(("Cell Nr. " + numberToString<int>(cellNumber + 1)).c_str()));
}

ChangeCellTabWidget* ChangeCellUiInstance::page(int cellNumber) const
{
    return cellNumber >= 0 && std::size_t(cellNumber) < m_pages.size() ? m_pages[std::size_t(cellNumber)] : nullptr;
}

void ChangeCellUiInstance::updateCell(uint handle, int cellNumber, UnitCell* cell)
{
    m_logger->log(" ChangeCellUiInstance::updateCell() emit fireSaveCell ", KRV::Debug, KRV::MethodControl);
    emit fireSaveCell(handle, cellNumber, cell);
    m_logger->log(" ChangeCellUiInstance::updateCell() emit fireSaveCell DONE", KRV::Debug, KRV::MethodControl);
}

void ChangeCellUiInstance::updateSpace(int cellNumber, UnitCell* cell)
{
    m_logger->log(" ChangeCellUiInstance::updateSpace", KRV::Debug, KRV::MethodControl);
    ChangeCellTabWidget* p = page(cellNumber);
    // A released data set has no cells left to show.
    if (!p || !cell)
        return;
    p->changeCell(cell);
    // A page of a tab that is not chosen must stay hidden: shown, it would lie over the chosen
    // page, and the user's clicks and typing would edit the other cell.
    if (currentWidget() == p)
        p->show();
}
