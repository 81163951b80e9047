// The property window: a small main window holding the data-set details (top) and the cell editor (bottom) as docks.
#pragma once

#include <QMainWindow>

class QMdiArea;

class PropertyWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit PropertyWindow(QWidget* parent);
    ~PropertyWindow() override;
    QSize sizeHint() const override;

    QMdiArea* workspace;
};
