// Number fields of the option dialogs: read in the C locale, refused when not a finite number.
#pragma once

#include <QString>

#include <vector>

class MRCDataHandler;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace optionfields {

// The field's number, or false when its text is no finite number (empty, "abc", "inf", "nan").
// QString's readers ignore the user's locale, so "2.5" is read alike everywhere.
bool readDouble(const QLineEdit* field, double* value);
bool readInt(const QLineEdit* field, int* value);

// Whether the field holds the number that was shown as shownText, in whatever spelling ("5.9535",
// "5.95350", "+5.9535e0"), both read as readDouble reads them: a shown number typed again is no
// edit. Text that is no number holds the shown one only when it is that very text.
bool holdsShownNumber(const QLineEdit* field, const QString& shownText);

// Shows the "Invalid number" box for the field's label through the prompt seam.
void refuse(QWidget* parent, const QString& fieldName);

// A number field that remembers the exact record value behind the rounded text it shows, so
// that an OK without an edit gives back the record's own value, not its six-digit rounding.
class ShownNumber {
public:
    explicit ShownNumber(QLineEdit* field = nullptr) : m_field(field) {}
    QLineEdit* field() const { return m_field; }
    // Shows shown (in the field's unit) and keeps exact (in the record's unit) behind it.
    void show(double exact, double shown);
    // False while the field holds the number shown, however it is spelt.
    bool edited() const;
    double exact() const { return m_exact; }

private:
    QLineEdit* m_field;
    QString m_text;
    double m_exact = 0.0;
};

// The pixel/Angstrom choice of a dialog whose length fields are held in pixels of reciprocal
// space. The pixel size comes from the registry's current data set; without one (or with a pixel
// size of 0) Angstrom cannot be chosen. The dialog owns the ShownNumbers and forwards the radio
// buttons' clicks here; refusal boxes go to the dialog.
class UnitSwitch {
public:
    UnitSwitch(QWidget* dialog, MRCDataHandler* registry) : m_dialog(dialog), m_registry(registry) {}

    // The "Units" box with its two radio buttons, children of the dialog; Angstrom is enabled
    // only when the current data set allows the conversion.
    QGroupBox* buildBox();
    QRadioButton* pixelButton() const { return m_pixelButton; }
    QRadioButton* angstromButton() const { return m_angstromButton; }

    // The fields are converted in the order they were added; that order is the order of the
    // refusal boxes.
    void addLength(ShownNumber* length, const QString& name);

    // Back to pixels, as every (re)load of the record shows them.
    void resetToPixels();
    bool pixelUnits() const { return m_pixelUnits; }
    bool unitsConvertible() const;

    // The length of the field in pixels, read in the units shown; false (box shown) when it is
    // no finite number.
    bool lengthInPixels(const ShownNumber& length, const QString& name, double* pixels);
    // Both convert every length field; false (with the "Invalid number" box shown, nothing
    // changed) when one of them holds no number or converts to none.
    bool convertFieldsToPixel();
    bool convertFieldsToAngstrom();

    // A refused switch puts the radio buttons back on the units still shown.
    void usePixelToggled(bool flag);
    void useAngstromToggled(bool flag);

private:
    struct Length {
        ShownNumber* shown;
        QString name;
    };
    // All lengths in pixels, or false at the first refused one.
    bool allInPixels(std::vector<double>* pixels);

    QWidget* m_dialog;
    MRCDataHandler* m_registry;
    QRadioButton* m_pixelButton = nullptr;
    QRadioButton* m_angstromButton = nullptr;
    bool m_pixelUnits = true;
    std::vector<Length> m_lengths;
};

// A number as the record's values are shown: six significant digits, C locale.
QString showDouble(double value);
QString showInt(int value);

}  // namespace optionfields
