// The logger's observer in the program: turns every logged message into a Qt signal.
#pragma once

#include <QObject>
#include <QString>

#include "krvcore/data/KRVLogger.h"

class KRVLoggerObserverInstance : public QObject, public KRVLogObserver {
    Q_OBJECT
public:
    KRVLoggerObserverInstance();
    ~KRVLoggerObserverInstance() override;

    void broadcastLog(const char* text, KRV::MessageType type, KRV::DebugMessageType debugType) override;

signals:
    void broadcastLog(const QString& msg, KRV::MessageType t = KRV::Normal,
                      KRV::DebugMessageType d = KRV::Information);
};
