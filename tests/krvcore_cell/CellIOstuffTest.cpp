// Cell-determination report and point lists: exact text, file names, 64-bit pair counts, failures.
#include "krvcore/cell/CalculateCellIOstuff.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "krvcore/cell/DiffVector.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TextLineReader.h"
#include "support/CommaDecimalLocale.h"
#include "support/FullDisk.h"
#include "support/LogRecorder.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"
#include "support/TestDependency.h"

namespace {

using OwnedPointList = std::vector<std::unique_ptr<Point<double>>>;

// The result borrows from the list and keeps its order, so the list must outlive each use of these
// pointers.
std::vector<Point<double>*> raw(const OwnedPointList& list)
{
    std::vector<Point<double>*> out;
    for (const auto& p : list)
        out.push_back(p.get());
    return out;
}

// The length of each inner list becomes the dimension of its point, so {0.5, 1e20} makes a point
// with two coordinates. The dimension is passed as an unsigned char, which limits it to 255.
OwnedPointList points(const std::vector<std::vector<double>>& values)
{
    OwnedPointList list;
    for (const auto& v : values)
        list.push_back(std::make_unique<Point<double>>(v.data(), static_cast<unsigned char>(v.size())));
    return list;
}

// A cluster of `count` points along x, so that its centre is ((count - 1) / 2, y, 0).
std::unique_ptr<Cluster<Point<double>>> lineCluster(int count, double y, int id)
{
    OwnedPointList list;
    for (int i = 0; i < count; ++i) {
        const double v[3] = {static_cast<double>(i), y, 0.0};
        list.push_back(std::make_unique<Point<double>>(v, 3));
    }
    // The points belong to the local list and are freed on return, while the cluster lives on with
    // the caller.
    std::vector<Point<double>*> pointers = raw(list);
    return std::make_unique<Cluster<Point<double>>>(&pointers, id);
}

TEST(CellIOstuff, PointListsWriteSixDigitFloatsAndZeroForMissingCoordinates)
{
    ScratchDir dir;
    // The values cover both sides of six-digit formatting: 100000 still fits and stays plain,
    // 1234567 needs seven digits and turns into 1.23457e+06, and 1e-7 is small enough to take an
    // exponent. The middle point lacks a z, which is written as 0.
    const OwnedPointList list = points({{1.23456789, -2, 3}, {0.5, 1e20}, {1e-7, 100000, 1234567}});
    std::vector<Point<double>*> pointers = raw(list);
    ASSERT_TRUE(CalculateCellIOstuff::writeDiffData(&pointers, dir.file("points.dat")));
    EXPECT_EQ(ScratchDir::read(dir.file("points.dat")), "1.23457 -2 3\n0.5 1e+20 0\n1e-07 100000 1.23457e+06\n");

    // The default names land in the working directory, under any locale.
    CommaDecimalLocale german;
    KRV_REQUIRE_DEPENDENCY(german.active(), "no comma-decimal locale can be made here (localedef of the package locales)");
    // The default name is a relative path, so the working directory has to move into the scratch
    // directory before the call.
    ScopedWorkingDirectory here(dir.path());
    ASSERT_TRUE(CalculateCellIOstuff::writeDiffData(&pointers));
    // The reference file was written before the locale changed. A writer that followed the locale
    // would now put 0,5 where the reference has 0.5.
    EXPECT_EQ(ScratchDir::read(dir.file("DiffVector.dat")), ScratchDir::read(dir.file("points.dat")));

    DiffVector3D u(0.25, -1.5, 7), v(1, 2, 3);
    std::vector<DiffVector3D*> vectors = {&u, &v};
    ASSERT_TRUE(CalculateCellIOstuff::writeDiffData(&vectors));
    // This overload uses the same default name, and the text holds just the two vectors, so the
    // earlier point list was replaced and not appended to.
    EXPECT_EQ(ScratchDir::read(dir.file("DiffVector.dat")), "0.25 -1.5 7\n1 2 3\n");
}

TEST(CellIOstuff, ClusterFilesOnlyAboveTheMinimumSize)
{
    ScratchDir dir;
    ScopedWorkingDirectory here(dir.path());
    // The two sizes sit on either side of the limit: 500 is not more than 500 and gets no file,
    // 501 does. The ids 3 and 4 become the numbers in the file names.
    auto exact = lineCluster(500, 1, 3);
    auto above = lineCluster(501, 2, 4);
    std::vector<Cluster<Point<double>>*> clusters = {exact.get(), above.get()};
    testing::internal::CaptureStdout();
    ASSERT_TRUE(CalculateCellIOstuff::writeAllCluster(&clusters, 500));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Es wurden insgesamt 1 Cluster in Files geschrieben. \n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("Cluster3.dat")));
    const std::string text = ScratchDir::read(dir.file("Cluster4.dat"));
    // Each of the first lines is six characters long including its newline, so 18 characters cover
    // exactly three points. The count below then confirms one line per point.
    EXPECT_EQ(text.substr(0, 18), "0 2 0\n1 2 0\n2 2 0\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 501);

    testing::internal::CaptureStdout();
    // With the limit raised to 501 neither cluster exceeds it. Writing nothing still counts as
    // success. Cluster4.dat is left over from the first call, so the printed count is what gets
    // checked.
    ASSERT_TRUE(CalculateCellIOstuff::writeAllCluster(&clusters, 501));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Es wurden insgesamt 0 Cluster in Files geschrieben. \n");
}

