/*
 * Lets the user edit the cell-finding options held in one Parameter object and writes them back on
 * OK. The constructor builds the form and fills it through loadFromParameter; Reset uses the same
 * loader after putting defaults into the object. The ShownNumber fields keep the exact value
 * beside the rounded text, so a field left alone gives back what was loaded. OkPressed works in
 * two passes, first reading and then storing, while the small slots keep the enabled fields and
 * the centre code in step with the form.
 */
#include "analysis/DetectCellParameterWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <iostream>

#include "krvcore/data/Parameter.h"
#include "shell/MRCDataHandler.h"

using optionfields::ShownNumber;

namespace {

// Combo index to centre code: "mean value" 2, "weighted mean value" 3, "max. value" 1.
constexpr int kCodeOfIndex[] = {2, 3, 1};

// The inverse of kCodeOfIndex: code 3 gives index 1, code 1 gives index 2, and a code outside 1 to
// 3, such as 0, gives -1.
int indexOfCode(int code)
{
    for (int i = 0; i < 3; ++i)
        if (kCodeOfIndex[i] == code)
            return i;
    return -1;
}

}  // namespace

DetectCellParameterWidget::DetectCellParameterWidget(QWidget* parent, Parameter* parameter)
    : QDialog(parent), m_units(this, MRCDataHandler::getInstance())
{
    std::cout << " >> constructor DetectCellParameterWidget.\n";
    // Without a parameter no form is built, so the widget pointers and m_parameter stay null and
    // no button leads to the slots. OkPressed and DefaultPressed must not be called on such a
    // dialog.
    if (!parameter) {
        std::cout << " DetectCellParameterWidget: Parameter Object is NULL.\n";
        return;
    }
    m_parameter = parameter;
    buildForm();
    loadFromParameter();
    setWindowTitle("Find cell: options");
    std::cout << " << constructor DetectCellParameterWidget.\n";
}

DetectCellParameterWidget::~DetectCellParameterWidget()
{
    std::cout << " >> deconstructor DetectCellParameterWidget.\n";
    std::cout << " << deconstructor DetectCellParameterWidget.\n";
}

void DetectCellParameterWidget::buildForm()
{
    auto* layout = new QVBoxLayout;

    layout->addWidget(m_units.buildBox());

    auto* diffVectors = new QGroupBox(tr("Difference vector definition"), this);
    auto* diffLayout = new QGridLayout(diffVectors);
    m_centre = new QComboBox(this);
    m_centre->addItem(tr("mean value"));
    m_centre->addItem(tr("weighted mean value"));
    m_centre->addItem(tr("max. value"));
    m_cutOff = new QCheckBox(tr("cut off center"), this);
    m_minLength = new QLineEdit(this);
    m_limitResolution = new QCheckBox(tr("limit resolution (related to shortest cell length)"), this);
    m_maxLength = new QLineEdit(this);
    m_halfSpace = new QCheckBox(tr("use half difference vector space"), this);
    diffLayout->addWidget(new QLabel(tr("Reflection center analysis"), this), 0, 0, 1, 2);
    diffLayout->addWidget(m_centre, 0, 2, 1, 2);
    diffLayout->addWidget(m_cutOff, 1, 0, 1, 4);
    diffLayout->addWidget(new QLabel(tr("Distance"), this), 2, 0);
    diffLayout->addWidget(m_minLength, 2, 1);
    diffLayout->addWidget(m_limitResolution, 3, 0, 1, 4);
    diffLayout->addWidget(new QLabel(tr("Distance"), this), 4, 0);
    diffLayout->addWidget(m_maxLength, 4, 1);
    diffLayout->addWidget(m_halfSpace, 5, 0, 1, 4);
    layout->addWidget(diffVectors);

    auto* neighbourhood = new QGroupBox(tr("Neighborhood definition (clustering)"), this);
    auto* clusterLayout = new QGridLayout(neighbourhood);
    m_radius = new QLineEdit(this);
    m_minPoints = new QLineEdit(this);
    m_refineCluster = new QCheckBox(tr("Refine cluster."), this);
    m_percent = new QLineEdit(this);
    clusterLayout->addWidget(new QLabel(tr("Radius"), this), 4, 0);
    clusterLayout->addWidget(m_radius, 4, 1, 1, 2);
    clusterLayout->addWidget(new QLabel(tr("Min. points"), this), 4, 3);
    clusterLayout->addWidget(m_minPoints, 4, 4, 1, 2);
    clusterLayout->addWidget(m_refineCluster, 8, 0, 1, 6);
    clusterLayout->addWidget(new QLabel(tr("Percent"), this), 9, 0);
    clusterLayout->addWidget(m_percent, 9, 2, 1, 2);
    layout->addWidget(neighbourhood);

    layout->addSpacing(5);
    layout->addStretch(1);
    layout->addSpacing(12);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    QPushButton* reset = buttons->addButton(tr("Reset"), QDialogButtonBox::ResetRole);
    layout->addWidget(buttons);

    // The wrappers can be made once their line edits exist. The two lengths then go to the unit
    // switch by address, so they must stay members that live as long as it uses them; radius and
    // percent are not registered with it.
    m_minLengthShown = ShownNumber(m_minLength);
    m_maxLengthShown = ShownNumber(m_maxLength);
    m_radiusShown = ShownNumber(m_radius);
    m_percentShown = ShownNumber(m_percent);
    m_units.addLength(&m_minLengthShown, tr("cut off center"));
    m_units.addLength(&m_maxLengthShown, tr("limit resolution (related to shortest cell length)"));

    connect(m_cutOff, &QCheckBox::stateChanged, this, &DetectCellParameterWidget::diffVectorCutOffClicked);
    connect(m_limitResolution, &QCheckBox::stateChanged, this,
            &DetectCellParameterWidget::diffVectorLimitResolutionClicked);
    connect(m_halfSpace, &QCheckBox::stateChanged, this, &DetectCellParameterWidget::useHalfDiffVectorSpaceClicked);
    connect(m_units.pixelButton(), &QRadioButton::clicked, this, &DetectCellParameterWidget::usePixelToggled);
    connect(m_units.angstromButton(), &QRadioButton::clicked, this, &DetectCellParameterWidget::useAngstromToggled);
    // In Qt 5 currentIndexChanged also has a QString overload, so the int one is picked
    // explicitly. The items were added before this line, so their automatic selection of index 0
    // calls no slot; m_centreCode already starts at the matching code, 2.
    connect(m_centre, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DetectCellParameterWidget::choseReflexCenterIndexChanged);
    connect(m_refineCluster, &QCheckBox::stateChanged, this, &DetectCellParameterWidget::refineClusterClicked);
    connect(buttons, &QDialogButtonBox::accepted, this, &DetectCellParameterWidget::OkPressed);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(reset, &QPushButton::pressed, this, &DetectCellParameterWidget::DefaultPressed);

    setLayout(layout);
    setMaximumSize(350, 750);
}

