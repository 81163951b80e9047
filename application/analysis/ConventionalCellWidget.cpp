/*
 * Offers candidate cells as the lines of one combo box and sends the chosen one to the window hub
 * as cell 0. The constructor keeps each cell in two parallel lists, in pixels and in Angstrom;
 * fillList shows one of them, and the radio buttons change over through switchUnit. One combo
 * index therefore serves both lists: okPressed sends the reciprocal entry and logs the real entry
 * of the same index. Code that reorders or drops entries must do so in both lists.
 */
#include "analysis/ConventionalCellWidget.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <new>

#include "analysis/ConventionalCellWindow.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/KRVLogger.h"
#include "shell/MRCDataHandler.h"
#include "shell/UiInstanceHandler.h"

ConventionalCellWidget::ConventionalCellWidget(std::vector<UnitCell*>* cells, UiInstanceHandler* hub, uint handle,
                                               QWidget* parent)
    : QWidget(parent, Qt::Dialog), handle(handle), hub(hub)
{
    if (cells) {
        for (UnitCell* given : *cells) {
            if (!given)
                continue;
            // The other form is made from the copy before either is moved into a list. A real A, a
            // null and a reciprocal B give two lines: the real list holds A and B's counterpart,
            // the reciprocal list A's counterpart and B.
            auto copy = std::make_unique<UnitCell>(given);
            std::unique_ptr<UnitCell> other(copy->getReciprocalCell());
            if (copy->isRealCell()) {
                realCells.push_back(std::move(copy));
                reciprocalCells.push_back(std::move(other));
            } else {
                reciprocalCells.push_back(std::move(copy));
                realCells.push_back(std::move(other));
            }
        }
    }

    layout = new QGridLayout(this);
    comboBox = new QComboBox(this);
    layout->addWidget(comboBox, 0, 0, 1, 6);
    pixelButton = new QRadioButton(tr("pixel"), this);
    pixelButton->setChecked(usePixel);
    layout->addWidget(pixelButton, 1, 0);
    angstromButton = new QRadioButton(tr("angstrom"), this);
    angstromButton->setChecked(!usePixel);
    layout->addWidget(angstromButton, 1, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Sent to 3D Viewer"));
    layout->addWidget(buttons, 1, 2, 1, 4);

    // clicked comes from the pressed button alone, so a change of unit refills the box once;
    // toggled would come from both buttons.
    connect(pixelButton, &QRadioButton::clicked, this, &ConventionalCellWidget::pixelTriggered);
    connect(angstromButton, &QRadioButton::clicked, this, &ConventionalCellWidget::angstromTriggered);
    connect(buttons, &QDialogButtonBox::accepted, this, &ConventionalCellWidget::okPressed);
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);

    fillList();
    setWindowTitle(tr("List of conventional cells"));
}

// Defined here, where UnitCell is a complete type: the header just forward-declares it, and the
// unique_ptr lists need the full type to delete their cells.
ConventionalCellWidget::~ConventionalCellWidget() = default;

void ConventionalCellWidget::fillList()
{
    comboBox->clear();
    const auto& shown = usePixel ? reciprocalCells : realCells;
    int longest = 0;
    for (const auto& cell : shown) {
        comboBox->addItem(tr(cell->getCellInformationAsString().c_str()));
        longest = std::max(longest, comboBox->fontMetrics().horizontalAdvance(comboBox->itemText(comboBox->count() - 1)));
    }
    // Every line reads in full, down to its Bravais type at the right end, in either unit: the box
    // is at least as wide as its longest line needs beside the arrow and the frame.
    QStyleOptionComboBox option;
    option.initFrom(comboBox);
    option.editable = false;
    // Set after initFrom, which puts the box's current rectangle here. The 1000 is a trial width:
    // if the edit field gets 970 of it, 30 go to arrow and frame, and a longest line of 400 makes
    // the minimum 430.
    option.rect = QRect(0, 0, 1000, comboBox->sizeHint().height());
    const int around =
        option.rect.width() -
        comboBox->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, comboBox).width();
    comboBox->setMinimumWidth(longest + around);
}

void ConventionalCellWidget::switchUnit(bool pixel)
{
    usePixel = pixel;
    const int selected = comboBox->currentIndex();
    fillList();
    comboBox->setCurrentIndex(selected);
}

void ConventionalCellWidget::pixelTriggered(bool checked) { switchUnit(checked); }

void ConventionalCellWidget::angstromTriggered(bool checked) { switchUnit(!checked); }

void ConventionalCellWidget::okPressed()
{
    const int i = comboBox->currentIndex();
    // An empty list has index -1 and sends nothing.
    if (i < 0 || std::size_t(i) >= reciprocalCells.size())
        return;
    KRVLogger* logger = KRVLogger::getInstance();
    if (!hub) {
        logger->log("ERROR: ConventionalCellWidget::okPressed(): no window hub to send the cell to", KRV::Error,
                    KRV::Information);
        return;
    }
    std::unique_ptr<UnitCell> cell;
    try {
        cell = ConventionalCellWindow::sentForm(*reciprocalCells[std::size_t(i)]);
    } catch (const std::bad_alloc&) {
        logger->log("Could not allocate enough memory.", KRV::Error, KRV::Information);
        throw;
    }
    // The hub gets a bare pointer and the cell is freed when this slot returns, so the hub must
    // copy what it keeps.
    hub->SetCell(handle, 0, cell.get());
    // Several lists may be open: the log says whose cell this one set. It names the cell the user chose
    // as a crystallographer reads it, the real cell in Angstrom with its line's type: the reciprocal
    // cell that is stored carries the reciprocal lattice's type (cF for a cI crystal).
    logger->log("Sent to 3D Viewer: cell 0 of data set " +
                    MRCDataHandler::getInstance()->getVolumeName(int(handle)).toStdString() + " set to " +
                    realCells[std::size_t(i)]->getCellInformationAsString(),
                KRV::Normal, KRV::Information);
}