TEST(CellIOstuff, ClusteredVectorsWithoutNoise)
{
    ScratchDir dir;
    ScopedWorkingDirectory here(dir.path());
    std::vector<Cluster<Point<double>>*> none;
    // An empty cluster list is valid input: the call succeeds and the file has no text.
    ASSERT_TRUE(CalculateCellIOstuff::writeDiffDataWithoutNoise(&none));
    EXPECT_EQ(ScratchDir::read(dir.file("DiffVectorWithoutNoise.dat")), "");

    auto first = lineCluster(2, 5, 0);
    auto second = lineCluster(1, -1, 1);
    std::vector<Cluster<Point<double>>*> clusters = {first.get(), second.get()};
    ASSERT_TRUE(CalculateCellIOstuff::writeDiffDataWithoutNoise(&clusters));
    // The points follow each other in cluster order, with no header, blank line or id to show
    // where one cluster ends.
    EXPECT_EQ(ScratchDir::read(dir.file("DiffVectorWithoutNoise.dat")), "0 5 0\n1 5 0\n0 -1 0\n");
}

TEST(CellIOstuff, WritersReportFilesThatCannotBeWritten)
{
    ScratchDir dir;
    const OwnedPointList list = points({{1, 2, 3}});
    std::vector<Point<double>*> pointers = raw(list);
    LogRecorder log;
    // The parent directory does not exist and the writer does not create it, so opening fails. The
    // logged text must carry both the full path and the system's reason.
    EXPECT_FALSE(CalculateCellIOstuff::writeDiffData(&pointers, dir.file("missing/points.dat")));
    EXPECT_TRUE(log.contains("Error while opening file to write " + dir.file("missing/points.dat") +
                                 ": No such file or directory",
                             KRV::Error));
    // On Linux this device can be opened but refuses data with "no space left", so it reaches the
    // failure after opening, which the missing directory cannot. Platforms without it skip this
    // part.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_FALSE(CalculateCellIOstuff::writeDiffData(&pointers, "/dev/full"));
        EXPECT_TRUE(log.contains("Error while writing file /dev/full: No space left on device", KRV::Error));
    }
    // The cast selects the point-list overload, since a bare nullptr would fit several pointer
    // overloads. A null list is refused with false.
    EXPECT_FALSE(CalculateCellIOstuff::writeDiffData(static_cast<std::vector<Point<double>*>*>(nullptr), "x"));
}

// The inputs of one report, owned together.
struct ReportInputs {
    Parameter param;
    ReflexVector reflexes;
    std::unique_ptr<CubicGrid<ClusterPoint<double>>> grid;
    UnitCell cell;
    // This vector owns the clusters, while the next one holds the plain pointers that the report
    // takes. A test may add a cluster of its own to the second, provided that it lives until
    // write() has returned.
    std::vector<std::unique_ptr<Cluster<Point<double>>>> owned;
    std::vector<Cluster<Point<double>>*> clusters;
    // The first three vectors are printed in section 4 and the last three in section 6. Section 5
    // takes its vectors from the cell, which stays default-constructed and shows up in the report
    // as unit vectors along the axes.
    ClusterPoint<double> a1, b1, c1, a2, b2, c2;
    // One time for each of the sections 1 to 6, all different so that a swapped index would show.
    // Their sum is the 21 seconds of the last report line.
    double times[6] = {1, 2, 3, 4, 5, 6};

