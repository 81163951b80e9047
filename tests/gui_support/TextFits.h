// Whether a field shows its whole text: the text's width against the room the field gives it.
#pragma once

#include <QLineEdit>
#include <QMargins>
#include <QRect>
#include <QStyle>
#include <QStyleOptionFrame>

// The room a line field gives its text: its contents less the margins the field keeps free.
inline int textRoomOf(const QLineEdit* field)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->rect();
    option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
    option.state |= QStyle::State_Sunken;
    const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    const QMargins margins = field->textMargins();
    // The line edit keeps 2 pixels free on either side of its text.
    return contents.width() - margins.left() - margins.right() - 2 * 2;
}

inline int textWidthIn(const QLineEdit* field)
{
    return field->fontMetrics().horizontalAdvance(field->text());
}
