// Records the Qt warnings (qWarning) issued while the recorder lives.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the text of Qt warnings and hands other messages to the handler installed before, which
// the destructor puts back. The handler is a static function and finds its recorder through one
// shared pointer, so recorders must not overlap. count() matches whole messages, not parts.
class QtWarningRecorder {
public:
    QtWarningRecorder()
    {
        // Set before the handler is installed, so its first message already finds the recorder.
        active() = this;
        m_previous = qInstallMessageHandler(&QtWarningRecorder::handle);
    }
    ~QtWarningRecorder()
    {
        qInstallMessageHandler(m_previous);
        active() = nullptr;
    }
    QtWarningRecorder(const QtWarningRecorder&) = delete;
    QtWarningRecorder& operator=(const QtWarningRecorder&) = delete;

    int count(const QString& text) const { return messages.count(text); }

    QStringList messages;

private:
    static QtWarningRecorder*& active()
    {
        static QtWarningRecorder* recorder = nullptr;
        return recorder;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtWarningMsg && active())
            active()->messages.append(text);
        else if (active() && active()->m_previous)
            active()->m_previous(type, context, text);
    }

    QtMessageHandler m_previous = nullptr;
};
