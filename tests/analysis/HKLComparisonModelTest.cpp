// The HKL comparison model: reading HKL lists, merging, symmetry mates, scaling, colour classes and the scenes.
#include "analysis/Factory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <Inventor/SoDB.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoComplexity.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoSelection.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoTranslation.h>

#include "analysis/ReflectionPointSet.h"
#include "analysis/SoSpherehkl.h"
#include "gui_support/ScriptedPrompts.h"
#include "krvcore/cell/HKLfileImportExport.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "support/AnyIntensityReflex.h"
#include "support/CommaDecimalLocale.h"
#include "support/IndependentReader.h"
#include "support/LineEnds.h"
#include "support/LogRecorder.h"
#include "support/ScratchDir.h"
#include "support/TestDependency.h"

namespace {

// Holds the six compared values of a record in plain members, so that expected lists can be
// written as brace lists in the order h, k, l, intensity, sigma, sixth. The tables use 0 for sigma
// or sixth where the line gives no such value.
struct Hkl {
    short h, k, l;
    double intensity;
    double sigma;
    short sixth;
};

// Copies the list field by field and keeps its order. The result is independent of the model,
// which ScalingWithoutCommonReflectionsChangesNothing relies on: it takes a copy, calls scaleData
// and compares the list with the copy afterwards.
std::vector<Hkl> plain(const Factory::HKLList& list)
{
    std::vector<Hkl> out;
    for (const HKLRecord& r : list)
        out.push_back({r.h, r.k, r.l, r.intensity, r.sigma, r.sixth});
    return out;
}

// Compares by position, so the order of the list is part of what is checked: file order for
// readHKLFile, sorted order for the lists a model holds. A failed ASSERT leaves only this helper;
// the calling test goes on, so a caller must not count on the list being good after this call.
void expectRecords(const Factory::HKLList* list, const std::vector<Hkl>& expected)
{
    ASSERT_NE(list, nullptr);
    const std::vector<Hkl> got = plain(*list);
    // The sizes must agree before the loop, since it indexes the expected list with the positions
    // of the list that was read.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].h, expected[i].h);
        EXPECT_EQ(got[i].k, expected[i].k);
        EXPECT_EQ(got[i].l, expected[i].l);
        EXPECT_DOUBLE_EQ(got[i].intensity, expected[i].intensity);
        EXPECT_DOUBLE_EQ(got[i].sigma, expected[i].sigma);
        EXPECT_EQ(got[i].sixth, expected[i].sixth);
    }
}

// Coin needs its database before the model makes its first node.
class HKLModel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SoDB::init(); }

    // The result is passed on as the path to read. Loops reuse one name for many cases, so each
    // round has to write its text before it reads.
    std::string write(const std::string& name, const std::string& text) { return scratch.write(name, text); }

    // A model with both lists read from the texts and a cell of a* = (2,0,0), b* = (0,3,0), c* = (0,0,4).
    std::unique_ptr<Factory> loaded(const std::string& exp, const std::string& theo, bool cell = true)
    {
        auto model = std::make_unique<Factory>();
        std::string error;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns the model. A failed load is reported with its reason
        // and the model is handed back all the same.
        EXPECT_TRUE(model->loadExperimentalData(write("exp.hkl", exp), &error)) << error;
        EXPECT_TRUE(model->loadTheoreticalData(write("theo.hkl", theo), &error)) << error;
        // Without the vectors the model holds both lists but no cell, the state in which
        // createComparisonScene has to return null.
        if (cell) {
            // Three different lengths along the three axes put a reflection at (2h, 3k, 4l), so a
            // mix-up of indices or axes shows in the position: (0,2,0) lies at (0,6,0). The
            // shortest axis is 2, which the expected radii build on.
            double a[3] = {2, 0, 0}, b[3] = {0, 3, 0}, c[3] = {0, 0, 4};
            model->setReciprocalVectors(a, b, c);
        }
        return model;
    }

    // GoogleTest builds a new fixture object for each test, so tests that use the same file names
    // do not share this member.
    ScratchDir scratch;
};

// Each text goes through the static reader alone, without a model, so the records are expected in
// file order and unmerged. The cases cover both layouts: words parted by blanks or tabs, and fixed
// columns of 4, 4, 4, 8 and 8 characters whose values may touch. Cut by columns, `   1   2
// 310000.00   10.00` gives l = 3 and intensity 10000; cut at blanks it would give the single word
// 310000.00.
TEST_F(HKLModel, ReadsFreeAndFixedColumnLines)
{
    const struct {
        const char* what;
        std::string text;
        // What the reader must return, in file order. Lines with a negative intensity are missing
        // here, because they are dropped without an error as long as another record remains.
        std::vector<Hkl> records;
    } cases[] = {
        {"blank separated", "1 2 3 100.00 10.00\n", {{1, 2, 3, 100, 10, 0}}},
        {"direct beam with an intensity", "0 0 0 5.00 1.00\n", {{0, 0, 0, 5, 1, 0}}},
        {"core writer's 3I4 2F8.2", "   1   2   3  100.00   10.00\n  -1  -2  -3    5.50    1.25\n",
         {{1, 2, 3, 100, 10, 0}, {-1, -2, -3, 5.5, 1.25, 0}}},
        {"an intensity filling its field touches l", "   1   2   310000.00   10.00\n", {{1, 2, 3, 10000, 10, 0}}},
        {"negative indices filling their fields", "  12-100 -12  100.00    1.00\n", {{12, -100, -12, 100, 1, 0}}},
        {"HKLF 4 batch number", "   1   2   3  100.00   10.00   7\n", {{1, 2, 3, 100, 10, 7}}},
        {"sixth column and six direction cosines", "1 2 3 4.5 0.5 2 0.1 0.2 0.3 -0.4 0.5 0.6\n",
         {{1, 2, 3, 4.5, 0.5, 2}}},
        {"four values each: sigma 0", "1 1 1 9\n2 2 2 8\n", {{1, 1, 1, 9, 0, 0}, {2, 2, 2, 8, 0, 0}}},
        {"tabs and CR LF", "1\t2\t3\t7.5\t1\r\n4 5 6 8 2\r\n", {{1, 2, 3, 7.5, 1, 0}, {4, 5, 6, 8, 2, 0}}},
        {"blank lines skipped", "\n   \n1 2 3 1 1\n\n", {{1, 2, 3, 1, 1, 0}}},
        {"negative intensity dropped", "1 2 3 -4 1\n2 2 2 6 1\n", {{2, 2, 2, 6, 1, 0}}},
        {"negative intensities in fixed columns dropped, one filling its field",
         "   1   2   3   -4.00    2.00\n   1   2   4    -.05     .22\n   1   2   5-1234.56   35.14\n"
         "   2   2   2    6.00    2.45\n",
         {{2, 2, 2, 6, 2.45, 0}}},
        {"earlier files: a negative intensity with an error field as sigma dropped",
         "   1   2   3   -4.00     err\n   1   2   4    0.00     err\n   2   2   2    6.00    2.45\n",
         {{2, 2, 2, 6, 2.45, 0}}},
        {"file order kept", "3 0 0 1 1\n1 0 0 2 1\n", {{3, 0, 0, 1, 1, 0}, {1, 0, 0, 2, 1, 0}}},
    };
    // One call per case, with the case's name in the trace, so that a failure tells which text was
    // read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        // The reader returns a raw pointer that the caller has to delete; the unique_ptr does so
        // at the end of each round.
        std::unique_ptr<Factory::HKLList> list(Factory::readHKLFile(write("list.hkl", c.text), &error));
        // A successful read must leave the error text empty. A list returned together with a
        // message fails here.
        EXPECT_EQ(error, "");
        expectRecords(list.get(), c.records);
    }
}

// One bad line anywhere refuses the whole list: the reader returns null and gives a reason that
// names the line. For instance the index 40000 is a whole number but exceeds 32767, the largest
// short, and 1e400 exceeds the range of a double, so both are refused instead of being wrapped or
// read as infinity.
TEST_F(HKLModel, RefusesBadFilesWholeWithAReason)
{
    const struct {
        const char* what;
        std::string text;
        // A part of the message, not the whole of it: the loop looks for it with find, so the text
        // around it may change without breaking the case.
        std::string reason;
    } cases[] = {
        {"empty file", "", "holds no reflection"},
        {"only blank lines", "\n  \n", "holds no reflection"},
        {"only negative intensities", "1 2 3 -1 1\n", "holds no reflection"},
        {"three values", "1 2 3\n", "line 1: expected h, k, l and the intensity"},
        {"letter as index", "1 2 x 100 1\n", "line 1: l is no whole number"},
        {"fraction as index", "1.5 2 3 100 1\n", "line 1: h is no whole number"},
        {"index beyond short", "1 40000 3 100 1\n", "line 1: k is no whole number"},
        {"letters as intensity", "1 2 3 abc 1\n", "line 1: the intensity is no number"},
        {"NaN intensity", "1 2 3 nan 1\n", "line 1: the intensity is not a finite number"},
        {"infinite intensity", "1 2 3 1e400 1\n", "line 1: the intensity is not a finite number"},
        {"NaN sigma", "1 2 3 4 nan\n", "line 1: sigma is not a finite number"},
        {"letters as sigma", "1 2 3 4 s\n", "line 1: sigma is no number"},
        {"letters as sixth column", "1 2 3 4 1 x\n", "line 1: the sixth column is no whole number"},
        {"a fault after good lines", "1 2 3 4 1\n2 3 4 5 1\n2 3\n", "line 3: expected"},
        {"a line without end", "1 2 3 4 1\n" + std::string(std::size_t(1) << 21, '7'), "line 2: the line is longer"},
        // A file of another kind chosen by mistake: its line is quoted by its first 60 bytes, control
        // bytes written out, so that the message box stays readable.
        {"binary bytes in a long line", "1 2 3 4 1\nx\x01\x7F" + std::string(200, 'y') + "\n",
         "line 2: expected h, k, l and the intensity, found \"x\\x01\\x7F" + std::string(57, 'y') + "...\""},
    };
    // In the case with binary bytes the quoted part counts bytes of the file, not characters of
    // the message: x, the two control bytes and 57 times y make 60, although each control byte
    // takes four characters when written out. The line of 2,097,152 sevens has no end either, but
    // it must be refused for its length.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        std::unique_ptr<Factory::HKLList> list(Factory::readHKLFile(write("bad.hkl", c.text), &error));
        EXPECT_EQ(list, nullptr);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // Here the path is at fault and not a line: a file that does not exist, a folder, and an empty
    // name. The first two must say so in the reason; for the empty name only the null result is
    // checked.
    std::string error;
    EXPECT_EQ(Factory::readHKLFile(scratch.file("missing.hkl"), &error), nullptr);
    EXPECT_NE(error.find("Can't open the HKL file"), std::string::npos) << error;
    EXPECT_EQ(Factory::readHKLFile(scratch.path(), &error), nullptr);
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
    EXPECT_EQ(Factory::readHKLFile("", &error), nullptr);
}

