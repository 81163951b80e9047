// Makes a SoQt view draw its scene on the screen as soon as its window is shown, without waiting
// for another event (a resize, an opened menu, a turn of the wheel).
#pragma once

#include <QObject>

class QWidget;
class SoQtRenderArea;

class DrawnWhenShown : public QObject {
    Q_OBJECT
public:
    // Watches the view's GL area for as long as the area lives; the watcher is the area's child.
    static void attach(SoQtRenderArea* view);

    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit DrawnWhenShown(SoQtRenderArea* view);

    SoQtRenderArea* m_view;
    bool m_firstPaintPending = false;
};

// Puts the view's widget into a layout of its host, without margins (without a layout its GL area
// stays black), and makes it drawn when shown.
void hostDrawnView(QWidget* host, SoQtRenderArea* view);
