#include "analysis/FindReflexesParameterWidget.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <iostream>

#include "krvcore/data/Parameter.h"
#include "shell/MRCDataHandler.h"
#include "shell/UiInstanceHandler.h"

using optionfields::ShownNumber;

FindReflexesParameterWidget::FindReflexesParameterWidget(UiInstanceHandler* hub, QWidget* parent,
                                                         Parameter* parameter)
    : QDialog(parent), m_registry(MRCDataHandler::getInstance()), m_hub(hub), m_parameter(parameter)
{
    std::cout << " >> constructor FindReflexesParameterWidget\n";
    m_pixelUnits = true;
    if (!m_parameter) {
        m_ownParameter = std::make_unique<Parameter>();
        m_parameter = m_ownParameter.get();
    }
    buildForm();
    setWindowTitle("Find Reflections: options");
    std::cout << " << constructor FindReflexesParameterWidget\n";
}

FindReflexesParameterWidget::~FindReflexesParameterWidget() = default;

void FindReflexesParameterWidget::buildForm()
{
    m_mainLayout = new QBoxLayout(QBoxLayout::TopToBottom);

    auto* units = new QGroupBox(tr("Units"), this);
    auto* unitsLayout = new QHBoxLayout(units);
    m_pixelButton = new QRadioButton(tr("pixel/voxel"), this);
    m_angstromButton = new QRadioButton(tr("angstrom"), this);
    unitsLayout->addWidget(m_pixelButton);
    unitsLayout->addWidget(m_angstromButton);
    m_angstromButton->setEnabled(unitsConvertible());
    m_mainLayout->addWidget(units);

    auto* cutOff = new QGroupBox(tr("Cut off"), this);
    auto* cutOffLayout = new QGridLayout(cutOff);
    m_cutZeroBeam = new QCheckBox(tr("cut off zero beam"), this);
    m_zeroBeamDistance = new QLineEdit(this);
    m_limitResolution = new QCheckBox(tr("limit resolution"), this);
    m_resolutionDistance = new QLineEdit(this);
    cutOffLayout->addWidget(m_cutZeroBeam, 0, 0, 1, 2);
    cutOffLayout->addWidget(new QLabel(tr("Distance"), this), 1, 0);
    cutOffLayout->addWidget(m_zeroBeamDistance, 1, 1);
    cutOffLayout->addWidget(m_limitResolution, 2, 0, 1, 2);
    cutOffLayout->addWidget(new QLabel(tr("Distance"), this), 3, 0);
    cutOffLayout->addWidget(m_resolutionDistance, 3, 1);
    m_mainLayout->addWidget(cutOff);

    auto* find = new QGroupBox(tr("Find reflections"), this);
    auto* findLayout = new QGridLayout(find);
    m_minVolume = new QLineEdit(this);
    m_maxVolume = new QLineEdit(this);
    m_threshold = new QLineEdit(this);
    findLayout->addWidget(new QLabel(tr("Min. volume"), this), 1, 0);
    findLayout->addWidget(m_minVolume, 1, 1);
    findLayout->addWidget(new QLabel(tr("Max. volume"), this), 2, 0);
    findLayout->addWidget(m_maxVolume, 2, 1);
    findLayout->addWidget(new QLabel(tr("Threshold"), this), 3, 0);
    findLayout->addWidget(m_threshold, 3, 1);
    m_mainLayout->addWidget(find);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    QPushButton* reset = buttons->addButton(tr("Reset"), QDialogButtonBox::ResetRole);
    m_mainLayout->addWidget(buttons);

    m_zeroBeamShown = ShownNumber(m_zeroBeamDistance);
    m_resolutionShown = ShownNumber(m_resolutionDistance);
    m_thresholdShown = ShownNumber(m_threshold);

    connect(m_pixelButton, &QRadioButton::clicked, this, &FindReflexesParameterWidget::usePixelToggled);
    connect(m_angstromButton, &QRadioButton::clicked, this, &FindReflexesParameterWidget::useAngstromToggled);
    connect(m_cutZeroBeam, &QCheckBox::stateChanged, this, &FindReflexesParameterWidget::cutZeroClicked);
    connect(m_limitResolution, &QCheckBox::stateChanged, this, &FindReflexesParameterWidget::limitResolutionClicked);
    connect(buttons, &QDialogButtonBox::accepted, this, &FindReflexesParameterWidget::OkPressed);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(reset, &QPushButton::pressed, this, &FindReflexesParameterWidget::DefaultPressed);

    loadFromParameter();
    setLayout(m_mainLayout);
}

void FindReflexesParameterWidget::loadFromParameter()
{
    m_pixelButton->setChecked(true);
    m_pixelUnits = true;
    m_minVolume->setText(optionfields::showInt(m_parameter->getMinCountOfVoxel()));
    m_maxVolume->setText(optionfields::showInt(m_parameter->getMaxCountOfVoxel()));
    m_thresholdShown.show(m_parameter->getThreshold(), m_parameter->getThreshold());
    m_zeroBeamShown.show(m_parameter->getMinDistToZeroBeam(), m_parameter->getMinDistToZeroBeam());
    m_resolutionShown.show(m_parameter->getLimitOfResolution(), m_parameter->getLimitOfResolution());
    // Setting the state emits stateChanged, whose slot enables or disables the field.
    m_cutZeroBeam->setCheckState(m_parameter->getCutOffZeroBeam() ? Qt::Checked : Qt::Unchecked);
    m_zeroBeamDistance->setEnabled(m_parameter->getCutOffZeroBeam());
    m_limitResolution->setCheckState(m_parameter->getLimitResolution() ? Qt::Checked : Qt::Unchecked);
    m_resolutionDistance->setEnabled(m_parameter->getLimitResolution());
}

