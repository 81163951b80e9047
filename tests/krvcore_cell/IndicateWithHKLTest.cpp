#include "krvcore/cell/IndicateWithHKL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CellTestSupport.h"
#include "krvcore/cell/CellFrame.h"
#include "krvcore/cell/HKLfileImportExport.h"
#include "krvcore/data/BasicMath.h"
#include "support/IndependentReader.h"
#include "support/LogRecorder.h"
#include "support/ScratchDir.h"
#include "support/TestDependency.h"

namespace {

constexpr int kNone = Reflex::NotIndexed;

// The eight deviation lists of one run.
struct Lists {
    std::vector<double> lists[8];
    std::vector<double>& indexed(int i) { return lists[i]; }
    std::vector<double>& rejected(int i) { return lists[4 + i]; }
};

int runIndexing(UnitCell* cell, ReflexVector* reflections, const double origin[3], double tolerance, Lists& l,
                double* seconds = nullptr)
{
    double o[3] = {origin[0], origin[1], origin[2]};
    return IndicateWithHKL::indicate(nullptr, cell, reflections, o, 2, tolerance, seconds, &l.lists[0],
                                     &l.lists[1], &l.lists[2], &l.lists[3], &l.lists[4], &l.lists[5],
                                     &l.lists[6], &l.lists[7]);
}

UnitCell makeCell(const double a[3], const double b[3], const double c[3], bool primitive = true)
{
    return UnitCell(a, b, c, 1.0, false, primitive, LATTICE::aP);
}

// Reflection coordinates of the point f0·a + f1·b + f2·c: the base taken out of the cell frame.
void reflectionPoint(const double a[3], const double b[3], const double c[3], const double f[3],
                     const double origin[3], double out[3])
{
    double x[3] = {a[0], a[1], a[2]}, y[3] = {b[0], b[1], b[2]}, z[3] = {c[0], c[1], c[2]};
    CellFrame::exchangeXY(x, y, z);
    for (int i = 0; i < 3; ++i)
        out[i] = origin[i] + (f[0] * x[i] + f[1] * y[i] + f[2] * z[i]);
}

void expectIndices(const Reflex* r, int h, int k, int l, const std::string& what)
{
    EXPECT_EQ(r->getH(), h) << what;
    EXPECT_EQ(r->getK(), k) << what;
    EXPECT_EQ(r->getL(), l) << what;
}

// The values of the summary's "name = value" lines, in order.
std::vector<double> summaryFigures(const std::string& text)
{
    std::vector<double> values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto pos = line.find("= ");
        if (pos != std::string::npos)
            values.push_back(std::stod(line.substr(pos + 2)));
    }
    return values;
}

const LogRecorder::Entry* summaryOf(const LogRecorder& log)
{
    for (const LogRecorder::Entry& e : log.entries)
        if (e.type == KRV::Normal && e.text.find("reflections could be indicated.") != std::string::npos)
            return &e;
    return nullptr;
}

