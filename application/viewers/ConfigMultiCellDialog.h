// The window "Config MultiCell View": how many copies of cell 0 the multi-cell display shows
// along each cell axis.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QSpinBox;

class ConfigMultiCellDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConfigMultiCellDialog(QWidget* parent);

    QSpinBox* spinBox(int axis) const { return m_spinBoxes[axis]; }  // 0 x, 1 y, 2 z
    QPushButton* applyButton() const { return m_apply; }

public slots:
    void setValues(int x, int y, int z);
    void ButtonPressed();

signals:
    void valuesChanged(int x, int y, int z);

private:
    QLabel* m_labels[3];
    QSpinBox* m_spinBoxes[3];
    QPushButton* m_apply;
};
