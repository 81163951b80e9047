/*
 * Tries strict UTF-8 first and falls back to Latin-1, which accepts every byte; null gives a null
 * QString.
 */
#include "shell/LogText.h"

#include <QTextCodec>

#include <cstring>

QString logTextToQString(const char* text)
{
    if (!text)
        return QString();
    const int length = static_cast<int>(std::strlen(text));
    QTextCodec::ConverterState state;
    const QString decoded = QTextCodec::codecForName("UTF-8")->toUnicode(text, length, &state);
    // remainingChars counts a sequence cut off at the end.
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return decoded;
    return QString::fromLatin1(text, length);
}