void DetectCellParameterWidget::loadFromParameter()
{
    // Comes first because the lengths shown below are pixel values.
    m_units.resetToPixels();
    // Set directly as well as through the combo: for code 2 the combo may already stand at index
    // 0, and then no signal comes. An unknown code selects nothing, and the combo keeps the line
    // it had.
    m_centreCode = m_parameter->getWhichReflectionMiddleShouldUsed();
    const int index = indexOfCode(m_centreCode);
    if (index >= 0)
        m_centre->setCurrentIndex(index);
    // Setting a state emits stateChanged, whose slot enables or disables the field.
    m_cutOff->setCheckState(m_parameter->getDiffVectorCutOff() ? Qt::Checked : Qt::Unchecked);
    // Needed beside the slot: stateChanged comes just on a change, so a new box that stays
    // unchecked would leave its field enabled.
    m_minLength->setEnabled(m_parameter->getDiffVectorCutOff());
    m_limitResolution->setCheckState(m_parameter->getDiffVectorLimitResolution() ? Qt::Checked : Qt::Unchecked);
    m_maxLength->setEnabled(m_parameter->getDiffVectorLimitResolution());
    m_halfSpace->setCheckState(m_parameter->useHalfDiffVectorSpace() ? Qt::Checked : Qt::Unchecked);
    m_minLengthShown.show(m_parameter->getMinLength(), m_parameter->getMinLength());
    m_maxLengthShown.show(m_parameter->getMaxLength(), m_parameter->getMaxLength());
    m_radiusShown.show(m_parameter->getDBSCANEps(), m_parameter->getDBSCANEps());
    m_percentShown.show(m_parameter->getClusterRefinementPercent(), m_parameter->getClusterRefinementPercent());
    m_minPoints->setText(optionfields::showInt(m_parameter->getDBSCANMinPts()));
    m_refineCluster->setCheckState(m_parameter->getRefineCluster() ? Qt::Checked : Qt::Unchecked);
    m_percent->setEnabled(m_parameter->getRefineCluster());
}

// Gives the value of a field that takes no unit conversion. An untouched field returns the loaded
// number, not its rounded text; an edited one is parsed, and unreadable text is refused under the
// given name, with false telling the caller to stop.
bool DetectCellParameterWidget::numberOf(const ShownNumber& field, const QString& name, double* value)
{
    if (!field.edited()) {
        *value = field.exact();
        return true;
    }
    if (optionfields::readDouble(field.field(), value))
        return true;
    optionfields::refuse(this, name);
    return false;
}

