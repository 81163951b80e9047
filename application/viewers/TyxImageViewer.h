// The 2D tilt-image viewer: pages through a data set's 16-bit images, marks a position, plots it.
#pragma once

#include <QKeySequence>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "shell/ViewerServices.h"
#include "tyxcore/datamodel/TyxImageList.h"
#include "tyxcore/datamodel/TyxImageListStorageSliced.h"

class QAction;
class QSlider;
class QStatusBar;
class QToolBar;
class TyxImageViewerWidget;

// Each image is shown as grey levels clamped to 0..254 (not scaled); 255 is kept for the red
// square around the marked position. From the mark the viewer draws a rocking curve over the
// neighbouring images and a surface plot of the box around it, from the image on show a surface
// plot of the whole image; gnuplot draws them from files written into the working directory.
// The images belong to the data set; the viewer never frees them.
class TyxImageViewer : public QWidget, public ViewerServices::ImageViewer {
    Q_OBJECT
public:
    TyxImageViewer(QWidget* parent, QString title);
    ~TyxImageViewer() override;
    TyxImageViewer(const TyxImageViewer&) = delete;
    TyxImageViewer& operator=(const TyxImageViewer&) = delete;

    QWidget* widget() override { return this; }
    // Shows image first of the list (which must outlive the viewer).
    void setData(TyxImageListStorageSliced<short>* images, int first) override;

    // The grey picture of image i with the mark's square while a mark is set; a null picture for
    // an image outside the list.
    QPixmap imageToPixmap(int i);

    // The plot files (working directory) and their gnuplot windows.
    void writeSliceMatrix(int n);
    void writeSliceBoxMatrix(int n, int x, int y, int size);
    void write3DPlot(int n);
    void write3DPlotBoundingBox(int n, int x, int y, int size);

    int currentImage() const { return m_currentImage; }
    int markX() const { return m_markX; }
    int markY() const { return m_markY; }
    bool isMarked() const { return m_marked; }
    TyxImageViewerWidget* imageWidget() const { return m_imageWidget; }
    void handPlotsTo(std::function<void(QWidget*)> adopt) override { m_plotAdopter = std::move(adopt); }

public slots:
    void markRPlot(int x, int y);
    // True once the plot window is shown.
    bool writeRockingPlotFile();
    void setwheel(int wheel);
    void next();
    void previous();
    void first();
    void last();
    void originalSize();
    void toWindowSize() override;
    void viewImage(int pos);
    void imageHistEqual();
    void open3DPlot();
    void open3DPlotBoundingBox();

private:
    int imageCount() const;
    QAction* addToolAction(const QString& text, const QKeySequence& shortcut, void (TyxImageViewer::*slot)());
    // The matrix writers; false when a file could not be written (already logged).
    bool writeSliceMatrixFile(int n);
    bool writeSliceBoxMatrixFile(int n, int x, int y, int size);
    // Runs gnuplot on the script in a picture window, hands it over and shows it beside the viewer.
    void showPlot(const std::string& script, const std::string& picture, const std::string& title);

    QToolBar* m_toolBar;
    QSlider* m_slider;
    QStatusBar* m_statusBar;
    QAction* m_nextAction;
    QAction* m_previousAction;
    QAction* m_firstAction;
    QAction* m_lastAction;
    QAction* m_originalSizeAction;
    QAction* m_fitToWindowAction;
    QAction* m_plot3DAction;
    QAction* m_plot3DBoxAction;
    QAction* m_rockingCurveAction;
    QAction* m_histEqualAction;
    TyxImageViewerWidget* m_imageWidget;
    bool m_equaliseOnce;
    int m_markX;
    int m_markY;
    bool m_marked;
    std::unique_ptr<TyxImageList<short>> m_imageSizes;
    TyxImageListStorageSliced<short>* m_images;
    int m_currentImage;
    // Whom the plot windows are handed to (the data set's windows); none for a viewer of no data set.
    std::function<void(QWidget*)> m_plotAdopter;
};
