/*
 * Builds a slider with its labels and passes each value change on as slicesChanged, so a number
 * set by the program through setSlicesVal is announced like one dragged by the user.
 */
#include "viewers/AxisSDTDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

#include <algorithm>

AxisSDTDialog::AxisSDTDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Quality"));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(5, 5, 5, 5);

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(1, 250);
    m_qualityLabel = new QLabel(tr("&Quality"), this);
    m_qualityLabel->setBuddy(m_slider);
    m_qualityLabel->setMargin(3);
    grid->addWidget(m_qualityLabel, 0, 0);
    grid->addWidget(m_slider, 0, 1);

    auto* range = new QHBoxLayout;
    range->setSpacing(0);
    range->setContentsMargins(0, 0, 0, 0);
    m_lowLabel = new QLabel(tr("Low"), this);
    m_highLabel = new QLabel(tr("High"), this);
    range->addWidget(m_lowLabel);
    range->addStretch(10);
    range->addWidget(m_highLabel);
    grid->addLayout(range, 1, 1);

    connect(m_slider, &QSlider::valueChanged, this, &AxisSDTDialog::slicesChanged);
}

void AxisSDTDialog::setMostSlices(int slices)
{
    // QSlider holds its value within its range, so raise the end before setting a larger number:
    // 400 gives 400, 100 leaves 250.
    m_slider->setMaximum(std::max(250, slices));
}

void AxisSDTDialog::setSlicesVal(int slices)
{
    m_slider->setValue(slices);
}
