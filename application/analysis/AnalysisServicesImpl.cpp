#include "analysis/AnalysisServicesImpl.h"

#include "analysis/CalculateCell.h"
#include "analysis/DetectCellParameterWidget.h"
#include "analysis/FindReflexesParameterWidget.h"
#include "analysis/ViewerWidget.h"
#include "analysis/VisualizationOptionsWidget.h"
#include "analysis/findReflex2dGUI.h"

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

// The difference-vector viewer does not exist yet.
AnalysisServices::DiffVectorViewer* AnalysisServicesImpl::createDiffVectorViewerWidget(UiInstanceHandler*, int,
                                                                                       ClusterList*, UnitCell*,
                                                                                       NoisePointList*, QWidget*)
{
    return nullptr;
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

QWidget* AnalysisServicesImpl::createFindReflex2dGUI(int handle, MRCDataHandler* registry, KRVLogger* logger)
{
    return new findReflex2dGUI(handle, registry, logger);
}

// The tilt-axis search dialog does not exist yet.
QWidget* AnalysisServicesImpl::createRotateTiltAxisWidget(TiltAxisCommands*, float)
{
    return nullptr;
}

AnalysisServices::ComparisonViewer* AnalysisServicesImpl::createViewerWidget(int mode, QWidget* parent)
{
    return new ViewerWidget(mode, parent);
}
