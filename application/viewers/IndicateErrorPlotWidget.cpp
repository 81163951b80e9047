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

namespace {

// A picture that scales with the window: 400 x 300 pixels where the screen has the room, down to
// half of that on a small one, where the five in three rows fit 768 pixels with the title bar.
class ScaledPicture : public QLabel {
public:
    explicit ScaledPicture(QWidget* parent) : QLabel(parent)
    {
        setBackgroundRole(QPalette::Base);
        setScaledContents(true);
        setAlignment(Qt::AlignCenter);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return QSize(400, 300); }
    QSize minimumSizeHint() const override { return QSize(200, 150); }
};

}  // namespace

// A window of its own under its parent (the main window, which it opens over and goes with): as a
// dialog of the main window the window manager would minimise the main window with it.
IndicateErrorPlotWidget::IndicateErrorPlotWidget(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Evaluation of indexation"));
    m_layout = new QGridLayout(this);
    setLayout(m_layout);

    for (std::size_t i = 0; i < pictureNames().size(); ++i) {
        QLabel* label = new ScaledPicture(this);
        m_labels.push_back(label);
        m_layout->addWidget(label, int(i) / 2, int(i) % 2);
    }
    loadPictures();
}

QString IndicateErrorPlotWidget::noPictureText(const char* pictureName)
{
    return tr("gnuplot drew no picture\n(%1)").arg(QString::fromLatin1(pictureName));
}

void IndicateErrorPlotWidget::loadPictures()
{
    for (std::size_t i = 0; i < m_labels.size(); ++i) {
        QLabel* label = m_labels[i];
        QPixmap picture;
        if (!loadPictureAsDrawn(picture, QString::fromLatin1(pictureNames()[i]))) {
            std::cout << "Error during loading the picture." << std::endl;
            // An empty cell, or a window of no size when all five are missing, would say nothing;
            // nor may the picture of an earlier run pass for this one's.
            label->setText(noPictureText(pictureNames()[i]));
            continue;
        }
        label->setPixmap(picture);
    }
}

IndicateErrorPlotWidget::~IndicateErrorPlotWidget()
{
    for (QLabel* label : m_labels)
        delete label;
    m_labels.clear();
}