TEST(IndicateWithHKL, NoisyTriclinicLatticeGetsItsGeneratingIndicesAndOutliersStayUnindexed)
{
    const double a[3] = {9.3, 1.2, -0.7}, b[3] = {-2.1, 11.6, 0.9}, c[3] = {1.4, -0.8, 13.2};
    const double origin[3] = {64.0, 63.0, 61.0};
    UnitCell cell = makeCell(a, b, c);
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> noise(-0.1, 0.1);
    std::uniform_real_distribution<double> outlierOffset(0.3, 0.5);

    ReflexVector reflections;
    struct Expected {
        int h, k, l;
        double distance;
    };
    std::vector<Expected> expected;
    for (int h = -2; h <= 2; ++h)
        for (int k = -2; k <= 2; ++k)
            for (int l = -2; l <= 2; ++l) {
                const bool outlier = (h + 2 * k + 3 * l) % 7 == 0 && !(h == 0 && k == 0 && l == 0);
                double f[3] = {h + noise(rng), k + noise(rng), l + noise(rng)};
                if (outlier)
                    f[(h + 5) % 3] += outlierOffset(rng);  // 0.2 to 0.6 from the integer
                double p[3];
                reflectionPoint(a, b, c, f, origin, p);
                reflections.push_back(new Reflex(p[0], p[1], p[2]));
                // Offset from the generating lattice point, by the same swap.
                const double n[3] = {double(h), double(k), double(l)};
                double q[3];
                reflectionPoint(a, b, c, n, origin, q);
                const double d = std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                                           (p[2] - q[2]) * (p[2] - q[2]));
                expected.push_back(outlier ? Expected{kNone, kNone, kNone, -1.0} : Expected{h, k, l, d});
            }

    Lists lists;
    LogRecorder log;
    ASSERT_EQ(runIndexing(&cell, &reflections, origin, 0.15, lists), 0);
    std::size_t indexedCount = 0;
    for (std::size_t i = 0; i < reflections.size(); ++i) {
        expectIndices(reflections[i], expected[i].h, expected[i].k, expected[i].l, "reflection " + std::to_string(i));
        if (expected[i].h != kNone) {
            ASSERT_LT(indexedCount, lists.indexed(0).size());
            EXPECT_NEAR(lists.indexed(0)[indexedCount], expected[i].distance, 1e-9);
            ++indexedCount;
        }
    }
    const std::size_t total = reflections.size();
    EXPECT_GT(indexedCount, 100u);
    EXPECT_LT(indexedCount, total);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lists.indexed(i).size(), indexedCount) << i;
        EXPECT_EQ(lists.rejected(i).size(), total - indexedCount) << i;
    }
    const LogRecorder::Entry* summary = summaryOf(log);
    ASSERT_NE(summary, nullptr);
    // The peak at 0 0 0, the direct beam, is no reflection: counted neither as indexed nor at all.
    EXPECT_EQ(summary->text.rfind(" - " + std::to_string(indexedCount - 1) + " of " + std::to_string(total - 1) +
                                      " reflections could be indicated.\n - The direct beam (1 peak at 0 0 0) is no "
                                      "reflection and is not counted.\n",
                                  0),
              0u);
    EXPECT_TRUE(log.contains(">> IndicateWithHKL::indicate", KRV::Debug));
    EXPECT_TRUE(log.contains("<< IndicateWithHKL::indicate", KRV::Debug));
}

// Cube of edge 4: fractional index = offset / 4 exactly in binary.
TEST(IndicateWithHKL, ToleranceBoundIsInclusiveAndHalvesRoundAwayFromZero)
{
    const double a[3] = {4, 0, 0}, b[3] = {0, 4, 0}, c[3] = {0, 0, 4};
    const double origin[3] = {0, 0, 0};
    struct Case {
        double offset;  // along reflection coordinate 2 (the cell's c)
        double tolerance;
        int l;          // expected, kNone when not indexed
    };
    const Case cases[] = {
        {1.0, 0.25, 0},              // f = 0.25, exactly at the bound
        {1.0, 0.25 - 1e-12, kNone},  // a hair less tolerance
        {1.0 + 1e-9, 0.25, kNone},   // a hair more offset
        {3.0, 0.25, 1},              // f = 0.75 -> 1, 0.25 away
        {-1.0, 0.25, 0},
        {2.0, 0.5, 1},               // f = 0.5 rounds to 1
        {-2.0, 0.5, -1},             // f = -0.5 rounds to -1
        {2.0, 0.15, kNone},
        {-2.0, 0.15, kNone},
    };
    for (const Case& c0 : cases) {
        UnitCell cell = makeCell(a, b, c);
        ReflexVector reflections;
        reflections.push_back(new Reflex(0.0, 0.0, c0.offset));
        Lists lists;
        ASSERT_EQ(runIndexing(&cell, &reflections, origin, c0.tolerance, lists), 0);
        const std::string what = std::to_string(c0.offset) + " tol " + std::to_string(c0.tolerance);
        if (c0.l == kNone)
            expectIndices(reflections[0], kNone, kNone, kNone, what);
        else
            expectIndices(reflections[0], 0, 0, c0.l, what);
    }
}

