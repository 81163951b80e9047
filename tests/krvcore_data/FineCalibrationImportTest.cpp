// Fine-calibration table: comments, rows of three numbers, missing values, the C locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "krvcore/data/FineCalibrationImport.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/TextLineReader.h"
#include "support/BoundedAllocation.h"
#include "support/CommaDecimalLocale.h"
#include "support/LineEnds.h"
#include "support/LogRecorder.h"
#include "support/ScratchDir.h"
#include "support/TestDependency.h"

namespace {

using Rows = std::vector<std::vector<double>>;

// Keeps messages of every type in order of arrival, so a test can ask that nothing at all was
// logged or look at the first message with its type.
struct Recorder : KRVLogObserver {
    std::vector<std::pair<std::string, KRV::MessageType>> messages;
    void broadcastLog(const char* text, KRV::MessageType type, KRV::DebugMessageType) override
    {
        // The pair builds its own std::string from `text`, so the record stays valid whatever the
        // caller does with its buffer afterwards.
        messages.emplace_back(text, type);
    }
};

// Reads the table and takes its rows over, freeing them as the caller must.
Rows readTable(const std::string& fileName, int& count, bool& isNull, bool* empty = nullptr)
{
    // `count` goes in by address and keeps the caller's value unless the importer writes it, which
    // lets the tests below see whether it was touched. Callers that do not ask for `empty` pass a
    // null pointer on.
    double** table = FineCalibrationImport::initFineCalibration(fileName, &count, empty);
    isNull = table == nullptr;
    Rows rows;
    // Must come before the loop: without a table `count` may still hold the caller's start value,
    // such as 42, and the loop would index a null pointer that many times.
    if (!table)
        return rows;
    // Each row is an array of its own, copied and then freed. The outer array holds the row
    // pointers, so it can go only after the last of them.
    for (int i = 0; i < count; ++i) {
        rows.push_back({table[i][0], table[i][1], table[i][2]});
        delete[] table[i];
    }
    delete[] table;
    return rows;
}

}  // namespace

