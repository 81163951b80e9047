// The tabbed details window of a data set: general information, the editable MRC header, for a volume its cells.
#pragma once

#include <QTabWidget>

#include <string>

class MRCDataHandler;
class MRCHeaderTableView;

// Values are read from the registry when a tab is built; only the cell tab is ever rebuilt.
class ViewDataSetInfoWidget : public QTabWidget {
    Q_OBJECT
public:
    ViewDataSetInfoWidget(QWidget* parent, unsigned int handle);

    void createInfoTab();
    void createHeaderTab();
    void createCellTab();
    // For a volume: the "Cell" tab built anew from the registry, again the last tab.
    void updateCellTab();

    // High enough for the chosen tab's lines at the width the dock gives: a long file or folder
    // name wraps into more lines there than the labels' own hints suppose.
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Whether the registry still holds the data set (a released handle has no header and no cells).
    bool holdsDataSet() const;

    unsigned int handle;
    MRCDataHandler* dataHandler;
    QWidget* infoTab = nullptr;
    MRCHeaderTableView* headerTable = nullptr;
    QWidget* cellTab = nullptr;
};

// The pixel size as the details window shows it: v = 1e10 / pixelSize rounded to one decimal; a v
// that is not finite or beyond the int range is written unrounded.
std::string reciprocalPixelSizeText(float pixelSize);
