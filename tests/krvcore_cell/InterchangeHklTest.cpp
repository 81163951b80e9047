// HKL files of the core read by another program's reader (the SHELX HKLF 4 reader of cctbx): the
// same number of reflections, the same indices and the same intensities as the list they came from.
#include "krvcore/cell/HKLfileImportExport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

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
        for (const Indexed& r : reflections(c.scale)) {
            auto* reflex = new Reflex(0, 0, 0);
            reflex->setHKL(r.h, r.k, r.l);
            ASSERT_TRUE(reflex->setIntensity(r.intensity));
            list.push_back(reflex);
        }
        ScratchDir dir;
        const std::string name = dir.file("crystal.hkl");
        LogRecorder log;
        ASSERT_TRUE(HKLfileImportExport::saveHKLFile(&list, name));

        // Every indexed reflection but the direct beam, sorted by h, k, l.
        std::vector<Indexed> expected;
        for (const Indexed& r : reflections(c.scale))
            if (r.h != Reflex::NotIndexed && !(r.h == 0 && r.k == 0 && r.l == 0))
                expected.push_back(r);
        std::sort(expected.begin(), expected.end(), [](const Indexed& a, const Indexed& b) {
            return std::tie(a.h, a.k, a.l) < std::tie(b.h, b.k, b.l);
        });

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
