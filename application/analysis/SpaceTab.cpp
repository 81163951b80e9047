#include "analysis/SpaceTab.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "analysis/ChangeCellTabWidget.h"
#include "analysis/FieldWidth.h"
#include "analysis/OptionFields.h"
#include "krvcore/cell/UnitCell.h"
#include "shell/Prompts.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {
// A cell whose volume is below this fraction of the box of its edge lengths (relative) counts as
// flat: its base vectors lie in one plane as far as the six shown digits can tell, and its
// reciprocal cell does not exist or holds nothing but rounding noise.
constexpr double kFlatCellTolerance = 1e-6;

// Why a changed cell cannot be taken; Taken when it can.
enum class Verdict { Taken, Flat, NoRealCell, OutOfRange };

// Components, edge-length box and volume all finite.
bool isComputable(const UnitCell& cell)
{
    double a[3], b[3], c[3];
    cell.getBase(a, b, c);
    for (const double* v : {a, b, c})
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(v[i]))
                return false;
    const double box = std::sqrt(cell.getA()) * std::sqrt(cell.getB()) * std::sqrt(cell.getC());
    return std::isfinite(box) && std::isfinite(cell.getDeterminant());
}

// The volume as an integer where an int holds it; beyond that, and for no number, as a double.
QString volumeAsInt(double volume)
{
    const double truncated = std::trunc(volume);
    if (std::fabs(truncated) <= double(INT_MAX))
        return optionfields::showInt(int(truncated));
    return optionfields::showDouble(truncated);
}

const char* const kVectorNames[3] = {"1st Vector", "2nd Vector", "3rd Vector"};
const char* const kComponentNames[3] = {"X", "Y", "Z"};
}  // namespace

bool spansAnEditableCell(const UnitCell& cell)
{
    const double box = std::sqrt(cell.getA()) * std::sqrt(cell.getB()) * std::sqrt(cell.getC());
    return std::fabs(cell.getDeterminant()) > kFlatCellTolerance * box;
}

SpaceTab::SpaceTab(ChangeCellTabWidget* page) : QWidget(nullptr), page(page)
{
    setAttribute(Qt::WA_DeleteOnClose);
    for (QLineEdit*& field : lengthFields)
        field = new QLineEdit();
    for (QLineEdit*& field : angleFields)
        field = new QLineEdit();
    for (QLineEdit*& field : vectorFields)
        field = new QLineEdit();
    volumeField = new QLineEdit();
    // Names for finding the fields (tests, accessibility); no text of the form depends on them.
    const char* const lengthNames[3] = {"length1", "length2", "length3"};
    const char* const angleNames[3] = {"alpha", "beta", "gamma"};
    for (int i = 0; i < 3; ++i) {
        lengthFields[i]->setObjectName(lengthNames[i]);
        angleFields[i]->setObjectName(angleNames[i]);
        for (int j = 0; j < 3; ++j)
            vectorFields[3 * i + j]->setObjectName(QString("vector") + "ABC"[i] + "_" + kComponentNames[j]);
    }
    volumeField->setObjectName("volume");
    layout = new QGridLayout();
    setLayout(layout);
    setupUi();
}

int SpaceTab::heightThroughAngles() const
{
    // The group down to its last row, the volume, which lies below the angles.
    const int volumeRow = volumeField->sizeHint().height() + std::max(0, parameterLayout->verticalSpacing());
    return layout->contentsMargins().top() + parameterGroup->sizeHint().height() - volumeRow;
}

