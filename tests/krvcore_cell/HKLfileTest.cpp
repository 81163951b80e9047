#include "krvcore/cell/HKLfileImportExport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/AnyIntensityReflex.h"
#include "support/CommaDecimalLocale.h"
#include "support/FullDisk.h"
#include "support/LogRecorder.h"
#include "support/ScratchDir.h"
#include "support/TestDependency.h"

struct HKLfileFormatterPeer {
    static std::string I4(int v) { return HKLfileImportExport::getI4(v); }
    static std::string F8_2(double v) { return HKLfileImportExport::getF8_2(v); }
    static std::string F8_1(double v) { return HKLfileImportExport::getF8_1(v); }
    static std::string F8_0(double v) { return HKLfileImportExport::getF8_0(v); }
};

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

ReflexVector* listOf(const std::vector<AnyIntensityReflex>& reflexes)
{
    auto* list = new ReflexVector;
    for (const AnyIntensityReflex& r : reflexes)
        list->push_back(new AnyIntensityReflex(r));
    return list;
}

// Writes the list and returns the file's bytes; `records` receives the count the writer reports.
std::string written(const std::vector<AnyIntensityReflex>& reflexes, std::size_t* records = nullptr)
{
    ScratchDir dir;
    ReflexVector* list = listOf(reflexes);
    std::size_t count = 12345;
    const bool ok = HKLfileImportExport::saveHKLFile(list, dir.file("out.hkl"), &count);
    delete list;
    EXPECT_TRUE(ok);
    const std::string file = ScratchDir::read(dir.file("out.hkl"));
    EXPECT_EQ(count, std::size_t(std::count(file.begin(), file.end(), '\n'))) << "the count of records written";
    if (records)
        *records = count;
    return file;
}