// Damaged files, and damaged lines that would read as other records: a file cut inside its last
// line, a lost line break that merges two records, a first record damaged in its columns (read by
// blanks, one value would take another's place), and a list that begins with a byte-order mark.
TEST_F(HKLModel, DamagedFilesAreRefusedWithTheirReasonOrReadRight)
{
    const std::string fixed = "   1   2   3  100.00   10.00\n  -1  -2  -3    5.50    1.25\n";
    // This record and the next are complete lines with their breaks. Put before or after a damaged
    // line they supply the neighbours by which the reader judges the columns, so their order
    // within a text decides which line the reason names.
    const std::string first = "   7   8   9   50.00    7.07\n";
    const std::string second = "   4   5   6  200.00   14.14\n";
    // All twelve values stand in their columns, but negative cosines fill their fields and touch
    // the value before them. Cut at blanks, the first line has 9 words; cut by columns it has 12
    // values, the count of a record with all cosines.
    const std::string cosines = "   1   2   3  100.00   10.00   1 0.12345-0.23456-0.34567 0.45678-0.56789 0.67890\n"
                                "   4   5   6  200.00   14.14   2 0.12345 0.23456-0.34567-0.45678 0.56789-0.67890\n";
    // The cases with a single record line show the counts of values a record may have: 4, 5, 6 or
    // 12, that is h k l and intensity, then sigma, the batch number and six cosines. Lines of 8, 9
    // or 10 values are refused. With more lines in free format, the first record sets the count
    // and a line that differs is refused, even if its intensity is negative and it would have been
    // dropped.
    const struct {
        const char* what;
        std::string text;
        std::vector<Hkl> records;  // read right, or
        std::string reason;        // refused with this in the reason
    } cases[] = {
        {"CR-only line ends", "1 2 3 100 10\r4 5 6 8 2\r7 8 9 1 1\r",
         {{1, 2, 3, 100, 10, 0}, {4, 5, 6, 8, 2, 0}, {7, 8, 9, 1, 1, 0}}, ""},
        {"CR-only fixed columns", "   1   2   3  100.00   10.00\r  -1  -2  -3    5.50    1.25\r",
         {{1, 2, 3, 100, 10, 0}, {-1, -2, -3, 5.5, 1.25, 0}}, ""},
        {"CR LF and a lone CR mixed", "1 2 3 4 1\r\n2 3 4 5 1\r3 4 5 6 1\n",
         {{1, 2, 3, 4, 1, 0}, {2, 3, 4, 5, 1, 0}, {3, 4, 5, 6, 1, 0}}, ""},
        {"cut inside the last record's sigma", fixed + "   4   5   6  123.45   1", {},
         "line 3: the last line has no line break (is the file cut?): \"   4   5   6  123.45   1\""},
        {"cut inside the last record's intensity", fixed + "   4   5   6  123", {}, "line 3"},
        {"cut after the indices", fixed + "   4   5   6", {}, "line 3"},
        // The only record: intensity, a sigma filling its eight columns and a batch number of four
        // characters make one word, which only the columns read.
        {"fixed columns, the only record's intensity, sigma and batch touching", "   1   2   3 1844.20119067.51545\n",
         {{1, 2, 3, 1844.2, 119067.5, 1545}}, ""},
        {"whole last record without its line break", fixed + "   4   5   6  123.45    2.00", {},
         "line 3: the last line has no line break"},
        {"the only record cut inside its sigma", "   1   2   3  100.00   10.0", {}, "line 1: the last line has no line break"},
        {"a short line amid fixed columns", "   1   2   3  100.00   10.00\n2 2 2 8 1\n", {}, "line 2"},
        // Which value a record lost is unknown: its sigma would be read as intensity.
        {"free format, a record that lost a value", "1 2 3 100.00 10.00\n2 2 2 8\n", {},
         "line 2: the line has 4 values where the first record has 5: \"2 2 2 8\""},
        {"free format, a record with a value more", "1 2 3 100 10\n2 2 2 8 1 1\n", {},
         "line 2: the line has 6 values where the first record has 5"},
        {"free format, a count that differs after records of the same", "1 2 3 100 10\n4 5 6 200 20\n7 8 9 30 3 3\n",
         {}, "line 3: the line has 6 values where the first record has 5"},
        {"free format, a dropped line counts as well", "1 2 3 100 10\n4 5 6 -2\n", {},
         "line 2: the line has 4 values where the first record has 5"},
        {"free format, blank lines and dropped lines of the same count", "1 2 3 100 10\n\n4 5 6 -2 1\n7 8 9 3 1\n",
         {{1, 2, 3, 100, 10, 0}, {7, 8, 9, 3, 1, 0}}, ""},
        // Cut from "7 8 9 300 30": as many values as before, another intensity.
        {"free format cut inside its last value", "1 2 3 100 10\n4 5 6 200 20\n7 8 9 300 3", {},
         "line 3: the last line has no line break (is the file cut?): \"7 8 9 300 3\""},
        {"free format cut inside its last record", "1 2 3 100 10\n4 5 6 200 20\n7 8 9 30", {},
         "line 3: the last line has no line break"},
        {"the only free-format record cut inside its intensity", "1 2 3 10", {}, "line 1: the last line has no line break"},
        {"free format cut after the intensity", "1 2 3 100 10\n4 5 6 200 20\n7 8 9 300", {}, "line 3: the last line"},
        {"free format whole last record without its line break", "1 2 3 100 10\n4 5 6 200 20\n7 8 9 300 30", {},
         "line 3: the last line has no line break"},
        {"blanks after the last line break", "1 2 3 100 10\n  \t", {{1, 2, 3, 100, 10, 0}}, ""},
        {"two records on one line", first + "   1   2   3  100.00   10.00   4   5   6  200.00   14.14\n", {},
         "line 2: the line has 9 values where the first record has 5: \"   1   2   3  100.00   10.00   4   5"},
        {"two records on the first line", "   1   2   3  100.00   10.00   4   5   6  200.00   14.14\n" + first, {},
         "line 1: the line has 9 values, not those of one record"},
        // The only record line holding two records: read as one, the second would be lost.
        {"free format, the only line holding two records", "1 2 3 100 10 4 5 6 200 14\n", {},
         "line 1: the line has 10 values, not those of one record (h k l and the intensity, then sigma, the batch "
         "number and six direction cosines): \"1 2 3 100 10 4 5 6 200 14\""},
        {"free format, two records of four values on the only line", "1 2 3 100 4 5 6 200\n", {},
         "line 1: the line has 8 values, not those of one record"},
        {"free format, values after the batch number", "1 2 3 4.5 0.5 2 0.1 0.2\n", {},
         "line 1: the line has 8 values, not those of one record"},
        {"fixed columns, the only line holding two records",
         "   1   2   3  100.00   10.00   4   5   6  200.00   14.14\n", {}, "line 1: the line has 9 values"},
        // Sigma filling its eight columns, touched by the intensity before it and a batch number of
        // four characters after it: one word, read by its columns.
        {"fixed columns, intensity, sigma and batch touching", "   1   2   3 1844.20119067.51545\n" + second,
         {{1, 2, 3, 1844.2, 119067.5, 1545}, {4, 5, 6, 200, 14.14, 0}}, ""},
        {"two records with batch numbers on one line",
         "   1   2   3  100.00   10.00   1\n   4   5   6  200.00   14.14   1   7   8   9   50.00    7.07   1\n", {},
         "line 2: the line has 10 values where the first record has 6"},
        // In the columns a blank batch field is batch 0 (read so with cctbx below).
        {"a record without the batch number of the first", "   1   2   3  100.00   10.00   1\n" + second,
         {{1, 2, 3, 100, 10, 1}, {4, 5, 6, 200, 14.14, 0}}, ""},
        // Cosines are written six or none: fewer are cut short, their values unknown.
        {"direction cosines cut short after a record with all six",
         "   1   2   3  100.00   10.00   1 0.12345 0.23456 0.34567 0.45678 0.56789 0.67890\n"
         "   4   5   6  200.00   14.14   2 0.12345-0.23456-0.34567\n",
         {},
         "line 2: the line has 9 values where the first record has 12: \"   4   5   6  200.00   14.14   2"},
        {"two records on one line after a record with direction cosines",
         "   1   2   3  100.00   10.00   1 0.12345 0.23456 0.34567 0.45678 0.56789 0.67890\n"
         "   7   8   9   50.00    7.07   4   5   6  200.00   14.14\n",
         {},
         "line 2: the line has 9 values where the first record has 12"},
        {"batch numbers and direction cosines touching their neighbours", cosines,
         {{1, 2, 3, 100, 10, 1}, {4, 5, 6, 200, 14.14, 2}}, ""},
        {"the first record's intensity field blank, a batch number after it",
         "   1   2   3          10.00   1\n   4   5   6  200.00   14.14   1\n", {},
         "line 1: the line does not fill the columns of the records after it: \"   1   2   3          10.00   1\""},
        {"the first record's intensity field blank", "   1   2   3          10.00\n" + second, {},
         "line 1: the line does not fill the columns of the records after it"},
        {"a digit inserted in the first record's h", "   41   2   3  100.00   10.00\n" + second, {},
         "line 1: the line does not fill the columns of the records after it: \"   41   2"},
        {"a blank-separated first line before fixed columns", "1 2 3 100.00 10.00\n" + second, {},
         "line 1: the line does not fill the columns"},
        {"judged after blank lines", "\n   1   2   3          10.00   1\n\n   4   5   6  200.00   14.14   1\n", {},
         "line 2: the line does not fill the columns"},
        {"a byte-order mark before blank-separated values", "\xEF\xBB\xBF" "1 2 3 100 10\n4 5 6 7 1\n",
         {{1, 2, 3, 100, 10, 0}, {4, 5, 6, 7, 1, 0}}, ""},
        {"a byte-order mark before fixed columns", "\xEF\xBB\xBF" + first + second,
         {{7, 8, 9, 50, 7.07, 0}, {4, 5, 6, 200, 14.14, 0}}, ""},
        {"a byte-order mark before a blank line", "\xEF\xBB\xBF\n1 2 3 100 10\n", {{1, 2, 3, 100, 10, 0}}, ""},
        {"a byte-order mark inside the list is no value", "1 2 3 100 10\n\xEF\xBB\xBF" "4 5 6 7 1\n", {},
         "line 2: h is no whole number"},
        // A first line apart from the others is judged by all of them, not by the line after it alone.
        {"free format, one line after the first standing in the columns",
         "1 2 3 100.00 10.00\n" + second + "7 8 9 300.00 30.00\n",
         {{1, 2, 3, 100, 10, 0}, {4, 5, 6, 200, 14.14, 0}, {7, 8, 9, 300, 30, 0}}, ""},
        {"the first record's intensity field blank, several records after it",
         "   1   2   3          10.00\n" + second + first, {},
         "line 1: the line does not fill the columns of the records after it"},
        {"a blank-separated line amid fixed columns", first + "1 2 3 100.00 10.00\n" + second, {},
         "line 2: the line does not fill the columns of the lines before it"},
        // Free-format writers whose lines may fit the fixed columns with other values: read by blanks
        // every one (`  -39    3    3         0.11` in the columns is -3 9 3, intensity 3).
        {"wide aligned columns without sigma", "    1    2    3       100.00\n   -1    0   12         5.25\n"
                                               "  -39    3    3         0.11\n",
         {{1, 2, 3, 100, 0, 0}, {-1, 0, 12, 5.25, 0, 0}, {-39, 3, 3, 0.11, 0, 0}}, ""},
        {"wide aligned columns without sigma, the second line fitting the columns",
         "    1    2    3       100.00\n  -39    3    3         0.11\n    4    5    6        12.50\n",
         {{1, 2, 3, 100, 0, 0}, {-39, 3, 3, 0.11, 0, 0}, {4, 5, 6, 12.5, 0, 0}}, ""},
        {"wide aligned columns with sigma", "    1    2    3       100.00        10.00\n"
                                            "  -39    3    3         0.11         0.05\n",
         {{1, 2, 3, 100, 10, 0}, {-39, 3, 3, 0.11, 0.05, 0}}, ""},
        {"single blanks with sigma, a line fitting the columns", "1 2 3 100.5 10.25\n-123 -12 -12 123.456 1.2345678\n",
         {{1, 2, 3, 100.5, 10.25, 0}, {-123, -12, -12, 123.456, 1.2345678, 0}}, ""},
        {"single blanks with sigma, the first line fitting the columns",
         "-123 -12 -12 123.456 1.2345678\n1 2 3 100.5 10.25\n",
         {{-123, -12, -12, 123.456, 1.2345678, 0}, {1, 2, 3, 100.5, 10.25, 0}}, ""},
        {"single blanks without sigma", "1 2 3 100.5\n-123 -12 -12 1234567.125\n",
         {{1, 2, 3, 100.5, 0, 0}, {-123, -12, -12, 1234567.125, 0, 0}}, ""},
        {"tabs with sigma, a line fitting the columns", "1\t2\t3\t100.5\t10.25\n-12\t-15\t-10\t1234.56\t123.45678\n",
         {{1, 2, 3, 100.5, 10.25, 0}, {-12, -15, -10, 1234.56, 123.45678, 0}}, ""},
        {"tabs without sigma", "-12\t-15\t-10\t1234.56\n1\t2\t3\t100.5\n",
         {{-12, -15, -10, 1234.56, 0, 0}, {1, 2, 3, 100.5, 0, 0}}, ""},
        // The DOS end-of-file byte ends the text only where nothing but blanks and line breaks follow.
        {"a DOS end-of-file byte amid the list", "1 2 3 100 10\n\x1A\n4 5 6 7 1\n", {},
         "line 2: expected h, k, l and the intensity"},
        {"a DOS end-of-file byte before the last record", first + "\x1A" + second, {},
         "line 2: the line does not fill the columns of the lines before it"},
        {"a DOS end-of-file byte after a blank-separated list", "1 2 3 100 10\r\n4 5 6 7 1\r\n\x1A",
         {{1, 2, 3, 100, 10, 0}, {4, 5, 6, 7, 1, 0}}, ""},
    };
    // Several texts can be read in two ways, and the expected records fix which one wins for the
    // whole file. `-123 -12 -12 123.456 1.2345678` fits the columns too, where it would give sigma
    // 1.23456 and batch number 78. Its neighbour `1 2 3 100.5 10.25` does not fit them, so both
    // lines are read by blanks, with sigma 1.2345678 and no batch number.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        std::unique_ptr<Factory::HKLList> list(Factory::readHKLFile(write("damaged.hkl", c.text), &error));
        // An empty reason marks a text that must be read, and only then are the records of the
        // case looked at. A new case that is to be refused therefore needs its reason; without one
        // it would be expected to give a list.
        if (c.reason.empty()) {
            EXPECT_EQ(error, "");
            expectRecords(list.get(), c.records);
        } else {
            EXPECT_EQ(list, nullptr);
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        }
    }
}

