/*
 * Builds a dialog with three spin boxes, one each for x, y and z, and hands their values out in a
 * single valuesChanged signal when Apply is pressed; editing a box alone emits nothing.
 */
#include "viewers/ConfigMultiCellDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

ConfigMultiCellDialog::ConfigMultiCellDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Config MultiCell View"));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(5, 5, 5, 5);
    static const char* const texts[3] = {"&Multiple factor X", "&Multiple factor Y", "&Multiple factor Z"};
    for (int row = 0; row < 3; ++row) {
        m_spinBoxes[row] = new QSpinBox(this);
        m_spinBoxes[row]->setRange(1, 15);
        m_labels[row] = new QLabel(tr(texts[row]), this);
        m_labels[row]->setMargin(3);
        m_labels[row]->setBuddy(m_spinBoxes[row]);
        grid->addWidget(m_labels[row], row, 0);
        grid->addWidget(m_spinBoxes[row], row, 1);
    }
    m_apply = new QPushButton(tr("Apply"), this);
    grid->addWidget(m_apply, 4, 0);
    // pressed fires as the mouse button goes down, without waiting for the release.
    connect(m_apply, &QPushButton::pressed, this, &ConfigMultiCellDialog::ButtonPressed);
}

// The boxes clamp to 1..15, so setValues(0, 3, 20) shows 1, 3 and 15. Listeners hear nothing until
// Apply is pressed.
void ConfigMultiCellDialog::setValues(int x, int y, int z)
{
    m_spinBoxes[0]->setValue(x);
    m_spinBoxes[1]->setValue(y);
    m_spinBoxes[2]->setValue(z);
}

void ConfigMultiCellDialog::ButtonPressed()
{
    emit valuesChanged(m_spinBoxes[0]->value(), m_spinBoxes[1]->value(), m_spinBoxes[2]->value());
}
