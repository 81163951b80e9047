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
class QRadioButton;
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
    // Both convert the two distance fields; false (with the "Invalid number" box shown, nothing
    // changed) when one of them holds no number or converts to none.
    bool convertFieldsToPixel();
    bool convertFieldsToAngstrom();
    bool unitsConvertible() const;
    // The distance of the field in pixels, read in the units shown; false (box shown) when it is
    // no finite number.
    bool distanceInPixels(const optionfields::ShownNumber& distance, const QString& name, double* pixels);

    MRCDataHandler* m_registry;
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
    QRadioButton* m_pixelButton = nullptr;
    QRadioButton* m_angstromButton = nullptr;
    bool m_pixelUnits = true;
    optionfields::ShownNumber m_zeroBeamShown;
    optionfields::ShownNumber m_resolutionShown;
    optionfields::ShownNumber m_thresholdShown;
};