// Files of other programs in the columns of HKLF 4 (3I4, 2F8, batch number I4, direction cosines
// 6F8), read as cctbx reads them: a negative cosine touching the batch number, a blank batch (0),
// direction cosines on some lines only, a sigma written without its point touching the intensity
// (the digits as they stand), and the DOS end-of-file byte after the last line.
TEST_F(HKLModel, ColumnFilesOfOtherProgramsReadAsCctbxReadsThem)
{
    // Both records end after sigma, at character 28 (3 times 4 plus 2 times 8), and have no line
    // break. Each case adds the batch field, the cosines and the line end itself, so a batch
    // number of four characters touches sigma directly.
    const std::string first = "   1   2   3  100.00   10.00";
    const std::string second = "   4   5   6  200.00   14.14";
    // Six fields of eight characters, 48 in all. The first value is negative and fills its field,
    // so it touches whatever batch number stands before it.
    const std::string cosines = "-0.09524 0.12345-0.23456-0.34567 0.45678-0.56789";
    // Every text here must be read. The width of the fields alone parts touching values: `
    // 120000015000000` after the indices is ` 1200000` and `15000000`, and `3844200.119067.51545`
    // after l is `3844200.`, `119067.5` and `1545`.
    const struct {
        const char* what;
        std::string text;
        std::vector<Hkl> records;
    } cases[] = {
        {"a negative first cosine touching the batch number",
         first + "   1-0.09524 0.12345-0.23456-0.34567 0.45678-0.56789\n" + second +
             "   2-0.12345-0.23456 0.34567-0.45678 0.56789-0.67890\n",
         {{1, 2, 3, 100, 10, 1}, {4, 5, 6, 200, 14.14, 2}}},
        {"a blank batch before the cosines",
         first + "     0.12345-0.23456-0.34567 0.45678-0.56789 0.67890\n" + second +
             "    -0.12345 0.23456-0.34567-0.45678 0.56789-0.67890\n",
         {{1, 2, 3, 100, 10, 0}, {4, 5, 6, 200, 14.14, 0}}},
        {"a blank batch among batch numbers",
         first + "   1-0.09524 0.12345-0.23456-0.34567 0.45678-0.56789\n" + second +
             "    -0.12345-0.23456 0.34567-0.45678 0.56789-0.67890\n" + "   7   8   9   50.00    7.07" +
             "1234 0.12345 0.23456 0.34567 0.45678 0.56789 0.67890\n",
         {{1, 2, 3, 100, 10, 1}, {4, 5, 6, 200, 14.14, 0}, {7, 8, 9, 50, 7.07, 1234}}},
        {"a batch number without cosines, a negative one touching sigma",
         first + "   3\n" + second + "  -2\n" + "   7   8   9 1234.56 1234.56-999\n",
         {{1, 2, 3, 100, 10, 3}, {4, 5, 6, 200, 14.14, -2}, {7, 8, 9, 1234.56, 1234.56, -999}}},
        {"batch numbers not aligned to their field, an intensity touching l",
         "   1   2   310000.00   10.00 1\n" + second + " 2\n",
         {{1, 2, 3, 10000, 10, 1}, {4, 5, 6, 200, 14.14, 2}}},
        {"a sigma without its point touching the intensity",
         "   1   2   3 120000015000000\n   2   2   3    1000      10\n   3   2   3 1234567    12.5\n",
         {{1, 2, 3, 1200000, 15000000, 0}, {2, 2, 3, 1000, 10, 0}, {3, 2, 3, 1234567, 12.5, 0}}},
        {"the only record's sigma without its point touching the intensity", "   1   2   3 120000015000000\n",
         {{1, 2, 3, 1200000, 15000000, 0}}},
        // A batch number of four characters fills its field and touches sigma: one word from sigma on.
        {"four-digit batch numbers touching sigma", first + "1001\n" + second + "1002\n",
         {{1, 2, 3, 100, 10, 1001}, {4, 5, 6, 200, 14.14, 1002}}},
        {"batch numbers of -100 to -999 touching sigma", first + "-100\n" + second + "-999\n",
         {{1, 2, 3, 100, 10, -100}, {4, 5, 6, 200, 14.14, -999}}},
        {"four-digit batch numbers touching sigma, direction cosines after them",
         first + "1001 0.12345-0.23456-0.34567 0.45678-0.56789 0.67890\n" + second +
             "1002-0.12345 0.23456-0.34567-0.45678 0.56789-0.67890\n",
         {{1, 2, 3, 100, 10, 1001}, {4, 5, 6, 200, 14.14, 1002}}},
        // l touching such an intensity joins the word: one from l on.
        {"l, intensity, sigma and a four-digit batch number touching",
         "   1   2   33844200.119067.51545\n" + second + "1002\n",
         {{1, 2, 3, 3844200, 119067.5, 1545}, {4, 5, 6, 200, 14.14, 1002}}},
        {"the only record's l, intensity, sigma and batch number touching", "   1   2   33844200.119067.51545\n",
         {{1, 2, 3, 3844200, 119067.5, 1545}}},
        {"a batch number on some lines only", first + "   1\n" + second + "\n   7   8   9   50.00    7.07   3\n",
         {{1, 2, 3, 100, 10, 1}, {4, 5, 6, 200, 14.14, 0}, {7, 8, 9, 50, 7.07, 3}}},
        // Writers that give the direction cosines where they are known and leave them out elsewhere.
        {"direction cosines on some lines only",
         first + "   1" + cosines + "\n" + second + "\n   7   8   9   50.00    7.07   3\n",
         {{1, 2, 3, 100, 10, 1}, {4, 5, 6, 200, 14.14, 0}, {7, 8, 9, 50, 7.07, 3}}},
        {"direction cosines first missing, then with a batch number",
         first + "   1\n" + second + "   2" + cosines + "\n",
         {{1, 2, 3, 100, 10, 1}, {4, 5, 6, 200, 14.14, 2}}},
        {"direction cosines after a blank batch on the first line only",
         first + "    " + cosines + "\n" + second + "\n",
         {{1, 2, 3, 100, 10, 0}, {4, 5, 6, 200, 14.14, 0}}},
        {"the only record after a byte-order mark, its batch number touching sigma",
         "\xEF\xBB\xBF" + first + "1001\n", {{1, 2, 3, 100, 10, 1001}}},
        {"a DOS end-of-file byte after the last line", first + "\n" + second + "\n\x1A",
         {{1, 2, 3, 100, 10, 0}, {4, 5, 6, 200, 14.14, 0}}},
        {"a DOS end-of-file byte after CR LF lines", first + "\r\n" + second + "\r\n\x1A",
         {{1, 2, 3, 100, 10, 0}, {4, 5, 6, 200, 14.14, 0}}},
        {"a DOS end-of-file byte directly after the last value", first + "\n" + second + "\x1A",
         {{1, 2, 3, 100, 10, 0}, {4, 5, 6, 200, 14.14, 0}}},
        {"DOS end-of-file bytes, blanks and line breaks after the end record",
         first + "\n   0   0   0    0.00    0.00\n\x1A\x1A \n\x1A",
         {{1, 2, 3, 100, 10, 0}}},
        {"a DOS end-of-file byte after the only record, no line break", first + "\x1A", {{1, 2, 3, 100, 10, 0}}},
    };
    // Without the system's Python the comparison with cctbx is left out, but the expected records
    // are still checked for every case.
    const bool cctbx = !systemPython3().empty();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = write("other.hkl", c.text);
        std::string error;
        std::unique_ptr<Factory::HKLList> list(Factory::readHKLFile(file, &error));
        EXPECT_EQ(error, "");
        expectRecords(list.get(), c.records);
        if (!cctbx)
            continue;
        // cctbx takes a byte-order mark for a value: it is given the file without one.
        const std::string mark = "\xEF\xBB\xBF";
        // The file without the mark gets its own name, so that the file our reader has just read
        // stays as it was. Texts without a mark are handed over unchanged, and both readers then
        // see the same bytes.
        const std::string cctbxFile =
            c.text.compare(0, mark.size(), mark) == 0 ? write("other-unmarked.hkl", c.text.substr(mark.size())) : file;
        // The second reader runs as a process of its own. Its output is then picked apart by tag:
        // a `record` line holds h, k, l, intensity and sigma, and a `batch` line holds the batch
        // number.
        const ReaderRun run = runIndependentReader("read_hklf4.py", {"--batch", cctbxFile});
        // Fatal, because after a failed run the output holds no lines that could be compared.
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        const auto records = readerLines(run.output, "record");
        const auto batches = readerLines(run.output, "batch");
        // Both counts are checked before the loop, which uses one index for the records, the batch
        // numbers and the expected list.
        ASSERT_EQ(records.size(), c.records.size()) << run.output;
        ASSERT_EQ(batches.size(), c.records.size()) << run.output;
        for (std::size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(i);
            const Hkl& r = c.records[i];
            // The order must be that of the values in a `record` line, since the two are compared
            // by position.
            const std::vector<double> ours = {double(r.h), double(r.k), double(r.l), r.intensity, r.sigma};
            ASSERT_EQ(records[i].size(), ours.size()) << run.output;
            for (std::size_t v = 0; v < ours.size(); ++v)
                EXPECT_NEAR(records[i][v], ours[v], 1e-9 * std::max(1.0, std::fabs(ours[v]))) << run.output;
            // A batch number is a whole number and a double holds every short exactly, so it is
            // compared without a tolerance, unlike the values above.
            EXPECT_EQ(batches[i], std::vector<double>{double(r.sixth)});
        }
    }
    // Stands after the loop on purpose: the checks of our own reader have run for every case
    // before the missing dependency is dealt with.
    KRV_REQUIRE_DEPENDENCY(cctbx, "Debian's python3 with cctbx (/usr/bin/python3) is not installed");
}

