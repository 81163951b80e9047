// Number fields of the option dialogs: read in the C locale, refused when not a finite number.
#pragma once

#include <QString>

class QLineEdit;
class QWidget;

namespace optionfields {

// The field's number, or false when its text is no finite number (empty, "abc", "inf", "nan").
// QString's readers ignore the user's locale, so "2.5" is read alike everywhere.
bool readDouble(const QLineEdit* field, double* value);
bool readInt(const QLineEdit* field, int* value);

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
    bool edited() const;
    double exact() const { return m_exact; }

private:
    QLineEdit* m_field;
    QString m_text;
    double m_exact = 0.0;
};

// A number as the record's values are shown: six significant digits, C locale.
QString showDouble(double value);
QString showInt(int value);

}  // namespace optionfields
