/*
 * Copies a name and puts a zero-width space after each separator except a final one, so "a_b"
 * becomes four characters.
 */
#include "shell/WrappableName.h"

QString wrappableName(const QString& name)
{
    const QChar breakMark(0x200B);
    QString shown;
    shown.reserve(name.size() * 2);
    for (int i = 0; i < name.size(); ++i) {
        shown += name[i];
        const bool separator = name[i] == '_' || name[i] == '-' || name[i] == '.' || name[i] == '/';
        if (separator && i + 1 < name.size())
            shown += breakMark;
    }
    return shown;
}
