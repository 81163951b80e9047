#include "analysis/AnalysisServicesImpl.h"

#include "analysis/CalculateCell.h"
#include "analysis/DetectCellParameterWidget.h"
#include "analysis/DiffVectorViewerWidget.h"
#include "analysis/FindReflexesParameterWidget.h"
#include "analysis/VisualizationOptionsWidget.h"

AnalysisServices::CellDeterminationDriver* AnalysisServicesImpl::createCalculateCell()
{
    return new CalculateCell();
}

// The FFT search for lattice directions does not exist yet: the cell is left as it is.
void AnalysisServicesImpl::fftFindCell(ReflexVector*, UnitCell*, double, int) {}

// The FFT search for lattice directions does not exist yet.
double AnalysisServicesImpl::fftMaximumAlongDirection(ReflexVector*, const double*, double, int, bool, std::string,
                                                      double)
{
    return 0.0;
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
