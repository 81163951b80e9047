#include "shell/ViewDataSetInfoWidget.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/TyxMRCData.h"
#include "shell/MRCDataHandler.h"
#include "shell/MRCHeaderTableView.h"
#include "shell/MinimumFloor.h"
#include "shell/WrappableName.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {
QLabel* valueLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

// Plain text, so that a file or folder name is never taken for markup.
QLabel* nameLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(wrappableName(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// A tab's page that scrolls where the Properties Area leaves the details fewer lines than the page
// holds (on a laptop's 768 pixels the cell editor below takes the rest). Otherwise it asks for what
// the page asks for, its lines wrapped at the width given included.
class ScrolledPage : public QScrollArea {
public:
    ScrolledPage(QWidget* page, QWidget* parent) : QScrollArea(parent)
    {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidget(page);
    }
    bool hasHeightForWidth() const override { return widget()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return widget()->heightForWidth(width); }
    QSize sizeHint() const override { return widget()->sizeHint(); }
    // As wide as the page's widest word beside the scroll bar; any height.
    QSize minimumSizeHint() const override
    {
        return QSize(widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width(),
                     QScrollArea::minimumSizeHint().height());
    }
};

std::string vectorText(const double* v)
{
    return numberToString(v[0]) + " , " + numberToString(v[1]) + " , " + numberToString(v[2]);
}
}  // namespace

std::string reciprocalPixelSizeText(float pixelSize)
{
    const double v = (1.0 / double(pixelSize)) * 10000000000.0;
    const double tenths = v * 10.0 + 0.5;
    // Converting a value outside the int range (or infinity, for pixel size 0) is undefined.
    if (!std::isfinite(tenths) || tenths >= 2147483648.0 || tenths <= -2147483649.0)
        return numberToString(v);
    return numberToString(static_cast<int>(tenths) / 10.0);
}

ViewDataSetInfoWidget::ViewDataSetInfoWidget(QWidget* parent, unsigned int handle)
    : QTabWidget(parent), handle(handle), dataHandler(MRCDataHandler::getInstance())
{
    setWindowTitle(QString::number(handle) + ": detailed dataset info");
    setAttribute(Qt::WA_DeleteOnClose);
    createInfoTab();
    createHeaderTab();
    if (holdsDataSet() && dataHandler->getType(handle) == mrcH::MRCVOLUME)
        createCellTab();
    // At least 10 x 140, and as wide as the longest part of a file or folder name that cannot be
    // wrapped: the dock grows to show it rather than cut it off. Not higher: on a laptop's 768
    // pixels the cell editor below needs the rest of the Properties Area for a cell's lengths and
    // angles, and the details' tabs scroll or are read one after the other.
    keepMinimumAtLeast(this, QSize(10, 140), Qt::Horizontal);
}

QSize ViewDataSetInfoWidget::sizeHint() const
{
    QSize hint = QTabWidget::sizeHint();
    if (width() > 0 && hasHeightForWidth())
        hint.setHeight(std::max(hint.height(), heightForWidth(width())));
    return hint;
}

void ViewDataSetInfoWidget::resizeEvent(QResizeEvent* event)
{
    QTabWidget::resizeEvent(event);
    // Another width may need another number of lines: the dock asks again.
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}

bool ViewDataSetInfoWidget::holdsDataSet() const { return dataHandler->getVolumeByHandle(int(handle)) != nullptr; }

void ViewDataSetInfoWidget::createInfoTab()
{
    if (infoTab)
        infoTab->deleteLater();
    auto* page = new QWidget();
    infoTab = new ScrolledPage(page, this);
    auto* grid = new QGridLayout(page);
    const QFont bold("Arial", 11, 75);

    const QString type = QString::fromStdString(dataHandler->getTypeAsString(handle));
    const QFileInfo file(dataHandler->getFileName(int(handle)));
    const TyxMRCData* data = dataHandler->getVolumeByHandle(int(handle));
    // Elements of 2 bytes each; the count is held in 64 bits.
    const double elements = data ? double(data->GetDataSize()) : 0.0;
    const float megabytes = float(elements * 2.0 / 1048576.0);
    const std::string memory = numberToString(megabytes) + " MB";
    const std::string pixel = "( 1 / " + reciprocalPixelSizeText(data ? data->header.m_pixelsize : 0.0f) +
                              " )  \xC3\x85 <sup><b>-1</b></sup>";

    grid->addWidget(new QLabel("TYPE:", page), 0, 0);
    QLabel* typeValue = valueLabel(tr(type.toUtf8().constData()), bold, page);
    typeValue->setToolTip("Dataset type: tilted series or real volume.");
    grid->addWidget(typeValue, 0, 1);

    grid->addWidget(new QLabel("File name:", page), 1, 0);
    QLabel* nameValue = nameLabel(file.fileName(), page);
    nameValue->setFont(bold);
    nameValue->setToolTip(file.fileName());
    grid->addWidget(nameValue, 1, 1);

    grid->addWidget(new QLabel("Path:", page), 2, 0);
    QLabel* pathValue = nameLabel(file.absolutePath(), page);
    pathValue->setToolTip(file.absolutePath());
    grid->addWidget(pathValue, 2, 1);

    grid->addWidget(new QLabel("Memory :", page), 3, 0);
    QLabel* memoryValue = valueLabel(tr(memory.c_str()), bold, page);
    memoryValue->setToolTip("System memory allocated\nby this data set.");
    grid->addWidget(memoryValue, 3, 1);

    grid->addWidget(new QLabel("pixel/voxel size :", page), 4, 0);
    QLabel* pixelValue = valueLabel(tr(pixel.c_str()), bold, page);
    pixelValue->setTextFormat(Qt::RichText);
    pixelValue->setToolTip("Pixel / Voxel size in Angstrom or 1/Angstrom in the reciprocal case.");
    grid->addWidget(pixelValue, 4, 1);

    addTab(infoTab, tr("info"));
}

void ViewDataSetInfoWidget::createHeaderTab()
{
    TyxMRCData* data = dataHandler->getVolumeByHandle(int(handle));
    if (headerTable || !data)
        return;
    headerTable = new MRCHeaderTableView(&data->header, this);
    addTab(headerTable, tr("MRC Header"));
}

void ViewDataSetInfoWidget::createCellTab()
{
    if (cellTab)
        cellTab->deleteLater();
    auto* page = new QWidget();
    cellTab = new ScrolledPage(page, this);
    auto* grid = new QGridLayout(page);
    const QFont small("Arial", 8, 50);

    // Rows 1 to 4 for cell 0, 6 to 9 for cell 1, a spacer between them.
    const auto addCell = [&](int cellNumber, int firstRow, const char* heading) {
        grid->addWidget(new QLabel(heading, page), firstRow, 0);
        const UnitCell* cell = dataHandler->getCell(int(handle), cellNumber);
        double v[3][3] = {};
        if (cell) {
            cell->get_a(v[0]);
            cell->get_b(v[1]);
            cell->get_c(v[2]);
        }
        const char* const names[] = {"A:", "B:", "C:"};
        for (int i = 0; i < 3; ++i) {
            grid->addWidget(new QLabel(names[i], page), firstRow + 1 + i, 0);
            grid->addWidget(valueLabel(tr(vectorText(v[i]).c_str()), small, page), firstRow + 1 + i, 1);
        }
    };
    addCell(0, 1, "Cell Vectors:");
    grid->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Expanding), 5, 0);
    addCell(1, 6, "Cell Vectors SET 2:");

    addTab(cellTab, tr("Cell"));
}

void ViewDataSetInfoWidget::updateCellTab()
{
    if (!holdsDataSet() || dataHandler->getType(handle) != mrcH::MRCVOLUME)
        return;
    if (cellTab) {
        removeTab(indexOf(cellTab));
        cellTab->deleteLater();
        cellTab = nullptr;
    }
    createCellTab();
}
