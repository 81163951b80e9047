/*
 * Holds one cell in reciprocal and real form and shows it in a scrolling form. A new cell arrives
 * through the constructor or changeCell, goes into the slot of its own kind, and the other slot is
 * derived from it. showCellValues then copies the numbers into the form, and both save paths emit
 * the reciprocal cell. The constructor must fill both slots before it calls setupTabs, which ends
 * by reading them.
 */
#include "analysis/ChangeCellTabWidget.h"

#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "analysis/SpaceTab.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/KRVLogger.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {

// The form's height may well exceed what a laptop screen leaves the docked editor: it scrolls,
// below the cell's lengths and angles, which stay in view without scrolling.
// It asks to be as wide as the form needs, so that every field shows its digits, and scrolls
// sideways too only where the screen is narrower still.
class FormScrollArea : public QScrollArea {
public:
    explicit FormScrollArea(SpaceTab* form) : form(form)
    {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        // The scroll area takes ownership of the form here, so the pointers kept in this class and
        // in the page only refer to it.
        setWidget(form);
    }
    QSize minimumSizeHint() const override
    {
        const int formWidth = form->minimumSizeHint().width();
        // The vertical bar takes its width from the viewport, so it is added to the form's. A form
        // 300 wide with a bar of 16 and no frame asks for 316; otherwise a sideways bar would
        // appear too.
        return QSize(formWidth + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(),
                     std::max(QScrollArea::minimumSizeHint().height(),
                              form->heightThroughAngles() + 2 * frameWidth()));
    }
    QSize sizeHint() const override
    {
        const QSize wanted = form->sizeHint();
        return QSize(std::max(wanted.width(), minimumSizeHint().width()), wanted.height() + 2 * frameWidth());
    }

private:
    SpaceTab* form;
};

}  // namespace

ChangeCellTabWidget::ChangeCellTabWidget(QWidget* parent, uint handle, int cellNumber, UnitCell* cell)
    : QTabWidget(parent), m_handle(handle), m_cellNumber(cellNumber)
{
    setWindowTitle(QString::fromStdString(numberToString<unsigned int>(handle) + ":Cell" +
                                          numberToString<int>(cellNumber) + ":Change cell"));
    auto copy = cell ? std::make_unique<UnitCell>(cell) : std::make_unique<UnitCell>();
    // Derived before copy is moved from below, since copy is null afterwards.
    std::unique_ptr<UnitCell> other(copy->getReciprocalCell());
    if (copy->isRealCell()) {
        m_realCell = std::move(copy);
        m_reciprocalCell = std::move(other);
    } else {
        m_reciprocalCell = std::move(copy);
        m_realCell = std::move(other);
    }
    m_innerTabs = new QTabWidget();
    m_layout = new QVBoxLayout();
    m_layout->addWidget(m_innerTabs, 0);
    setLayout(m_layout);
    setupTabs();
}

ChangeCellTabWidget::~ChangeCellTabWidget() = default;

void ChangeCellTabWidget::setupTabs()
{
    m_form = new SpaceTab(this);
    auto* scrolled = new FormScrollArea(m_form);
    m_innerTabs->addTab(scrolled, tr("Space information"));
    m_layout->addLayout(new QGridLayout());
    showCellValues();
}

void ChangeCellTabWidget::changeCell(UnitCell* s)
{
    if (!s)
        return;
    if (!s->isRealCell()) {
        m_reciprocalCell->setNewCell(s);
        // The reset destroys only the form opposite to s, so s stays valid even when it is the
        // page's own cell. A pointer fetched earlier from realCell() does not, and in the other
        // branch the same holds for reciprocalCell().
        m_realCell.reset(m_reciprocalCell->getReciprocalCell());
    } else {
        m_realCell->setNewCell(s);
        m_reciprocalCell.reset(m_realCell->getReciprocalCell());
    }
    showCellValues();
}

void ChangeCellTabWidget::sendChangedCell()
{
    // The page still owns the cell it sends, and a later changeCell may replace it, so a receiver
    // must not keep the pointer.
    emit fireSaveCell(m_handle, m_cellNumber, m_reciprocalCell.get());
}

void ChangeCellTabWidget::SavePressed()
{
    KRVLogger* logger = KRVLogger::getInstance();
    logger->log(" ChangeCellTabWidget::SavePressed() emit fireSaveCell ", KRV::Debug, KRV::MethodControl);
    emit fireSaveCell(m_handle, m_cellNumber, m_reciprocalCell.get());
    logger->log(" ChangeCellTabWidget::SavePressed() emit fireSaveCell done", KRV::Debug, KRV::MethodControl);
}

void ChangeCellTabWidget::showCellValues()
{
    const UnitCell& shown = m_form->usesPixel() ? *m_reciprocalCell : *m_realCell;
    // getA, getB and getC hold squared lengths, so 2500 is shown as 50.
    m_form->showDimensions(std::sqrt(shown.getA()), std::sqrt(shown.getB()), std::sqrt(shown.getC()));
    m_form->showAngles(shown.getAlpha(), shown.getBeta(), shown.getGamma());
    // The sign of the determinant and its decimals are dropped: -1234.9 is shown as 1234.
    m_form->showVolumeValue(std::trunc(std::fabs(shown.getDeterminant())));
    double a[3], b[3], c[3];
    // The base vectors come from the reciprocal cell whichever unit the form has chosen for
    // lengths, angles and volume.
    m_reciprocalCell->getBase(a, b, c);
    m_form->showBaseVectorA(a[0], a[1], a[2]);
    m_form->showBaseVectorB(b[0], b[1], b[2]);
    m_form->showBaseVectorC(c[0], c[1], c[2]);
}

QSize ChangeCellTabWidget::sizeHint() const
{
    const QSize own = QTabWidget::sizeHint();
    // Takes the larger value for width and height separately. The layout is null until the
    // constructor has built it, and until then the tab widget's own size has to do.
    return m_layout ? own.expandedTo(m_layout->sizeHint()) : own;
}

QSize ChangeCellTabWidget::minimumSizeHint() const
{
    const QSize own = QTabWidget::minimumSizeHint();
    return m_layout ? own.expandedTo(m_layout->totalMinimumSize()) : own;
}
