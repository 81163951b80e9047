#include "viewers/DrawnWhenShown.h"

#include <QEvent>
#include <QGLWidget>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <Inventor/Qt/SoQtRenderArea.h>

#include <GL/gl.h>

namespace {

// The view's background alone, swapped to the screen twice. The software renderer keeps a view's
// first size until its next swap, so the first frame after the window opens is drawn at a stale
// size and misses the display; an empty frame swapped first costs a clear instead of a whole scene.
// The second one is drawn at the view's size: a view without a scene swaps no frame of its own.
void presentEmptyFrame(SoQtRenderArea* view)
{
    auto* gl = qobject_cast<QGLWidget*>(view->getGLWidget());
    if (!gl || !gl->isValid())
        return;
    gl->makeCurrent();
    const SbColor& background = view->getBackgroundColor();
    glClearColor(background[0], background[1], background[2], 0.0f);
    for (int frame = 0; frame < 2; ++frame) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl->swapBuffers();
    }
}

}  // namespace

DrawnWhenShown::DrawnWhenShown(SoQtRenderArea* view) : QObject(view->getGLWidget()), m_view(view) {}

void DrawnWhenShown::attach(SoQtRenderArea* view)
{
    QWidget* gl = view ? view->getGLWidget() : nullptr;
    if (!gl)
        return;
    gl->installEventFilter(new DrawnWhenShown(view));
}

bool DrawnWhenShown::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Show) {
        m_firstPaintPending = true;
    } else if (e->type() == QEvent::Paint && m_firstPaintPending) {
        // The frame drawn at the first paint after the window is shown can miss the display,
        // which then shows what lay beneath the view: right after that paint the view swaps an
        // empty frame and draws once more. The drawing is scheduled, so that it joins the one the
        // paint has mostly scheduled already: a second frame of a large scene would cost as much
        // as the first.
        m_firstPaintPending = false;
        QPointer<QObject> gl(watched);
        SoQtRenderArea* view = m_view;
        QTimer::singleShot(0, this, [view, gl] {
            if (!gl)
                return;
            presentEmptyFrame(view);
            view->scheduleRedraw();
        });
    }
    return false;
}

void hostDrawnView(QWidget* host, SoQtRenderArea* view)
{
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view->getWidget());
    DrawnWhenShown::attach(view);
}
