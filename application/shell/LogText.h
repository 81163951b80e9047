// The logger's 8-bit text as a QString: UTF-8 where the bytes are valid UTF-8, Latin-1 otherwise.
#pragma once

#include <QString>

// File paths arrive in UTF-8; the core's own texts write "°" as the single Latin-1 byte.
QString logTextToQString(const char* text);
