/*
 * Reads and shows numbers in dialog fields and switches length fields between pixels and Angstrom.
 * Each ShownNumber pairs the displayed text with an exact pixel value, and UnitSwitch goes back to
 * that value unless the text was edited, so switching units back and forth adds no rounding. A
 * switch first reads every length in the old units, then rewrites the fields, and only then
 * changes m_pixelUnits. buildBox() has to run before resetToPixels() or a refused switch, which
 * use the buttons.
 */
#include "analysis/OptionFields.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>

#include <cmath>

#include "shell/MRCDataHandler.h"
#include "shell/Prompts.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace optionfields {

namespace {
bool readDoubleText(const QString& text, double* value)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return false;
    *value = number;
    return true;
}
}  // namespace

bool readDouble(const QLineEdit* field, double* value)
{
    return readDoubleText(field->text(), value);
}

bool holdsShownNumber(const QLineEdit* field, const QString& shownText)
{
    // Compared as text first, because the text of an infinite spacing would fail the numeric
    // reading below and count as an edit.
    if (field->text() == shownText)
        return true;
    double typed = 0.0, shown = 0.0;
    return readDoubleText(field->text(), &typed) && readDoubleText(shownText, &shown) && typed == shown;
}

bool readInt(const QLineEdit* field, int* value)
{
    bool ok = false;
    // Base 10 is fixed: "010" gives 10, while "0x10", "2.5" and numbers beyond the int range are
    // refused.
    const int number = field->text().trimmed().toInt(&ok, 10);
    if (!ok)
        return false;
    *value = number;
    return true;
}

void refuse(QWidget* parent, const QString& fieldName)
{
    prompt::information(parent, QStringLiteral("Invalid number"),
                        QStringLiteral("Attention!!\n\nYour input for \"") + fieldName +
                            QStringLiteral("\" is not a valid number!\n\nPlease correct your input ...\n"));
}

void ShownNumber::show(double exact, double shown)
{
    m_exact = exact;
    // Stored before setText(), so that a slot run by the text change would already compare against
    // the new number.
    m_text = showDouble(shown);
    m_field->setText(m_text);
}

bool ShownNumber::edited() const
{
    return !holdsShownNumber(m_field, m_text);
}

QGroupBox* UnitSwitch::buildBox()
{
    auto* units = new QGroupBox(QCoreApplication::translate("UnitSwitch", "Units"), m_dialog);
    auto* unitsLayout = new QHBoxLayout(units);
    m_pixelButton = new QRadioButton(QCoreApplication::translate("UnitSwitch", "pixel/voxel"), m_dialog);
    m_angstromButton = new QRadioButton(QCoreApplication::translate("UnitSwitch", "angstrom"), m_dialog);
    unitsLayout->addWidget(m_pixelButton);
    unitsLayout->addWidget(m_angstromButton);
    m_angstromButton->setEnabled(unitsConvertible());
    return units;
}

// Only the pointer is kept, so the ShownNumber must outlive its use here.
void UnitSwitch::addLength(ShownNumber* length, const QString& name)
{
    m_lengths.push_back({length, name});
}

// Leaves the field texts alone; the caller has to show the lengths in pixels itself.
void UnitSwitch::resetToPixels()
{
    m_pixelButton->setChecked(true);
    m_pixelUnits = true;
}

bool UnitSwitch::unitsConvertible() const
{
    const int handle = m_registry->getCurrentHandle();
    if (handle < 0 || !m_registry->getVolumeByHandle(handle))
        return false;
    const double pixelSize = m_registry->getPixelSize(handle);
    return std::isfinite(pixelSize) && pixelSize > 0.0;
}

bool UnitSwitch::lengthInPixels(const ShownNumber& length, const QString& name, double* pixels)
{
    if (!length.edited()) {
        *pixels = length.exact();
        return true;
    }
    double typed = 0.0;
    if (readDouble(length.field(), &typed)) {
        *pixels = m_pixelUnits ? typed : m_registry->convertAngstromToPixel(m_registry->getCurrentHandle(), typed);
        // A typed number can be finite and still convert to an infinite length, which is refused
        // like bad text.
        if (std::isfinite(*pixels))
            return true;
    }
    refuse(m_dialog, name);
    return false;
}

bool UnitSwitch::allInPixels(std::vector<double>* pixels)
{
    pixels->assign(m_lengths.size(), 0.0);
    for (size_t i = 0; i < m_lengths.size(); ++i)
        if (!lengthInPixels(*m_lengths[i].shown, m_lengths[i].name, &(*pixels)[i]))
            return false;
    return true;
}

bool UnitSwitch::convertFieldsToAngstrom()
{
    std::vector<double> pixels;
    // Nothing is shown until every length has been read, so a refusal leaves all fields in their
    // old units.
    if (!allInPixels(&pixels))
        return false;
    const int handle = m_registry->getCurrentHandle();
    // A length of 0 pixels shows as an infinite spacing; the 0 stays behind it while untouched.
    for (size_t i = 0; i < m_lengths.size(); ++i)
        m_lengths[i].shown->show(pixels[i], m_registry->convertPixelToAngstrom(handle, pixels[i]));
    return true;
}

bool UnitSwitch::convertFieldsToPixel()
{
    std::vector<double> pixels;
    if (!allInPixels(&pixels))
        return false;
    for (size_t i = 0; i < m_lengths.size(); ++i)
        m_lengths[i].shown->show(pixels[i], pixels[i]);
    return true;
}

void UnitSwitch::usePixelToggled(bool flag)
{
    if (flag && m_pixelUnits)
        return;
    if (flag && !convertFieldsToPixel()) {
        m_angstromButton->setChecked(true);
        return;
    }
    m_pixelUnits = flag;
}

void UnitSwitch::useAngstromToggled(bool flag)
{
    if (flag && !m_pixelUnits)
        return;
    // Convertibility is asked again because the button's enabled state was set once, in
    // buildBox(), and the current data set may have changed since.
    if (flag && (!unitsConvertible() || !convertFieldsToAngstrom())) {
        m_pixelButton->setChecked(true);
        return;
    }
    m_pixelUnits = !flag;
}

QString showDouble(double value)
{
    return QString::fromStdString(numberToString<double>(value));
}

QString showInt(int value)
{
    return QString::fromStdString(numberToString<int>(value));
}

}  // namespace optionfields
