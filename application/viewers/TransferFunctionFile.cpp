#include "viewers/TransferFunctionFile.h"

#include <QFile>
#include <QTextStream>

#include <charconv>
#include <fstream>
#include <cmath>
#include <string>

#include "krvcore/data/TextLineReader.h"
#include "tyxcore/datamodel/TyxPoint.h"
#include "tyxcore/io/TyxAtomicFile.h"

namespace {

// The whole piece must be a finite number in the classic format, whatever the locale.
bool parseCoordinate(const QString& piece, double& value)
{
    const QByteArray bytes = piece.toLatin1();
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    if (first != last && *first == '+')  // from_chars takes no plus sign; a hand-edited file may
        ++first;
    const auto result = std::from_chars(first, last, value);
    return result.ec == std::errc() && result.ptr == last && first != last && std::isfinite(value);
}

enum class Next { Line, End, Failed };

// One list, its lines handed out by nextLine (Next::Failed with the reason in error); lineNumber
// counts the lines read so far, for the message.
template <class NextLine>
bool readList(NextLine nextLine, QPolygonF& points, const QString& separator, int& lineNumber, QString* error,
              bool* atSeparator)
{
    if (atSeparator)
        *atSeparator = false;
    QString line;
    for (;;) {
        const Next next = nextLine(line, error);
        if (next == Next::End)
            return true;
        if (next == Next::Failed)
            return false;
        ++lineNumber;
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed == separator) {
            if (atSeparator)
                *atSeparator = true;
            return true;
        }
        // Only blanks separate: a tab inside a line leaves the piece unreadable, and so refused.
        const QStringList pieces = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        double x = 0.0;
        double y = 0.0;
        if (!parseCoordinate(pieces.at(0), x) || (pieces.size() > 1 && !parseCoordinate(pieces.at(1), y))) {
            // Quoted in part: a file of another kind chosen by mistake may be one line of megabytes.
            if (error)
                *error = QStringLiteral("Line %1 is not a point of two finite numbers: %2")
                             .arg(lineNumber)
                             .arg(QString::fromLatin1(TextLineReader::quoted(trimmed.toLatin1().toStdString()).c_str()));
            return false;
        }
        points.append(QPointF(x, y));
    }
}

}  // namespace

void writePointList(QTextStream& stream, const QPolygonF& points, const QString& separator)
{
    for (const QPointF& point : points)
        stream << QString::fromStdString(numberToString(point.x())) << " "
               << QString::fromStdString(numberToString(point.y())) << "\n";
    if (!separator.isEmpty())
        stream << separator << "\n";
}

bool readPointList(QTextStream& stream, QPolygonF& points, const QString& separator, QString* error,
                   bool* atSeparator)
{
    int lineNumber = 0;
    const auto nextLine = [&stream, &lineNumber](QString& line, QString* failure) {
        if (stream.atEnd()) {
            if (stream.status() == QTextStream::Ok)
                return Next::End;
            if (failure)
                *failure = QStringLiteral("The file could not be read after line %1.").arg(lineNumber);
            return Next::Failed;
        }
        line = stream.readLine();
        return Next::Line;
    };
    return readList(nextLine, points, separator, lineNumber, error, atSeparator);
}

bool writePointLists(const QString& fileName, QList<QPolygonF*> lists, const QString& separator, QString* error)
{
    QString text;
    QTextStream out(&text);
    for (const QPolygonF* list : lists) {
        const QPolygonF empty;
        const QPolygonF& points = list ? *list : empty;
        for (const QPointF& point : points) {
            if (!std::isfinite(point.x()) || !std::isfinite(point.y())) {
                if (error)
                    *error = QStringLiteral("A point of the transfer function is not a finite number; \"%1\" was not written.")
                                 .arg(fileName);
                return false;
            }
        }
        writePointList(out, points, separator);
    }
    out.flush();

    TyxAtomicFile file(QFile::encodeName(fileName).toStdString());
    if (!file.isOpen()) {
        if (error)
            *error = QStringLiteral("Can't open \"%1\" for writing: %2.")
                         .arg(fileName, QString::fromLocal8Bit(file.failureReason().c_str()));
        return false;
    }
    const QByteArray bytes = text.toLatin1();
    file.stream().write(bytes.constData(), bytes.size());
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("Writing \"%1\" failed: %2; a previous file is unchanged.")
                         .arg(fileName, QString::fromLocal8Bit(file.failureReason().c_str()));
        return false;
    }
    return true;
}

bool readPointLists(const QString& fileName, QList<QPolygonF*> lists, const QString& separator, QString* error)
{
    std::ifstream in(QFile::encodeName(fileName).toStdString(), std::ios::binary);
    if (!in) {
        if (error)
            *error = QStringLiteral("Can't open \"%1\" for reading.").arg(fileName);
        return false;
    }
    // Lines end as in the core's text files (LF, CR LF or a lone CR), and a line is bounded.
    TextLineReader lines(in);
    const auto nextLine = [&lines, &in](QString& line, QString* failure) {
        std::string bytes;
        const TextLineReader::Status status = lines.next(bytes);
        if (status == TextLineReader::Line) {
            lines.dropByteOrderMark(bytes);
            line = QString::fromLatin1(bytes.data(), int(bytes.size()));
            return Next::Line;
        }
        if (status == TextLineReader::TooLong) {
            if (failure)
                *failure = QStringLiteral("Line %1: %2.").arg(lines.number()).arg(
                    QString::fromStdString(TextLineReader::tooLongText()));
            return Next::Failed;
        }
        if (in.bad()) {
            if (failure)
                *failure = QStringLiteral("The file could not be read after line %1.").arg(lines.number());
            return Next::Failed;
        }
        return Next::End;
    };
    // Read into copies first, so that a faulty file changes none of the caller's lists.
    QList<QPolygonF> read;
    int lineNumber = 0;
    for (int i = 0; i < lists.size(); ++i) {
        QPolygonF points;
        bool atSeparator = false;
        QString reason;
        if (!readList(nextLine, points, separator, lineNumber, &reason, &atSeparator)) {
            if (error)
                *error = QStringLiteral("\"%1\": %2").arg(fileName, reason);
            return false;
        }
        // Every writer closes each list with its separator: a list without it is where the file was
        // cut, perhaps inside its last point, which would then read as another one.
        if (!atSeparator) {
            if (error)
                *error = QStringLiteral("\"%1\" is truncated: it holds %2 of the %3 point lists.")
                             .arg(fileName)
                             .arg(i)
                             .arg(lists.size());
            return false;
        }
        read.append(points);
    }
    for (int i = 0; i < lists.size(); ++i)
        if (lists[i])
            *lists[i] = read[i];
    return true;
}