void SpaceTab::setupUi()
{
    usePixel = false;

    parameterGroup = new QGroupBox(tr("Cell parameter"));
    parameterLayout = new QGridLayout(parameterGroup);
    pixelButton = new QRadioButton(tr("pixel"));
    pixelButton->setChecked(usePixel);
    parameterLayout->addWidget(pixelButton, 0, 0, 1, 2);
    angstromButton = new QRadioButton(tr("angstrom"));
    angstromButton->setChecked(!usePixel);
    parameterLayout->addWidget(angstromButton, 0, 2, 1, 2);
    parameterLayout->addWidget(new QLabel(tr("Dimensions")), 1, 0);
    for (int i = 0; i < 3; ++i)
        parameterLayout->addWidget(lengthFields[i], 1, i + 1);
    parameterLayout->addWidget(new QLabel(tr("Angles")), 2, 0);
    for (int i = 0; i < 3; ++i) {
        angleFields[i]->setEnabled(false);
        parameterLayout->addWidget(angleFields[i], 2, i + 1);
    }
    parameterLayout->addWidget(new QLabel(tr("Volume")), 3, 0);
    volumeField->setEnabled(false);
    parameterLayout->addWidget(volumeField, 3, 1, 1, 3);
    layout->addWidget(parameterGroup, 0, 0, 1, 2);

    auto* vectorGroup = new QGroupBox(tr("Base vectors"));
    auto* vectorLayout = new QGridLayout(vectorGroup);
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(tr(kComponentNames[i]));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        vectorLayout->addWidget(label, 0, i + 1);
    }
    for (int v = 0; v < 3; ++v) {
        vectorLayout->addWidget(new QLabel(tr(kVectorNames[v])), v + 1, 0);
        for (int i = 0; i < 3; ++i)
            vectorLayout->addWidget(vectorFields[3 * v + i], v + 1, i + 1);
    }
    layout->addWidget(vectorGroup, 1, 0, 1, 2);

    scaleGroup = new QGroupBox(tr("Scale"));
    auto* scaleLayout = new QGridLayout(scaleGroup);
    scaleButton = new QPushButton(tr("Scale"));
    scaleLayout->addWidget(scaleButton, 0, 0);
    scaleFactor = new QDoubleSpinBox();
    scaleFactor->setObjectName("scaleFactor");
    scaleFactor->setRange(0.0, 8.0);
    scaleFactor->setDecimals(1);
    scaleFactor->setValue(0.5);
    scaleLayout->addWidget(scaleFactor, 0, 1);
    layout->addWidget(scaleGroup, 2, 0, 1, 2);

    // Checked above, connected only now: building the form calls no slot.
    connect(pixelButton, &QRadioButton::toggled, this, &SpaceTab::usePixelToggled);
    connect(angstromButton, &QRadioButton::toggled, this, &SpaceTab::useAngstromToggled);
    connect(lengthFields[0], &QLineEdit::editingFinished, this, &SpaceTab::setCellDimensions1Slot);
    connect(lengthFields[1], &QLineEdit::editingFinished, this, &SpaceTab::setCellDimensions2Slot);
    connect(lengthFields[2], &QLineEdit::editingFinished, this, &SpaceTab::setCellDimensions3Slot);
    void (SpaceTab::*const vectorSlots[9])() = {
        &SpaceTab::changeBaseVectorA_X, &SpaceTab::changeBaseVectorA_Y, &SpaceTab::changeBaseVectorA_Z,
        &SpaceTab::changeBaseVectorB_X, &SpaceTab::changeBaseVectorB_Y, &SpaceTab::changeBaseVectorB_Z,
        &SpaceTab::changeBaseVectorC_X, &SpaceTab::changeBaseVectorC_Y, &SpaceTab::changeBaseVectorC_Z};
    for (int i = 0; i < 9; ++i)
        connect(vectorFields[i], &QLineEdit::editingFinished, this, vectorSlots[i]);
    connect(scaleButton, &QPushButton::pressed, this, &SpaceTab::ScalePressed);
}

namespace {
// What six significant digits of a length, an angle or a vector component mostly look like; a
// field is never narrower than this, so that the form does not jump with every value.
const char* const kTypicalNumber = "-00.0000";

// Every digit of a number stays visible: the field asks for the width of its text (the dock then
// grows with the form), and narrow fields would show the leading digits rather than the tail.
void showText(QLineEdit* field, const QString& text)
{
    field->setText(text);
    field->setCursorPosition(0);
    field->setMinimumWidth(std::max(widthShowing(field, QString::fromLatin1(kTypicalNumber)), widthShowing(field, text)));
}
}  // namespace

void SpaceTab::writeField(QLineEdit* field, QString* shownText, double value)
{
    *shownText = optionfields::showDouble(value);
    showText(field, *shownText);
}

