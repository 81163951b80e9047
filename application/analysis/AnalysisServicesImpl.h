// The analysis front ends as the shell reaches them: the factory that the program installs.
#pragma once

#include "shell/AnalysisServices.h"

// Creates the front ends that exist so far; every other creator returns null (or does nothing),
// which the shell treats as "none could be made".
class AnalysisServicesImpl : public AnalysisServices {
public:
    CellDeterminationDriver* createCalculateCell() override;
    void fftFindCell(ReflexVector* reflections, UnitCell* cell, double resolution, int centreCode,
                     const std::string& folder) override;
    double fftMaximumAlongDirection(ReflexVector* reflections, const double* direction, double resolution,
                                    int centreCode, bool plots, std::string name, double scale) override;
    CellEditor* createChangeCellUiInstance(QWidget* parent, unsigned int handle) override;
    DiffVectorViewer* createDiffVectorViewerWidget(UiInstanceHandler* hub, int handle, ClusterList* clusters,
                                                   UnitCell* cell, NoisePointList* noisePoints,
                                                   QWidget* parent) override;
    QDialog* createDetectCellParameterWidget(QWidget* parent, Parameter* parameter) override;
    QDialog* createFindReflexesParameterWidget(UiInstanceHandler* hub, QWidget* parent, Parameter* parameter) override;
    QDialog* createVisualizationOptionsWidget(QWidget* parent, Parameter* parameter) override;
    QWidget* createDetectCellWizard(int handle, AppInterface* facade, QWidget* parent) override;
    QWidget* createFindReflex2dGUI(int handle, MRCDataHandler* registry, KRVLogger* logger,
                                   UiInstanceHandler* hub) override;
    QWidget* createRotateTiltAxisWidget(TiltAxisCommands* mainWindow, int handle, float tiltAxisAngle) override;
    ComparisonViewer* createViewerWidget(int mode, QWidget* parent) override;
};
