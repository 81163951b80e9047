// The transfer-function file: the text layout, the tolerant parts of reading, and the refusal of
// files that would hand the editor wrong or missing curves.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>

#include "viewers/TransferFunctionFile.h"

namespace {

// The tests pass files through the reader and writer of point lists and check both directions:
// bytes written by hand are read and the points compared, and lists are written and the file's
// bytes compared. In a file each list is closed by a line holding this separator, the last list
// included, which is how a cut file is told from a whole one. The refusal tests start from lists
// with known points, so that a read that fails halfway shows. Two tests call the single-list
// functions on a stream, without a file.
const QString kSeparator = QStringLiteral(">>");

// GoogleTest builds a new fixture for each test, so each has its own temporary folder, removed
// with the fixture, and tests may use the same file names.
class TransferFunctionFileTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return folder.filePath(name); }
    // Opening with WriteOnly empties an existing file, so the loops over cases can reuse one name.
    // Without the Text flag the bytes land as given, which the CR and CR LF cases need. The file
    // is closed when the function returns, before the caller reads it. The check is an EXPECT
    // because ASSERT only compiles in functions returning void.
    QString writeText(const QString& name, const QByteArray& text) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path(name);
    }
    // Read without the Text flag, so that line ends are compared byte for byte and not translated.
    static QByteArray readBytes(const QString& fileName)
    {
        QFile file(fileName);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QTemporaryDir folder;
};

// Four lists whose old contents show whether a failed read touched them.
struct FourLists {
    // Each list holds a different point, so lists that were swapped would show as well as lists
    // that were cleared or extended.
    QPolygonF hue{QVector<QPointF>{{1, 1}}}, saturation{QVector<QPointF>{{2, 2}}};
    QPolygonF value{QVector<QPointF>{{3, 3}}}, alpha{QVector<QPointF>{{4, 4}}};
    // The order is that of the lists in the file: the first list read goes to hue, the last to
    // alpha. The pointers lead into this object, which must outlive the call they are passed to.
    QList<QPolygonF*> all() { return {&hue, &saturation, &value, &alpha}; }
    bool untouched() const
    {
        return hue == QPolygonF(QVector<QPointF>{{1, 1}}) && saturation == QPolygonF(QVector<QPointF>{{2, 2}}) &&
               value == QPolygonF(QVector<QPointF>{{3, 3}}) && alpha == QPolygonF(QVector<QPointF>{{4, 4}});
    }
};

// Whole numbers are written without a decimal point, 75.5 keeps its fraction, and a separator line
// follows the fourth list too.
TEST_F(TransferFunctionFileTest, WritesTheEditorsLayoutLineByLine)
{
    QPolygonF hue(QVector<QPointF>{{0, 20}, {150, 20}});
    QPolygonF saturation(QVector<QPointF>{{0, 0}, {150, 0}});
    QPolygonF value(QVector<QPointF>{{0, 40}, {150, 0}});
    QPolygonF alpha(QVector<QPointF>{{0, 40}, {75.5, 12}, {150, 0}});
    ASSERT_TRUE(writePointLists(path("a.trf"), {&hue, &saturation, &value, &alpha}, kSeparator));
    EXPECT_EQ(readBytes(path("a.trf")),
              QByteArray("0 20\n150 20\n>>\n0 0\n150 0\n>>\n0 40\n150 0\n>>\n0 40\n75.5 12\n150 0\n>>\n"));
}

TEST_F(TransferFunctionFileTest, NumbersKeepSixSignificantDigitsAndThePointUnderAnyLocale)
{
    // Global locales with a decimal comma must neither change what is written nor what is read.
    struct CommaPunct : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The std::locale object takes ownership of the facet, so the new needs no delete. The call
    // returns the global locale it replaces, kept here because the setting holds for the whole
    // process.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QPolygonF points(QVector<QPointF>{{1.23456789, 1e-7}, {123456789.0, 0.5}});
    QString text;
    QTextStream out(&text);
    // With an empty separator only the points are written: the text expected below ends after the
    // second point, with no closing line.
    writePointList(out, points, QString());
    out.flush();
    EXPECT_EQ(text, QStringLiteral("1.23457 1e-07\n1.23457e+08 0.5\n"));

    ASSERT_TRUE(writePointLists(path("p.trf"), {&points}, kSeparator));
    QPolygonF back;
    ASSERT_TRUE(readPointLists(path("p.trf"), {&back}, kSeparator));
    std::locale::global(previous);
    QLocale::setDefault(QLocale::c());
    ASSERT_EQ(back.size(), 2);
    // The values come back as the file rounded them, not as they were in memory: 1.23456789 was
    // written as 1.23457, and the further digits are lost.
    EXPECT_DOUBLE_EQ(back[0].x(), 1.23457);
    EXPECT_DOUBLE_EQ(back[0].y(), 1e-7);
    EXPECT_DOUBLE_EQ(back[1].x(), 1.23457e8);
    EXPECT_DOUBLE_EQ(back[1].y(), 0.5);
}

