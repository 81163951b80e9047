// HKL files of the core read by other programs' readers (a reader of the format's fixed columns and
// the SHELX HKLF 4 reader of cctbx): the same number of reflections, the same indices and the same
// intensities as the list they came from, divided by the factor the log names for a strong list.
#include "krvcore/cell/HKLfileImportExport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/AnyIntensityReflex.h"
#include "support/IndependentReader.h"
#include "support/LogRecorder.h"
#include "support/ScratchDir.h"
#include "support/TestDependency.h"

namespace {

struct Indexed {
    int h, k, l;
    double intensity;
};

// A small indexed reflection list as the indexing leaves it: both signs of every index, the direct
// beam at 0 0 0 and a reflection that could not be indexed, in no particular order.
std::vector<Indexed> reflections(double scale)
{
    return {{2, -1, 3, 812.25 * scale},  {-3, 0, 1, 77.5 * scale},     {0, 0, 0, 30000.0 * scale},
            {1, 1, 1, 4.75 * scale},     {0, 0, 1, 1520.0 * scale},    {-1, 2, -2, 0.5 * scale},
            {0, -4, 2, 19.25 * scale},   {Reflex::NotIndexed, 0, 0, 5.0 * scale},
            {-3, 0, -1, 2500.5 * scale}, {4, 3, -5, 99.75 * scale},    {0, 1, 0, 333.0 * scale}};
}

// The reflections as the indexing leaves them, handed to the list.
void addIndexed(ReflexVector& list, const std::vector<Indexed>& rows)
{
    for (const Indexed& r : rows) {
        auto* reflex = new Reflex(0, 0, 0);
        reflex->setHKL(r.h, r.k, r.l);
        EXPECT_TRUE(reflex->setIntensity(r.intensity)) << r.intensity;
        list.push_back(reflex);
    }
}

// In the order of the file: by h, then k, then l.
void sortByIndices(std::vector<Indexed>& rows)
{
    std::sort(rows.begin(), rows.end(),
              [](const Indexed& a, const Indexed& b) { return std::tie(a.h, a.k, a.l) < std::tie(b.h, b.k, b.l); });
}

}  // namespace

TEST(InterchangeHkl, CctbxReadsEveryIndexedReflectionAsWritten)
{
    KRV_REQUIRE_DEPENDENCY(!systemPython3().empty(), "Debian's python3 (/usr/bin/python3) is not installed");
    struct Case {
        const char* what;
        double scale;      // of the intensities
        double precision;  // the last digit of the value fields
    };
    // Beyond 100000 the file switches to one decimal (F8.1), still read by the fixed-column reader.
    const Case cases[] = {{"two decimals (F8.2)", 1.0, 0.01}, {"one decimal (F8.1)", 10.0, 0.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReflexVector list;
        addIndexed(list, reflections(c.scale));
        ScratchDir dir;
        const std::string name = dir.file("crystal.hkl");
        LogRecorder log;
        ASSERT_TRUE(HKLfileImportExport::saveHKLFile(&list, name));

        // Every indexed reflection but the direct beam, sorted by h, k, l.
        std::vector<Indexed> expected;
        for (const Indexed& r : reflections(c.scale))
            if (r.h != Reflex::NotIndexed && !(r.h == 0 && r.k == 0 && r.l == 0))
                expected.push_back(r);
        sortByIndices(expected);

        const ReaderRun run = runIndependentReader("read_hklf4.py", {name});
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        const auto count = readerLines(run.output, "count");
        const auto records = readerLines(run.output, "record");
        ASSERT_EQ(count.size(), 1u) << run.output;
        EXPECT_EQ(count[0], std::vector<double>{double(expected.size())});
        ASSERT_EQ(records.size(), expected.size()) << run.output;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const std::vector<double>& got = records[i];
            ASSERT_EQ(got.size(), 5u) << run.output;
            EXPECT_EQ(got[0], expected[i].h) << "record " << i;
            EXPECT_EQ(got[1], expected[i].k) << "record " << i;
            EXPECT_EQ(got[2], expected[i].l) << "record " << i;
            EXPECT_NEAR(got[3], expected[i].intensity, c.precision / 2 + 1e-9) << "record " << i;
            EXPECT_NEAR(got[4], std::sqrt(expected[i].intensity), c.precision) << "record " << i;
        }
    }
}

