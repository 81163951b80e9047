// The data inspector: a small main window whose workspace holds the information window of every loaded data set.
#pragma once

#include <QMainWindow>

class QMdiArea;

class DataInspectorWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit DataInspectorWindow(QWidget* parent);
    // Deletes the workspace first, and with it every information window still in it.
    ~DataInspectorWindow() override;
    QSize sizeHint() const override;

    QMdiArea* workspace;

protected:
    // One step of the mouse wheel scrolls the column by a part of one information window: the
    // workspace's own step went about three windows at a time.
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// How far one step of the mouse wheel scrolls the data inspector's column, in pixels.
constexpr int kInspectorWheelStep = 60;
