#include "analysis/OptionFields.h"

#include <QLineEdit>

#include <cmath>

#include "shell/Prompts.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace optionfields {

bool readDouble(const QLineEdit* field, double* value)
{
    bool ok = false;
    const double number = field->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return false;
    *value = number;
    return true;
}

bool readInt(const QLineEdit* field, int* value)
{
    bool ok = false;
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
    m_text = showDouble(shown);
    m_field->setText(m_text);
}

bool ShownNumber::edited() const
{
    return m_field->text() != m_text;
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