namespace {

// One record as a reader of the format's columns takes it: h, k, l in columns 1-4, 5-8, 9-12 (I4),
// the intensity in 13-20 and sigma in 21-28 (F8); blanks only pad. Independent of the program's
// own reader, so that a fault shared by the writer and that reader cannot hide.
struct ColumnRecord {
    int h = 0, k = 0, l = 0;
    double intensity = 0.0, sigma = 0.0;
};

bool readColumns(const std::string& line, ColumnRecord& record)
{
    if (line.size() != 28)
        return false;
    const auto field = [&line](std::size_t at, std::size_t width) {
        const std::string text = line.substr(at, width);
        const std::size_t first = text.find_first_not_of(' ');
        return first == std::string::npos ? std::string() : text.substr(first);
    };
    const auto whole = [](const std::string& text, int& value) {
        const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
        return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
    };
    const auto real = [](const std::string& text, double& value) {
        const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
        return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
    };
    return whole(field(0, 4), record.h) && whole(field(4, 4), record.k) && whole(field(8, 4), record.l) &&
           real(field(12, 8), record.intensity) && real(field(20, 8), record.sigma);
}

// Every line of the file as a reader of the columns takes it; a line that is not 3I4, 2F8 fails.
std::vector<ColumnRecord> columnsOf(const std::string& name)
{
    std::vector<ColumnRecord> columns;
    std::istringstream lines(ScratchDir::read(name));
    std::string line;
    while (std::getline(lines, line)) {
        ColumnRecord record;
        EXPECT_TRUE(readColumns(line, record)) << "not 3I4, 2F8: \"" << line << "\"";
        columns.push_back(record);
    }
    return columns;
}

// The records read are the list's reflections in file order, the values divided by the factor, in
// the precision of the value fields; sigma is the square root of the intensity's magnitude.
void expectColumnsOfList(const std::vector<ColumnRecord>& columns, const std::vector<Indexed>& expected,
                         double factor, double precision)
{
    ASSERT_EQ(columns.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(columns[i].h, expected[i].h);
        EXPECT_EQ(columns[i].k, expected[i].k);
        EXPECT_EQ(columns[i].l, expected[i].l);
        EXPECT_NEAR(columns[i].intensity, expected[i].intensity / factor, precision / 2 + 1e-9);
        EXPECT_NEAR(columns[i].sigma, std::sqrt(std::fabs(expected[i].intensity)) / factor, precision / 2 + 1e-9);
    }
}

// cctbx's HKLF 4 reader takes the whole file, with the values a reader of the columns reads.
void expectCctbxReadsColumns(const std::string& name, const std::vector<ColumnRecord>& columns)
{
    const ReaderRun run = runIndependentReader("read_hklf4.py", {name});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    const auto records = readerLines(run.output, "record");
    ASSERT_EQ(records.size(), columns.size()) << run.output;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        SCOPED_TRACE("cctbx record " + std::to_string(i));
        ASSERT_EQ(records[i].size(), 5u) << run.output;
        EXPECT_EQ(records[i][0], columns[i].h);
        EXPECT_EQ(records[i][1], columns[i].k);
        EXPECT_EQ(records[i][2], columns[i].l);
        EXPECT_DOUBLE_EQ(records[i][3], columns[i].intensity);
        EXPECT_DOUBLE_EQ(records[i][4], columns[i].sigma);
    }
}

}  // namespace

// However strong the list, every record keeps the columns 3I4, 2F8: a list too strong for F8.0 is
// written divided by the smallest power of ten that brings it within, the factor named in the log.
// A reader of the columns and cctbx's HKLF 4 reader read the same values, equal to the list's
// divided by that factor, in the precision of the value fields.
TEST(InterchangeHkl, StrongListsKeepTheColumnsOfTheFormatScaledByAPowerOfTen)
{
    struct Case {
        double largest;
        int exponent;      // of the factor the values are divided by; 0: none
        double precision;  // the last digit of the value fields, in the values written
    };
    const Case cases[] = {
        {5e4, 0, 0.01}, {1e8, 1, 1.0}, {1.9e9, 2, 1.0}, {1e12, 5, 1.0}, {1e15, 8, 1.0},
    };
    const bool withCctbx = !systemPython3().empty();
    for (const Case& c : cases) {
        SCOPED_TRACE("largest intensity " + std::to_string(c.largest));
        const std::vector<Indexed> list = {{3, -1, 2, c.largest},     {2, -1, 3, c.largest * 0.25},
                                           {-3, 0, 1, c.largest * 1e-3}, {1, 1, 1, 4.75},
                                           {0, 0, 1, 1520.0},        {-1, 2, -2, 0.5}};
        ReflexVector reflections;
        addIndexed(reflections, list);
        ScratchDir dir;
        const std::string name = dir.file("strong.hkl");
        LogRecorder log;
        ASSERT_TRUE(HKLfileImportExport::saveHKLFile(&reflections, name));
        const std::string factorText = "every intensity and sigma is written divided by 10^" + std::to_string(c.exponent);
        EXPECT_EQ(log.contains(factorText, KRV::Warning), c.exponent > 0) << factorText;
        const double factor = std::pow(10.0, c.exponent);

        std::vector<Indexed> expected = list;
        sortByIndices(expected);
        const std::vector<ColumnRecord> columns = columnsOf(name);
        expectColumnsOfList(columns, expected, factor, c.precision);
        if (withCctbx)
            expectCctbxReadsColumns(name, columns);
    }
    KRV_REQUIRE_DEPENDENCY(withCctbx, "Debian's python3 (/usr/bin/python3) is not installed: cctbx read no file");
}

