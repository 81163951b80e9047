/*
 * Lets the user edit the values that steer the reflection search: two cut-off distances with their
 * switches, a volume range and a threshold. The constructor picks the record to edit, builds the
 * form and fills it from that record. The distances pass through the unit switch, which shows them
 * in pixels or Angstrom, while the record is compared and written in pixels. OK reads and checks
 * the fields first, then writes the changed values and asks the hub for a redraw; Reset writes the
 * defaults and fills the form again.
 */
#include "analysis/FindReflexesParameterWidget.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <iostream>

#include "krvcore/data/Parameter.h"
#include "shell/MRCDataHandler.h"
#include "shell/Prompts.h"
#include "shell/UiInstanceHandler.h"

using optionfields::ShownNumber;

// Members are built in the order the class declares them, so m_registry has to stay declared ahead
// of m_units, which takes it as an argument here.
FindReflexesParameterWidget::FindReflexesParameterWidget(UiInstanceHandler* hub, QWidget* parent,
                                                         Parameter* parameter)
    : QDialog(parent), m_registry(MRCDataHandler::getInstance()),
      m_units(this, m_registry), m_hub(hub), m_parameter(parameter)
{
    std::cout << " >> constructor FindReflexesParameterWidget\n";
    // From here on m_parameter is not null, so the other methods use it unchecked. The record made
    // here belongs to m_ownParameter; one passed in is only borrowed and has to outlive the
    // dialog.
    if (!m_parameter) {
        m_ownParameter = std::make_unique<Parameter>();
        m_parameter = m_ownParameter.get();
    }
    buildForm();
    setWindowTitle("Find Reflections: options");
    std::cout << " << constructor FindReflexesParameterWidget\n";
}

// Defined here, where Parameter is a complete type: the header only declares it forward, and
// unique_ptr cannot delete an incomplete type.
FindReflexesParameterWidget::~FindReflexesParameterWidget() = default;

void FindReflexesParameterWidget::buildForm()
{
    m_mainLayout = new QBoxLayout(QBoxLayout::TopToBottom);

    m_mainLayout->addWidget(m_units.buildBox());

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

    // The wrappers need the line edits made above. addLength gets the addresses of members, which
    // stay put as long as the dialog does. The threshold is not registered, since it is no length
    // and has no unit to switch.
    m_zeroBeamShown = ShownNumber(m_zeroBeamDistance);
    m_resolutionShown = ShownNumber(m_resolutionDistance);
    m_thresholdShown = ShownNumber(m_threshold);
    m_units.addLength(&m_zeroBeamShown, tr("cut off zero beam"));
    m_units.addLength(&m_resolutionShown, tr("limit resolution"));

    connect(m_units.pixelButton(), &QRadioButton::clicked, this, &FindReflexesParameterWidget::usePixelToggled);
    connect(m_units.angstromButton(), &QRadioButton::clicked, this, &FindReflexesParameterWidget::useAngstromToggled);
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
    // The record holds pixels, so the switch goes back to pixels before the numbers are shown;
    // otherwise a pixel value would stand in a field read as Angstrom.
    m_units.resetToPixels();
    m_minVolume->setText(optionfields::showInt(m_parameter->getMinCountOfVoxel()));
    m_maxVolume->setText(optionfields::showInt(m_parameter->getMaxCountOfVoxel()));
    m_thresholdShown.show(m_parameter->getThreshold(), m_parameter->getThreshold());
    m_zeroBeamShown.show(m_parameter->getMinDistToZeroBeam(), m_parameter->getMinDistToZeroBeam());
    m_resolutionShown.show(m_parameter->getLimitOfResolution(), m_parameter->getLimitOfResolution());
    // Setting the state emits stateChanged, whose slot enables or disables the field.
    m_cutZeroBeam->setCheckState(m_parameter->getCutOffZeroBeam() ? Qt::Checked : Qt::Unchecked);
    // Set directly as well, because stateChanged comes only when the state really changes: a fresh
    // box is unchecked, and setting it to Qt::Unchecked calls no slot, which would leave the field
    // enabled.
    m_zeroBeamDistance->setEnabled(m_parameter->getCutOffZeroBeam());
    m_limitResolution->setCheckState(m_parameter->getLimitResolution() ? Qt::Checked : Qt::Unchecked);
    m_resolutionDistance->setEnabled(m_parameter->getLimitResolution());
}

void FindReflexesParameterWidget::usePixelToggled(bool flag)
{
    m_units.usePixelToggled(flag);
}

void FindReflexesParameterWidget::useAngstromToggled(bool flag)
{
    m_units.useAngstromToggled(flag);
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
    // The second length is not read once the first has failed. The return leaves the dialog open
    // with the user's text in place.
    if (!m_units.lengthInPixels(m_zeroBeamShown, tr("cut off zero beam"), &zeroBeam) ||
        !m_units.lengthInPixels(m_resolutionShown, tr("limit resolution"), &resolution))
        return;
    if (!optionfields::readInt(m_minVolume, &minVolume)) {
        optionfields::refuse(this, tr("Min. volume"));
        return;
    }
    if (!optionfields::readInt(m_maxVolume, &maxVolume)) {
        optionfields::refuse(this, tr("Max. volume"));
        return;
    }
    // A minimum above the maximum would be stored, and the next search would find nothing in
    // between and say only "No reflections found.".
    if (minVolume > maxVolume) {
        prompt::information(this, QStringLiteral("Invalid number"),
                            QStringLiteral("Attention!!\n\nYour input for \"Min. volume\" (%1) is larger than "
                                           "\"Max. volume\" (%2)!\n\nPlease correct your input ...\n")
                                .arg(minVolume)
                                .arg(maxVolume));
        return;
    }
    // The shown text may be rounded. Parsing it untouched could count as a change, for instance
    // 0.12346 read back for a held 0.123456, so the exact value is used until the user edits the
    // field.
    if (m_thresholdShown.edited()) {
        if (!optionfields::readDouble(m_threshold, &threshold)) {
            optionfields::refuse(this, tr("Threshold"));
            return;
        }
    } else {
        threshold = m_thresholdShown.exact();
    }

    // A distance is stored only when it differs and is above zero: with 12 in the record, a 0 read
    // here leaves the 12.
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
    // Asked for after the setters, so that the redraw can work from the new values. The test for a
    // negative handle comes before the cast, which would turn -1 into a huge number.
    if (m_hub && handle >= 0)
        m_hub->updateCutOff(static_cast<unsigned int>(handle));
    accept();
}

void FindReflexesParameterWidget::DefaultPressed()
{
    // The defaults go into the record at once, not on OK, and a later Cancel only closes the
    // dialog without bringing the old values back.
    m_parameter->setDefaultFindPeaksValues();
    loadFromParameter();
}