void DetectCellParameterWidget::usePixelToggled(bool flag)
{
    m_units.usePixelToggled(flag);
}

void DetectCellParameterWidget::useAngstromToggled(bool flag)
{
    m_units.useAngstromToggled(flag);
}

void DetectCellParameterWidget::refineClusterClicked(int state)
{
    m_percent->setEnabled(state != Qt::Unchecked);
}

void DetectCellParameterWidget::diffVectorCutOffClicked(int state)
{
    m_minLength->setEnabled(state != Qt::Unchecked);
}

// No field depends on this box; OkPressed reads its state.
void DetectCellParameterWidget::useHalfDiffVectorSpaceClicked(int) {}

void DetectCellParameterWidget::diffVectorLimitResolutionClicked(int state)
{
    m_maxLength->setEnabled(state != Qt::Unchecked);
}

void DetectCellParameterWidget::choseReflexCenterIndexChanged(int idx)
{
    // Index -1, a combo without a selection, leaves the last code in place. Index 1 stores code 3.
    if (idx >= 0 && idx < 3)
        m_centreCode = kCodeOfIndex[idx];
}

void DetectCellParameterWidget::OkPressed()
{
    // Everything is read before anything is stored: a refused field leaves the record whole.
    double radius = 0.0, percent = 0.0, minLength = 0.0, maxLength = 0.0;
    int minPoints = 0;
    if (!numberOf(m_radiusShown, tr("Radius"), &radius))
        return;
    if (!optionfields::readInt(m_minPoints, &minPoints)) {
        optionfields::refuse(this, tr("Min. points"));
        return;
    }
    // The percent is read even while its field is disabled, so edited, unreadable text there still
    // stops OK.
    if (!numberOf(m_percentShown, tr("Percent"), &percent) ||
        !m_units.lengthInPixels(m_maxLengthShown, tr("limit resolution (related to shortest cell length)"),
                                &maxLength) ||
        !m_units.lengthInPixels(m_minLengthShown, tr("cut off center"), &minLength))
        return;

    // From here on nothing is refused. Apart from the centre code, a setter is called just for a
    // value that differs from the record, so OK on an untouched form does not set those again.
    Parameter& p = *m_parameter;
    if (m_cutOff->isChecked() != p.getDiffVectorCutOff())
        p.setDiffVectorCutOff(m_cutOff->isChecked());
    if (m_limitResolution->isChecked() != p.getDiffVectorLimitResolution())
        p.setDiffVectorLimitResolution(m_limitResolution->isChecked());
    if (m_halfSpace->isChecked() != p.useHalfDiffVectorSpace())
        p.setUseHaldDiffVectorSpace(m_halfSpace->isChecked());
    // A code the combo does not know, kept from loadFromParameter, is not written back.
    if (m_centreCode >= 1 && m_centreCode <= 3)
        p.setWhichReflectionMiddleShouldUsed(m_centreCode);
    // The exact comparison relies on numberOf: a radius of 0.1234567 shown as 0.123457 still comes
    // back as 0.1234567 if untouched.
    if (radius != p.getDBSCANEps())
        p.setDBSCANEps(radius);
    if (minPoints != p.getDBSCANMinPts())
        p.setDBSCANMinPts(minPoints);
    if (percent != p.getClusterRefinementPercent())
        p.setClusterRefinementPercent(percent);
    if (m_refineCluster->isChecked() != p.getRefineCluster())
        p.setRefineCluster(m_refineCluster->isChecked());
    if (m_units.pixelUnits()) {
        // A minimum of 0 is accepted, while a maximum must be above 0. A number outside these
        // ranges is skipped: the record keeps its old limit and the dialog closes all the same.
        // The other branch applies the same tests with the maximum first.
        if (minLength != p.getMinLength() && minLength >= 0.0)
            p.setMinLength(minLength);
        if (maxLength != p.getMaxLength() && maxLength > 0.0)
            p.setMaxLength(maxLength);
    } else {
        if (maxLength != p.getMaxLength() && maxLength > 0.0)
            p.setMaxLength(maxLength);
        if (minLength != p.getMinLength() && minLength >= 0.0)
            p.setMinLength(minLength);
    }
    accept();
}

void DetectCellParameterWidget::DefaultPressed()
{
    // The defaults go into the record at once, so a later Cancel does not bring the old values
    // back. Reloading also returns the form to pixels.
    m_parameter->setDefaultDetermineCellValues();
    loadFromParameter();
}