// One record with an error field makes cctbx refuse the whole file, however many good records it
// holds. A negative intensity, ordinary in HKLF 4 files, is written as its value with sigma from its
// magnitude, in a format that holds it; a reflection that has no valid record (an index beyond I4,
// an intensity that is not finite) is left out and counted in the log, and the others stay.
TEST(InterchangeHkl, NegativeIntensitiesAreReadAndReflectionsWithoutARecordAreLeftOut)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::string indices = "HKL: 2 reflections are not written: an index lies outside -999 to 9999";
    const std::string oneIndex = "HKL: 1 reflection is not written: an index lies outside -999 to 9999";
    const std::string notFinite = "HKL: 1 reflection is not written: the intensity is not a finite number";
    const std::vector<Indexed> weak = {
        {1, 1, 1, 4.75}, {0, 0, 1, 1520.0}, {2, -1, 3, -4.0}, {-3, 0, 1, -0.05}, {-1, 2, -2, -812.25}};
    const std::vector<Indexed> beyond = {{10000, 0, 1, 50.0}, {-1000, 2, 2, 60.0}, {3, 3, 3, nan}};
    struct Case {
        const char* what;
        std::vector<Indexed> written;  // read back as they are
        std::vector<Indexed> leftOut;  // not in the file
        int exponent;                  // of the factor the values are divided by
        double precision;              // the last digit of the value fields
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"negative intensities in two decimals", weak, {}, 0, 0.01, {}},
        // Left out, they scale nothing: written beside them, the others would all read 0.
        {"strong reflections left out: not indexed, the direct beam, beyond the index columns",
         weak,
         {{Reflex::NotIndexed, 1, 1, 1e12}, {0, 0, 0, 1e12}, {3, 100001, 3, 1e9}},
         0,
         0.01,
         {"HKL: the reflection 0 0 0 (the direct beam) is not written", oneIndex}},
        {"indices 10000 and -1000 and a NaN intensity beside them", weak, beyond, 0, 0.01, {indices, notFinite}},
        {"a negative intensity that needs one decimal",
         {{1, 1, 1, 4.75}, {2, 0, 0, -54321.25}, {0, 3, 0, 1520.0}},
         {{0, 0, 2, inf}},
         0,
         0.1,
         {"HKL Format changed to (3I4 2F8.1)", notFinite}},
        {"a negative intensity that needs F8.0",
         {{1, 1, 1, 4.75}, {2, 0, 0, -1234567.0}},
         {{0, -1000, 0, 9.0}},
         0,
         1.0,
         {"HKL Format changed to (3I4 2F8.0)", oneIndex}},
        {"a negative intensity beyond F8.0",
         {{1, 1, 1, 4.75}, {2, 0, 0, -5e8}, {0, 0, 1, 1e6}},
         beyond,
         2,
         1.0,
         {"HKL: the most negative intensity, -5e+08, does not fit", "HKL Format changed to (3I4 2F8.0)", indices,
          notFinite}},
        {"a strong list with negative intensities",
         {{3, -1, 2, 1.9e9}, {2, 0, 0, -4e6}, {-1, 2, -2, -0.5}, {1, 1, 1, 4.75}},
         beyond,
         2,
         1.0,
         {"HKL: the largest intensity, 1.9e+09, does not fit", "HKL Format changed to (3I4 2F8.0)", indices,
          notFinite}},
    };
    const bool withCctbx = !systemPython3().empty();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReflexVector reflections;
        for (const std::vector<Indexed>* rows : {&c.leftOut, &c.written})
            for (const Indexed& r : *rows)
                reflections.push_back(new AnyIntensityReflex(r.h, r.k, r.l, r.intensity));
        ScratchDir dir;
        const std::string name = dir.file("weak.hkl");
        LogRecorder log;
        ASSERT_TRUE(HKLfileImportExport::saveHKLFile(&reflections, name));
        EXPECT_EQ(log.count(KRV::Warning), int(c.warnings.size()));
        for (const std::string& warning : c.warnings)
            EXPECT_TRUE(log.contains(warning, KRV::Warning)) << warning;

        std::vector<Indexed> expected = c.written;
        sortByIndices(expected);
        const std::vector<ColumnRecord> columns = columnsOf(name);
        expectColumnsOfList(columns, expected, std::pow(10.0, c.exponent), c.precision);
        if (withCctbx)
            expectCctbxReadsColumns(name, columns);
    }
    KRV_REQUIRE_DEPENDENCY(withCctbx, "Debian's python3 (/usr/bin/python3) is not installed: cctbx read no file");
}
