#include "shell/DataInspectorWindow.h"
#include "shell/PropertyWindow.h"

#include <QBrush>
#include <QCoreApplication>
#include <QMdiArea>
#include <QPixmap>
#include <QScrollBar>
#include <QWheelEvent>

#include <utility>

#include "shell/MinimumFloor.h"

namespace {
// The workspace of a side window: the picture below the program's folder as background texture
// (the yellow only shows through a monochrome picture).
QMdiArea* createSideWorkspace(QMainWindow* window, const char* pictureName, QSize minimumSize)
{
    auto* workspace = new QMdiArea(window);
    window->setCentralWidget(workspace);
    const QPixmap picture(QCoreApplication::applicationDirPath() + pictureName);
    workspace->setBackground(QBrush(Qt::yellow, picture));
    window->setMinimumSize(minimumSize);
    return workspace;
}

void deleteSideWorkspace(QMainWindow* window, QMdiArea*& workspace)
{
    // Unset first: the information windows deleted with it ask for the workspace to highlight the
    // next current data set's window, and must find none.
    delete std::exchange(workspace, nullptr);
    window->setCentralWidget(nullptr);
}
}  // namespace

DataInspectorWindow::DataInspectorWindow(QWidget* parent) : QMainWindow(parent, Qt::WindowFlags())
{
    workspace = createSideWorkspace(this, "/img/dataInspector.png", QSize(280, 300));
    workspace->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    workspace->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    workspace->viewport()->installEventFilter(this);
}

bool DataInspectorWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (workspace && watched == workspace->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // A turn of 120 eighths of a degree is one step; a touchpad sends parts of one.
        const int eighths = wheel->angleDelta().y();
        if (eighths != 0 && !(wheel->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
            QScrollBar* bar = workspace->verticalScrollBar();
            bar->setValue(bar->value() - eighths * kInspectorWheelStep / 120);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

DataInspectorWindow::~DataInspectorWindow() { deleteSideWorkspace(this, workspace); }

QSize DataInspectorWindow::sizeHint() const { return QSize(200, 60); }

PropertyWindow::PropertyWindow(QWidget* parent) : QMainWindow(parent, Qt::WindowFlags())
{
    workspace = createSideWorkspace(this, "/img/propertyWindow.png", QSize(320, 300));
    // Nothing is placed in this workspace: the details and the cell editor docked above and below
    // it take what the area has, down to none of it on a laptop screen.
    workspace->setMinimumSize(1, 1);
    // The details and the cell editor docked here may need a greater width; held to 320 pixels,
    // the dock "Properties Area" would cut off their right side. Their height, added up, may
    // exceed a screen and would push the main window past it: the height stays at its floor.
    keepMinimumAtLeast(this, QSize(320, 300), Qt::Horizontal);
}

PropertyWindow::~PropertyWindow() { deleteSideWorkspace(this, workspace); }

QSize PropertyWindow::sizeHint() const { return QSize(200, 60); }
