/*
 * Offers eight exclusive radio buttons, one of them for a custom function, and remembers the id of
 * the confirmed one. The choice is copied out of the button group on accept, so callers read the
 * last confirmed id, not the button currently checked.
 */
#include "viewers/AxisTransferChooserDialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

AxisTransferChooserDialog::AxisTransferChooserDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Slice Transfer Function"));
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(tr("Choose a Slice Transfer Function"), this);
    auto* grid = new QGridLayout(box);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    struct Choice {
        const char* text;
        int row, column;
    };
    // The position in this table is the button id, while row and column place it: "Physics" has id
    // 2 but stands at row 0, column 1. Reordering entries changes what the ids mean.
    static const Choice choices[8] = {{"Grey", 1, 0},     {"Temperature", 3, 0}, {"Physics", 0, 1},
                                      {"Standard", 2, 0}, {"Glow", 0, 0},        {"Blue/Red", 1, 1},
                                      {"Seismic", 2, 1},  {"Custom", 3, 1}};
    for (int id = 0; id < 8; ++id) {
        m_buttons[id] = new QRadioButton(tr(choices[id].text), box);
        m_group->addButton(m_buttons[id], id);
        grid->addWidget(m_buttons[id], choices[id].row, choices[id].column);
    }
    m_buttons[4]->setChecked(true);
    layout->addWidget(box);

    auto* row = new QHBoxLayout;
    m_ok = new QPushButton(tr("Ok"), this);
    m_cancel = new QPushButton(tr("Cancel"), this);
    row->addWidget(m_ok);
    row->addWidget(m_cancel);
    layout->addLayout(row);
    connect(m_ok, &QPushButton::clicked, this, &AxisTransferChooserDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &AxisTransferChooserDialog::reject);
}

void AxisTransferChooserDialog::accept()
{
    // Stored here alone, so Cancel leaves the previous choice in force.
    m_chosen = m_group->checkedId();
    QDialog::accept();
}

QString AxisTransferChooserDialog::chosenName() const
{
    QAbstractButton* button = m_group->button(m_chosen);
    return button ? button->text() : QString();
}
