// The read-only log window: every routed message as one HTML line, coloured by its type.
#pragma once

#include <QTextEdit>

#include "krvcore/data/KRVLogger.h"

class KRVLogWindow : public QTextEdit {
    Q_OBJECT
public:
    explicit KRVLogWindow(QWidget* parent = nullptr);

    // The debug type is not used.
    void appendMessage(const QString& msg, KRV::MessageType type = KRV::Normal,
                       KRV::DebugMessageType debugType = KRV::Information);
    QSize sizeHint() const override;

    // The HTML one message is shown as; no logged text carries markup, so all of it is escaped.
    static QString messageHtml(const QString& msg, KRV::MessageType type);

protected:
    void showEvent(QShowEvent* event) override;
};
