// The window "Evaluation of indexation": the five pictures that the indexing step drew, side by side.
#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class QGridLayout;
class QLabel;

// Runs nothing itself: it loads the pictures that the indexing step left in the working
// directory. Where a picture is missing, its cell of the grid says that gnuplot drew none. The
// pictures scale with the window, which thus fits a small screen. Deletes itself when closed.
class IndicateErrorPlotWidget : public QWidget {
    Q_OBJECT
public:
    explicit IndicateErrorPlotWidget(QWidget* parent = nullptr);
    ~IndicateErrorPlotWidget() override;
    IndicateErrorPlotWidget(const IndicateErrorPlotWidget&) = delete;
    IndicateErrorPlotWidget& operator=(const IndicateErrorPlotWidget&) = delete;

    // Loads the five pictures anew, as the latest indexing run left them.
    void loadPictures();
    // The pictures in the order of the grid: row i / 2, column i mod 2.
    static const std::vector<const char*>& pictureNames();
    // The label of picture i (0 to 4): its picture, or the text that gnuplot drew none.
    QLabel* pictureLabel(int i) const { return m_labels.at(std::size_t(i)); }
    // What a cell shows in place of a picture that gnuplot did not draw.
    static QString noPictureText(const char* pictureName);

private:
    QGridLayout* m_layout = nullptr;
    std::vector<QLabel*> m_labels;
};