bool FindReflexesParameterWidget::unitsConvertible() const
{
    const int handle = m_registry->getCurrentHandle();
    if (handle < 0 || !m_registry->getVolumeByHandle(handle))
        return false;
    const double pixelSize = m_registry->getPixelSize(handle);
    return std::isfinite(pixelSize) && pixelSize > 0.0;
}

bool FindReflexesParameterWidget::distanceInPixels(const ShownNumber& distance, const QString& name, double* pixels)
{
    if (!distance.edited()) {
        *pixels = distance.exact();
        return true;
    }
    double typed = 0.0;
    if (optionfields::readDouble(distance.field(), &typed)) {
        *pixels = m_pixelUnits ? typed : m_registry->convertAngstromToPixel(m_registry->getCurrentHandle(), typed);
        if (std::isfinite(*pixels))
            return true;
    }
    optionfields::refuse(this, name);
    return false;
}

bool FindReflexesParameterWidget::convertFieldsToAngstrom()
{
    double zeroBeam = 0.0, resolution = 0.0;
    if (!distanceInPixels(m_zeroBeamShown, tr("cut off zero beam"), &zeroBeam) ||
        !distanceInPixels(m_resolutionShown, tr("limit resolution"), &resolution))
        return false;
    const int handle = m_registry->getCurrentHandle();
    // A distance of 0 pixels shows as an infinite spacing; the 0 stays behind it while untouched.
    const double zeroBeamAngstrom = m_registry->convertPixelToAngstrom(handle, zeroBeam);
    const double resolutionAngstrom = m_registry->convertPixelToAngstrom(handle, resolution);
    m_zeroBeamShown.show(zeroBeam, zeroBeamAngstrom);
    m_resolutionShown.show(resolution, resolutionAngstrom);
    return true;
}

bool FindReflexesParameterWidget::convertFieldsToPixel()
{
    double zeroBeam = 0.0, resolution = 0.0;
    if (!distanceInPixels(m_zeroBeamShown, tr("cut off zero beam"), &zeroBeam) ||
        !distanceInPixels(m_resolutionShown, tr("limit resolution"), &resolution))
        return false;
    m_zeroBeamShown.show(zeroBeam, zeroBeam);
    m_resolutionShown.show(resolution, resolution);
    return true;
}

void FindReflexesParameterWidget::usePixelToggled(bool flag)
{
    if (flag && m_pixelUnits)
        return;
    if (flag && !convertFieldsToPixel()) {
        m_angstromButton->setChecked(true);
        return;
    }
    m_pixelUnits = flag;
}

void FindReflexesParameterWidget::useAngstromToggled(bool flag)
{
    if (flag && !m_pixelUnits)
        return;
    if (flag && (!unitsConvertible() || !convertFieldsToAngstrom())) {
        m_pixelButton->setChecked(true);
        return;
    }
    m_pixelUnits = !flag;
}

void FindReflexesParameterWidget::cutZeroClicked(int state)
{
    m_zeroBeamDistance->setEnabled(state != Qt::Unchecked);
}

void FindReflexesParameterWidget::limitResolutionClicked(int state)
{
    m_resolutionDistance->setEnabled(state != Qt::Unchecked);
}

void FindReflexesParameterWidget::OkPressed()
{
    // Everything is read before anything is stored: a refused field leaves the record whole.
    double zeroBeam = 0.0, resolution = 0.0, threshold = 0.0;
    int minVolume = 0, maxVolume = 0;
    if (!distanceInPixels(m_zeroBeamShown, tr("cut off zero beam"), &zeroBeam) ||
        !distanceInPixels(m_resolutionShown, tr("limit resolution"), &resolution))
        return;
    if (!optionfields::readInt(m_minVolume, &minVolume)) {
        optionfields::refuse(this, tr("Min. volume"));
        return;
    }
    if (!optionfields::readInt(m_maxVolume, &maxVolume)) {
        optionfields::refuse(this, tr("Max. volume"));
        return;
    }
    if (m_thresholdShown.edited()) {
        if (!optionfields::readDouble(m_threshold, &threshold)) {
            optionfields::refuse(this, tr("Threshold"));
            return;
        }
    } else {
        threshold = m_thresholdShown.exact();
    }

    if (zeroBeam != m_parameter->getMinDistToZeroBeam() && zeroBeam > 0.0)
        m_parameter->setMinDistToZeroBeam(zeroBeam);
    if (m_cutZeroBeam->isChecked() != m_parameter->getCutOffZeroBeam())
        m_parameter->setCutOffZeroBeam(m_cutZeroBeam->isChecked());
    if (resolution != m_parameter->getLimitOfResolution() && resolution > 0.0)
        m_parameter->setLimitOfResolution(resolution);
    if (m_limitResolution->isChecked() != m_parameter->getLimitResolution())
        m_parameter->setLimitResolution(m_limitResolution->isChecked());
    if (minVolume != m_parameter->getMinCountOfVoxel())
        m_parameter->setMinCountOfVoxel(minVolume);
    if (maxVolume != m_parameter->getMaxCountOfVoxel())
        m_parameter->setMaxCountOfVoxel(maxVolume);
    if (threshold != m_parameter->getThreshold())
        m_parameter->setThreshold(threshold);

    // The hub has a window entry only for handles the registry gave out.
    const int handle = m_registry->getCurrentHandle();
    if (m_hub && handle >= 0)
        m_hub->updateCutOff(static_cast<unsigned int>(handle));
    accept();
}

void FindReflexesParameterWidget::DefaultPressed()
{
    m_parameter->setDefaultFindPeaksValues();
    loadFromParameter();
}
