// The modal dialog "Find Cell Options Visualization": which parameter plots follow a cell determination.
#pragma once

#include <QDialog>

#include <memory>

class Parameter;
class QBoxLayout;
class QCheckBox;

class VisualizationOptionsWidget : public QDialog {
    Q_OBJECT
public:
    // A null parameter: the dialog edits a record of its own, which no data set uses.
    VisualizationOptionsWidget(QWidget* parent, Parameter* parameter);
    ~VisualizationOptionsWidget() override;

public slots:
    void OkPressed();

private:
    void createUI();
    void loadFlags();

    std::unique_ptr<Parameter> m_ownParameter;
    Parameter* m_parameter;
    QBoxLayout* m_mainLayout = nullptr;
    QCheckBox* m_eps = nullptr;
    QCheckBox* m_minPts = nullptr;
    QCheckBox* m_clusterSize = nullptr;
};
