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
};