TEST(IndicateWithHKL, CellXAndYAreSwappedAgainstReflectionCoordinates)
{
    const double a[3] = {10, 0, 0}, b[3] = {0, 20, 0}, c[3] = {0, 0, 30};
    const double origin[3] = {100, 100, 100};
    UnitCell cell = makeCell(a, b, c);
    ReflexVector reflections;
    reflections.push_back(new Reflex(100, 110, 100));  // origin + (0, L, 0): a
    reflections.push_back(new Reflex(120, 100, 100));  // b
    reflections.push_back(new Reflex(110, 100, 100));  // half of b: not a lattice point
    reflections.push_back(new Reflex(100, 100, 70));   // -c
    Lists lists;
    ASSERT_EQ(runIndexing(&cell, &reflections, origin, 0.15, lists), 0);
    expectIndices(reflections[0], 1, 0, 0, "a");
    expectIndices(reflections[1], 0, 1, 0, "b");
    expectIndices(reflections[2], kNone, kNone, kNone, "b/2");
    expectIndices(reflections[3], 0, 0, -1, "-c");
    // Exact lattice points add nothing to the indexed lists.
    EXPECT_EQ(lists.indexed(0), std::vector<double>(3, 0.0));
    // b/2 rounds to b: its offset is 10 along reflection coordinate 0.
    EXPECT_EQ(lists.rejected(0), std::vector<double>{10.0});
    EXPECT_EQ(lists.rejected(1), std::vector<double>{10.0});
    EXPECT_EQ(lists.rejected(2), std::vector<double>{0.0});
}

// The warning judges the hand among the reflections: a cell that is right-handed there passes
// however the cell frame holds it; a left-handed one is warned about and indexed all the same.
TEST(IndicateWithHKL, WarnsOnlyAboutACellLeftHandedInTheReflectionsFrame)
{
    const struct {
        const char* name;
        double a[3], b[3], c[3];  // reflection coordinates
        bool warned;
    } cases[] = {
        {"right-handed", {10, 1, 0}, {0.5, 12, 0}, {1, 2, 14}, false},
        {"all three turned round", {-10, -1, 0}, {-0.5, -12, 0}, {-1, -2, -14}, true},
        {"c turned round", {10, 1, 0}, {0.5, 12, 0}, {-1, -2, -14}, true},
        {"a and b exchanged", {0.5, 12, 0}, {10, 1, 0}, {1, 2, 14}, true},
    };
    const double origin[3] = {32, 32, 32};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        UnitCell cell = CellFrame::cellFromDifferenceVectors(t.a, t.b, t.c, 1.0, false, true);
        ReflexVector reflections;
        reflections.push_back(new Reflex(origin[0] + t.a[0] + t.c[0], origin[1] + t.a[1] + t.c[1],
                                         origin[2] + t.a[2] + t.c[2]));
        Lists lists;
        LogRecorder log;
        ASSERT_EQ(runIndexing(&cell, &reflections, origin, 0.15, lists), 0);
        EXPECT_EQ(log.contains("The cell is not right-handed.", KRV::Warning), t.warned);
        expectIndices(reflections[0], 1, 0, 1, t.name);
    }
}

