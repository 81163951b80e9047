// The window "Histogram": the data set's value histogram and the range of bins the 3D view shows.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QSpinBox;
class QVBoxLayout;
class TyxHistogramSelector;
class TyxHistogramWidget;

// Emits the selected bins when the user finishes a change: a mouse release on the chart or a
// spin-box edit that moves a border.
class TyxHistogramDialog : public QDialog {
    Q_OBJECT
public:
    explicit TyxHistogramDialog(QWidget* parent = nullptr);

    TyxHistogramWidget* chart() const { return m_chart; }
    TyxHistogramSelector* selector() const { return m_selector; }
    QSpinBox* leftSpinBox() const { return m_leftSpinBox; }
    QSpinBox* rightSpinBox() const { return m_rightSpinBox; }
    QCheckBox* logCheckBox() const { return m_logCheckBox; }
    QLabel* lowerRangeLabel() const { return m_lowerLabel; }
    QLabel* upperRangeLabel() const { return m_upperLabel; }

public slots:
    // n bins of counts and the data set's lowest and highest value. Fewer than two bins or no
    // counts leave the window as it was.
    void setHistogram(int binCount, const int* counts, float lower = 0.0f, float upper = 0.0f);
    void setSelection(int left, int right);

signals:
    void closed();
    void selectionChanged(int from, int to);

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void fireSelection();
    void updateSpinBoxes();
    void leftChanged();
    void rightChanged();
    void logToggled(int state);

private:
    QVBoxLayout* m_layout;
    TyxHistogramWidget* m_chart;
    TyxHistogramSelector* m_selector;
    QLabel* m_leftLabel;
    QLabel* m_rightLabel;
    QSpinBox* m_leftSpinBox;
    QSpinBox* m_rightSpinBox;
    QCheckBox* m_logCheckBox;
    QLabel* m_captionLabel;
    QLabel* m_lowerLabel;
    QLabel* m_upperLabel;
    int m_lastLeft = 0;
    int m_lastRight = 255;
};
