#include "analysis/AnalysisServicesImpl.h"

#include "analysis/CalculateCell.h"
#include "analysis/DetectCellParameterWidget.h"
#include "analysis/DiffVectorViewerWidget.h"
#include "analysis/FFTLatticeDirections.h"
#include "analysis/FindReflexesParameterWidget.h"
#include "analysis/VisualizationOptionsWidget.h"

#include <utility>

AnalysisServices::CellDeterminationDriver* AnalysisServicesImpl::createCalculateCell()
{
    return new CalculateCell();
}

void AnalysisServicesImpl::fftFindCell(ReflexVector* reflections, UnitCell* cell, double resolution, int centreCode)
{
    ::fftFindCell(reflections, cell, resolution, centreCode);
}

double AnalysisServicesImpl::fftMaximumAlongDirection(ReflexVector* reflections, const double* direction,
                                                      double resolution, int centreCode, bool plots, std::string name,
                                                      double scale)
{
    return ::fftMaximumAlongDirection(reflections, direction, resolution, centreCode, plots, std::move(name), scale,
                                      nullptr, nullptr);
}

// The cell editor dock does not exist yet.
AnalysisServices::CellEditor* AnalysisServicesImpl::createChangeCellUiInstance(QWidget*, unsigned int)
{
    return nullptr;
}

AnalysisServices::DiffVectorViewer* AnalysisServicesImpl::createDiffVectorViewerWidget(UiInstanceHandler* hub,
                                                                                       int handle,
                                                                                       ClusterList* clusters,
                                                                                       UnitCell* cell,
                                                                                       NoisePointList* noisePoints,
                                                                                       QWidget* parent)
{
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

// The cell-determination wizard does not exist yet.
QWidget* AnalysisServicesImpl::createDetectCellWizard(int, AppInterface*, QWidget*)
{
    return nullptr;
}

// The 2D peak-search tool does not exist yet.
QWidget* AnalysisServicesImpl::createFindReflex2dGUI(int, MRCDataHandler*, KRVLogger*)
{
    return nullptr;
}

// The tilt-axis search dialog does not exist yet.
QWidget* AnalysisServicesImpl::createRotateTiltAxisWidget(TiltAxisCommands*, float)
{
    return nullptr;
}

// The HKL comparison viewer does not exist yet.
AnalysisServices::ComparisonViewer* AnalysisServicesImpl::createViewerWidget(int, QWidget*)
{
    return nullptr;
}
