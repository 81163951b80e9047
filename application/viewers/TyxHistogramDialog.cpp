/*
 * Shows a histogram with a band selected on it, which can be moved on the chart or typed into two
 * spin boxes. The selector holds the band: its changes are copied into the boxes, and finished
 * edits in the boxes are sent back to it. Listeners hear of a new band only when the selector
 * reports a selection as finished. The last borders are remembered so that an edit that changed
 * nothing is not sent on.
 */
#include "viewers/TyxHistogramDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "tyxcore/datamodel/TyxPoint.h"
#include "viewers/TyxHistogramSelector.h"
#include "viewers/TyxHistogramWidget.h"

TyxHistogramDialog::TyxHistogramDialog(QWidget* parent) : QDialog(parent)
{
    m_layout = new QVBoxLayout(this);
    m_chart = new TyxHistogramWidget(this);
    // The selector is built on the chart, so the chart must exist first.
    m_selector = new TyxHistogramSelector(m_chart);

    m_lowerLabel = new QLabel(tr("unkown"), this);
    m_captionLabel = new QLabel(tr("     real range      "), this);
    m_upperLabel = new QLabel(tr("unkown"), this);
    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(m_lowerLabel);
    rangeRow->addStretch();
    rangeRow->addStretch();
    rangeRow->addWidget(m_captionLabel);
    rangeRow->addWidget(m_upperLabel);
    m_layout->addLayout(rangeRow);

    m_layout->addWidget(m_chart);
    connect(m_selector, &TyxHistogramSelector::selectionFinished, this, &TyxHistogramDialog::fireSelection);
    // Matches the starting values of the spin boxes, which stand for 256 bins until setHistogram
    // gives the real count.
    m_lastLeft = 0;
    m_lastRight = 255;

    m_leftSpinBox = new QSpinBox(this);
    // The left border cannot be the last bin nor the right border the first, which leaves room for
    // the other one.
    m_leftSpinBox->setRange(0, 254);
    m_leftSpinBox->setValue(0);
    m_rightSpinBox = new QSpinBox(this);
    m_rightSpinBox->setRange(1, 255);
    m_rightSpinBox->setValue(255);
    m_leftLabel = new QLabel(tr(": Left Border"), this);
    m_rightLabel = new QLabel(tr("Right Border:"), this);
    auto* borderRow = new QHBoxLayout;
    borderRow->addWidget(m_leftSpinBox);
    borderRow->addWidget(m_leftLabel);
    borderRow->addStretch();
    borderRow->addWidget(m_rightLabel);
    borderRow->addWidget(m_rightSpinBox);
    m_layout->addLayout(borderRow);
    connect(m_selector, &TyxHistogramSelector::selectionChanged, this, &TyxHistogramDialog::updateSpinBoxes);
    // editingFinished comes with Enter or the loss of focus and not from setValue, so
    // updateSpinBoxes can fill the boxes without sending the values back to the selector.
    connect(m_leftSpinBox, &QSpinBox::editingFinished, this, &TyxHistogramDialog::leftChanged);
    connect(m_rightSpinBox, &QSpinBox::editingFinished, this, &TyxHistogramDialog::rightChanged);

    m_logCheckBox = new QCheckBox(tr("Logarithmic View"), this);
    // Checked before the connection is made, so this does not call logToggled.
    m_logCheckBox->setChecked(true);
    connect(m_logCheckBox, &QCheckBox::stateChanged, this, &TyxHistogramDialog::logToggled);
    m_layout->addWidget(m_logCheckBox);

    setWindowTitle(tr("Histogram"));
}

// The lower and upper values are only shown as labels; the band itself is counted in bins. With
// too few bins or no counts, the previous histogram stays.
void TyxHistogramDialog::setHistogram(int binCount, const int* counts, float lower, float upper)
{
    // A band needs two bins to lie between; anything less would give the spin boxes no range.
    if (!counts || binCount < 2)
        return;
    m_lowerLabel->setText(QString::fromStdString(numberToString<float>(lower)));
    m_upperLabel->setText(QString::fromStdString(numberToString<float>(upper)));
    m_lastRight = binCount - 1;
    // The maxima come before the values because a spin box clamps what it is given: going from 256
    // to 1000 bins, setValue(999) would otherwise stop at 255.
    m_leftSpinBox->setMaximum(binCount - 2);
    m_rightSpinBox->setMaximum(binCount - 1);
    m_rightSpinBox->setValue(binCount - 1);
    m_chart->setHistogram(binCount, counts);
    m_selector->setMaximumValue(binCount - 1);
    m_selector->repairBorders(true);
    m_selector->resetSelection(false);
    // Read back from the selector, so that the boxes show the borders it settled on.
    m_leftSpinBox->setValue(m_selector->leftValue());
    m_rightSpinBox->setValue(m_selector->rightValue());
}

// Goes to the selector alone; the boxes and the remembered borders follow only through its
// signals.
void TyxHistogramDialog::setSelection(int left, int right)
{
    m_selector->setSelection(left, right);
}

// QDialog's own handler is not called, so its reject() does not run here; closed() is what tells a
// listener.
void TyxHistogramDialog::closeEvent(QCloseEvent* event)
{
    emit closed();
    event->accept();
}

// The borders are stored before the signal goes out, so a later editingFinished with the same
// values is ignored.
void TyxHistogramDialog::fireSelection()
{
    m_lastLeft = m_selector->leftValue();
    m_lastRight = m_selector->rightValue();
    emit selectionChanged(m_lastLeft, m_lastRight);
}

// Leaves the remembered borders alone: they change when the selection is finished, not while it
// moves.
void TyxHistogramDialog::updateSpinBoxes()
{
    m_leftSpinBox->setValue(m_selector->leftValue());
    m_rightSpinBox->setValue(m_selector->rightValue());
}

// Leaving the box also ends an edit, so an unchanged value is dropped here. The new value is
// stored before the call, as the selector may signal back during it.
void TyxHistogramDialog::leftChanged()
{
    if (m_leftSpinBox->value() == m_lastLeft)
        return;
    m_lastLeft = m_leftSpinBox->value();
    m_selector->setLeftSelectionTo(m_lastLeft);
}

void TyxHistogramDialog::rightChanged()
{
    if (m_rightSpinBox->value() == m_lastRight)
        return;
    m_lastRight = m_rightSpinBox->value();
    m_selector->setRightSelectionTo(m_lastRight);
}

// A partially checked state would leave the scale as it is.
void TyxHistogramDialog::logToggled(int state)
{
    if (state == Qt::Unchecked)
        m_chart->setLogScale(false);
    else if (state == Qt::Checked)
        m_chart->setLogScale(true);
}