    ReportInputs(std::size_t reflexCount, int gridPoints)
    {
        // This value appears twice in the expected output, as "Min. Voxel pro Reflex: 5" and as
        // minV5 in the file name. The other settings keep their defaults unless a test changes
        // them.
        param.setMinCountOfVoxel(5);
        // The number of reflexes determines the number of computed difference vectors, n (n - 1) /
        // 2, so four reflexes give six.
        for (std::size_t i = 0; i < reflexCount; ++i)
            reflexes.push_back(new Reflex(static_cast<double>(i), 0, 0));
        std::vector<std::unique_ptr<ClusterPoint<double>>> vectors;
        std::vector<ClusterPoint<double>*> pointers;
        for (int i = 0; i < gridPoints; ++i) {
            // The decimal digits of i become the coordinates, each plus one: i = 237 gives (8, 4,
            // 3). Up to 1000 points are therefore distinct and lie between 1 and 10, inside the
            // box from 0 to 12 given to the grid. The division for z is an integer division.
            const double v[3] = {1.0 + i % 10, 1.0 + (i / 10) % 10, 1.0 + i / 100};
            vectors.push_back(std::make_unique<ClusterPoint<double>>(v, 3));
            pointers.push_back(vectors.back().get());
        }
        const double lo[3] = {0, 0, 0}, hi[3] = {12, 12, 12};
        grid = std::make_unique<CubicGrid<ClusterPoint<double>>>(&pointers, lo, hi, 3);
        const double centre[3] = {1, 2, 3};
        Point<double> p(centre, 3);
        // A cluster made from a single point has that point as its centre, which gives the "(1, 2,
        // 3)" line in section 3.
        owned.push_back(std::make_unique<Cluster<Point<double>>>(&p, 0));
        clusters.push_back(owned.back().get());
        // These give angles that are easy to check: a and b enclose 45 degrees, b has length
        // 1.41421, and c is perpendicular to both.
        const double x[3] = {1, 0, 0}, xy[3] = {1, 1, 0}, z3[3] = {0, 0, 3};
        a1 = ClusterPoint<double>(x, 3);
        b1 = ClusterPoint<double>(xy, 3);
        c1 = ClusterPoint<double>(z3, 3);
        const double x2[3] = {2, 0, 0}, y2[3] = {0, 2, 0}, z2[3] = {0, 0, 2};
        a2 = ClusterPoint<double>(x2, 3);
        b2 = ClusterPoint<double>(y2, 3);
        c2 = ClusterPoint<double>(z2, 3);
    }

    // The report gets its name from the parameters and lands in the working directory, so callers
    // first switch to a scratch directory. It also prints progress to stdout, which they capture.
    bool write(long long removed = 0)
    {
        return CalculateCellIOstuff::printLogFile(&param, grid.get(), &reflexes, &cell, &clusters, &a1, &b1, &c1,
                                                  &a2, &b2, &c2, times, removed);
    }
};