TEST(HKLFormatter, IndexFieldIsFourCharactersOrErr)
{
    const std::pair<int, const char*> cases[] = {
        {0, "   0"}, {5, "   5"}, {-2, "  -2"}, {9999, "9999"}, {-999, "-999"},
        {10000, " err"}, {-1000, " err"}, {Reflex::NotIndexed, " err"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(HKLfileFormatterPeer::I4(value), expected) << value;
}

// n = value * 100 rounded half away from zero is the number the field shows in hundredths: a
// negative value shows the digits of its magnitude.
TEST(HKLFormatter, TwoDecimalFieldHasNoLeadingZeroAndErrBeyondSevenCharacters)
{
    const std::pair<double, const char*> cases[] = {
        {123.45, "  123.45"},   // n = 12345
        {1.0, "    1.00"},      // n = 100
        {0.5, "     .50"},      // n = 50
        {0.05, "     .05"},     // n = 5
        {-0.05, "    -.05"},    // n = -5
        {-0.06, "    -.06"},    // n = -6, not -6 + 0.5 truncated toward zero
        {-0.5, "    -.50"},
        {-4.0, "   -4.00"},
        {-0.125, "    -.13"},   // half away from zero, as 0.125 gives .13
        {0.125, "     .13"},
        {-0.004, "    0.00"},   // no "-0.00"
        {0.0, "    0.00"},      // n = 0
        {0.004, "    0.00"},    // n = 0.9 truncated
        {0.063, "     .06"},    // sigma of 0.004
        {12345.67, "12345.67"}, // n = 1234567
        {99999.99, "99999.99"}, // n = 9999999, seven digits
        {100000.0, "     err"}, // n = 10000000, eight digits
        {-9999.99, "-9999.99"}, // n = -999999, seven characters
        {-10000.0, "     err"}, // n = -1000000, eight characters
        {-100000.0, "     err"},
        {3e12, "     err"},     // far beyond the int range
        {kNaN, "     err"},
        {kInf, "     err"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(HKLfileFormatterPeer::F8_2(value), expected) << value;
}

TEST(HKLFormatter, OneDecimalAndIntegerFields)
{
    const std::pair<double, const char*> oneDecimal[] = {
        {123456.7, "123456.7"}, // n = 1234567
        {0.5, "      .5"},      // n = 5
        {0.0, "    0.00"},
        {10.0, "    10.0"},
        {999999.9, "999999.9"},
        {1000000.0, "     err"},
        {-0.5, "     -.5"},
        {-99999.9, "-99999.9"},
        {-100000.0, "     err"},
        {kNaN, "     err"},
    };
    for (const auto& [value, expected] : oneDecimal)
        EXPECT_EQ(HKLfileFormatterPeer::F8_1(value), expected) << value;

    const std::pair<double, const char*> integer[] = {
        {1234567.0, " 1234567"},
        {0.3, "    0.00"},
        {0.5, "       1"},
        {99999999.4, "99999999"},
        {99999999.5, "     err"}, // n = 100000000, nine characters
        {-5.0, "      -5"},
        {-4.5, "      -5"},       // half away from zero, as 4.5 gives 5
        {4.5, "       5"},
        {-0.4, "    0.00"},
        {-9999999.4, "-9999999"},
        {-9999999.5, "     err"}, // n = -10000000, nine characters
        {kInf, "     err"},
    };
    for (const auto& [value, expected] : integer)
        EXPECT_EQ(HKLfileFormatterPeer::F8_0(value), expected) << value;
}

TEST(HKLFile, TwoRecordsSortedByIndicesByteExact)
{
    EXPECT_EQ(written({{1, -2, 3, 250.0}, {0, 0, 1, 12.25}}),
              "   0   0   1   12.25    3.50\n"
              "   1  -2   3  250.00   15.81\n");
}

TEST(HKLFile, SortsByHThenKThenLAndLeavesOutUnindexedReflections)
{
    const int none = Reflex::NotIndexed;
    LogRecorder log;
    EXPECT_EQ(written({{1, 0, 0, 1.0},
                       {0, 1, -1, 4.0},
                       {none, 0, 0, 9.0},
                       {0, 1, -2, 16.0},
                       {-1, 5, 5, 25.0},
                       {0, none, 0, 36.0},
                       {100000, 0, 0, 49.0},
                       {100001, 0, 0, 64.0},
                       {0, 0, -2147483647, 81.0}}),
              "  -1   5   5   25.00    5.00\n"
              "   0   1  -2   16.00    4.00\n"
              "   0   1  -1    4.00    2.00\n"
              "   1   0   0    1.00    1.00\n");
    // Only the marker means "not indexed" and is no loss; every other index beyond the columns is
    // a reflection left out, however large.
    ASSERT_EQ(log.count(KRV::Warning), 1);
    EXPECT_TRUE(log.contains("HKL: 3 reflections are not written: an index lies outside -999 to 9999", KRV::Warning));
}

// 0 0 0 ends the list for every reader of the format: among the sorted records it would hide the
// positive half of reciprocal space, so the direct beam is left out with a warning.
TEST(HKLFile, TheDirectBeamIsNotWrittenAsTheEndMarker)
{
    LogRecorder log;
    EXPECT_EQ(written({{0, 0, 1, 9.0}, {0, 0, 0, 30000.0}, {-1, 0, 0, 4.0}}),
              "  -1   0   0    4.00    2.00\n"
              "   0   0   1    9.00    3.00\n");
    EXPECT_TRUE(log.contains("HKL: the reflection 0 0 0 (the direct beam) is not written", KRV::Warning));
    LogRecorder quiet;
    written({{0, 0, 1, 9.0}});
    EXPECT_EQ(quiet.count(KRV::Warning), 0);
}

// The largest intensity of the records written chooses the value fields, and so does the most
// negative one, whose sign takes a character of the field. A value that rounds beyond the narrower
// format (99999.996 gives eight digits of hundredths) takes the next one.
TEST(HKLFile, LargestIntensitySwitchesTheFormatOfEveryRecord)
{
    struct Case {
        double largest;       // or most negative
        const char* message;  // empty: none
        const char* record;   // of the reflection (1, 1, 1) with intensity 4
    };
    const Case cases[] = {
        {99999.9, "", "   1   1   1    4.00    2.00\n"},
        {100000.0, "HKL Format changed to (3I4 2F8.1)", "   1   1   1     4.0     2.0\n"},
        {999999.9, "HKL Format changed to (3I4 2F8.1)", "   1   1   1     4.0     2.0\n"},
        {1000000.0, "HKL Format changed to (3I4 2F8.0)", "   1   1   1       4       2\n"},
        {99999999.4, "HKL Format changed to (3I4 2F8.0)", "   1   1   1       4       2\n"},
        {99999.996, "HKL Format changed to (3I4 2F8.1)", "   1   1   1     4.0     2.0\n"},
        {999999.96, "HKL Format changed to (3I4 2F8.0)", "   1   1   1       4       2\n"},
        {-9999.99, "", "   1   1   1    4.00    2.00\n"},
        {-10000.0, "HKL Format changed to (3I4 2F8.1)", "   1   1   1     4.0     2.0\n"},
        {-99999.9, "HKL Format changed to (3I4 2F8.1)", "   1   1   1     4.0     2.0\n"},
        {-100000.0, "HKL Format changed to (3I4 2F8.0)", "   1   1   1       4       2\n"},
        {-9999999.4, "HKL Format changed to (3I4 2F8.0)", "   1   1   1       4       2\n"},
    };
    for (const Case& c : cases) {
        LogRecorder log;
        EXPECT_EQ(written({{1, 1, 1, 4.0}, {2, 0, 0, c.largest}}).substr(0, 29), c.record) << c.largest;
        if (*c.message) {
            ASSERT_EQ(log.entries.size(), 1u) << c.largest;
            EXPECT_EQ(log.entries[0].text, c.message);
            EXPECT_EQ(log.entries[0].type, KRV::Warning);
        } else {
            EXPECT_TRUE(log.entries.empty()) << c.largest;
        }
    }
}

// A list too strong for F8.0 keeps the columns 3I4, 2F8 that every reader of the format takes: its
// intensities and sigmas are written divided by the smallest power of ten that brings the largest
// within F8.0, named in the log before the format. (Wider fields, written before, were refused by
// such readers or read as other values.)
TEST(HKLFile, StrongListIsWrittenDividedByAPowerOfTenInTheFormatsColumns)
{
    struct Case {
        double largest;  // or most negative, of the reflection 0 0 1; 1 1 1 has 12345
        const char* factorMessage;
        const char* records;
    };
    const Case cases[] = {
        // 99999999.5 rounds to nine digits: one power of ten.
        {99999999.5,
         "HKL: the largest intensity, 1e+08, does not fit the 8-character fields of the format; every intensity and "
         "sigma is written divided by 10^1.",
         "   0   0   110000000    1000\n"
         "   1   1   1    1235      11\n"},
        {1.9e9,
         "HKL: the largest intensity, 1.9e+09, does not fit the 8-character fields of the format; every intensity "
         "and sigma is written divided by 10^2.",
         "   0   0   119000000     436\n"   // sigma 43588.99 / 100
         "   1   1   1     123       1\n"}, // 123.45 and 1.11
        // 10^12 / 10^4 is 10^8, still nine digits.
        {1e12,
         "HKL: the largest intensity, 1e+12, does not fit the 8-character fields of the format; every intensity and "
         "sigma is written divided by 10^5.",
         "   0   0   110000000      10\n"
         "   1   1   1    0.00    0.00\n"},
        {1e15,
         "HKL: the largest intensity, 1e+15, does not fit the 8-character fields of the format; every intensity and "
         "sigma is written divided by 10^8.",
         "   0   0   110000000    0.00\n"
         "   1   1   1    0.00    0.00\n"},
        // Beyond the int range and up to the largest doubles alike.
        {1e300,
         "HKL: the largest intensity, 1e+300, does not fit the 8-character fields of the format; every intensity "
         "and sigma is written divided by 10^293.",
         "   0   0   110000000    0.00\n"
         "   1   1   1    0.00    0.00\n"},
        // -10^8 / 10 still has nine characters with its sign.
        {-1e8,
         "HKL: the most negative intensity, -1e+08, does not fit the 8-character fields of the format; every "
         "intensity and sigma is written divided by 10^2.",
         "   0   0   1-1000000     100\n"
         "   1   1   1     123       1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.largest);
        LogRecorder log;
        EXPECT_EQ(written({{0, 0, 1, c.largest}, {1, 1, 1, 12345.0}}), c.records);
        ASSERT_EQ(log.entries.size(), 2u);
        EXPECT_EQ(log.entries[0].text, c.factorMessage);
        EXPECT_EQ(log.entries[0].type, KRV::Warning);
        EXPECT_EQ(log.entries[1].text, "HKL Format changed to (3I4 2F8.0)");
    }
}

// A reflection that is left out does not scale the records written: a strong spot the cell does
// not index (one of a second crystal), the direct beam or one beyond the index columns, written
// beside them, would have turned the whole file into 0.00 (1e12) or many records of it (1e9).
TEST(HKLFile, ReflectionsLeftOutDoNotChooseTheFormat)
{
    const int none = Reflex::NotIndexed;
    const std::string file = "  -2   0   3     .25     .50\n"
                             "   1   1   1   10.00    3.16\n"
                             "   1   1   2 5000.00   70.71\n";
    const struct {
        const char* what;
        AnyIntensityReflex leftOut;
        const char* warning;  // empty: none
    } cases[] = {
        {"not indexed, 1e12", {none, 0, 0, 1e12}, ""},
        {"not indexed, 1e9", {none, none, none, 1e9}, ""},
        {"not indexed, -1e9", {0, none, 0, -1e9}, ""},
        {"the direct beam", {0, 0, 0, 1e12}, "HKL: the reflection 0 0 0 (the direct beam) is not written"},
        {"an index beyond I4", {10000, 0, 0, 1e12}, "HKL: 1 reflection is not written: an index lies outside"},
        {"an index beyond 100000", {1, 100001, 1, 1e9}, "HKL: 1 reflection is not written: an index lies outside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogRecorder log;
        std::size_t records = 0;
        EXPECT_EQ(written({{1, 1, 1, 10.0}, c.leftOut, {1, 1, 2, 5000.0}, {-2, 0, 3, 0.25}}, &records), file);
        EXPECT_EQ(records, 3u);
        ASSERT_EQ(log.entries.size(), *c.warning ? 1u : 0u);
        if (*c.warning) {
            EXPECT_EQ(log.entries[0].text.rfind(c.warning, 0), 0u) << log.entries[0].text;
            EXPECT_EQ(log.entries[0].type, KRV::Warning);
        }
    }
}

// A spot that the peak search found as two or more peaks is indexed alike in each: the file holds
// one record per h k l with the peaks' intensities summed and sigma from the sum (a structure
// program would average separate records into half the reflection). The sums choose the format;
// a reflection left out is left out with all its peaks, counted as reflections.
TEST(HKLFile, PeaksIndexedAlikeAreOneRecordWithTheirIntensitiesSummed)
{
    const int none = Reflex::NotIndexed;
    const std::string notFinite = "HKL: 2 reflections are not written: the intensity is not a finite number";
    const struct {
        const char* what;
        std::vector<AnyIntensityReflex> reflexes;
        std::string file;
        std::vector<std::pair<KRV::MessageType, std::string>> log;  // in order, each the start of its entry
    } cases[] = {
        {"a spot split in two",
         {{-3, -1, -7, 6078.0}, {1, 0, 0, 4.0}, {-3, -1, -7, 23425.0}},
         "  -3  -1  -729503.00  171.76\n"
         "   1   0   0    4.00    2.00\n",
         {{KRV::Normal,
           "HKL: 2 peaks indexed alike were written as 1 record (one per h k l, their intensities summed)."}}},
        {"three peaks and a pair, one part negative",
         {{2, 0, 0, 10.0}, {1, 1, 1, 1.0}, {3, 0, 0, 9.0}, {1, 1, 1, 2.0}, {2, 0, 0, -4.0}, {1, 1, 1, 3.0}},
         "   1   1   1    6.00    2.45\n"
         "   2   0   0    6.00    2.45\n"
         "   3   0   0    9.00    3.00\n",
         {{KRV::Normal, "HKL: 5 peaks indexed alike were written as 2 records (one per h k l"}}},
        {"the sum chooses the format",
         {{1, 1, 1, 60000.0}, {1, 1, 1, 50000.0}, {2, 0, 0, 4.0}},
         "   1   1   1110000.0   331.7\n"
         "   2   0   0     4.0     2.0\n",
         {{KRV::Normal, "HKL: 2 peaks indexed alike"}, {KRV::Warning, "HKL Format changed to (3I4 2F8.1)"}}},
        {"a part that is not finite",
         {{1, 1, 1, 5.0}, {2, 0, 0, 4.0}, {1, 1, 1, kNaN}},
         "   2   0   0    4.00    2.00\n",
         {{KRV::Warning, notFinite}}},
        {"finite parts whose sum is not",
         {{1, 1, 1, 1.5e308}, {2, 0, 0, 4.0}, {1, 1, 1, 1.5e308}},
         "   2   0   0    4.00    2.00\n",
         {{KRV::Warning, notFinite}}},
        {"the direct beam split", {{0, 0, 0, 5.0}, {1, 0, 0, 1.0}, {0, 0, 0, 6.0}}, "   1   0   0    1.00    1.00\n",
         {{KRV::Warning, "HKL: the reflection 0 0 0 (the direct beam) is not written"}}},
        {"a spot beyond the index columns split", {{10000, 0, 0, 1.0}, {1, 0, 0, 1.0}, {10000, 0, 0, 2.0}},
         "   1   0   0    1.00    1.00\n",
         {{KRV::Warning, "HKL: 2 reflections are not written: an index lies outside"}}},
        {"peaks not indexed are no reflection", {{none, 0, 0, 5.0}, {1, 0, 0, 1.0}, {none, 0, 0, 6.0}},
         "   1   0   0    1.00    1.00\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogRecorder log;
        EXPECT_EQ(written(c.reflexes), c.file);
        ASSERT_EQ(log.entries.size(), c.log.size());
        for (std::size_t i = 0; i < c.log.size(); ++i) {
            EXPECT_EQ(log.entries[i].type, c.log[i].first) << log.entries[i].text;
            EXPECT_EQ(log.entries[i].text.rfind(c.log[i].second, 0), 0u) << log.entries[i].text;
        }
    }
}

// A record with an error field makes readers of the format (cctbx) refuse the whole file: a
// negative intensity is an ordinary value with sigma from its magnitude, and a reflection that has
// no valid record is left out, counted in one warning per reason. The other records stay as they are.
TEST(HKLFile, EveryRecordIsValidHKLF4AndTheReflectionsLeftOutAreCounted)
{
    const double kMinusInf = -kInf;
    const std::string indexReason = " not written: an index lies outside -999 to 9999, which the 4-character index "
                                    "fields of the format cannot hold.";
    const std::string finiteReason = " not written: the intensity is not a finite number (NaN or infinite).";
    const struct {
        const char* what;
        std::vector<AnyIntensityReflex> reflexes;
        std::string file;
        std::vector<std::string> warnings;
    } cases[] = {
        {"negative intensities, sigma from the magnitude",
         {{0, 0, 4, 9.0}, {0, 0, 1, -4.0}, {0, 0, 2, -0.05}, {0, 0, 3, -250.0}},
         "   0   0   1   -4.00    2.00\n"
         "   0   0   2    -.05     .22\n"
         "   0   0   3 -250.00   15.81\n"
         "   0   0   4    9.00    3.00\n",
         {}},
        {"a negative intensity rounded to zero", {{1, 1, 1, -0.004}}, "   1   1   1    0.00     .06\n", {}},
        {"the widest indices stay", {{9999, -999, 0, 4.0}, {-999, 9999, -999, 1.0}},
         "-9999999-999    1.00    1.00\n"
         "9999-999   0    4.00    2.00\n",
         {}},
        {"index 10000", {{1, 0, 0, 1.0}, {1, 10000, 0, 4.0}}, "   1   0   0    1.00    1.00\n",
         {"HKL: 1 reflection is" + indexReason}},
        {"index -1000", {{1, 0, 0, 1.0}, {1, 0, -1000, 4.0}, {-1000, 5, 5, 9.0}}, "   1   0   0    1.00    1.00\n",
         {"HKL: 2 reflections are" + indexReason}},
        {"NaN and infinite intensities", {{0, 0, 2, kNaN}, {0, 0, 3, kInf}, {0, 0, 5, kMinusInf}, {0, 0, 4, 9.0}},
         "   0   0   4    9.00    3.00\n", {"HKL: 3 reflections are" + finiteReason}},
        {"every reason at once",
         {{2, 0, 0, -250.0}, {10000, 0, 0, 5.0}, {0, 0, 0, 30000.0}, {3, 0, 0, kNaN}, {1, 2, 3, 12.25}},
         "   1   2   3   12.25    3.50\n"
         "   2   0   0 -250.00   15.81\n",
         {"HKL: the reflection 0 0 0 (the direct beam) is not written", "HKL: 1 reflection is" + indexReason,
          "HKL: 1 reflection is" + finiteReason}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogRecorder log;
        EXPECT_EQ(written(c.reflexes), c.file);
        ASSERT_EQ(log.entries.size(), c.warnings.size());
        for (std::size_t i = 0; i < c.warnings.size(); ++i) {
            EXPECT_EQ(log.entries[i].text.rfind(c.warnings[i], 0), 0u) << log.entries[i].text;
            EXPECT_EQ(log.entries[i].type, KRV::Warning);
        }
    }
}

TEST(HKLFile, EmptyFileForNoIndexedReflectionOrANullList)
{
    const int none = Reflex::NotIndexed;
    EXPECT_EQ(written({{none, none, none, 5.0}}), "");

    ScratchDir dir;
    dir.write("old.hkl", "stale contents\n");
    EXPECT_TRUE(HKLfileImportExport::saveHKLFile(nullptr, dir.file("old.hkl")));
    EXPECT_EQ(ScratchDir::read(dir.file("old.hkl")), "");
}

TEST(HKLFile, UnwritableFileIsReportedAsAnError)
{
    ScratchDir dir;
    ReflexVector* list = listOf({{1, 1, 1, 4.0}});
    LogRecorder log;
    EXPECT_FALSE(HKLfileImportExport::saveHKLFile(list, dir.file("missing/folder/out.hkl")));
    EXPECT_TRUE(log.contains(
        "ERROR: Error while opening file to write " + dir.file("missing/folder/out.hkl") + ": No such file or directory",
        KRV::Error));
    // A device that takes no data: the write itself fails.
    LogRecorder full;
    EXPECT_FALSE(HKLfileImportExport::saveHKLFile(list, "/dev/full"));
    EXPECT_TRUE(full.contains("ERROR: Error while writing file /dev/full: No space left on device", KRV::Error));
    delete list;
}

TEST(HKLFile, FullDiskLeavesThePreviousFile)
{
    ScratchDir dir;
    std::vector<AnyIntensityReflex> reflexes;
    for (int h = 0; h < 20; ++h)
        reflexes.push_back({h, 1, 2, 100.0 + h});
    std::unique_ptr<ReflexVector> list(listOf(reflexes));
    FullDisk::expectPreviousFileKept("an HKL file", dir, "out.hkl",
                                     [&] { return HKLfileImportExport::saveHKLFile(list.get(), dir.file("out.hkl")); });
}

TEST(HKLFile, RecordsDoNotDependOnTheLocale)
{
    CommaDecimalLocale german;
    KRV_REQUIRE_DEPENDENCY(german.active(), "no comma-decimal locale can be made here (localedef of the package locales)");
    EXPECT_EQ(written({{1, 2, 3, 250.0}, {0, 0, 1, 123456.7}}),
              "   0   0   1123456.7   351.4\n"
              "   1   2   3   250.0    15.8\n");
}

}  // namespace
