#include "analysis/FieldWidth.h"

#include <QLineEdit>
#include <QMargins>
#include <QSize>
#include <QString>
#include <QStyle>
#include <QStyleOptionFrame>

int widthShowing(const QLineEdit* field, const QString& text)
{
    // The text's room inside the field: the line edit keeps 2 pixels free on either side of it
    // and 1 for the cursor.
    constexpr int kTextMargin = 2, kCursor = 1;
    const QMargins textMargins = field->textMargins();
    const QMargins contentsMargins = field->contentsMargins();
    const int inner = field->fontMetrics().horizontalAdvance(text) + 2 * kTextMargin + kCursor + textMargins.left() +
                      textMargins.right() + contentsMargins.left() + contentsMargins.right();
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->contentsRect();
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    return field->style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, field->sizeHint().height()), field)
        .width();
}