// The full text for four reflexes, two grid points and seven removed reflexes. In section 2, 4 * 3
// / 2 = 6 vectors were computed, 2 are in the grid, and the difference of 4 is reported as sorted
// out. Angles appear in radians and then in degrees.
const char kReport[] = "Zellbestimmung:\n"
                       "\n"
                       "0. Ausgangslage:\n"
                       " - Min. Voxel pro Reflex: 5\n"
                       " - Threshold: 25\n"
                       " - 4 Reflexe gefunden.\n"
                       "\n"
                       "1. Mitte herausschneiden:\n"
                       " - Mitte herausschneiden eingeschaltet.\n"
                       " - Min. Dist zur Mitte: 25\n"
                       " - Es wurden 7 Reflexe entfernt.\n"
                       " - Benoetigte Zeit: 1 Sekunden.\n"
                       "\n"
                       "2. Differenzvektorberechnung:\n"
                       " - Minimale Laenge: 3\n"
                       " - Maximale Laenge: 30\n"
                       " - Insgesamt wurden 6 Differenzvektoren berechnet,\n"
                       "   davon wurden 4 zu kurz, zu lange \n"
                       "   Differenzvektoren aussortiert.\n"
                       "   Uebrig bleiben 2 Differenzvektoren.\n"
                       " - Benoetigte Zeit: 2 Sekunden.\n"
                       "\n"
                       "3. DBSCAN Clustering:\n"
                       " - Epsilon: 3\n"
                       " - Min. Punkte: 20\n"
                       " - Benoetigte Zeit: 3 Sekunden.\n"
                       " - Es wurden folgende 1 Clutermittelpunkte gefunden:\n"
                       "    (1, 2, 3)\n"
                       "\n"
                       "4. Drei linear unabhaengige Vektoren bestimmen:\n"
                       " - Winkel A: 0.984\n"
                       " - Winkel B: 0.7\n"
                       " - Folgende drei linear unabhaengige Clustermittelpunkte gefunden: \n"
                       "   a = (1, 0, 0) mit Laenge 1\n"
                       "   b = (1, 1, 0) mit Laenge 1.41421\n"
                       "   c = (0, 0, 3) mit Laenge 3\n"
                       " - Winkel zwischen a und b: 0.785398 oder 45\n"
                       " - Winkel zwischen a und c: 1.5708 oder 90\n"
                       " - Winkel zwischen b und c: 1.5708 oder 90\n"
                       " - Benoetigte Zeit: 4 Sekunden.\n"
                       "\n"
                       "5. Nigglizelle bestimmen:\n"
                       " - Gittergroesse: 5\n"
                       " - Folgende Nigglizelle gefunden: \n"
                       "   a = (1, 0, 0) mit Laenge 1\n"
                       "   b = (0, 1, 0) mit Laenge 1\n"
                       "   c = (0, 0, 1) mit Laenge 1\n"
                       " - Winkel zwischen a und b: 1.5708 oder 90\n"
                       " - Winkel zwischen a und c: 1.5708 oder 90\n"
                       " - Winkel zwischen b und c: 1.5708 oder 90\n"
                       " - Benoetigte Zeit: 5 Sekunden.\n"
                       "\n"
                       "6. Zellverfeinerung:\n"
                       " - Folgende Zelle gefunden: \n"
                       "   a = (2, 0, 0) mit Laenge 2\n"
                       "   b = (0, 2, 0) mit Laenge 2\n"
                       "   c = (0, 0, 2) mit Laenge 2\n"
                       " - Winkel zwischen a und b: 1.5708 oder 90\n"
                       " - Winkel zwischen a und c: 1.5708 oder 90\n"
                       " - Winkel zwischen b und c: 1.5708 oder 90\n"
                       " - Benoetigte Zeit: 6 Sekunden.\n"
                       "\n"
                       "\n"
                       "Gesamtzeit: 21 Sekunden.\n";

// The name spells out the parameters, so changing a default or a setting changes the file that the
// tests have to look for. The cut25 and dbscan3_20 parts are present because both steps are
// switched on by default.
const char kReportName[] = "auswertung_thres25_minV5_cut25_MinL3_MaxL30_dbscan3_20_WiA0.984_WiB0.7_Grid5.txt";

TEST(CellIOstuff, ReportHasEverySectionInOrder)
{
    ScratchDir dir;
    ScopedWorkingDirectory here(dir.path());
    ReportInputs inputs(4, 2);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(inputs.write(7));
    // The message must name the same file that is read back on the next line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("Auswertung in die Datei ") + kReportName + " schreiben.\nSchreiben fertig.\n");
    EXPECT_EQ(ScratchDir::read(dir.file(kReportName)), kReport);
}

TEST(CellIOstuff, ReportWithoutCutOffAndWithoutDbscan)
{
    ScratchDir dir;
    ScopedWorkingDirectory here(dir.path());
    CommaDecimalLocale german;
    KRV_REQUIRE_DEPENDENCY(german.active(), "no comma-decimal locale can be made here (localedef of the package locales)");
    ReportInputs inputs(4, 2);
    inputs.param.setCutOffZeroBeam(false);
    inputs.param.setUseDBSCAN(false);
    // A fractional angle tests the comma locale in two places: the file name must contain WiA1.5
    // and the text "Winkel A: 1.5", both with a point.
    inputs.param.setAngleA(1.5);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(inputs.write());
    testing::internal::GetCapturedStdout();
    // With both steps switched off, their parts disappear from the name together with the
    // underscores that separated them.
    const std::string name = "auswertung_thres25_minV5_MinL3_MaxL30_WiA1.5_WiB0.7_Grid5.txt";
    const std::string text = ScratchDir::read(dir.file(name));
    // Section 1 shrinks to the single line saying that it is off, without distance, removed count
    // or time.
    EXPECT_NE(text.find("1. Mitte herausschneiden:\n - Mitte herausschneiden ausgeschaltet.\n\n2."), std::string::npos);
    // Section 3 loses its heading and its two parameters, but the time and the list of centres
    // stay and follow directly after section 2.
    EXPECT_NE(text.find(" - Benoetigte Zeit: 2 Sekunden.\n\n - Benoetigte Zeit: 3 Sekunden.\n - Es wurden folgende"),
              std::string::npos);
    EXPECT_EQ(text.find("DBSCAN"), std::string::npos);
    EXPECT_NE(text.find(" - Winkel A: 1.5\n"), std::string::npos);
    // The total still counts step one's time.
    EXPECT_NE(text.find("Gesamtzeit: 21 Sekunden.\n"), std::string::npos);
}

