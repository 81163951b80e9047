// The window "Evaluation of indexation": the five pictures that the indexing step drew, side by side.
#pragma once

#include <QWidget>

#include <vector>

class QGridLayout;
class QLabel;
class QPixmap;

// Runs nothing itself: it loads the pictures that the indexing step left in the working
// directory. A missing picture leaves its cell of the grid empty. Deletes itself when closed.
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
    // The label of picture i (0 to 4), shown or not.
    QLabel* pictureLabel(int i) const { return m_labels.at(std::size_t(i)); }

private:
    QGridLayout* m_layout = nullptr;
    std::vector<QLabel*> m_labels;
};
