/*
 * Creates the concrete dialogs, editors and drivers of the analysis side and returns them through
 * shell interfaces or plain Qt pointers, so that callers need no analysis header. Nearly all
 * methods are a single allocation whose arguments pass through unchanged, while the two FFT
 * methods forward to free functions. The object holds no state, so the calls need no order, and it
 * neither keeps nor deletes what it hands out.
 */
#include "analysis/AnalysisServicesImpl.h"

#include "analysis/CalculateCell.h"
#include "analysis/ChangeCellUiInstance.h"
#include "analysis/DetectCellParameterWidget.h"
#include "analysis/DetectCellWizard.h"
#include "analysis/DiffVectorViewerWidget.h"
#include "analysis/FFTLatticeDirections.h"
#include "analysis/FindReflexesParameterWidget.h"
#include "analysis/RotateTiltAxisWidget.h"
#include "analysis/ViewerWidget.h"
#include "analysis/VisualizationOptionsWidget.h"
#include "analysis/findReflex2dGUI.h"

#include <QWidget>

#include "shell/TiltAxisCommands.h"

#include <utility>

AnalysisServices::CellDeterminationDriver* AnalysisServicesImpl::createCalculateCell()
{
    // The driver is given no parent, so whoever asked for it has to delete it.
    return new CalculateCell();
}

// The leading :: in the body picks the free function; without it the name would find this member
// again and recurse without end.
void AnalysisServicesImpl::fftFindCell(ReflexVector* reflections, UnitCell* cell, double resolution, int centreCode,
                                       const std::string& folder)
{
    ::fftFindCell(reflections, cell, resolution, centreCode, folder);
}

double AnalysisServicesImpl::fftMaximumAlongDirection(ReflexVector* reflections, const double* direction,
                                                      double resolution, int centreCode, bool plots, std::string name,
                                                      double scale)
{
    // The interface has no counterpart for the last two pointers, so null goes in for both. The
    // name arrived by value and is not read again here, so it can be moved on.
    return ::fftMaximumAlongDirection(reflections, direction, resolution, centreCode, plots, std::move(name), scale,
                                      nullptr, nullptr);
}

AnalysisServices::CellEditor* AnalysisServicesImpl::createChangeCellUiInstance(QWidget* parent, unsigned int handle)
{
    return new ChangeCellUiInstance(parent, handle);
}

AnalysisServices::DiffVectorViewer* AnalysisServicesImpl::createDiffVectorViewerWidget(UiInstanceHandler* hub,
                                                                                       int handle,
                                                                                       ClusterList* clusters,
                                                                                       UnitCell* cell,
                                                                                       NoisePointList* noisePoints,
                                                                                       QWidget* parent)
{
    // The one creator here that can return null, so its caller must check the result. Only the
    // cell is tested; the other pointers are passed on as they come.
    if (!cell)
        return nullptr;
    return new DiffVectorViewerWidget(hub, handle, clusters, cell, noisePoints, parent);
}

QDialog* AnalysisServicesImpl::createDetectCellParameterWidget(QWidget* parent, Parameter* parameter)
{
    return new DetectCellParameterWidget(parent, parameter);
}

QDialog* AnalysisServicesImpl::createFindReflexesParameterWidget(UiInstanceHandler* hub, QWidget* parent,
                                                                 Parameter* parameter)
{
    return new FindReflexesParameterWidget(hub, parent, parameter);
}

QDialog* AnalysisServicesImpl::createVisualizationOptionsWidget(QWidget* parent, Parameter* parameter)
{
    return new VisualizationOptionsWidget(parent, parameter);
}

QWidget* AnalysisServicesImpl::createDetectCellWizard(int handle, AppInterface* facade, QWidget* parent)
{
    return new DetectCellWizard(handle, facade, parent);
}

QWidget* AnalysisServicesImpl::createFindReflex2dGUI(int handle, MRCDataHandler* registry, KRVLogger* logger,
                                                     UiInstanceHandler* hub)
{
    return new findReflex2dGUI(handle, registry, logger, hub);
}

// The cast looks for the widget part of the same object at run time. If the commands come from
// something that is no widget, or the pointer is null, it yields null and the dialog is made
// without a parent.
QWidget* AnalysisServicesImpl::createRotateTiltAxisWidget(TiltAxisCommands* mainWindow, int handle,
                                                          float tiltAxisAngle)
{
    // The main window that implements the commands is the dialog's parent.
    return new RotateTiltAxisWidget(mainWindow, handle, tiltAxisAngle, dynamic_cast<QWidget*>(mainWindow));
}

AnalysisServices::ComparisonViewer* AnalysisServicesImpl::createViewerWidget(int mode, QWidget* parent)
{
    return new ViewerWidget(mode, parent);
}
