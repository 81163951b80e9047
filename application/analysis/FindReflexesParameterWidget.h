// The modal dialog "Find Reflections: options": the reflection-search values of a data set's options.
#pragma once

#include <QDialog>

#include <memory>

#include "analysis/OptionFields.h"

class MRCDataHandler;
class Parameter;
class QBoxLayout;
class QCheckBox;
class QLineEdit;
class UiInstanceHandler;

// Distances are held in pixels of reciprocal space and shown in pixels or Angstrom; the
// registry's current data set gives the pixel size for the conversion and receives the redraw
// of its cut-off spheres. Without a current data set (or with a pixel size of 0) Angstrom
// cannot be chosen and no redraw is asked for.
class FindReflexesParameterWidget : public QDialog {
    Q_OBJECT
public:
    // A null parameter: the dialog edits a record of its own, which no data set uses.
    FindReflexesParameterWidget(UiInstanceHandler* hub, QWidget* parent, Parameter* parameter);
    ~FindReflexesParameterWidget() override;

public slots:
    void OkPressed();
    void DefaultPressed();
    void cutZeroClicked(int state);
    void limitResolutionClicked(int state);
    void usePixelToggled(bool flag);
    void useAngstromToggled(bool flag);

private:
    void buildForm();
    void loadFromParameter();

    MRCDataHandler* m_registry;
    optionfields::UnitSwitch m_units;
    UiInstanceHandler* m_hub;
    std::unique_ptr<Parameter> m_ownParameter;
    Parameter* m_parameter;
    QBoxLayout* m_mainLayout = nullptr;
    QLineEdit* m_threshold = nullptr;
    QLineEdit* m_minVolume = nullptr;
    QLineEdit* m_maxVolume = nullptr;
    QLineEdit* m_zeroBeamDistance = nullptr;
    QLineEdit* m_resolutionDistance = nullptr;
    QCheckBox* m_cutZeroBeam = nullptr;
    QCheckBox* m_limitResolution = nullptr;
    optionfields::ShownNumber m_zeroBeamShown;
    optionfields::ShownNumber m_resolutionShown;
    optionfields::ShownNumber m_thresholdShown;
};
