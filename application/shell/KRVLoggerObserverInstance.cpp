/*
 * Bridges the logger's plain callback to a Qt signal, so that any number of slots can receive a
 * message.
 */
#include "shell/KRVLoggerObserverInstance.h"

#include <iostream>

#include "shell/LogText.h"

KRVLoggerObserverInstance::KRVLoggerObserverInstance() : QObject(nullptr)
{
    std::cout << "  >> constructor KRVLoggerObserverInstance" << std::endl;
}

KRVLoggerObserverInstance::~KRVLoggerObserverInstance()
{
    std::cout << "  >> destructor KRVLoggerObserverInstance" << std::endl;
}

void KRVLoggerObserverInstance::broadcastLog(const char* text, KRV::MessageType type,
                                             KRV::DebugMessageType debugType)
{
    // The QString argument selects the signal and not this override, so the call does not recurse.
    emit broadcastLog(logTextToQString(text), type, debugType);
}
