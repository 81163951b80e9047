// The window "Quality": the number of slices the volume rendering draws.
#pragma once

#include <QDialog>

class QLabel;
class QSlider;

class AxisSDTDialog : public QDialog {
    Q_OBJECT
public:
    explicit AxisSDTDialog(QWidget* parent);

    QSlider* slider() const { return m_slider; }

    // The slider's upper end: 250, or more when the shown volume needs more samples for one per voxel.
    void setMostSlices(int slices);

public slots:
    void setSlicesVal(int slices);

signals:
    void slicesChanged(int slices);

private:
    QLabel* m_qualityLabel;
    QLabel* m_highLabel;
    QLabel* m_lowLabel;
    QSlider* m_slider;
};