// Each case is written to a file, read through readTable and checked four ways: the rows, the null
// result, the count, and the messages with their line numbers. A faulty line costs only itself;
// the good lines around it still give rows.
TEST(FineCalibrationImport, TableCases)
{
    // `skipped`: the lines that do not hold three numbers, each named in one Warning; a table
    // without rows is null.
    struct Case { const char* what; std::string text; Rows rows; std::vector<int> skipped; };
    const std::string twoRows = "# camera length, slope, intercept\n#\n800 1.0 0.5\n1000 2 -1\n";
    // Literals such as "\x01" "1000" are split because a hex escape takes in all hex digits that
    // follow, so joined they would form one overlong escape. The extreme values work out like
    // this: 400 zeros after the point and a 1 make 1e-401, below the smallest subnormal, hence 0;
    // 309 zeros and a 1 make 1e-310, still a subnormal; a 1 with 400 zeros is 1e400, above the
    // largest double, so that line is skipped.
    const Case cases[] = {
        {"two comments and two rows", twoRows, {{800, 1, 0.5}, {1000, 2, -1}}, {}},
        {"last blanks without line break", "800 1.0 0.5\n \t", {{800, 1, 0.5}}, {}},
        {"comment between rows", "800 1.0 0.5\n# between\n1000 2 -1\n", {{800, 1, 0.5}, {1000, 2, -1}}, {}},
        {"empty and blank lines hold no row", "800 1.0 0.5\n\n \t\n1000 2 -1\n\n", {{800, 1, 0.5}, {1000, 2, -1}},
         {}},
        {"missing third number", "900 3\n1000 2 -1\n", {{1000, 2, -1}}, {1}},
        {"blanks and tabs", "  \t600\t0.25   -3e-2 \t\n", {{600, 0.25, -0.03}}, {}},
        // A number is whole, ended by a blank, a comment or the line end, not its longest valid start.
        {"a number with two points", "700 1.5.5\n", {}, {1}},
        {"a decimal comma in the intercept", "500 1 0,252\n1000 2 -1\n", {{1000, 2, -1}}, {1}},
        {"an exponent without digits", "500 2 1e\n1000 2 -1\n", {{1000, 2, -1}}, {1}},
        {"an exponent sign without digits", "500 1 2e+\n", {}, {1}},
        {"a control byte in place of a line break", "800 1 0.5\x01" "1000 2 -1\n900 3 4\n", {{900, 3, 4}}, {1}},
        {"a control byte after the intercept", "800 1 0.5\x7F\n900 3 4\n", {{900, 3, 4}}, {1}},
        {"a comment touching the intercept", "800 1 0.5# c\n", {{800, 1, 0.5}}, {}},
        // A UTF-8 byte-order mark before the first line is no part of it; on a later line it is.
        {"a byte-order mark before the first row", "\xEF\xBB\xBF" "800 1.0 0.5\n1000 2 -1\n",
         {{800, 1, 0.5}, {1000, 2, -1}}, {}},
        {"a byte-order mark before a first comment", "\xEF\xBB\xBF" "# camera length\n800 1.0 0.5\n", {{800, 1, 0.5}}, {}},
        {"a byte-order mark before a later row", "800 1.0 0.5\n\xEF\xBB\xBF" "1000 2 -1\n", {{800, 1, 0.5}}, {2}},
        {"reading stops at what no number begins", "1 2 3\n700abc 1.5 2\n", {{1, 2, 3}}, {2}},
        {"plus sign", "+700 +1.5 -2\n", {{700, 1.5, -2}}, {}},
        {"unreadable numbers", "x y z\n5 6 7\n", {{5, 6, 7}}, {1}},
        {"comma is no decimal point", "800,5 1 2\n5 6 7\n", {{5, 6, 7}}, {1}},
        {"windows line ends", "800 1.0 0.5\r\n1000 2 -1\r\n", {{800, 1, 0.5}, {1000, 2, -1}}, {}},
        {"hash not in first column is data", " # 1 2\n5 6 7\n", {{5, 6, 7}}, {1}},
        {"numbers beyond double", "1e999 1 2\n5 -1e999 7\n5 6 1e-999\n", {{5, 6, 0}}, {1, 2}},
        // Too small for a double without an exponent: 0, as strtod reads it; nearly as small, the
        // nearest subnormal; too large without an exponent, out of range.
        {"underflow without an exponent", "800 0." + std::string(400, '0') + "1 -0." + std::string(400, '0') + "1\n",
         {{800, 0, -0.0}}, {}},
        {"underflow to the nearest subnormal", "800 0." + std::string(309, '0') + "1 1e-310\n", {{800, 1e-310, 1e-310}},
         {}},
        {"overflow without an exponent", "800 1" + std::string(400, '0') + " 1\n5 6 7\n", {{5, 6, 7}}, {1}},
        {"not a number", "nan 1 2\n5 inf 7\n", {}, {1, 2}},
        {"every line faulty", "800\n900 1\n", {}, {1, 2}},
        {"line longer than 255 characters", std::string(300, ' ') + "5 6 7\n8 9 10\n", {{5, 6, 7}, {8, 9, 10}}, {}},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        LogRecorder log;
        // A start value no table can have, so an untouched count is told apart from a written one.
        int count = -1;
        bool isNull = true;
        const std::string name = dir.write("fineCalibration.txt", c.text);
        bool empty = false;
        const Rows rows = readTable(name, count, isNull, &empty);
        EXPECT_EQ(isNull, c.rows.empty()) << c.what;
        // `empty` means neither rows nor faulty lines. "800\n900 1\n" gives no table either, but
        // its two skipped lines keep `empty` false.
        EXPECT_EQ(empty, c.rows.empty() && c.skipped.empty()) << c.what;
        EXPECT_EQ(count, c.rows.empty() ? -1 : static_cast<int>(c.rows.size())) << c.what;
        // Compares the doubles exactly, so the reader has to round as the compiler does: -3e-2 in
        // the file must give the same double as -0.03 here. 0 and -0.0 count as equal.
        EXPECT_EQ(rows, c.rows) << c.what;
        // With the loop below this allows one Warning for each listed line and no further ones.
        EXPECT_EQ(log.count(KRV::Warning), static_cast<int>(c.skipped.size())) << c.what;
        // Lines count from 1, and blank and comment lines count too, so the number matches what an
        // editor shows.
        for (int line : c.skipped)
            EXPECT_TRUE(log.contains("WARNING: fine-calibration file " + name + ", line " + std::to_string(line) +
                                         " does not hold camera length, slope and intercept as three numbers; "
                                         "the line is skipped.",
                                     KRV::Warning))
                << c.what << " line " << line;
        EXPECT_EQ(log.count(KRV::Error), 0) << c.what;
    }
}