// The shared line-end cases over small lists of both layouts, with empty lines (two line ends in a
// row, so lone CRs that each end a line; placed where the mixed case gives no lone CR before a run
// of CRs and an LF, which is one line end) and numbers written in several ways: the same records, a
// faulty line named by its number, and a last line without its break refused, under every line end.
TEST_F(HKLModel, EveryLineEndReadsTheSameList)
{
    // In file order, as readHKLFile returns them. Sorted by h, k, l the first entry would be -4 5
    // 6, so the file order and the sorted order of a loaded model can be told apart.
    const std::vector<Hkl> records = {
        {1, 2, 3, 100, 10, 0}, {-4, 5, 6, 8, 2, 0}, {7, 8, -9, 150, 0.5, 0}, {10, 0, 1, 0.25, 0.125, 0}};
    const struct {
        const char* what;
        std::string text;
        std::string faultyLine;  // refused when it follows the list
    } layouts[] = {
        {"blank separated", "1 2 3 100.00 10.00\n\n-4 +5 6 8e0 2\n\n7\t8 -9 1.5E2 .5\n10 0 1 +0.25 1.25e-1\n",
         "1 2 3 x 1"},
        {"fixed columns",
         "   1   2   3  100.00   10.00\n\n  -4   5   6    8.00    2.00\n\n   7   8  -9  150.00    0.50\n"
         "  10   0   1    0.25   0.125\n",
         "   1   2   3       x    1.00"},
    };
    for (const auto& layout : layouts) {
        // Each layout is written with `\n` and converted as a whole, so the list, the faulty line
        // and the cut text all carry the same kind of line end.
        for (const LineEndCase& ends : lineEndCases()) {
            SCOPED_TRACE(std::string(layout.what) + ", " + ends.name);
            // A new model in each round makes sure that the list compared is the one just loaded
            // and not one held from the round before.
            for (bool experimental : {true, false}) {
                Factory model;
                std::string error;
                const std::string file = write("ends.hkl", ends.convert(layout.text));
                EXPECT_TRUE(experimental ? model.loadExperimentalData(file, &error)
                                         : model.loadTheoreticalData(file, &error))
                    << error;
                // Loading sorts by h, then k, then l, so the expectation is sorted in the same
                // way: -4, 1, 7 and 10 for h.
                std::vector<Hkl> sorted = records;
                std::sort(sorted.begin(), sorted.end(),
                          [](const Hkl& a, const Hkl& b) { return std::tie(a.h, a.k, a.l) < std::tie(b.h, b.k, b.l); });
                expectRecords(experimental ? model.experimentalList() : model.theoreticalList(), sorted);
            }
            std::string error;
            // The same text through the static reader, which neither sorts nor merges, so the
            // records are compared in the order of the file.
            std::unique_ptr<Factory::HKLList> list(Factory::readHKLFile(write("ends.hkl", ends.convert(layout.text)), &error));
            expectRecords(list.get(), records);
            // The faulty line is complete, with its break, so it is refused for the letter in the
            // intensity and not for being cut. reset also frees the list that was read before.
            list.reset(Factory::readHKLFile(write("faulty.hkl", ends.convert(layout.text + layout.faultyLine + "\n")), &error));
            EXPECT_EQ(list, nullptr);
            EXPECT_NE(error.find(", line 7: "), std::string::npos) << error;
            // The final `\n` is taken off before the conversion. Taken off afterwards, a line end
            // of two bytes would lose only one of them and the text would still end in half a
            // break.
            list.reset(Factory::readHKLFile(write("cut.hkl", ends.convert(layout.text.substr(0, layout.text.size() - 1))), &error));
            EXPECT_EQ(list, nullptr);
            EXPECT_NE(error.find(", line 6: the last line has no line break"), std::string::npos) << error;
        }
    }
}

// HKLF 4 ends a list with the record 0 0 0 in its index columns: it is no reflection, and what
// follows it is not read.
TEST_F(HKLModel, TheEndRecordEndsTheList)
{
    const std::string fixed = "   1   2   3  100.00   10.00\n";
    // The layout decides what 0 0 0 means. In fixed columns the three indices are enough, even
    // with 10000.00 touching l. In a blank-separated line intensity and sigma must be 0 as well:
    // `0 0 0 0.00 0.00` ends the list, while `0 0 0 6 1` and `0 0 0 0.00 5.00` are reflections and
    // reading goes on.
    const struct {
        const char* what;
        std::string text;
        std::vector<Hkl> records;  // empty: refused as holding no reflection
    } cases[] = {
        {"fixed columns, then text", fixed + "   0   0   0    0.00    0.00\nwritten by a program\n",
         {{1, 2, 3, 100, 10, 0}}},
        {"fixed columns, then more records", fixed + "   0   0   0    0.00    0.00\n   4   5   6    7.00    1.00\n",
         {{1, 2, 3, 100, 10, 0}}},
        {"the indices alone", fixed + "   0   0   0\n   4   5   6    7.00    1.00\n", {{1, 2, 3, 100, 10, 0}}},
        {"an intensity touching l", fixed + "   0   0   010000.00    1.00\n", {{1, 2, 3, 100, 10, 0}}},
        {"then a last line without its break", fixed + "   0   0   0    0.00    0.00\n   4   5   6    7.0",
         {{1, 2, 3, 100, 10, 0}}},
        {"itself without its line break", fixed + "   0   0   0    0.00    0.00", {{1, 2, 3, 100, 10, 0}}},
        {"after blank lines", "\n" + fixed + "\n   0   0   0\n\n", {{1, 2, 3, 100, 10, 0}}},
        {"left-justified in its columns", fixed + "0   0   0      0.00    0.00\nx\n", {{1, 2, 3, 100, 10, 0}}},
        {"nothing before it", "   0   0   0    0.00    0.00\n   4   5   6    7.00    1.00\n", {}},
        {"0 0 1 in columns is a reflection", "   0   0   1    5.00    1.00\n   0   0  10    6.00    1.00\n",
         {{0, 0, 1, 5, 1, 0}, {0, 0, 10, 6, 1, 0}}},
        // No HKLF 4 record: the direct beam, as blank-separated lists may hold it, whatever columns
        // its values stand in.
        {"blank-separated 0 0 0 is a reflection", "0 0 1 5 1\n0 0 0 6 1\n1 0 0 7 1\n",
         {{0, 0, 1, 5, 1, 0}, {0, 0, 0, 6, 1, 0}, {1, 0, 0, 7, 1, 0}}},
        {"blank-separated 0 0 0 in the index columns", "1 2 3 100\n0   0   0   5\n4 5 6 7\n",
         {{1, 2, 3, 100, 0, 0}, {0, 0, 0, 5, 0, 0}, {4, 5, 6, 7, 0, 0}}},
        {"a blank-separated list beginning with 0 0 0", "0   0   0   5\n1   2   3   100\n",
         {{0, 0, 0, 5, 0, 0}, {1, 2, 3, 100, 0, 0}}},
        // Its values happen to fill the index and value columns, but stand apart from their ends.
        {"a blank-separated list beginning with 0 0 0 that fills the columns",
         "0   0   0   5.000   1.000000000\n1   2   3   100.000 10.00000000\n",
         {{0, 0, 0, 5, 1, 0}, {1, 2, 3, 100, 10, 0}}},
        {"in a blank-separated file, an end record in fixed columns",
         "1 2 3 100 10\n4 5 6 7 1\n   0   0   0    0.00    0.00\n8 9 10 1 1\n",
         {{1, 2, 3, 100, 10, 0}, {4, 5, 6, 7, 1, 0}}},
        // The end record written by blanks ends a blank-separated list too: with or without a batch
        // number, with text after it.
        {"blank-separated end record", "1 2 3 100.00 10.00\n0 0 0 0.00 0.00\n", {{1, 2, 3, 100, 10, 0}}},
        {"blank-separated end record with a batch number, then text",
         "1 2 3 100.00 10.00 1\n4 5 6 7.00 1.00 1\n0 0 0 0.00 0.00 0\nwritten by a program\n",
         {{1, 2, 3, 100, 10, 1}, {4, 5, 6, 7, 1, 1}}},
        {"blank-separated end record of a list of four values, then records",
         "1 2 3 100\n0 0 0 0\n4 5 6 7\n", {{1, 2, 3, 100, 0, 0}}},
        {"a blank-separated end record alone", "0 0 0 0.00 0.00\n1 2 3 100.00 10.00\n", {}},
        // Intensity and sigma both 0 make the end record: 0 0 0 with a sigma is the direct beam,
        // and the records after it are read.
        {"blank-separated 0 0 0 with a sigma", "1 2 3 100.00 10.00\n0 0 0 0.00 5.00\n4 5 6 7.00 1.00\n",
         {{1, 2, 3, 100, 10, 0}, {0, 0, 0, 0, 5, 0}, {4, 5, 6, 7, 1, 0}}},
        {"blank-separated 0 0 0 with a sigma and a batch number",
         "1 2 3 100.00 10.00 1\n0 0 0 0.00 5.00 0\n4 5 6 7.00 1.00 1\n",
         {{1, 2, 3, 100, 10, 1}, {0, 0, 0, 0, 5, 0}, {4, 5, 6, 7, 1, 1}}},
        {"a blank-separated list beginning with 0 0 0 with a sigma", "0 0 0 0.00 5.00\n1 2 3 100.00 10.00\n",
         {{0, 0, 0, 0, 5, 0}, {1, 2, 3, 100, 10, 0}}},
    };
    // The text after an end record may be anything, also a last line without its break. That line
    // would be refused inside a list, so a cut may be complained about only while the list is
    // still open.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        std::unique_ptr<Factory::HKLList> list(Factory::readHKLFile(write("end.hkl", c.text), &error));
        // An end record with nothing before it gives the same answer as an empty file: no list and
        // a reason.
        if (c.records.empty()) {
            EXPECT_EQ(list, nullptr);
            EXPECT_NE(error.find("holds no reflection"), std::string::npos) << error;
        } else {
            EXPECT_EQ(error, "");
            expectRecords(list.get(), c.records);
        }
    }
}