// A sheared cell in which the nearest lattice point lies 0.7·A away along component 0.
TEST(IndicateWithHKL, QualityFiguresFoldComponentOffsetsBeyondHalfAnEdge)
{
    // Reflection coordinates: a' = (10, 0, 0), b' = (14, 10, 0), c' = (0, 0, 10); the cell
    // holds them with x and y exchanged.
    const double a[3] = {0, 10, 0}, b[3] = {10, 14, 0}, c[3] = {0, 0, 10};
    const double origin[3] = {0, 0, 0};
    UnitCell cell = makeCell(a, b, c);
    ReflexVector reflections;
    reflections.push_back(new Reflex(7.0, 4.5, 0.0));  // 0.07 a' + 0.45 b'
    reflections.push_back(new Reflex(0.0, 0.0, 0.0));
    Lists lists;
    LogRecorder log;
    ASSERT_EQ(runIndexing(&cell, &reflections, origin, 0.5, lists), 0);
    expectIndices(reflections[0], 0, 0, 0, "sheared");
    EXPECT_EQ(lists.indexed(1), (std::vector<double>{7.0, 0.0}));  // raw, not folded
    EXPECT_EQ(lists.indexed(2), (std::vector<double>{4.5, 0.0}));
    // a', b', c' are right-handed among the reflections, though the cell holds them mirrored.
    EXPECT_FALSE(log.contains("The cell is not right-handed.", KRV::Warning));

    // By hand, N = 2: A = 10, Bl = |(14, 10, 0)| = sqrt(296), C = 10, D = |(24, 10, 10)| = sqrt(776).
    // Folded e0 = |10 - 7| = 3, e1 = 4.5 (within Bl/2), e2 = 0.
    const double N = 2, A = 10, Bl = std::sqrt(296.0), C = 10, D = std::sqrt(776.0);
    const double S2 = 49 + 20.25, S1 = std::sqrt(69.25);
    const double expected[8] = {
        (1 - S2 / (N * D * D / 4)) * 100, (1 - 9 / (N * A * A / 4)) * 100,   (1 - 20.25 / (N * Bl * Bl / 4)) * 100,
        (1 - 0 / (N * C * C / 4)) * 100,  (1 - S1 / (N * D / 2)) * 100,     (1 - 3 / (N * A / 2)) * 100,
        (1 - 4.5 / (N * Bl / 2)) * 100,   (1 - 0 / (N * C / 2)) * 100,
    };
    const LogRecorder::Entry* summary = summaryOf(log);
    ASSERT_NE(summary, nullptr);
    const std::vector<double> figures = summaryFigures(summary->text);
    ASSERT_EQ(figures.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(figures[i], expected[i], 1e-4 * std::fabs(expected[i]) + 1e-9) << i;
    // Both peaks lie on the direct beam, which is no reflection; the figures take every peak.
    EXPECT_EQ(summary->text.rfind(" - 0 of 0 reflections could be indicated.\n - The direct beam (2 peaks at 0 0 0) is "
                                  "no reflection and is not counted.\n",
                                  0),
              0u);
    for (const char* name : {"Delta_Z = ", "Delta_h = ", "Delta_k = ", "Delta_l = ", "Delta_Z2 = ", "Delta_h2 = ",
                             "Delta_k2 = ", "Delta_l2 = "})
        EXPECT_NE(summary->text.find(std::string("\n - ") + name), std::string::npos) << name;
}

TEST(IndicateWithHKL, NonPrimitiveCellIsSearchedInItsPrimitiveCellAndIndexesInItselfUnchanged)
{
    // The cube of edge 10 carrying case 1, the face-centred cubic real lattice. As a real cell it is
    // the conventional cF cell: its face centres are lattice points without integer indices in it. As
    // a reciprocal cell (the form the list of conventional cells sends) it is the reciprocal of that
    // conventional cell: the reciprocal lattice holds the points with h, k, l all even or all odd, and
    // the cube's face centres, such as a* alone, are no lattice points.
    struct Point {
        double x, y, z;  // reflection coordinates less the origin
        int h, k, l;
        const char* what;
    };
    struct Case {
        const char* name;
        bool realCell;
        std::vector<Point> points;
    };
    const int n = kNone;
    const std::vector<Case> cases = {
        {"real conventional cF cell",
         true,
         {{5, 0, 5, n, n, n, "a/2 + b/2, a face centre"},
          {0, 10, 0, 0, 0, 1, "c"},
          {10, 20, -10, 1, -1, 2, "a - b + 2c"},
          {5, 5, 5, n, n, n, "cube centre"}}},
        {"reciprocal of the conventional cF cell",
         false,
         {{10, -10, 10, 1, 1, -1, "a + b - c"},
          {0, 20, 0, 0, 0, 2, "2c"},
          {10, 0, 0, n, n, n, "conventional a*, no reciprocal lattice point"},
          {10, 10, 10, 1, 1, 1, "a + b + c, the cube's far corner"}}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const double a[3] = {0, 10, 0}, b[3] = {0, 0, 10}, c[3] = {10, 0, 0};
        UnitCell cell(a, b, c, 1.0e10, t.realCell, false, LATTICE::cF);
        cell.setCellCase(1);
        const UnitCell given = cell;
        const double origin[3] = {50, 50, 50};
        ReflexVector reflections;
        for (const Point& point : t.points)
            reflections.push_back(new Reflex(origin[0] + point.x, origin[1] + point.y, origin[2] + point.z));
        Lists lists;
        LogRecorder log;
        ASSERT_EQ(runIndexing(&cell, &reflections, origin, 0.15, lists), 0);
        EXPECT_TRUE(cell.equal(const_cast<UnitCell*>(&given)));
        EXPECT_EQ(cell.getCellCase(), 1);
        EXPECT_EQ(cell.getBravaisType(), LATTICE::cF);
        EXPECT_FALSE(cell.isPrimitiv());
        // The real cell in Angstrom with the real lattice's type: a pixel of 1e10 per metre is one
        // per Angstrom, so the real cell of the reciprocal cube of edge 10 is the cube of edge 0.1.
        EXPECT_TRUE(log.contains(std::string("The indices belong to the cell given: ") +
                                     (t.realCell ? "cF 10, 10, 10, " : "cI 0.1, 0.1, 0.1, ") +
                                     "90\xB0, 90\xB0, 90\xB0 (real cell, Angstrom)",
                                 KRV::Normal));
        for (std::size_t i = 0; i < t.points.size(); ++i)
            expectIndices(reflections[i], t.points[i].h, t.points[i].k, t.points[i].l, t.points[i].what);
    }
}

// The cell the list of conventional cells sends for each centred Bravais type: the reciprocal of the
// conventional real cell in pixels, carrying the reciprocal lattice's type and the real lattice's
// case. Reflections on the reciprocal lattice get the indices of that cell, which obey the real
// lattice's reflection condition; points of the cell that are no lattice points stay unindexed.
TEST(IndicateWithHKL, SentConventionalCellsOfCentredLatticesGetIndicesInThatCell)
{
    const double pixelSize = 1.0e8;                 // reciprocal metres per pixel
    const double pixelsPerInverseAngstrom = 1.0e10 / pixelSize;
    for (const CentredLattice& t : centredLattices()) {
        SCOPED_TRACE(t.name);
        const SentLattice lattice = sentLattice(t, pixelsPerInverseAngstrom);
        const double(&sentRows)[3][3] = lattice.reciprocalConventional;
        const double(&primitiveRows)[3][3] = lattice.reciprocalReduced;
        UnitCell cell(sentRows[0], sentRows[1], sentRows[2], pixelSize, false, false, reciprocalType(t.type));
        cell.setCellCase(t.cellCase);
        cell.setQualityIndex(0.5);
        const UnitCell given = cell;

        // Every lattice point within three primitive steps, a little off its place, and every point of
        // the sent cell up to index 2 that is no lattice point.
        const double origin[3] = {200, 210, 190};
        ReflexVector reflections;
        struct Expected {
            long h, k, l;
            bool latticePoint;
        };
        std::vector<Expected> expected;
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> noise(-0.2, 0.2);
        auto add = [&](const double pixels[3], long h, long k, long l, bool latticePoint) {
            double p[3] = {pixels[0], pixels[1], pixels[2]}, unused1[3] = {0, 0, 0}, unused2[3] = {0, 0, 0};
            CellFrame::exchangeXY(p, unused1, unused2);
            reflections.push_back(
                new Reflex(origin[0] + p[0] + noise(rng), origin[1] + p[1] + noise(rng), origin[2] + p[2] + noise(rng)));
            expected.push_back({h, k, l, latticePoint});
        };
        for (int u = -3; u <= 3; ++u)
            for (int v = -3; v <= 3; ++v)
                for (int w = -3; w <= 3; ++w) {
                    double pixels[3];
                    long hkl[3];
                    for (int i = 0; i < 3; ++i)
                        pixels[i] = u * primitiveRows[0][i] + v * primitiveRows[1][i] + w * primitiveRows[2][i];
                    // The index along conventional reciprocal vector j is the product with real vector j.
                    for (int j = 0; j < 3; ++j)
                        hkl[j] = std::lround(BasicMath::Dot(pixels, lattice.conventional[j]) / pixelsPerInverseAngstrom);
                    add(pixels, hkl[0], hkl[1], hkl[2], true);
                }
        for (int h = -2; h <= 2; ++h)
            for (int k = -2; k <= 2; ++k)
                for (int l = -2; l <= 2; ++l) {
                    if (t.condition(h, k, l))
                        continue;
                    double pixels[3];
                    for (int i = 0; i < 3; ++i)
                        pixels[i] = h * sentRows[0][i] + k * sentRows[1][i] + l * sentRows[2][i];
                    add(pixels, h, k, l, false);
                }

        Lists lists;
        LogRecorder log;
        ASSERT_EQ(runIndexing(&cell, &reflections, origin, 0.15, lists), 0);
        int wrong = 0, breaking = 0;
        for (std::size_t i = 0; i < reflections.size(); ++i) {
            const Reflex* r = reflections[i];
            const Expected& e = expected[i];
            if (r->isIndicated() && !t.condition(r->getH(), r->getK(), r->getL()))
                ++breaking;
            if (e.latticePoint ? !(r->getH() == e.h && r->getK() == e.k && r->getL() == e.l) : r->isIndicated())
                ++wrong;
        }
        EXPECT_EQ(wrong, 0) << "of " << reflections.size();
        EXPECT_EQ(breaking, 0);
        EXPECT_TRUE(cell.equal(const_cast<UnitCell*>(&given)));
        EXPECT_EQ(cell.getBravaisType(), given.getBravaisType());
        EXPECT_EQ(cell.getCellCase(), t.cellCase);
        EXPECT_EQ(cell.getQualityIndex(), 0.5);
        EXPECT_TRUE(log.contains(std::string("The indices belong to the cell given: ") + t.name + " ", KRV::Normal));
    }
}

TEST(IndicateWithHKL, OnlyACentredSentCellIsSaidToBeSearchedInItsPrimitiveCell)
{
    const auto every = [](long, long, long) { return true; };
    // Conventional cells sent from the list: those of P lattices span the lattice themselves.
    const std::vector<CentredLattice> lattices = {
        {"oP", 32, LATTICE::oP, 1, 4, 6, 5, 90, 90, 90, every},
        {"hP", 12, LATTICE::hP, 1, 4, 4, 6, 90, 90, 120, every},
        {"tP", 11, LATTICE::tP, 1, 4, 4, 6, 90, 90, 90, every},
        centredLattices()[0],  // oC
        centredLattices()[6],  // hR
    };
    for (const CentredLattice& t : lattices) {
        SCOPED_TRACE(t.name);
        const SentLattice lattice = sentLattice(t, 10.0);
        const double(&rows)[3][3] = lattice.reciprocalConventional;
        UnitCell cell(rows[0], rows[1], rows[2], 1.0e9, false, false, reciprocalType(t.type));
        cell.setCellCase(t.cellCase);
        const double origin[3] = {100, 100, 100};
        ReflexVector reflections;
        int last[3] = {0, 0, 0};
        for (int h = -2; h <= 2; ++h)
            for (int k = -2; k <= 2; ++k)
                for (int l = -2; l <= 2; ++l) {
                    if (!t.condition(h, k, l))
                        continue;
                    last[0] = h, last[1] = k, last[2] = l;
                    const double f[3] = {double(h), double(k), double(l)};
                    double p[3];
                    reflectionPoint(rows[0], rows[1], rows[2], f, origin, p);
                    reflections.push_back(new Reflex(p[0], p[1], p[2]));
                }
        Lists lists;
        LogRecorder log;
        ASSERT_EQ(runIndexing(&cell, &reflections, origin, 0.1, lists), 0);
        EXPECT_EQ(log.contains("The cell is not primitive: the reflections are searched in its primitive cell and "
                               "indexed in the cell given.",
                               KRV::Normal),
                  t.multiplicity > 1);
        expectIndices(reflections.back(), last[0], last[1], last[2], "the last point");
    }
}

TEST(IndicateWithHKL, MissingInputChangesNothing)
{
    const double a[3] = {4, 0, 0}, b[3] = {0, 4, 0}, c[3] = {0, 0, 4};
    const double origin[3] = {0, 0, 0};
    UnitCell cell = makeCell(a, b, c);
    ReflexVector reflections;
    reflections.push_back(new Reflex(4, 0, 0));
    reflections[0]->setHKL(7, 8, 9);
    Lists lists;
    lists.lists[3] = {1.0};
    {
        LogRecorder log;
        EXPECT_EQ(runIndexing(&cell, nullptr, origin, 0.15, lists), -1);
        EXPECT_TRUE(log.contains("Error during indication. No reflections available", KRV::Error));
    }
    {
        LogRecorder log;
        EXPECT_EQ(runIndexing(nullptr, &reflections, origin, 0.15, lists), -1);
        EXPECT_TRUE(log.contains("Error during indication. No cell available", KRV::Error));
    }
    {
        LogRecorder log;
        double o[3] = {0, 0, 0};
        EXPECT_EQ(IndicateWithHKL::indicate(nullptr, &cell, &reflections, o, 2, 0.15, nullptr, &lists.lists[0],
                                            nullptr, &lists.lists[2], &lists.lists[3], &lists.lists[4],
                                            &lists.lists[5], &lists.lists[6], &lists.lists[7]),
                  -1);
        EXPECT_EQ(log.count(KRV::Error), 1);
    }
    expectIndices(reflections[0], 7, 8, 9, "untouched");
    EXPECT_EQ(lists.lists[3], std::vector<double>{1.0});
}

TEST(IndicateWithHKL, SingularCellResetsTheIndicesAndFails)
{
    const double a[3] = {4, 0, 0}, b[3] = {0, 4, 0}, c[3] = {4, 4, 0};
    const double origin[3] = {0, 0, 0};
    UnitCell cell = makeCell(a, b, c);
    ReflexVector reflections;
    reflections.push_back(new Reflex(4, 0, 0));
    reflections[0]->setHKL(1, 0, 0);
    Lists lists;
    lists.lists[0] = {0.5};
    LogRecorder log;
    EXPECT_EQ(runIndexing(&cell, &reflections, origin, 0.15, lists), -1);
    EXPECT_EQ(log.count(KRV::Error), 1);
    expectIndices(reflections[0], kNone, kNone, kNone, "reset");
    EXPECT_TRUE(lists.lists[0].empty());
    EXPECT_EQ(summaryOf(log), nullptr);
}

TEST(IndicateWithHKL, EmptyListReportsZeroOfZeroWithoutFigures)
{
    const double a[3] = {4, 0, 0}, b[3] = {0, 4, 0}, c[3] = {0, 0, 4};
    const double origin[3] = {0, 0, 0};
    UnitCell cell = makeCell(a, b, c);
    ReflexVector reflections;
    Lists lists;
    LogRecorder log;
    double seconds = -1.0;
    EXPECT_EQ(runIndexing(&cell, &reflections, origin, 0.15, lists, &seconds), 0);
    const LogRecorder::Entry* summary = summaryOf(log);
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->text, " - 0 of 0 reflections could be indicated.\n");
    EXPECT_GE(seconds, 0.0);
    EXPECT_LT(seconds, 60.0);
}

TEST(IndicateWithHKL, SecondRunWithSmallerToleranceReplacesTheFirst)
{
    const double a[3] = {4, 0, 0}, b[3] = {0, 4, 0}, c[3] = {0, 0, 4};
    const double origin[3] = {0, 0, 0};
    UnitCell cell = makeCell(a, b, c);
    ReflexVector reflections;
    reflections.push_back(new Reflex(0.2, 0, 4));  // f = 0.05 off
    reflections.push_back(new Reflex(0.8, 0, 4));  // f = 0.2 off
    reflections.push_back(nullptr);                // skipped, not counted
    Lists lists;
    ASSERT_EQ(runIndexing(&cell, &reflections, origin, 0.25, lists), 0);
    expectIndices(reflections[1], 0, 0, 1, "first run");
    LogRecorder log;
    ASSERT_EQ(runIndexing(&cell, &reflections, origin, 0.1, lists), 0);
    expectIndices(reflections[0], 0, 0, 1, "second run");
    expectIndices(reflections[1], kNone, kNone, kNone, "second run");
    EXPECT_EQ(lists.indexed(0).size(), 1u);
    EXPECT_EQ(lists.rejected(0).size(), 1u);
    ASSERT_NE(summaryOf(log), nullptr);
    EXPECT_EQ(summaryOf(log)->text.rfind(" - 1 of 2 reflections", 0), 0u);
}

// A spot that the peak search split into two peaks lies at one lattice point: both peaks get its
// indices and count as indexed in the evaluation lists, while the HKL file holds one record with
// their summed intensity, as cctbx reads it (two records would be averaged to half the reflection).
TEST(IndicateWithHKL, ASpotSplitInTwoIsOneRecordOfTheHKLFile)
{
    const double a[3] = {8, 0, 0}, b[3] = {0, 8, 0}, c[3] = {0, 0, 8};
    const double origin[3] = {64, 64, 64};
    UnitCell cell = makeCell(a, b, c);
    ReflexVector reflections;
    const auto addPeak = [&](const double f[3], double intensity) {
        double p[3];
        reflectionPoint(a, b, c, f, origin, p);
        auto* reflex = new Reflex(p[0], p[1], p[2]);
        ASSERT_TRUE(reflex->setIntensity(intensity));
        reflections.push_back(reflex);
    };
    // The lattice points of -1..1 with intensities of their own, the split spot's first part among them.
    std::vector<std::string> expected;
    const double firstPart[3] = {-3.06, -1.0, -7.03}, secondPart[3] = {-2.95, -1.0, -6.96};
    addPeak(firstPart, 6078.0);
    for (int h = -1; h <= 1; ++h)
        for (int k = -1; k <= 1; ++k)
            for (int l = -1; l <= 1; ++l) {
                const double f[3] = {double(h), double(k), double(l)};
                const double intensity = 100.0 + 10 * (h + 1) + 3 * (k + 1) + (l + 1);
                addPeak(f, intensity);
            }
    addPeak(secondPart, 23425.0);

    Lists lists;
    ASSERT_EQ(runIndexing(&cell, &reflections, origin, 0.15, lists), 0);
    EXPECT_EQ(lists.indexed(0).size(), reflections.size()) << "every peak is indexed, both parts included";
    expectIndices(reflections.front(), -3, -1, -7, "first part");
    expectIndices(reflections.back(), -3, -1, -7, "second part");

    ScratchDir dir;
    const std::string name = dir.file("split.hkl");
    LogRecorder log;
    std::size_t records = 0;
    ASSERT_TRUE(HKLfileImportExport::saveHKLFile(&reflections, name, &records));
    EXPECT_EQ(reflections.size(), 29u) << "the list keeps both peaks";
    // 26 lattice points and the split spot; the direct beam is left out.
    EXPECT_EQ(records, 27u);
    EXPECT_TRUE(log.contains(
        "HKL: 2 peaks indexed alike were written as 1 record (one per h k l, their intensities summed).", KRV::Normal));
    const std::string file = ScratchDir::read(name);
    EXPECT_EQ(file.substr(0, 29), "  -3  -1  -729503.00  171.76\n");
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 27);

    KRV_REQUIRE_DEPENDENCY(!systemPython3().empty(), "Debian's python3 (/usr/bin/python3) is not installed");
    const ReaderRun run = runIndependentReader("read_hklf4.py", {name});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    const auto count = readerLines(run.output, "count");
    ASSERT_EQ(count.size(), 1u) << run.output;
    EXPECT_EQ(count[0], std::vector<double>{27.0});
    const auto read = readerLines(run.output, "record");
    ASSERT_FALSE(read.empty()) << run.output;
    EXPECT_EQ(read[0], (std::vector<double>{-3, -1, -7, 29503.0, 171.76}));
}

}  // namespace