TEST(FineCalibrationImport, EveryLineEndReadsTheSameRowsAndRefusesALastRowWithoutBreak)
{
    ScratchDir dir;
    const std::string text = "# camera length, slope, intercept\n800 1.0 0.5\n# between\n1000 2 -1\n";
    for (const LineEndCase& ends : lineEndCases()) {
        for (bool lastBreak : {true, false}) {
            SCOPED_TRACE(std::string(ends.name) + (lastBreak ? "" : ", no last break"));
            LogRecorder log;
            int count = -1;
            bool isNull = true;
            // The last '\n' is taken off before the conversion, so a line end of two bytes
            // disappears whole instead of leaving its first byte behind.
            const std::string name =
                dir.write("fineCalibration.txt", ends.convert(lastBreak ? text : text.substr(0, text.size() - 1)));
            const Rows rows = readTable(name, count, isNull);
            // The inner parentheses are needed: the preprocessor does not see braces as grouping
            // and would split the macro's arguments at the commas.
            EXPECT_EQ(rows, lastBreak ? (Rows{{800, 1, 0.5}, {1000, 2, -1}}) : Rows{});
            // A last row without its break is an Error for the whole table, not a skipped line, so
            // no Warning may appear in either round.
            EXPECT_EQ(log.count(KRV::Warning), 0);
            EXPECT_EQ(log.contains("ERROR: fine-calibration file " + name +
                                       ", line 4: the last row has no line break, the file may be cut inside it; "
                                       "the table is not read.",
                                   KRV::Error),
                      !lastBreak);
        }
    }
}

// The smallest table that shows each cut: a last row without its line break may have lost digits
// of its intercept (or the intercept itself), a last comment without it the rows after it, and a
// table with a wrong row or without rows it had is worse than none.
TEST(FineCalibrationImport, CutTablesAreRefusedNamingTheLine)
{
    const std::string row = ": the last row has no line break, the file may be cut inside it; the table is not read.";
    const std::string comment = ": the last line, a comment, has no line break, the file may be cut inside it and rows "
                                "after it lost; the table is not read.";
    const struct {
        const char* what;
        std::string text;
        int line;
        // Refers to one of the two strings above, which therefore have to be declared before the
        // table and live as long as it does.
        const std::string& error;
    } cases[] = {
        {"cut inside the only row's intercept (0.25)", "800 1 0.2", 1, row},
        {"cut inside the last row's intercept (-1.25)", "800 1.0 0.5\n1000 2 -1", 2, row},
        {"cut before the last row's intercept", "800 1.0 0.5\n1000 2", 2, row},
        {"cut after the last row's intercept", "# c\n# d\n800 1.0 0.5\n1000 2 -1.25", 4, row},
        {"cut after CR LF lines", "800 1.0 0.5\r\n1000 2 -1", 2, row},
        {"cut after an empty line of lone CRs", "800 1.0 0.5\r\r1000 2 -1", 3, row},
        {"cut inside a comment after the rows", "800 1.0 0.5\n# camera lengths from 1000 m", 2, comment},
        {"cut inside a comment between rows", "800 1.0 0.5\n# betw", 2, comment},
        {"cut inside a comment after CR LF lines", "800 1.0 0.5\r\n#", 2, comment},
        {"cut inside the first comment", "# camera length, sl", 1, comment},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogRecorder log;
        // Count and `empty` start at values the checks can tell from a wrong result: 42 must
        // survive, while true must be overwritten with false by the importer.
        int count = 42;
        bool isNull = false;
        const std::string name = dir.write("fineCalibration.txt", c.text);
        bool empty = true;
        readTable(name, count, isNull, &empty);
        EXPECT_TRUE(isNull);
        EXPECT_FALSE(empty) << "a cut table is no table without rows";
        EXPECT_EQ(count, 42);
        EXPECT_EQ(log.count(KRV::Error), 1);
        // "1000 2" as a cut last line also lacks its third number, yet it gives only the Error and
        // no Warning for a skipped line.
        EXPECT_EQ(log.count(KRV::Warning), 0);
        EXPECT_TRUE(log.contains("ERROR: fine-calibration file " + name + ", line " + std::to_string(c.line) + c.error,
                                 KRV::Error));
    }
}