// Whatever intensities the core's HKL writer takes, its file reads back equal, in the precision its
// value fields have, as experimental and as theoretical list.
TEST_F(HKLModel, EveryFileOfTheCoreHKLWriterReadsBackEqual)
{
    // A list too strong for F8.0 is written divided by a power of ten (the factor the log names):
    // read back, its values are the list's divided by that factor.
    const struct {
        const char* what;
        // The intensity given to reflection 1 2 3. It is the strongest of the list only when it
        // exceeds the 12345.67 of 2 -3 1; in the cases 0, 1 and the negative ones it is not, and
        // there it tests how the value itself is written.
        double largest;
        // The divisor the writer is expected to choose so that the values fit fields of eight
        // characters. 1e8 has nine digits and is divided by 10; -5e8 needs 100, because with its
        // sign it would still take nine characters after a division by 10.
        double factor;
        double precision;  // half the last digit of the value fields the writer chooses
    } cases[] = {
        {"zero", 0.0, 1.0, 0.005},
        {"one", 1.0, 1.0, 0.005},
        {"5e4", 5e4, 1.0, 0.005},
        {"99,999,999 (F8.0, touching l)", 99999999.0, 1.0, 0.5},
        // -1.5 / 10 rounds to 0 in its field: read as an intensity of 0, as every reader of the format reads it.
        {"99,999,999.5 (the first list written divided)", 99999999.5, 10.0, 0.5},
        {"1e8", 1e8, 10.0, 0.5},
        {"1.9e8", 1.9e8, 10.0, 0.5},
        {"1.9e9", 1.9e9, 100.0, 0.5},
        {"1e12", 1e12, 1e5, 0.5},
        {"1e15", 1e15, 1e8, 0.5},
        {"negative", -250.0, 1.0, 0.005},
        {"-5e4 (one decimal for its sign)", -5e4, 1.0, 0.05},
        {"-5e8 (written divided)", -5e8, 100.0, 0.5},
    };
    // The precision follows from the same field width: 50000.00 fits with two decimals, -50000.00
    // has nine characters and keeps only one, so half a last digit is 0.05.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        struct Written {
            int h, k, l;
            double intensity;
        };
        // Apart from 1 2 3 the list is the same in every case: a three-digit negative index, a
        // strong reflection, a zero and a weak negative one. They show how the choice made for the
        // strongest value affects the others.
        const std::vector<Written> written = {
            {-100, 5, -12, 3.25}, {1, 2, 3, c.largest}, {2, -3, 1, 12345.67}, {3, 0, 0, 0.0}, {4, 4, -4, -1.5}};
        ReflexVector reflections;
        for (const Written& w : written)
            reflections.push_back(new AnyIntensityReflex(w.h, w.k, w.l, w.intensity));
        const std::string file = scratch.file("strong.hkl");
        // Fatal, because without the file the loads below would fail for a reason that has nothing
        // to do with reading.
        ASSERT_TRUE(HKLfileImportExport::saveHKLFile(&reflections, file));
        // The same file is read into both lists, since each has its own load method.
        for (bool experimental : {true, false}) {
            SCOPED_TRACE(experimental ? "experimental" : "theoretical");
            Factory model;
            std::string error;
            ASSERT_TRUE(experimental ? model.loadExperimentalData(file, &error) : model.loadTheoreticalData(file, &error))
                << error << "\n" << ScratchDir::read(file);
            const Factory::HKLList* list = experimental ? model.experimentalList() : model.theoreticalList();
            std::size_t kept = 0;
            // Decides which reflections the loaded list must hold, by expressing the intensity in
            // units of the last digit. For -1.5 with two decimals that is -150, so it is dropped.
            // Divided by 10 and without decimals it is -0.15, which rounds to -0.0; this is not
            // less than 0, so the reflection is expected and compared with 0 within 0.5.
            for (const Written& w : written) {
                // Lists hold no negative intensity; one that its field shows as 0 is read as 0.
                if (std::round(w.intensity / c.factor / (2 * c.precision)) < 0.0)
                    continue;
                ++kept;
                // Found by its indices and not by position, because loading has sorted the list.
                const auto at = std::find_if(list->begin(), list->end(), [&](const HKLRecord& r) {
                    return r.h == w.h && r.k == w.k && r.l == w.l;
                });
                ASSERT_NE(at, list->end()) << w.h << " " << w.k << " " << w.l;
                EXPECT_NEAR(at->intensity, w.intensity / c.factor, c.precision) << w.h << " " << w.k << " " << w.l;
                // The file's sigma is the square root of the size of the intensity, divided by the
                // same factor. For 1e8 that is 10000 / 10 = 1000; the root of the divided
                // intensity would be about 3162 instead.
                EXPECT_NEAR(at->sigma, std::sqrt(std::fabs(w.intensity)) / c.factor, c.precision)
                    << w.h << " " << w.k << " " << w.l;
            }
            // The loop finds what should be there; the count makes sure that nothing else is, such
            // as a negative reflection that should have been dropped.
            EXPECT_EQ(list->size(), kept);
        }
    }
}

TEST_F(HKLModel, MergedIntensitiesBeyondTheRangeRefuseTheList)
{
    // Each value is finite; their sum is not.
    Factory model;
    // A first list with known values, so that the refused load below has something it could
    // damage.
    ASSERT_TRUE(model.loadExperimentalData(write("good.hkl", "1 1 1 5 1\n")));
    std::string error;
    // 1.5e308 twice gives 3e308, beyond the largest double of about 1.8e308. The two lines stand
    // apart in the file with another reflection between them, so the repetition has to be found by
    // its indices. The reason names the reflection, because no single line is at fault.
    EXPECT_FALSE(model.loadExperimentalData(write("overflow.hkl", "2 2 2 1.5e308 1\n1 1 1 3 1\n2 2 2 1.5e308 1\n"),
                                            &error));
    EXPECT_NE(error.find("summed intensity of the repeated reflection 2 2 2"), std::string::npos) << error;
    // The refused file holds 1 1 1 with intensity 3 as well. Reading 5 here shows that no part of
    // it was taken over; the largest intensity must belong to the old list too.
    EXPECT_DOUBLE_EQ(model.getIntensity(true, 1, 1, 1), 5.0) << "the list held before stays";
    EXPECT_DOUBLE_EQ(model.largestExperimentalIntensity(), 5.0);
}

// Covers both results of setLatticeConstants: what it returns, and whether the model's shortest
// axis follows. One value of the six that is zero, negative, infinite or not a number refuses the
// whole set.
TEST_F(HKLModel, LatticeConstantsMustBePositiveNumbers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        // Three lengths, then three angles, in the order of the method's parameters.
        std::array<float, 6> values;
        bool taken;
    } cases[] = {
        {"a cell", {5, 3.5, 4, 90, 100, 90}, true},
        {"zero length", {0, 3.5, 4, 90, 90, 90}, false},
        {"negative length", {5, -3.5, 4, 90, 90, 90}, false},
        {"no number", {5, 3.5, nan, 90, 90, 90}, false},
        {"infinite length", {inf, 3.5, 4, 90, 90, 90}, false},
        {"zero angle", {5, 3.5, 4, 0, 90, 90}, false},
        {"negative angle", {5, 3.5, 4, 90, 90, -90}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Factory model;
        const auto& v = c.values;
        EXPECT_EQ(model.setLatticeConstants(v[0], v[1], v[2], v[3], v[4], v[5]), c.taken);
        // Taken constants give the smallest length, 3.5 of 5, 3.5 and 4. After refused ones the
        // model must still give the value of a model without a cell. That holds here because each
        // case starts with a new model.
        EXPECT_FLOAT_EQ(model.shortestAxis(), c.taken ? 3.5f : 14.2088f);
    }
}

TEST_F(HKLModel, ReadsWhatTheCoreHKLWriterWrites)
{
    // Strong reflections and three-digit negative indices fill their fields without a blank.
    const struct {
        int h, k, l;
        double intensity;
    } written[] = {{-100, 5, -12, 3.5}, {0, 0, 1, 0.0}, {1, 2, 3, 12345.67}, {10, -10, 100, 99999.99}};  // file order
    ReflexVector reflections;
    for (const auto& w : written) {
        // The indices are set with setHKL; the three constructor arguments are something else.
        // ReflexSceneColoursTheMergedReflectionsBlue finds them again as the place of the sphere.
        auto* r = new Reflex(0, 0, 0);
        r->setHKL(w.h, w.k, w.l);
        r->setIntensity(w.intensity);
        reflections.push_back(r);
    }
    const std::string file = scratch.file("core.hkl");
    ASSERT_TRUE(HKLfileImportExport::saveHKLFile(&reflections, file));
    std::string error;
    std::unique_ptr<Factory::HKLList> list(Factory::readHKLFile(file, &error));
    ASSERT_NE(list, nullptr) << error;
    ASSERT_EQ(list->size(), 4u);
    // Compared by position, which works only because the writer keeps the order of the vector and
    // the static reader that of the file.
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const HKLRecord& r = (*list)[i];
        EXPECT_EQ(r.h, written[i].h);
        EXPECT_EQ(r.k, written[i].k);
        EXPECT_EQ(r.l, written[i].l);
        // These intensities are written with two decimals, so a value read back may differ by half
        // the last digit, 0.005.
        EXPECT_NEAR(r.intensity, written[i].intensity, 0.005);
        EXPECT_NEAR(r.sigma, std::sqrt(written[i].intensity), 0.005);
    }
}

TEST_F(HKLModel, ReadsPointDecimalsUnderACommaLocale)
{
    // Has to be made before the read. A conversion that follows such a locale stops at the point,
    // so 100.5 would be read as 100 and 0.25 as 0.
    CommaDecimalLocale german;
    // Where the locale cannot be had, the read would run under point decimals and prove nothing,
    // so the test is skipped instead of passing.
    if (!german.active())
        GTEST_SKIP() << "no German locale can be made here";
    std::unique_ptr<Factory::HKLList> list(Factory::readHKLFile(write("de.hkl", "1 2 3 100.5 0.25\n")));
    expectRecords(list.get(), {{1, 2, 3, 100.5, 0.25, 0}});
}

// Five lines give three records. The three lines of 1 1 1 add up to 10 + 20 + 30 = 60 and keep
// sigma 1 and sixth column 4 of the first of them. The log counts the two lines that went into
// another one, and the largest intensity is that of the sum, not the 30 of a single line.
TEST_F(HKLModel, LoadingSortsMergesAndLogs)
{
    LogRecorder log;
    Factory model;
    // Set before the load, since the messages checked below are written while loading.
    model.setLogger(KRVLogger::getInstance());
    ASSERT_TRUE(model.loadExperimentalData(
        write("exp.hkl", "2 0 0 5 1 0\n1 1 1 10 1 4\n-1 0 0 7 2 0\n1 1 1 20 2 5\n1 1 1 30 3 6\n")));
    // Added, not averaged; the first of the repeated lines in the file lends sigma and sixth column.
    expectRecords(model.experimentalList(), {{-1, 0, 0, 7, 2, 0}, {1, 1, 1, 60, 1, 4}, {2, 0, 0, 5, 1, 0}});
    EXPECT_DOUBLE_EQ(model.largestExperimentalIntensity(), 60.0);
    EXPECT_TRUE(log.contains("  merged : 2\n", KRV::Normal));
    EXPECT_TRUE(log.contains("  Number of exp. reflections : 3  max Intensity : 60\n", KRV::Normal));
    EXPECT_FALSE(model.bothDataLoaded());

    // A list whose only intensity is 0 is still a loaded list: its maximum is 0 and bothDataLoaded
    // turns true. Loaded or not therefore cannot be told from the maximum.
    ASSERT_TRUE(model.loadTheoreticalData(write("theo.hkl", "0 0 1 0 0\n")));
    EXPECT_TRUE(log.contains("  Number of theo. reflections : 1  max Intensity : 0\n", KRV::Normal));
    EXPECT_DOUBLE_EQ(model.largestTheoreticalIntensity(), 0.0);
    EXPECT_TRUE(model.bothDataLoaded());
}