TEST_F(TransferFunctionFileTest, RoundTripOfFourListsWithAnEmptyOne)
{
    // No coordinate here needs more than six significant digits (42.125 has five), so the lists
    // can be compared with the originals after the round trip.
    QPolygonF hue(QVector<QPointF>{{0, 3.25}, {42.125, 17}, {150, 40}});
    QPolygonF empty;
    QPolygonF value(QVector<QPointF>{{0, 0}});
    QPolygonF alpha(QVector<QPointF>{{0, 40}, {150, 0}});
    ASSERT_TRUE(writePointLists(path("r.trf"), {&hue, &empty, &value, &alpha}, kSeparator));
    // An empty list is only its separator line.
    EXPECT_EQ(readBytes(path("r.trf")), QByteArray("0 3.25\n42.125 17\n150 40\n>>\n>>\n0 0\n>>\n0 40\n150 0\n>>\n"));
    // The lists start with one point each, so equality below also shows that reading replaces the
    // contents: the empty list in the file must remove the old point (2, 2) from saturation.
    FourLists lists;
    ASSERT_TRUE(readPointLists(path("r.trf"), lists.all(), kSeparator));
    EXPECT_EQ(lists.hue, hue);
    EXPECT_TRUE(lists.saturation.isEmpty());
    EXPECT_EQ(lists.value, value);
    EXPECT_EQ(lists.alpha, alpha);
}