// Two rows whose line break was lost read as one line of six numbers (or five, when the intercept
// ran into the next camera length): the second row must not vanish as text after the third number.
// Nor may anything else follow the three numbers but blanks and a comment: a line that holds more is
// skipped with a Warning naming it and what it holds.
TEST(FineCalibrationImport, ALineWithMoreThanThreeNumbersIsSkippedNamingIt)
{
    // Which message applies depends on where reading fails. "0.51000 2 -1" after "800 1.0" gives
    // 0.51 as the intercept and 2 as a whole fourth number. In "0.5 2x" the rest is no whole
    // number, so it counts as text. In "700 1.5.5 +2" the second number already fails, so the line
    // does not hold three numbers, whatever follows.
    const std::string fourth = " holds a fourth number after camera length, slope and intercept, as two rows do whose "
                               "line break was lost; the line is skipped.";
    const std::string text = " holds text after camera length, slope and intercept that is no comment; the line is "
                             "skipped.";
    const std::string notThree = " does not hold camera length, slope and intercept as three numbers; the line is "
                                 "skipped.";
    const struct {
        const char* what;
        std::string text;
        Rows rows;
        std::vector<int> skipped;  // the lines named in a Warning
        // A reference member has to be bound in every case, so the comment case names a message
        // too, though with no skipped lines it is not looked at.
        const std::string& warning;
    } cases[] = {
        {"two rows on one line", "800 1.0 0.5 1000 2 -1\n", {}, {1}, fourth},
        {"the intercept run into the next camera length", "800 1.0 0.51000 2 -1\n900 3 4\n", {{900, 3, 4}}, {1}, fourth},
        {"a fourth number alone", "# c\n800 1 0.5 2\n1000 2 -1\n", {{1000, 2, -1}}, {2}, fourth},
        {"a fourth number written as .5", "800 1 0.5 .5\n", {}, {1}, fourth},
        {"two rows joined by a form feed", "800 1 0.5\f1000 2 -1\n", {}, {1}, fourth},
        {"a fourth number after a number with two points", "700 1.5.5 +2\n", {}, {1}, notThree},
        {"a comment after the three numbers", "800 1.0 0.5 # 1000 2 -1\n", {{800, 1, 0.5}}, {}, text},
        {"a unit after the three numbers", "800 1.0 0.5 mm\n900 3 4\n", {{900, 3, 4}}, {1}, text},
        {"text after the three numbers", "  \t600\t0.25   -3e-2 rest of line\n", {}, {1}, text},
        {"a damaged fourth number", "800 1 0.5 2x\n", {}, {1}, text},
        {"a control byte after a blank", "800 1 0.5 \x01\n900 3 4\n", {{900, 3, 4}}, {1}, text},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogRecorder log;
        int count = -1;
        bool isNull = true;
        const std::string name = dir.write("fineCalibration.txt", c.text);
        // This call also sets `isNull`, so the check of it has to stand in a later statement.
        EXPECT_EQ(readTable(name, count, isNull), c.rows);
        EXPECT_EQ(isNull, c.rows.empty());
        EXPECT_EQ(log.count(KRV::Error), 0);
        EXPECT_EQ(log.count(KRV::Warning), static_cast<int>(c.skipped.size()));
        for (int line : c.skipped)
            EXPECT_TRUE(log.contains("WARNING: fine-calibration file " + name + ", line " + std::to_string(line) +
                                         c.warning,
                                     KRV::Warning))
                << "line " << line;
    }
}

TEST(FineCalibrationImport, EndlessLineRefusesTheTable)
{
    ScratchDir dir;
    struct Case {
        const char* what;
        std::string name;
        int line;
    };
    std::vector<Case> cases = {
        {"a line of more than 1 MiB", dir.write("long.txt", "1 2 3\n" + std::string(TextLineReader::kMaxLineBytes + 1, '5')), 2},
    };
    // The device delivers zero bytes without end, so this read returns only if the reader gives up
    // at its limit. Systems without it run the first case alone.
    if (std::filesystem::exists("/dev/zero"))
        cases.push_back({"a device without line ends", "/dev/zero", 1});
    for (const Case& c : cases) {
        LogRecorder log;
        int count = 42;
        bool isNull = false;
        readTable(c.name, count, isNull);
        EXPECT_TRUE(isNull) << c.what;
        EXPECT_EQ(count, 42) << c.what;
        EXPECT_TRUE(log.contains("ERROR: fine-calibration file " + c.name + ", line " + std::to_string(c.line) +
                                     ": the line is longer than 1048576 bytes; the table is not read.",
                                 KRV::Error))
            << c.what;
    }
}