TEST_F(HKLModel, AFailedLoadKeepsTheListHeldBefore)
{
    LogRecorder log;
    Factory model;
    model.setLogger(KRVLogger::getInstance());
    ASSERT_TRUE(model.loadTheoreticalData(write("good.hkl", "1 2 3 40 1\n")));
    std::string error;
    // The first line is sound and the fault comes after it, so the reader has already seen a
    // record when it fails. The model may replace its list only after the whole file has been
    // read.
    EXPECT_FALSE(model.loadTheoreticalData(write("bad.hkl", "1 2 3 40 1\n4 5 6 x 1\n"), &error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    expectRecords(model.theoreticalList(), {{1, 2, 3, 40, 1, 0}});
    EXPECT_DOUBLE_EQ(model.largestTheoreticalIntensity(), 40.0);
    // The failure goes to the log as well as to the caller's error text.
    EXPECT_TRUE(log.contains("  theo. reflections not loaded: ", KRV::Normal));

    // A failed load with nothing held before leaves the list null, not empty. The call also shows
    // that the error argument may be left out.
    EXPECT_FALSE(model.loadExperimentalData(scratch.file("missing.hkl")));
    EXPECT_EQ(model.experimentalList(), nullptr);
    EXPECT_FALSE(model.bothDataLoaded());
}

TEST_F(HKLModel, SymmetryMatesAreAddedOnceToBothLists)
{
    // The mates of 1 2 3 are -1 -2 -3, -1 2 -3 and 1 -2 3, so the first list grows from one record
    // to four. The second holds two of the four and gets the other two, each from the record that
    // differs only in the sign of k: -1 2 -3 takes 70 from -1 -2 -3, and 1 -2 3 takes 80 from 1 2
    // 3. The results stay sorted.
    std::unique_ptr<Factory> model = loaded("1 2 3 100 10\n", "1 2 3 80 5\n-1 -2 -3 70 5\n");
    model->findFriedel();
    expectRecords(model->experimentalList(),
                  {{-1, -2, -3, 100, 10, 0}, {-1, 2, -3, 100, 10, 0}, {1, -2, 3, 100, 10, 0}, {1, 2, 3, 100, 10, 0}});
    // Present mates keep their own intensity; missing ones copy the record they come from.
    expectRecords(model->theoreticalList(),
                  {{-1, -2, -3, 70, 5, 0}, {-1, 2, -3, 70, 5, 0}, {1, -2, 3, 80, 5, 0}, {1, 2, 3, 80, 5, 0}});
    EXPECT_TRUE(model->matesAdded());

    // Once only, also after a list is loaded again.
    model->loadExperimentalData(write("again.hkl", "0 1 0 3 1\n"));
    // A second call has no effect, even on a newly loaded list: 0 1 0 has no mate 0 -1 0 in it and
    // gets none. A caller who loads a file after the mates were added works with the list as read.
    model->findFriedel();
    expectRecords(model->experimentalList(), {{0, 1, 0, 3, 1, 0}});

    // With one list missing findFriedel does nothing and does not count as done, so matesAdded
    // stays false.
    Factory single;
    single.loadExperimentalData(write("one.hkl", "1 2 3 1 1\n"));
    single.findFriedel();
    EXPECT_EQ(single.experimentalList()->size(), 1u) << "needs both lists";
    EXPECT_FALSE(single.matesAdded());
}

// The factor is the theoretical sum over the experimental sum, taken over the reflections both
// lists hold: (100 + 200) / (50 + 100) = 2. Reflection 5 5 5 has no partner and stays out of the
// sums; with its 999 the factor would be far smaller.
TEST_F(HKLModel, ScalingBringsTheCommonIntensitiesTogether)
{
    LogRecorder log;
    ScriptedPrompts prompts;
    // The expected box has to be registered before scaleData, which shows it while it runs.
    prompts.expectMessage(QMessageBox::Warning, "beenden?");
    std::unique_ptr<Factory> model = loaded("1 0 0 50 1\n2 0 0 100 1\n5 5 5 999 1\n", "1 0 0 100 1\n2 0 0 200 1\n");
    model->setLogger(KRVLogger::getInstance());
    EXPECT_TRUE(model->scaleData());
    EXPECT_DOUBLE_EQ(model->scaleFactor(), 2.0);
    // Every experimental intensity is scaled, the unmatched one too; the maximum from loading stays.
    expectRecords(model->experimentalList(), {{1, 0, 0, 100, 1, 0}, {2, 0, 0, 200, 1, 0}, {5, 5, 5, 1998, 1, 0}});
    // largestExperimentalIntensity still gives 999 although the strongest reflection is now 1998.
    // Code that needs the maximum of the scaled list cannot take it from here.
    EXPECT_DOUBLE_EQ(model->largestExperimentalIntensity(), 999.0);
    // After scaling the pairs are 100 against 100 and 200 against 200. The unmatched reflection
    // does not enter the differences, or they could not be 0.
    EXPECT_DOUBLE_EQ(model->largestAbsoluteDifference(), 0.0);
    EXPECT_DOUBLE_EQ(model->largestRelativeDifference(), 0.0);
    ASSERT_EQ(prompts.records().size(), 1u);
    // The text shows 1, which is also the factor of a model that has not been scaled, while the
    // log line below gives the new factor 2.
    EXPECT_EQ(prompts.records()[0].text, "scale: 1");
    EXPECT_TRUE(log.contains(" Max Difference : 0\n Scale : 2\n Max Div : 0\n", KRV::Normal));
}

TEST_F(HKLModel, DifferencesAfterScalingAreTheLargestOverThePairs)
{
    ScriptedPrompts prompts;
    prompts.expectMessage(QMessageBox::Warning, "beenden?");
    std::unique_ptr<Factory> model = loaded("1 0 0 100 1\n2 0 0 50 1\n", "1 0 0 100 1\n2 0 0 100 1\n");
    ASSERT_TRUE(model->scaleData());
    // Sums again and not a mean of the single ratios: 200 / 150 is 1.333, whereas the ratios 1 and
    // 2 would average to 1.5.
    EXPECT_DOUBLE_EQ(model->scaleFactor(), 200.0 / 150.0);
    // Pair (1,0,0): 100 against 133.33, relative 0.25; pair (2,0,0): 100 against 66.67, relative 1/3.
    EXPECT_NEAR(model->largestAbsoluteDifference(), 100.0 / 3.0, 1e-9);
    EXPECT_NEAR(model->largestRelativeDifference(), 1.0 / 3.0, 1e-12);
    // The classes now divide 0 .. 1/3: q = 0.2 is step 58.8 of 98.
    EXPECT_EQ(model->differenceClass(80, 100, 98), 58);
    // The same pair the other way round. The difference is divided by the larger of the two
    // values, 20 / 100 in both calls, so the step is the same and only the offset of 100 tells
    // that the experiment is the stronger one.
    EXPECT_EQ(model->differenceClass(100, 80, 98), 158);
    EXPECT_EQ(model->differenceClass(10, 100, 98), 97) << "beyond the largest difference";
}

// scaleData has to return false with a reason, and neither the list nor the factor may change. The
// three cases give no usable factor: no pair to sum over, a division of 100 by 0, and 0 / 10 = 0,
// which would wipe out the measured intensities.
TEST_F(HKLModel, ScalingWithoutCommonReflectionsChangesNothing)
{
    ScriptedPrompts prompts;  // no box expected
    const struct {
        const char* what;
        const char* exp;
        const char* theo;
        const char* reason;
    } cases[] = {
        {"no hkl in common", "1 0 0 50 1\n", "2 0 0 100 1\n", "no hkl in common"},
        {"zero experimental sum", "1 0 0 0 1\n", "1 0 0 100 1\n", "no positive scale factor"},
        {"zero theoretical sum", "1 0 0 10 1\n", "1 0 0 0 1\n", "no positive scale factor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Factory> model = loaded(c.exp, c.theo);
        // A copy taken before the call, since the pointer from experimentalList would show the
        // list as scaleData leaves it.
        const std::vector<Hkl> before = plain(*model->experimentalList());
        std::string error;
        EXPECT_FALSE(model->scaleData(&error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_DOUBLE_EQ(model->scaleFactor(), 1.0);
        expectRecords(model->experimentalList(), before);
    }
    // A model without lists is refused in the same way, here without an error argument. The
    // prompts are checked last, after all four refusals, so that a box shown in one of them is
    // noticed.
    Factory empty;
    EXPECT_FALSE(empty.scaleData());
    EXPECT_TRUE(prompts.records().empty());
}

// Before scaling the classes divide relative differences from 0 to 1 into 98 steps. 40 against 100
// gives 0.6, that is 58.8 of 98 and so class 58; 100 against 40 gives the same step plus 100.
// Weaker experiments get 0 to 97, equal or stronger ones start at 100, and 98 and 99 lie between
// the two branches.
TEST_F(HKLModel, DifferenceClassesBeforeScaling)
{
    Factory model;
    const struct {
        double exp, theo;
        int expected;
    } cases[] = {
        {100, 100, 100},  // agreement: the first class of the second branch, green
        {40, 100, 58},    // weaker experiment: toward red
        {100, 40, 158},   // stronger experiment: toward blue
        {0, 100, 97},     // nothing measured: the last class reached
        {0, 0, 97},       // 0/0 reaches no threshold
        {99, 100, 0},
        {100, 99, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(model.differenceClass(c.exp, c.theo, 98), c.expected) << c.exp << " against " << c.theo;
}

// Follows one model through its states, so the order of the calls matters: first without a cell,
// then with reciprocal vectors, then with lattice constants, and last with one list.
TEST_F(HKLModel, CellLengthsAndLookups)
{
    Factory model;
    EXPECT_DOUBLE_EQ(model.reciprocalLength(1, 2, 3), 0.0);
    EXPECT_FLOAT_EQ(model.shortestAxis(), 14.2088f);
    // The cell lines need the reciprocal vectors; without them the model returns null and not an
    // empty node.
    EXPECT_EQ(model.createCellVectors(), nullptr);
    // c* is not at right angles to a*, so its x part has to be added: 1 2 3 gives (2 + 3, 6, 12) =
    // (5, 6, 12) and the length sqrt(205). Summing the squares of the three separate lengths would
    // give another value.
    double a[3] = {2, 0, 0}, b[3] = {0, 3, 0}, c[3] = {1, 0, 4};
    model.setReciprocalVectors(a, b, c);
    EXPECT_DOUBLE_EQ(model.reciprocalLength(1, 2, 3), std::sqrt(25.0 + 36.0 + 144.0));
    // The axes have the lengths 2, 3 and sqrt(17), so a* is the shortest.
    EXPECT_FLOAT_EQ(model.shortestAxis(), 2.0f);
    model.setLatticeConstants(5, 3.5, 4, 90, 90, 90);
    EXPECT_FLOAT_EQ(model.shortestAxis(), 3.5f) << "the later of the two decides";
    // Changed after the call to show that the model does not look at the caller's array again;
    // otherwise the length of 1 0 0 would become 99.
    a[0] = 99;  // the model keeps its own copy
    EXPECT_DOUBLE_EQ(model.reciprocalLength(1, 0, 0), 2.0);

    // getIntensity answers 0 for a missing list as well as for a missing reflection, as the lines
    // below show. A caller cannot tell either from a measured 0.
    EXPECT_DOUBLE_EQ(model.getIntensity(true, 1, 2, 3), 0.0) << "no list yet";
    model.loadExperimentalData(write("e.hkl", "1 2 3 40 1\n3 2 1 7 1\n"));
    EXPECT_DOUBLE_EQ(model.getIntensity(true, 3, 2, 1), 7.0);
    EXPECT_DOUBLE_EQ(model.getIntensity(true, 1, 2, 4), 0.0);
    EXPECT_DOUBLE_EQ(model.getIntensity(false, 1, 2, 3), 0.0);
}

// The spheres below a node: (h, k, l, radius, place) of each separator holding one, and of each
// point of the reflection point sets that the groups below it hold.
struct SphereSeen {
    short h, k, l;
    float radius;
    SbVec3f at;
};

// Knows the two ways in which the model draws a reflection: a separator holding just a translation
// and a sphere, as createReflexScene makes them, and a point set inside a group, as in the
// comparison scene. It looks one level below the separators and no deeper, so it has to be called
// on the node of one class. The result follows the order of the children and then of the points,
// which some tests rely on.
std::vector<SphereSeen> spheresBelow(SoGroup* node)
{
    std::vector<SphereSeen> out;
    for (int i = 0; i < node->getNumChildren(); ++i) {
        // Colours and other children that are not separators give null here and are passed over.
        auto* sep = dynamic_cast<SoSeparator*>(node->getChild(i));
        if (!sep)
            continue;
        // The count is checked before the children are fetched, so getChild is not asked for an
        // index that does not exist.
        if (sep->getNumChildren() == 2) {
            auto* move = dynamic_cast<SoTranslation*>(sep->getChild(0));
            auto* sphere = dynamic_cast<SoSpherehkl*>(sep->getChild(1));
            if (move && sphere)
                out.push_back({sphere->getH(), sphere->getK(), sphere->getL(), sphere->radius.getValue(),
                               move->translation.getValue()});
        }
        for (int j = 0; j < sep->getNumChildren(); ++j) {
            auto* set = dynamic_cast<ReflectionPointSet*>(sep->getChild(j));
            if (!set)
                continue;
            for (int p = 0; p < int(set->size()); ++p) {
                // Entry and position share one index: the entry gives the indices and the radius,
                // the position the place in the scene.
                const ReflectionPointSet::Entry* e = set->entry(p);
                out.push_back({e->h, e->k, e->l, e->radius, set->position(p)});
            }
        }
    }
    return out;
}

// Gives a colour that no node is expected to have when the child is not a base colour, so a wrong
// scene layout fails the comparison and does not dereference null. The child index itself has to
// exist.
SbColor baseColourOf(SoGroup* node, int child = 0)
{
    auto* colour = dynamic_cast<SoBaseColor*>(node->getChild(child));
    return colour ? colour->rgb[0] : SbColor(-1, -1, -1);
}

// Four reflections cover the four kinds the scene knows: matched and equal, matched with a weaker
// experiment, only measured, and only calculated. The test then goes through the parts of the
// scene and expects each reflection in exactly the part it belongs to.
TEST_F(HKLModel, ComparisonSceneHasOneSpherePerReflectionInItsClass)
{
    ScriptedPrompts prompts;
    prompts.expectMessage(QMessageBox::Warning, "beenden?");
    // (1,0,0) agrees, (0,1,0) is weaker measured, (0,2,0) only measured, (0,0,1) only calculated.
    std::unique_ptr<Factory> model =
        loaded("1 0 0 16 1\n0 1 0 40 1\n0 2 0 1 1\n", "1 0 0 16 1\n0 1 0 100 1\n0 0 1 81 1\n");
    SoSeparator* root = model->createComparisonScene();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(prompts.records().size(), 1u);
    // 40 is the strongest measured intensity of 16, 40 and 1. The radii below are measured against
    // it, although the calculated list goes up to 100.
    EXPECT_EQ(prompts.records()[0].text, "m_man: 40");

    ASSERT_EQ(root->getNumChildren(), 5);
    auto* complexity = dynamic_cast<SoComplexity*>(root->getChild(0));
    ASSERT_NE(complexity, nullptr);
    EXPECT_FLOAT_EQ(complexity->value.getValue(), 0.2f);
    EXPECT_EQ(root->getChild(1), model->differenceNode());
    EXPECT_EQ(root->getChild(2), model->experimentalNode());
    EXPECT_EQ(root->getChild(3), model->theoreticalNode());
    EXPECT_EQ(root->getChild(4), model->cellNode());

    // Radii: shortest axis 2 times the fourth root of I over twice that of the largest exp. 40.
    const double root40 = std::sqrt(std::sqrt(40.0));
    // Gives the expected radius for an intensity. radius(40) = 1, radius(16) = 2 / 2.515, about
    // 0.795, and radius(100) is about 1.257: a calculated reflection stronger than any measured
    // one becomes larger than half the shortest axis.
    auto radius = [&](double i) { return float(2.0 * std::sqrt(std::sqrt(i)) / (2.0 * root40)); };

    SoSeparator* diff = model->differenceNode();
    // Two branches of 98 classes, each with a node of its own whether or not it holds a
    // reflection.
    ASSERT_EQ(diff->getNumChildren(), 196);
    int spheres = 0;
    for (int i = 0; i < 196; ++i) {
        // Turns the child index into the class number. Classes 98 and 99 have no node, so the
        // indices from 98 on are shifted by 2: child 98 is class 100 and child 195 is class 197.
        const int cls = i < 98 ? i : i + 2;
        auto* sep = static_cast<SoSeparator*>(diff->getChild(i));
        // The step within the branch as a fraction. Both branches start at green with f = 0; the
        // first runs to red and the second to blue. Class 58 gives f = 0.592 and so the colour
        // (0.592, 0.408, 0).
        const float f = float(cls % 100) / 98.0f;
        const SbColor expected = cls < 98 ? SbColor(f, 1 - f, 0) : SbColor(0, 1 - f, f);
        EXPECT_TRUE(baseColourOf(sep) == expected) << "class " << cls;
        const std::vector<SphereSeen> seen = spheresBelow(sep);
        spheres += int(seen.size());
        if (cls == 100) {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].h, 1);
            EXPECT_FLOAT_EQ(seen[0].radius, radius(16));
            EXPECT_TRUE(seen[0].at == SbVec3f(2, 0, 0));
        }
    }
    // Only the two matched reflections may appear below the difference node; the unmatched ones
    // are checked on their own below.
    EXPECT_EQ(spheres, 2);
    // 40 against 100 differs by 0.6, which is class 58. Below 98 the child index equals the class
    // number.
    const std::vector<SphereSeen> weaker = spheresBelow(static_cast<SoSeparator*>(diff->getChild(58)));
    ASSERT_EQ(weaker.size(), 1u);
    EXPECT_EQ(weaker[0].k, 1);
    EXPECT_FLOAT_EQ(weaker[0].radius, radius(100)) << "sized by the theoretical intensity";
    EXPECT_TRUE(weaker[0].at == SbVec3f(0, 3, 0));

    // Unmatched: white below the experimental node, grey below the theoretical node.
    auto* white = static_cast<SoSeparator*>(model->experimentalNode()->getChild(0));
    EXPECT_TRUE(baseColourOf(white) == SbColor(1, 1, 1));
    const std::vector<SphereSeen> onlyExp = spheresBelow(white);
    ASSERT_EQ(onlyExp.size(), 1u);
    EXPECT_EQ(onlyExp[0].k, 2);
    EXPECT_TRUE(onlyExp[0].at == SbVec3f(0, 6, 0));
    EXPECT_FLOAT_EQ(onlyExp[0].radius, radius(1));
    auto* grey = static_cast<SoSeparator*>(model->theoreticalNode()->getChild(0));
    EXPECT_TRUE(baseColourOf(grey) == SbColor(0.6f, 0.6f, 0.6f));
    const std::vector<SphereSeen> onlyTheo = spheresBelow(grey);
    ASSERT_EQ(onlyTheo.size(), 1u);
    EXPECT_EQ(onlyTheo[0].l, 1);
    EXPECT_TRUE(onlyTheo[0].at == SbVec3f(0, 0, 4));

    // The matched reflections again, each list's own intensity, under their single-list colours.
    EXPECT_TRUE(baseColourOf(model->experimentalOnlyNode()) == SbColor(1, 1, 1));
    // This node is not among the five children of the root checked above; setDataExp brings it in.
    // It holds the matched reflections only, so 0 2 0 is missing although it was measured.
    const std::vector<SphereSeen> matchedExp = spheresBelow(model->experimentalOnlyNode());
    ASSERT_EQ(matchedExp.size(), 2u);
    // Points are grouped by size: the smaller (1,0,0) comes first.
    EXPECT_EQ(matchedExp[0].h, 1);
    EXPECT_FLOAT_EQ(matchedExp[0].radius, radius(16));
    EXPECT_EQ(matchedExp[1].k, 1);
    EXPECT_FLOAT_EQ(matchedExp[1].radius, radius(40));
    EXPECT_FLOAT_EQ(matchedExp[1].radius, 1.0f) << "the strongest measured reflection: half the shortest axis";
    EXPECT_TRUE(baseColourOf(model->theoreticalOnlyNode()) == SbColor(0.6f, 0.6f, 0.6f));
    // The calculated counterparts, again without 0 0 1, which has no measured partner.
    EXPECT_EQ(spheresBelow(model->theoreticalOnlyNode()).size(), 2u);

    // The cell lines run from the origin to a*, b* and c*.
    auto* cell = static_cast<SoSeparator*>(model->cellNode()->getChild(0));
    ASSERT_EQ(cell->getNumChildren(), 3);
    const SbVec3f ends[3] = {SbVec3f(2, 0, 0), SbVec3f(0, 3, 0), SbVec3f(0, 0, 4)};
    for (int i = 0; i < 3; ++i) {
        // In each line the first child is the colour and the second holds the coordinates, start
        // point first.
        auto* line = static_cast<SoSeparator*>(cell->getChild(i));
        auto* points = dynamic_cast<SoCoordinate3*>(line->getChild(1));
        ASSERT_NE(points, nullptr);
        EXPECT_TRUE(baseColourOf(line) == SbColor(1, 0, 1));
        EXPECT_TRUE(points->point[0] == SbVec3f(0, 0, 0));
        EXPECT_TRUE(points->point[1] == ends[i]);
    }
}

// Every reflection of a large list is one point of its class; a class is a handful of point sets
// (one a size step), however many reflections it holds.
TEST_F(HKLModel, ALargeListIsDrawnAsPointSetsPerClass)
{
    ScriptedPrompts prompts;
    prompts.expectMessage(QMessageBox::Warning, "beenden?");
    // 8000 calculated reflections; measured: a quarter alike (class 100), a quarter at 0.4 times
    // (class 58), a quarter missing (grey), a quarter at 2.5 times (class 158); and 400 only measured.
    std::string exp, theo;
    // Counts the reflections in loop order, so it equals 400h + 20k + l. The checks at the end use
    // this formula to find out from the indices which quarter a point belongs to.
    int index = 0;
    for (int h = 0; h < 20; ++h)
        for (int k = 0; k < 20; ++k)
            for (int l = 0; l < 20; ++l, ++index) {
                // Values from 100 to 149, so the points of one class differ in size and are spread
                // over more than one size step.
                const double t = 100.0 + (h * 7 + k * 3 + l) % 50;
                const std::string hkl = std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(l) + " ";
                theo += hkl + std::to_string(t) + " 1\n";
                // 0.4 and 2.5 are inverse to each other and give the same relative difference:
                // 0.6t / t and 1.5t / 2.5t are both 0.6, hence the classes 58 and 158. 58.8 lies
                // well away from a class border, so rounding to the six decimals of to_string
                // cannot move a point. The third factor is not used, because that quarter is not
                // written.
                const double factors[4] = {1.0, 0.4, 0.0, 2.5};
                if (index % 4 != 2)
                    exp += hkl + std::to_string(t * factors[index % 4]) + " 1\n";
            }
    // l = 20 lies outside the calculated range of 0 to 19, so none of these 400 reflections finds
    // a partner. Their intensities of 10 to 29 stay below the strongest measured one and leave the
    // scale of the radii alone.
    for (int h = 0; h < 20; ++h)
        for (int k = 0; k < 20; ++k)
            exp += std::to_string(h) + " " + std::to_string(k) + " 20 " + std::to_string(10 + h) + " 1\n";
    // The scene is made without a call to scaleData, so the classes follow from the intensities as
    // they were written above.
    std::unique_ptr<Factory> model = loaded(exp, theo);
    ASSERT_NE(model->createComparisonScene(), nullptr);

    // (h, k, l, radius, place) of each point, with the node structure checked on the way.
    auto pointsOf = [&](SoGroup* node) -> std::vector<SphereSeen> {
        int sets = 0;
        // Each separator below the class node is one size step; the colour beside them is not a
        // separator and is skipped.
        for (int i = 0; i < node->getNumChildren(); ++i) {
            auto* group = dynamic_cast<SoSeparator*>(node->getChild(i));
            if (!group)
                continue;
            int coordinates = 0, pointSets = 0;
            for (int j = 0; j < group->getNumChildren(); ++j) {
                if (auto* c = dynamic_cast<SoCoordinate3*>(group->getChild(j))) {
                    ++coordinates;
                    // The point set takes its places from the coordinates in front of it, so it
                    // has to be the next child and hold as many entries as there are points.
                    auto* set = dynamic_cast<ReflectionPointSet*>(group->getChild(j + 1));
                    EXPECT_NE(set, nullptr) << "the point set follows its coordinates";
                    if (set) {
                        EXPECT_EQ(c->point.getNum(), int(set->size()));
                    }
                }
                if (auto* set = dynamic_cast<ReflectionPointSet*>(group->getChild(j))) {
                    ++pointSets;
                    // Drawn at the mean radius of its step: the largest radius here is 1 (the
                    // strongest measured reflection), a step 1/32 of it.
                    for (int p = 0; p < int(set->size()); ++p)
                        EXPECT_NEAR(set->drawRadius(), set->entry(p)->radius, 1.0f / kReflectionSizeSteps);
                }
            }
            // Exactly one of each per group. With a second pair in a group, the limit on the
            // number of groups below would no longer limit the number of point sets.
            EXPECT_EQ(coordinates, 1);
            EXPECT_EQ(pointSets, 1);
            ++sets;
        }
        // The limit that keeps a large list drawable: the number of groups depends on the size
        // steps and not on the 2000 reflections of a class.
        EXPECT_LE(sets, kReflectionSizeSteps);
        return spheresBelow(node);
    };
    const int classes[] = {100, 58, Factory::kGreyClass, 158, Factory::kWhiteClass};
    // Goes with the classes above by position. 8000 calculated reflections in four quarters of
    // 2000, and the 400 that were only measured.
    const std::size_t expected[] = {2000, 2000, 2000, 2000, 400};
    std::vector<std::vector<SphereSeen>> byClass;
    for (int cls : classes) {
        // White and grey hang below the experimental and the theoretical node. The other classes
        // are children of the difference node, where numbers from 100 on are shifted by 2 because
        // 98 and 99 have no node.
        SoGroup* node = cls == Factory::kWhiteClass  ? static_cast<SoGroup*>(model->experimentalNode()->getChild(0))
                        : cls == Factory::kGreyClass ? static_cast<SoGroup*>(model->theoreticalNode()->getChild(0))
                                                     : static_cast<SoGroup*>(model->differenceNode()->getChild(cls < 98 ? cls : cls - 2));
        byClass.push_back(pointsOf(node));
    }
    // Summed over all 196 classes and not only the three expected ones: 3 times 2000 leaves no
    // room for a point elsewhere.
    std::size_t inDifference = 0;
    for (int i = 0; i < 196; ++i)
        inDifference += spheresBelow(static_cast<SoGroup*>(model->differenceNode()->getChild(i))).size();
    EXPECT_EQ(inDifference, 6000u) << "no point in any other class";
    EXPECT_EQ(pointsOf(model->experimentalOnlyNode()).size(), 6000u);
    EXPECT_EQ(pointsOf(model->theoreticalOnlyNode()).size(), 6000u);

    // Collects the indices over all classes. The class sizes add up to 8400, and if the set
    // reaches 8400 too, no reflection was drawn twice and none is missing.
    std::set<std::array<short, 3>> hkls;
    for (std::size_t c = 0; c < byClass.size(); ++c) {
        SCOPED_TRACE(classes[c]);
        EXPECT_EQ(byClass[c].size(), expected[c]);
        for (const SphereSeen& p : byClass[c]) {
            hkls.insert({p.h, p.k, p.l});
            ASSERT_TRUE(p.at == SbVec3f(2.0f * p.h, 3.0f * p.k, 4.0f * p.l)) << p.h << " " << p.k << " " << p.l;
            // The way back from the class to the remainder of the index by 4: unchanged is 0,
            // weaker is 1, grey is 2 and stronger is 3. A point of the right number in the wrong
            // class fails here.
            const int quarter = classes[c] == 100 ? 0 : classes[c] == 58 ? 1 : classes[c] == 158 ? 3 : 2;
            if (classes[c] == Factory::kWhiteClass)
                ASSERT_EQ(p.l, 20);
            else
                ASSERT_EQ((p.h * 400 + p.k * 20 + p.l) % 4, quarter) << p.h << " " << p.k << " " << p.l;
        }
    }
    EXPECT_EQ(hkls.size(), 8400u) << "every reflection once";
}

TEST_F(HKLModel, NoComparisonSceneWithoutBothListsAndACell)
{
    ScriptedPrompts prompts;
    // One box for each of the two calls below. It is shown even though no scene comes of it, so a
    // caller sees the message before getting null.
    prompts.expectMessage(QMessageBox::Warning, "beenden?").expectMessage(QMessageBox::Warning, "beenden?");
    // The same lists would give a scene if the cell were there; only the vectors are left out.
    std::unique_ptr<Factory> noCell = loaded("1 0 0 1 1\n", "1 0 0 1 1\n", false);
    EXPECT_EQ(noCell->createComparisonScene(), nullptr);
    Factory nothing;
    EXPECT_EQ(nothing.createComparisonScene(), nullptr);
    // Without any experimental intensity the radii are measured against 1, never divided by 0.
    EXPECT_EQ(prompts.records().back().text, "m_man: 1");
}

// With a measured maximum of 0 the radius would be a division by 0. The model then measures
// against the strongest calculated intensity, 16: the calculated point gets 2 * 2 / (2 * 2) = 1
// and the measured one 0, both finite.
TEST_F(HKLModel, RadiiStayFiniteWhenNothingWasMeasured)
{
    ScriptedPrompts prompts;
    prompts.expectMessage(QMessageBox::Warning, "beenden?");
    std::unique_ptr<Factory> model = loaded("1 0 0 0 1\n", "1 0 0 16 1\n");
    ASSERT_NE(model->createComparisonScene(), nullptr);
    EXPECT_EQ(prompts.records()[0].text, "m_man: 16") << "the strongest calculated reflection instead";
    for (const SphereSeen& s : spheresBelow(model->experimentalOnlyNode()))
        EXPECT_FLOAT_EQ(s.radius, 0.0f);
    for (const SphereSeen& s : spheresBelow(model->theoreticalOnlyNode()))
        EXPECT_FLOAT_EQ(s.radius, 1.0f);
}

// Checks which nodes the root holds after each switch, and in which order. Nodes that are already
// in keep their place and nodes that are added go to the end, so the order depends on the calls
// made before.
TEST_F(HKLModel, VisibilitySwitchesMoveNodesInAndOutOfTheRoot)
{
    ScriptedPrompts prompts;
    prompts.expectMessage(QMessageBox::Warning, "beenden?");
    std::unique_ptr<Factory> model = loaded("1 0 0 16 1\n", "1 0 0 16 1\n");
    SoSeparator* root = model->createComparisonScene();
    ASSERT_NE(root, nullptr);
    // Starts at 1, because the first child is the complexity node, which the switches do not
    // touch.
    auto children = [&] {
        std::vector<SoNode*> out;
        for (int i = 1; i < root->getNumChildren(); ++i)
            out.push_back(root->getChild(i));
        return out;
    };
    using Nodes = std::vector<SoNode*>;
    // The pointers are taken once and compared through the whole test, so the same nodes have to
    // come back. Coin deletes a node when its last reference goes, so the model needs its own
    // reference to each node it takes out of the root.
    SoNode* diff = model->differenceNode();
    SoNode* exp = model->experimentalNode();
    SoNode* theo = model->theoreticalNode();
    SoNode* cell = model->cellNode();
    SoNode* expOnly = model->experimentalOnlyNode();
    SoNode* theoOnly = model->theoreticalOnlyNode();

    // Takes out the difference and the theoretical node, keeps the experimental one and the cell,
    // and appends the matched measured reflections in their single-list colour.
    model->setDataExp();
    EXPECT_EQ(children(), (Nodes{exp, cell, expOnly}));
    // The counterpart: both experimental nodes go and the two theoretical ones are appended. The
    // cell stays, since it belongs to neither list.
    model->setDataTheo();
    EXPECT_EQ(children(), (Nodes{cell, theoOnly, theo}));
    // The flag setters alone touch no scene.
    model->setDiffBoth();
    model->setTheoVisibility(true);
    model->setExpVisibility(false);
    EXPECT_EQ(children(), (Nodes{cell, theoOnly, theo}));
    // Only this call brings the flags set above into the scene. The matched calculated reflections
    // go, the theoretical node keeps its place and the difference node is appended.
    model->changeVisibility();
    EXPECT_EQ(children(), (Nodes{cell, theo, diff}));
    model->setExpVisibility(true);
    model->changeVisibility();
    EXPECT_EQ(children(), (Nodes{cell, theo, diff, exp}));

    // Works at once, without changeVisibility. A second 0 finds no cell node in the root and must
    // leave the others alone.
    model->setCellVisibility(0);
    EXPECT_EQ(children(), (Nodes{theo, diff, exp}));
    model->setCellVisibility(0);
    EXPECT_EQ(children(), (Nodes{theo, diff, exp}));
    // Two values other than 0 in a row must leave the cell in the root once and not twice.
    model->setCellVisibility(2);
    model->setCellVisibility(1);
    EXPECT_EQ(children(), (Nodes{theo, diff, exp, cell}));
}

// The scene for merging draws a separate sphere per reflection, unlike the comparison scene with
// its point sets. It uses only the list and the merge entries passed in; the model has loaded no
// file and has no cell.
TEST_F(HKLModel, ReflexSceneColoursTheMergedReflectionsBlue)
{
    Factory model;
    ReflexVector reflections;
    reflections.push_back(new Reflex(1, 2, 3));
    reflections.push_back(new Reflex(4, 5, 6));
    // An empty place in the list. It gets no sphere but still counts as a position, so the
    // reflection after it has index 3.
    reflections.push_back(nullptr);
    reflections.push_back(new Reflex(7, 8, 9));
    // Positions in the list, not indices h, k, l. Entry 1 stands twice and gives two spheres at
    // the same place.
    std::vector<int> merged{1, 1, 3};
    SoSeparator* scene = model.createReflexScene(&reflections, &merged);
    // A new Coin node has no reference yet. Taking one here keeps the scene alive during the
    // checks, and the unref at the end lets it be deleted.
    scene->ref();
    // Blue colour, one sphere per merge entry, green colour, the other reflections in order.
    ASSERT_EQ(scene->getNumChildren(), 6);
    EXPECT_TRUE(baseColourOf(scene, 0) == SbColor(0, 0, 1));
    EXPECT_TRUE(baseColourOf(scene, 4) == SbColor(0, 1, 0));
    const std::vector<SphereSeen> seen = spheresBelow(scene);
    ASSERT_EQ(seen.size(), 4u);
    // The sphere's h carries the position in the list here, with k and l at 0: 1, 1 and 3 for the
    // merged entries and 0 for the one left over. The place comes from the coordinates given to
    // Reflex, in the order in which the spheres stand in the scene.
    const struct {
        short h;
        SbVec3f at;
    } expected[] = {{1, SbVec3f(4, 5, 6)}, {1, SbVec3f(4, 5, 6)}, {3, SbVec3f(7, 8, 9)}, {0, SbVec3f(1, 2, 3)}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[std::size_t(i)].h, expected[i].h) << i;
        EXPECT_EQ(seen[std::size_t(i)].k, 0);
        EXPECT_EQ(seen[std::size_t(i)].l, 0);
        EXPECT_FLOAT_EQ(seen[std::size_t(i)].radius, 5.0f);
        EXPECT_TRUE(seen[std::size_t(i)].at == expected[i].at) << i;
    }
    scene->unref();

    std::vector<int> none;
    // No list at all is allowed when there is nothing to merge: the result is a scene without
    // spheres and not null.
    SoSeparator* empty = model.createReflexScene(nullptr, &none);
    empty->ref();
    EXPECT_EQ(empty->getNumChildren(), 2) << "only the two colours";
    empty->unref();
}

}  // namespace
