// Transfer-function files ("*.trf"): point lists as text, each list closed by a separator line.
#pragma once

#include <QList>
#include <QPolygonF>
#include <QString>

class QTextStream;

// A point line holds x, a blank and y in the classic number format ("75.5 12"); a line holding only
// x has y = 0. Blank lines and lines whose first non-blank character is "#" are skipped.

// Writes one point per line, then the separator line unless the separator is empty. Coordinates are
// written with six significant digits; the stream's status tells whether the writes succeeded.
void writePointList(QTextStream& stream, const QPolygonF& points, const QString& separator);

// Appends the points of the next list to points, up to and including its separator line or to the
// end of the stream. A point line that is not one or two numbers (further numbers are ignored), or a
// coordinate that is not finite, ends the reading: the result is false, error (when given) says
// which line is wrong, and points may hold the points read before it. atSeparator (when given) tells
// whether the list was closed by its separator rather than by the end of the stream.
bool readPointList(QTextStream& stream, QPolygonF& points, const QString& separator, QString* error = nullptr,
                   bool* atSeparator = nullptr);

// Replaces the file with the lists, each closed by the separator; the file is replaced whole or not
// at all. False, with the reason in error (when given), when it cannot be written or a coordinate is
// not finite; a previous file then stays as it was.
bool writePointLists(const QString& fileName, QList<QPolygonF*> lists, const QString& separator,
                     QString* error = nullptr);

// Reads as many lists from the file as are given. Every list must be present and closed by the
// separator, as every writer closes it (a list without it is where the file was cut); lines end with
// LF, CR LF or a lone CR. A faulty line is quoted in part in error. On success every list is replaced by what was read and the result is true; on any failure
// (the file cannot be opened, is malformed or truncated) the lists stay untouched, the result is
// false and error (when given) says why.
bool readPointLists(const QString& fileName, QList<QPolygonF*> lists, const QString& separator,
                    QString* error = nullptr);