// What a hand-edited file may hold and still be read.
TEST_F(TransferFunctionFileTest, TolerantReading)
{
    struct Case {
        const char* name;
        QByteArray text;
        QPolygonF first;
        QPolygonF second;
    };
    const Case cases[] = {
        {"comments and blank lines anywhere", "# hue\n\n0 1\n   # indented comment\n2 3\n>>\n\n4 5\n>>\n",
         QPolygonF(QVector<QPointF>{{0, 1}, {2, 3}}), QPolygonF(QVector<QPointF>{{4, 5}})},
        {"the last separator without its line break", "0 1\n>>\n4 5\n6 7\n>>", QPolygonF(QVector<QPointF>{{0, 1}}),
         QPolygonF(QVector<QPointF>{{4, 5}, {6, 7}})},
        {"lone-CR line ends, as the core's text readers read them", "0 1\r>>\r4 5\r6 7\r>>\r",
         QPolygonF(QVector<QPointF>{{0, 1}}), QPolygonF(QVector<QPointF>{{4, 5}, {6, 7}})},
        {"a separator with blanks around it", "0 1\n  >>  \n4 5\n>>\n", QPolygonF(QVector<QPointF>{{0, 1}}),
         QPolygonF(QVector<QPointF>{{4, 5}})},
        {"a lone x has y 0", "10\n>>\n4 5\n>>\n", QPolygonF(QVector<QPointF>{{10, 0}}),
         QPolygonF(QVector<QPointF>{{4, 5}})},
        {"runs of blanks, a plus sign and more numbers", "  0    +1  \n2 3 99\n>>\n4 5\n>>\n",
         QPolygonF(QVector<QPointF>{{0, 1}, {2, 3}}), QPolygonF(QVector<QPointF>{{4, 5}})},
        {"Windows line ends", "0 1\r\n>>\r\n4 5\r\n>>\r\n", QPolygonF(QVector<QPointF>{{0, 1}}),
         QPolygonF(QVector<QPointF>{{4, 5}})},
        // Put there by some editors, as before the core's text files.
        {"a byte-order mark before the first point", "\xEF\xBB\xBF" "0 1\n>>\n4 5\n>>\n",
         QPolygonF(QVector<QPointF>{{0, 1}}), QPolygonF(QVector<QPointF>{{4, 5}})},
        {"a byte-order mark before a comment, CR LF line ends", "\xEF\xBB\xBF# hue\r\n0 1\r\n>>\r\n4 5\r\n>>\r\n",
         QPolygonF(QVector<QPointF>{{0, 1}}), QPolygonF(QVector<QPointF>{{4, 5}})},
        {"lists beyond those asked for are not read", "0 1\n>>\n4 5\n>>\nrubbish\n>>\n",
         QPolygonF(QVector<QPointF>{{0, 1}}), QPolygonF(QVector<QPointF>{{4, 5}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old point (9, 9) must be gone after the read, while the second list starts empty.
        QPolygonF first(QVector<QPointF>{{9, 9}});
        QPolygonF second;
        QString error;
        // Only two lists are asked for, so a third one in the text is left unparsed and cannot
        // make the read fail.
        ASSERT_TRUE(readPointLists(writeText("t.trf", c.text), {&first, &second}, kSeparator, &error))
            << error.toStdString();
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}

// A file of another kind chosen by mistake (the dialog offers all files) is refused with a reason a
// box can show: at most 60 characters of its line, control bytes escaped, however long the line.
TEST_F(TransferFunctionFileTest, AnUnreadableLineIsQuotedInPart)
{
    struct Case {
        const char* name;
        QByteArray text;
        const char* quoted;  // what the reason quotes of the line
    };
    QByteArray binary(176396, 'A');
    // The remainders run from 0 to 8, below line feed (10) and carriage return (13).
    for (int i = 0; i < binary.size(); i += 7)
        binary[i] = char(i % 9);  // control bytes, but no line break: one line of 176,396 bytes
    binary[0] = 'M';
    binary[1] = '\x01';
    // 2 << 20 is 2,097,152 bytes, twice the 1,048,576 named in the expected reason.
    QByteArray longLine(2 << 20, '7');
    longLine[0] = 'x';
    const Case cases[] = {
        {"a tilt series", binary, "\"M\\x01"},
        {"a line of 2 MiB", longLine, "longer than 1048576 bytes"},
        {"a short faulty line, whole", "0 1\n>>\nabc 4\n>>\n", "Line 3 is not a point of two finite numbers: \"abc 4\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FourLists lists;
        QString error;
        EXPECT_FALSE(readPointLists(writeText("series.mrc", c.text), lists.all(), kSeparator, &error));
        EXPECT_TRUE(lists.untouched());
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.quoted))) << error.toStdString();
        // The limit is on the whole reason, including the words around the quoted part.
        EXPECT_LE(error.size(), 200) << error.left(300).toStdString();
        for (const QChar ch : error)
            EXPECT_GE(ch.unicode(), 0x20) << "a control byte in the reason";
    }
}

// A file that would give the editor wrong or missing curves is refused whole, with a reason.
TEST_F(TransferFunctionFileTest, RefusesMalformedTruncatedAndNonFiniteFiles)
{
    const char* const valid = "0 1\n>>\n0 2\n>>\n0 3\n>>\n";
    struct Case {
        const char* name;
        QByteArray text;
        const char* reasonPart;
    };
    const Case cases[] = {
        {"a word for x", QByteArray(valid) + "abc 4\n>>\n", "Line 7"},
        {"a number glued to a comment", QByteArray(valid) + "12#3 4\n>>\n", "12#3 4"},
        {"a decimal comma", QByteArray(valid) + "0,5 4\n>>\n", "Line 7"},
        {"a tab between the numbers", QByteArray(valid) + "0\t4\n>>\n", "Line 7"},
        {"a word for y", "0 y\n>>\n0 2\n>>\n0 3\n>>\n0 4\n>>\n", "Line 1"},
        {"infinity", QByteArray(valid) + "inf 4\n>>\n", "finite"},
        {"not a number", "0 nan\n>>\n0 2\n>>\n0 3\n>>\n0 4\n>>\n", "finite"},
        {"an overflowing number", QByteArray(valid) + "1e999 4\n>>\n", "Line 7"},
        {"the last list missing", valid, "truncated"},
        {"two lists missing", "0 1\n>>\n0 2\n>>\n", "truncated"},
        {"cut inside the second list", "0 1\n>>\n0 2\n", "truncated"},
        // Every writer closes each list: a file cut inside the last one may have lost part of its
        // last point ("150 40" cut to "150 4").
        {"cut inside the last list", "0 1\n>>\n0 2\n>>\n0 3\n>>\n0 4\n150 4", "truncated: it holds 3 of the 4"},
        {"cut after a whole point of the last list", "0 1\n>>\n0 2\n>>\n0 3\n>>\n0 4\n", "truncated"},
        // Only the file's first bytes may be the mark.
        {"a byte-order mark before a later line", "0 1\n>>\n\xEF\xBB\xBF" "0 2\n>>\n0 3\n>>\n0 4\n>>\n", "Line 3"},
        {"an empty file", "", "truncated"},
        {"only comments", "# nothing here\n\n", "truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FourLists lists;
        QString error;
        EXPECT_FALSE(readPointLists(writeText("bad.trf", c.text), lists.all(), kSeparator, &error));
        // In many cases the first three lists are good and only the fourth is faulty. They must
        // still not reach the caller: either all four lists change or none does.
        EXPECT_TRUE(lists.untouched());
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reasonPart))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("bad.trf"))) << error.toStdString();
    }
}