TEST(CellIOstuff, ReportCountsPairsIn64Bits)
{
    // The first row is simple to follow: 100 * 99 / 2 = 4950 computed, 1000 in the grid, 3950
    // sorted out. The second row exceeds the signed limit of 2147483647, and its product before
    // halving, 4899930000, exceeds even the unsigned limit of 4294967295.
    const struct {
        std::size_t reflexes;
        int gridPoints;
        const char* computed;
        const char* sortedOut;
        const char* remaining;
    } cases[] = {
        {100, 1000, "4950", "3950", "1000"},
        // n (n - 1) / 2 = 2449965000 does not fit in 32 bits.
        {70000, 1, "2449965000", "2449964999", "1"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        ScopedWorkingDirectory here(dir.path());
        ReportInputs inputs(c.reflexes, c.gridPoints);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(inputs.write());
        testing::internal::GetCapturedStdout();
        const std::string text = ScratchDir::read(dir.file(kReportName));
        // The three counts are searched for as one block, so each must stand in its own sentence.
        // A number that merely occurs elsewhere in the report does not pass.
        EXPECT_NE(text.find(std::string(" - Insgesamt wurden ") + c.computed + " Differenzvektoren berechnet,\n"
                            "   davon wurden " + c.sortedOut + " zu kurz, zu lange \n"
                            "   Differenzvektoren aussortiert.\n"
                            "   Uebrig bleiben " + c.remaining + " Differenzvektoren.\n"),
                  std::string::npos)
            << c.reflexes;
    }
}

TEST(CellIOstuff, ReportShowsTheLargestDoubleForMissingCentreCoordinates)
{
    ScratchDir dir;
    ScopedWorkingDirectory here(dir.path());
    ReportInputs inputs(4, 2);
    const double flat[2] = {4, 5};
    // The point has two dimensions, so its cluster centre has no z. The report prints the largest
    // double there, unlike the point lists, which write 0 for a missing coordinate.
    Point<double> p(flat, 2);
    Cluster<Point<double>> twoD(&p, 1);
    inputs.clusters.push_back(&twoD);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(inputs.write());
    testing::internal::GetCapturedStdout();
    EXPECT_NE(ScratchDir::read(dir.file(kReportName)).find("    (4, 5, 1.79769e+308)\n"), std::string::npos);
}

TEST(CellIOstuff, ReportRefusesMissingInputs)
{
    ScratchDir dir;
    ScopedWorkingDirectory here(dir.path());
    ReportInputs inputs(4, 2);
    LogRecorder log;
    // All inputs but the grid are valid, so the refusal can be put down to that one pointer. The
    // next call does the same for the times.
    EXPECT_FALSE(CalculateCellIOstuff::printLogFile(&inputs.param, nullptr, &inputs.reflexes, &inputs.cell,
                                                    &inputs.clusters, &inputs.a1, &inputs.b1, &inputs.c1,
                                                    &inputs.a2, &inputs.b2, &inputs.c2, inputs.times));
    EXPECT_FALSE(CalculateCellIOstuff::printLogFile(&inputs.param, inputs.grid.get(), &inputs.reflexes,
                                                    &inputs.cell, &inputs.clusters, &inputs.a1, &inputs.b1,
                                                    &inputs.c1, &inputs.a2, &inputs.b2, &inputs.c2, nullptr));
    // One error for each refused call. The empty directory then shows that neither call left a
    // partly written report behind.
    EXPECT_EQ(log.count(KRV::Error), 2);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace

namespace {

TEST(CellIOstuff, FullDiskLeavesThePreviousFile)
{
    const OwnedPointList list = points({{1.5, 2.5, 3.5}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}});
    std::vector<Point<double>*> pointers = raw(list);
    DiffVector3D u(0.25, -1.5, 7), v(1, 2, 3), w(4.5, 5.5, 6.5);
    std::vector<DiffVector3D*> vectors = {&u, &v, &w};
    auto cluster = lineCluster(20, 3, 7);
    std::vector<Cluster<Point<double>>*> clusters = {cluster.get()};
    // The report case uses the same inputs as the full-text test, so its target is again
    // kReportName.
    ReportInputs inputs(4, 2);
    struct Case {
        const char* what;
        // The target is relative to the scratch directory of the current case and must be the file
        // that the callable really writes, for example Cluster7.dat for the cluster with id 7.
        std::string target;
        std::function<bool()> write;
    };
    // The callables capture the lists by reference, so everything declared above must stay alive
    // until the loop ends. The minimum of 5 lets the cluster of 20 points through, otherwise no
    // cluster file would be attempted.
    const Case cases[] = {
        {"points to a named list", "points.dat", [&] { return CalculateCellIOstuff::writeDiffData(&pointers, "points.dat"); }},
        {"points to DiffVector.dat", "DiffVector.dat", [&] { return CalculateCellIOstuff::writeDiffData(&pointers); }},
        {"difference vectors to a named list", "vectors.dat",
         [&] { return CalculateCellIOstuff::writeDiffData(&vectors, "vectors.dat"); }},
        {"difference vectors to DiffVector.dat", "DiffVector.dat",
         [&] { return CalculateCellIOstuff::writeDiffData(&vectors); }},
        {"a cluster to a named list", "cluster.dat",
         [&] { return CalculateCellIOstuff::writeDiffData(cluster.get(), "cluster.dat"); }},
        {"a cluster file", "Cluster7.dat", [&] { return CalculateCellIOstuff::writeCluster(cluster.get()); }},
        {"every cluster file", "Cluster7.dat", [&] { return CalculateCellIOstuff::writeAllCluster(&clusters, 5); }},
        {"clustered vectors without noise", "DiffVectorWithoutNoise.dat",
         [&] { return CalculateCellIOstuff::writeDiffDataWithoutNoise(&clusters); }},
        {"the evaluation report", kReportName, [&] { return inputs.write(); }},
    };
    for (const Case& c : cases) {
        // A new directory for each case keeps them apart, since DiffVector.dat and Cluster7.dat
        // are each the target of two cases.
        ScratchDir dir;
        ScopedWorkingDirectory here(dir.path());
        // Some of the writers print progress messages. Capturing them keeps the test output
        // readable and has no part in the check.
        testing::internal::CaptureStdout();
        FullDisk::expectPreviousFileKept(c.what, dir, c.target, c.write);
        testing::internal::GetCapturedStdout();
    }
}

TEST(CellIOstuff, PointListReaderReportsWhatItCannotRead)
{
    ScratchDir dir;
    ScopedWorkingDirectory here(dir.path());
    CalculateCellIOstuff reader;
    {
        LogRecorder log;
        testing::internal::CaptureStdout();
        // The reader takes no path and opens test.txt in the working directory, where no such file
        // exists yet. That must give exactly one error and no output.
        reader.readDiffVectorsFromFile();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_TRUE(log.contains("ERROR: Error while opening file test.txt", KRV::Error));
        EXPECT_EQ(log.count(KRV::Error), 1);
    }
    {
        // The first line ends in CR LF, and the CR must not show up inside the printed brackets.
        // The third line is one byte over the limit. The fourth is well formed but missing from
        // the expected output, because reading stops at the overlong line.
        dir.write("test.txt", "1 2 3\r\n4 5 6\n" + std::string(TextLineReader::kMaxLineBytes + 1, '7') + "\n8 9 10\n");
        LogRecorder log;
        testing::internal::CaptureStdout();
        reader.readDiffVectorsFromFile();
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "hier kommt eine zeile: [1 2 3] \nhier kommt eine zeile: [4 5 6] \n");
        // The message gives the number of the offending line, counted from 1, and the limit in
        // bytes. The two lines before it have already been printed by then.
        EXPECT_TRUE(log.contains("ERROR: Error while reading in the file test.txt, line 3: the line is longer than "
                                 "1048576 bytes",
                                 KRV::Error));
    }
}

}  // namespace