TEST(FineCalibrationImport, ReaderAllocatesNoMoreThanTheFileJustifies)
{
    // Rows of six bytes, the shortest that hold three numbers, so the 120000 bytes of file carry
    // as many rows as they can and the memory per row weighs most.
    std::string rows;
    for (int i = 0; i < 20000; ++i)
        rows += "1 2 3\n";
    const std::vector<BoundedAllocation::File> files = {
        {"20000 rows", rows},
        {"an endless line", std::string(TextLineReader::kMaxLineBytes + 1, '5')},
        {"one row, blank lines and a comment", "1 2 3\n\n\n# c\n"},
    };
    BoundedAllocation::expectEveryReadWithinFourTimesTheFile(files, [](std::size_t, const std::string& name) {
        int count = 0;
        bool isNull = true;
        readTable(name, count, isNull);
    });
}

// A table without rows, as it ships, is no fault, and the caller can tell it from one.
TEST(FineCalibrationImport, NoRowsGiveNullWithoutMessageAndCountUnchanged)
{
    Recorder recorder;
    // The logger is given the address of a local, so it has to be taken back before the test
    // returns. The checks in between are EXPECT, which do not leave the function on failure.
    KRVLogger::getInstance()->registerObserver(&recorder);
    ScratchDir dir;
    // The empty text has no last line break either, but with no line that could be cut it counts
    // as a table without rows.
    for (const char* text : {"", "# only\n# comments\n", "#\n", "# a comment\n\n \t\n"}) {
        int count = 42;
        bool isNull = false;
        bool empty = false;
        readTable(dir.write("t.txt", text), count, isNull, &empty);
        EXPECT_TRUE(isNull) << "'" << text << "'";
        EXPECT_TRUE(empty) << "'" << text << "'";
        EXPECT_EQ(count, 42);
    }
    KRVLogger::getInstance()->registerObserver(nullptr);
    EXPECT_TRUE(recorder.messages.empty());
}

TEST(FineCalibrationImport, MissingFileOrFolderWarnsAndGivesNull)
{
    Recorder recorder;
    KRVLogger::getInstance()->registerObserver(&recorder);
    ScratchDir dir;
    // The first name is never written, so nothing exists there; the second is the folder itself,
    // which exists but holds no lines to read.
    for (const std::string& name : {dir.file("missing.txt"), dir.path()}) {
        int count = 42;
        bool isNull = false;
        // Starts true, since a file that cannot be read must be reported as something other than a
        // table without rows.
        bool empty = true;
        readTable(name, count, isNull, &empty);
        EXPECT_TRUE(isNull) << name;
        EXPECT_FALSE(empty) << name;
        EXPECT_EQ(count, 42);
    }
    KRVLogger::getInstance()->registerObserver(nullptr);
    // ASSERT ends the test before messages[0] would be read from an empty vector. By now the
    // observer is taken back, so leaving early does not keep a dangling pointer in the logger.
    ASSERT_GE(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].first, "Error while opening file. Fine calibration file does not exist.");
    EXPECT_EQ(recorder.messages[0].second, KRV::Warning);
}

TEST(FineCalibrationImport, ReadsDecimalPointsUnderACommaLocale)
{
    ScratchDir dir;
    const std::string name = dir.write("fineCalibration.txt", "800 1.25 0.5\n");
    CommaDecimalLocale german;
    // Without such a locale in force the read below would pass for any parser and show nothing.
    KRV_REQUIRE_DEPENDENCY(german.active(), "no comma-decimal locale can be made here (localedef of the package locales)");
    int count = 0;
    bool isNull = true;
    const Rows rows = readTable(name, count, isNull);
    // A parser that follows the locale, as strtod does, would stop at the point and take 1 from
    // "1.25", leaving ".25" behind.
    EXPECT_EQ(rows, (Rows{{800, 1.25, 0.5}}));
}
