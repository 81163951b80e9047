#include "analysis/AnalysisServicesImpl.h"

#include "analysis/CalculateCell.h"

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

// The cell-determination options dialog does not exist yet.
QDialog* AnalysisServicesImpl::createDetectCellParameterWidget(QWidget*, Parameter*)
{
    return nullptr;
}

// The reflection-search options dialog does not exist yet.
QDialog* AnalysisServicesImpl::createFindReflexesParameterWidget(UiInstanceHandler*, QWidget*, Parameter*)
{
    return nullptr;
}

// The visualization options dialog does not exist yet.
QDialog* AnalysisServicesImpl::createVisualizationOptionsWidget(QWidget*, Parameter*)
{
    return nullptr;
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