void SpaceTab::showDimensions(double a, double b, double c)
{
    const double lengths[3] = {a, b, c};
    for (int i = 0; i < 3; ++i)
        writeField(lengthFields[i], &lengthTexts[i], lengths[i]);
}

void SpaceTab::showAngles(double alpha, double beta, double gamma)
{
    showText(angleFields[0], optionfields::showDouble(alpha));
    showText(angleFields[1], optionfields::showDouble(beta));
    showText(angleFields[2], optionfields::showDouble(gamma));
}

void SpaceTab::showBaseVectorA(double x, double y, double z)
{
    writeField(vectorFields[0], &vectorTexts[0], x);
    writeField(vectorFields[1], &vectorTexts[1], y);
    writeField(vectorFields[2], &vectorTexts[2], z);
}

void SpaceTab::showBaseVectorB(double x, double y, double z)
{
    writeField(vectorFields[3], &vectorTexts[3], x);
    writeField(vectorFields[4], &vectorTexts[4], y);
    writeField(vectorFields[5], &vectorTexts[5], z);
}

void SpaceTab::showBaseVectorC(double x, double y, double z)
{
    writeField(vectorFields[6], &vectorTexts[6], x);
    writeField(vectorFields[7], &vectorTexts[7], y);
    writeField(vectorFields[8], &vectorTexts[8], z);
}

void SpaceTab::showVolumeValue(double volume)
{
    showText(volumeField, optionfields::showDouble(volume));
}

void SpaceTab::showCellParameters(const UnitCell& cell)
{
    showDimensions(std::sqrt(cell.getA()), std::sqrt(cell.getB()), std::sqrt(cell.getC()));
    showAngles(cell.getAlpha(), cell.getBeta(), cell.getGamma());
    showText(volumeField, volumeAsInt(std::fabs(cell.getDeterminant())));
}

void SpaceTab::showRealCellParameters() { showCellParameters(*page->realCell()); }

void SpaceTab::showReciprocalCellParameters() { showCellParameters(*page->reciprocalCell()); }

void SpaceTab::usePixelToggled(bool checked)
{
    pixelButton->setChecked(checked);
    angstromButton->setChecked(!checked);
    usePixel = checked;
    if (checked)
        showReciprocalCellParameters();
}

void SpaceTab::useAngstromToggled(bool checked)
{
    angstromButton->setChecked(checked);
    pixelButton->setChecked(!checked);
    usePixel = !checked;
    if (checked)
        showRealCellParameters();
}

UnitCell* SpaceTab::cellOf(Target target) const
{
    switch (target) {
    case Target::Reciprocal: return page->reciprocalCell();
    case Target::Real: return page->realCell();
    case Target::Shown: break;
    }
    return usePixel ? page->reciprocalCell() : page->realCell();
}

bool SpaceTab::typedNumber(QLineEdit* field, const QString& shownText, const QString& fieldName, double* value)
{
    if (optionfields::holdsShownNumber(field, shownText)) {
        // The same number in another spelling: the field shows it again as every field shows a
        // number, so that it does not look like a value the cell took.
        if (field->text() != shownText)
            showText(field, shownText);
        return false;
    }
    if (optionfields::readDouble(field, value))
        return true;
    // The shown values go back first: the box takes the focus, and the field's second
    // editingFinished must find nothing typed.
    page->showCellValues();
    optionfields::refuse(this, fieldName);
    return false;
}

