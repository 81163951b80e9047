// The property window: a small main window that holds the data-set details (top area) and the cell editor (bottom area) as docks.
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
