/*
 * Shows routed messages in a text view, the newest at the bottom. A message is turned into HTML by
 * its type, inserted at the end of the document and scrolled into view.
 */
#include "shell/KRVLogWindow.h"

#include <QScrollBar>
#include <QTextCursor>

KRVLogWindow::KRVLogWindow(QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
}

QString KRVLogWindow::messageHtml(const QString& msg, KRV::MessageType type)
{
    // Escaping comes first, so that just the tags added below act as markup: "a<b" is shown as
    // typed.
    QString html = msg.toHtmlEscaped();
    html.replace("\n", "<br>");
    switch (type) {
    case KRV::Important:
        html = "<u>" + html + "</u>";
        break;
    case KRV::Critical:
        html = "<b>" + html + "</b>";
        break;
    case KRV::Error:
        html = "<font color=\"#FF0000\">" + html + "</font>";
        break;
    case KRV::Debug:
        html = "<i>" + html + "</i>";
        break;
    case KRV::Warning:
        html = "<font color=\"#FF9900\">" + html + "</font>";
        break;
    default:
        break;
    }
    return html + "<br>";
}

void KRVLogWindow::appendMessage(const QString& msg, KRV::MessageType type, KRV::DebugMessageType)
{
    QTextCursor cursor = textCursor();
    // insertHtml writes at the cursor, which a click may have moved into older text.
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    insertHtml(messageHtml(msg, type));
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QSize KRVLogWindow::sizeHint() const
{
    return QSize(200, 60);
}

void KRVLogWindow::showEvent(QShowEvent* event)
{
    QTextEdit::showEvent(event);
    // Scrolls again once the window appears, so that it opens on the latest message.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
