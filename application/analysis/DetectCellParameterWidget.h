// The modal dialog "Find cell: options": difference-vector and clustering options of a data set.
#pragma once

#include <QDialog>

#include "analysis/OptionFields.h"

class Parameter;
class QCheckBox;
class QComboBox;
class QLineEdit;

// The two length limits are held in pixels of reciprocal space and shown in pixels or Angstrom
// with the pixel size of the registry's current data set; without one (or with a pixel size of 0)
// Angstrom cannot be chosen.
class DetectCellParameterWidget : public QDialog {
    Q_OBJECT
public:
    // A null parameter leaves the dialog empty, without form or title.
    DetectCellParameterWidget(QWidget* parent, Parameter* parameter);
    ~DetectCellParameterWidget() override;

public slots:
    void OkPressed();
    void DefaultPressed();
    void usePixelToggled(bool flag);
    void useAngstromToggled(bool flag);
    void refineClusterClicked(int state);
    void diffVectorCutOffClicked(int state);
    void useHalfDiffVectorSpaceClicked(int state);
    void diffVectorLimitResolutionClicked(int state);
    void choseReflexCenterIndexChanged(int idx);

private:
    void buildForm();
    void loadFromParameter();
    bool numberOf(const optionfields::ShownNumber& field, const QString& name, double* value);

    optionfields::UnitSwitch m_units;
    Parameter* m_parameter = nullptr;
    QLineEdit* m_minLength = nullptr;
    QLineEdit* m_maxLength = nullptr;
    QLineEdit* m_radius = nullptr;
    QLineEdit* m_minPoints = nullptr;
    QLineEdit* m_percent = nullptr;
    QComboBox* m_centre = nullptr;
    int m_centreCode = 2;
    QCheckBox* m_cutOff = nullptr;
    QCheckBox* m_limitResolution = nullptr;
    QCheckBox* m_halfSpace = nullptr;
    QCheckBox* m_refineCluster = nullptr;
    optionfields::ShownNumber m_minLengthShown;
    optionfields::ShownNumber m_maxLengthShown;
    optionfields::ShownNumber m_radiusShown;
    optionfields::ShownNumber m_percentShown;
};