void SpaceTab::edit(Target target, const std::function<void(UnitCell&)>& change)
{
    UnitCell* cell = cellOf(target);
    const bool reciprocal = cell == page->reciprocalCell();
    UnitCell trial(*cell);
    change(trial);
    // An edit that leaves the base as it was (a factor of 1, say) leaves the lattice, and with it
    // the fit that the cell was sent with: its type, case and quality.
    if (trial.equal(cell))
        trial = *cell;

    Verdict verdict = Verdict::Taken;
    if (!isComputable(trial)) {
        verdict = Verdict::OutOfRange;
    } else if (!spansAnEditableCell(trial)) {
        // A flat reciprocal cell (as a cell determination that found too few directions leaves
        // it) may be built up vector by vector; every other change must leave a cell with a
        // volume, whose other form exists.
        if (!reciprocal)
            verdict = spansAnEditableCell(*cell) ? Verdict::Flat : Verdict::NoRealCell;
        else if (spansAnEditableCell(*cell))
            verdict = Verdict::Flat;
    } else {
        // The other form must not be lost by the edit. Where it did not exist before (a pixel
        // size of 0 gives no real cell) the reciprocal cell, which the data set stores, may still
        // be edited.
        const UnitCell* otherBefore = reciprocal ? page->realCell() : page->reciprocalCell();
        const std::unique_ptr<UnitCell> other(trial.getReciprocalCell());
        if ((!isComputable(*other) || !spansAnEditableCell(*other)) && isComputable(*otherBefore) &&
            spansAnEditableCell(*otherBefore))
            verdict = Verdict::OutOfRange;
    }
    if (verdict != Verdict::Taken) {
        page->showCellValues();
        QString reason;
        switch (verdict) {
        case Verdict::Flat:
            reason = tr("The three base vectors would lie in one plane: the cell would have no volume.");
            break;
        case Verdict::NoRealCell:
            reason = tr("The cell has no volume, so there is no real cell to change.\n"
                        "Please change its base vectors.");
            break;
        default: reason = tr("The cell's numbers would be too large or too small to compute with."); break;
        }
        prompt::warning(this, tr("ERROR"), reason + tr("\nThe cell is left unchanged."));
        return;
    }
    *cell = trial;
    page->changeCell(cell);
    page->sendChangedCell();
}

void SpaceTab::setLength(int vector)
{
    double length = 0.0;
    const QString name = tr("Dimensions") + " " + QString::number(vector + 1);
    if (!typedNumber(lengthFields[vector], lengthTexts[vector], name, &length))
        return;
    edit(Target::Shown, [vector, length](UnitCell& cell) {
        switch (vector) {
        case 0: cell.scaleAtoLength(length); break;
        case 1: cell.scaleBtoLength(length); break;
        default: cell.scaleCtoLength(length); break;
        }
    });
}

void SpaceTab::setComponent(int vector, int component)
{
    const int index = 3 * vector + component;
    double value = 0.0;
    const QString name = tr(kVectorNames[vector]) + " " + tr(kComponentNames[component]);
    if (!typedNumber(vectorFields[index], vectorTexts[index], name, &value))
        return;
    edit(Target::Reciprocal, [vector, component, value](UnitCell& cell) {
        double a[3], b[3], c[3];
        cell.getBase(a, b, c);
        double* v = vector == 0 ? a : vector == 1 ? b : c;
        v[component] = value;
        switch (vector) {
        case 0: cell.set_a(v); break;
        case 1: cell.set_b(v); break;
        default: cell.set_c(v); break;
        }
    });
}

void SpaceTab::setCellDimensions1Slot() { setLength(0); }
void SpaceTab::setCellDimensions2Slot() { setLength(1); }
void SpaceTab::setCellDimensions3Slot() { setLength(2); }
void SpaceTab::changeBaseVectorA_X() { setComponent(0, 0); }
void SpaceTab::changeBaseVectorA_Y() { setComponent(0, 1); }
void SpaceTab::changeBaseVectorA_Z() { setComponent(0, 2); }
void SpaceTab::changeBaseVectorB_X() { setComponent(1, 0); }
void SpaceTab::changeBaseVectorB_Y() { setComponent(1, 1); }
void SpaceTab::changeBaseVectorB_Z() { setComponent(1, 2); }
void SpaceTab::changeBaseVectorC_X() { setComponent(2, 0); }
void SpaceTab::changeBaseVectorC_Y() { setComponent(2, 1); }
void SpaceTab::changeBaseVectorC_Z() { setComponent(2, 2); }

void SpaceTab::ScalePressed()
{
    const double factor = scaleFactor->value();
    edit(Target::Shown, [factor](UnitCell& cell) {
        cell.scaleA(factor);
        cell.scaleB(factor);
        cell.scaleC(factor);
    });
}

void SpaceTab::NormalizePressed()
{
    edit(Target::Real, [](UnitCell& cell) { cell.normalize(); });
}