TEST_F(TransferFunctionFileTest, AFileThatCannotBeOpenedChangesNothing)
{
    FourLists lists;
    QString error;
    // This test never creates the file, and its folder is new, so opening must fail.
    EXPECT_FALSE(readPointLists(path("missing.trf"), lists.all(), kSeparator, &error));
    EXPECT_TRUE(lists.untouched());
    EXPECT_TRUE(error.contains(QStringLiteral("missing.trf")));
}

TEST_F(TransferFunctionFileTest, ReadPointListStopsAtItsSeparatorAndReportsHowItEnded)
{
    // The second list has no closing separator, so the two reads below end in different ways: one
    // at the separator, the other at the end of the text.
    QByteArray text("1 2\n>>\n3 4\n");
    QTextStream in(&text);
    QPolygonF points(QVector<QPointF>{{0, 0}});
    bool atSeparator = false;
    ASSERT_TRUE(readPointList(in, points, kSeparator, nullptr, &atSeparator));
    // The list is appended to what the caller had.
    EXPECT_EQ(points, QPolygonF(QVector<QPointF>({{0, 0}, {1, 2}})));
    EXPECT_TRUE(atSeparator);
    QPolygonF rest;
    // The same stream continues behind the separator. Reaching the end of the text is no error for
    // a single list, so the call returns true and sets the flag, still true from the first read,
    // back to false. That flag is how a caller tells a closed list from one cut short.
    ASSERT_TRUE(readPointList(in, rest, kSeparator, nullptr, &atSeparator));
    EXPECT_EQ(rest, QPolygonF(QVector<QPointF>({{3, 4}})));
    EXPECT_FALSE(atSeparator);
}

TEST_F(TransferFunctionFileTest, AFailedSaveReportsAndLeavesThePreviousFile)
{
    const QString target = writeText("keep.trf", "0 1\n>>\n");
    // Infinity is refused by the reader, so the writer must not produce it. The refusal has to
    // leave the bytes already in the target as they were.
    QPolygonF points(QVector<QPointF>{{0, std::numeric_limits<double>::infinity()}});
    QString error;
    EXPECT_FALSE(writePointLists(target, {&points}, kSeparator, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("finite"))) << error.toStdString();
    EXPECT_EQ(readBytes(target), QByteArray("0 1\n>>\n"));

    QPolygonF good(QVector<QPointF>{{1, 2}});
    // Emptied so that the next check sees only the reason of the next call.
    error.clear();
    EXPECT_FALSE(writePointLists(path("no/such/folder/x.trf"), {&good}, kSeparator, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("x.trf\" for writing: No such file or directory."))) << error.toStdString();
    // The writer does not create missing folders on the way to its target.
    EXPECT_FALSE(QFileInfo::exists(path("no/such/folder/x.trf")));

    // A folder in the target's place is not replaced.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("dir.trf")));
    EXPECT_FALSE(writePointLists(path("dir.trf"), {&good}, kSeparator, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("dir.trf\" for writing: Is a directory."))) << error.toStdString();
    EXPECT_TRUE(QFileInfo(path("dir.trf")).isDir());
    // On Linux this device can be opened, but writing to it fails as on a full disk. It therefore
    // reaches the failure after opening, which has its own wording, unlike the two cases above
    // that fail "for writing". Systems without the device skip the check.
    if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
        EXPECT_FALSE(writePointLists(QStringLiteral("/dev/full"), {&good}, kSeparator, &error));
        EXPECT_EQ(error, QStringLiteral("Writing \"/dev/full\" failed: No space left on device; a previous file is unchanged."));
    }
}

}  // namespace
