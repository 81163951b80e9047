#include "viewers/IndicateErrorPlotWidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>

#include <iostream>

#include "viewers/PictureAsDrawn.h"

const std::vector<const char*>& IndicateErrorPlotWidget::pictureNames()
{
    static const std::vector<const char*> names = {"indicateEvaluation.png", "hklPlot.png", "hPlot.png",
                                                   "kPlot.png", "lPlot.png"};
    return names;
}

// A dialog of its parent, the main window: Qt tells the window manager so (a plain window under a
// parent it does not), which then keeps it above the main window and its dialogs (the HKL file's
// among them) instead of burying it at the first click into the main window.
IndicateErrorPlotWidget::IndicateErrorPlotWidget(QWidget* parent) : QWidget(parent, Qt::Dialog)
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
    loadPictures();
}

void IndicateErrorPlotWidget::loadPictures()
{
    for (std::size_t i = 0; i < m_labels.size(); ++i) {
        QLabel* label = m_labels[i];
        m_layout->removeWidget(label);
        QPixmap picture;
        if (!loadPictureAsDrawn(picture, QString::fromLatin1(pictureNames()[i]))) {
            std::cout << "Error during loading the picture." << std::endl;
            // Outside the layout it would lie over the first cell of the grid; nor may the picture
            // of an earlier run pass for this one's.
            label->clear();
            label->hide();
            continue;
        }
        label->setPixmap(picture);
        m_layout->addWidget(label, int(i) / 2, int(i) % 2);
        label->show();
    }
}

IndicateErrorPlotWidget::~IndicateErrorPlotWidget()
{
    for (QLabel* label : m_labels)
        delete label;
    m_labels.clear();
}
