#include "viewers/IndicateErrorPlotWidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>

#include <iostream>
#include <memory>

const std::vector<const char*>& IndicateErrorPlotWidget::pictureNames()
{
    static const std::vector<const char*> names = {"indicateEvaluation.png", "hklPlot.png", "hPlot.png",
                                                   "kPlot.png", "lPlot.png"};
    return names;
}

IndicateErrorPlotWidget::IndicateErrorPlotWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Evaluation of indexation"));
    m_layout = new QGridLayout(this);
    setLayout(m_layout);

    for (std::size_t i = 0; i < pictureNames().size(); ++i) {
        QLabel* label = new QLabel(this);
        label->setBackgroundRole(QPalette::Base);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        label->setScaledContents(true);
        label->setMinimumSize(400, 300);
        label->setMaximumSize(400, 300);
        m_labels.push_back(label);
    }

    for (std::size_t i = 0; i < m_labels.size(); ++i) {
        auto picture = std::make_unique<QPixmap>();
        if (!picture->load(QString::fromLatin1(pictureNames()[i]))) {
            std::cout << "Error during loading the picture." << std::endl;
            // Outside the layout it would lie over the first cell of the grid.
            m_labels[i]->hide();
            continue;
        }
        m_labels[i]->setPixmap(*picture);
        m_layout->addWidget(m_labels[i], int(i) / 2, int(i) % 2);
    }
}

IndicateErrorPlotWidget::~IndicateErrorPlotWidget()
{
    for (QLabel* label : m_labels)
        delete label;
    m_labels.clear();
}
