// The whole main road of the core on one synthetic tilt series: MRC file, centring, rotation to the
// tilt axis, reconstruction, reflection search, the six steps of the cell determination, Niggli
// reduction, Bravais ranking, indexing and the HKL file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "CellTestSupport.h"
#include "NiggliCellMatch.h"
#include "ClusteringTestSupport.h"
#include "krvcore/cell/CalculateCellAlgorithm.h"
#include "krvcore/cell/CellFrame.h"
#include "krvcore/cell/HKLfileImportExport.h"
#include "krvcore/cell/IndicateWithHKL.h"
#include "krvcore/cell/LatticeSymmetry.h"
#include "krvcore/cell/NiggliReduction.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/FindReflexes.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxMRCFileHandler.h"
#include "krvcore/data/TyxMRCstemProcessing.h"
#include "support/LatticeTiltSeries.h"
#include "support/IndependentReader.h"
#include "support/OpenCVHeadless.h"
#include "support/ScratchDir.h"
#include "support/TestDependency.h"

namespace {

using Indices = std::tuple<int, int, int>;

// A crystal: its conventional reciprocal cell in pixels (C: centred on the ab face).
struct Crystal {
    const char* name;
    LATTICE::BravaisTypes type;
    char centring;
    double a, b, c, alpha, beta, gamma;
};

// Lengths differ by more than a fifth, so no tetragonal, hexagonal or cubic type fits within the
// ranking's allowance below. The C-centred cell's reduced cell has two equal vectors at 99.8
// degrees, far from both 90 (tetragonal) and 120 (hexagonal); the monoclinic angle of 100 degrees
// keeps every orthorhombic type 15 % of the mean squared length away.
const Crystal kCrystals[] = {
    {"oP", LATTICE::oP, 'P', 12.0, 15.0, 19.0, 90.0, 90.0, 90.0},
    {"oC", LATTICE::oC, 'C', 16.0, 19.0, 14.0, 90.0, 90.0, 90.0},
    {"mP", LATTICE::mP, 'P', 12.0, 15.0, 17.0, 90.0, 100.0, 90.0},
};
constexpr int kOrientations = 20;

// Rows of a primitive basis of the crystal's lattice.
void primitiveRows(const Crystal& crystal, double rows[3][3])
{
    double conventional[3][3];
    cellFromParameters(crystal.a, crystal.b, crystal.c, crystal.alpha, crystal.beta, crystal.gamma, conventional);
    const double P[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const double C[3][3] = {{0.5, 0.5, 0}, {-0.5, 0.5, 0}, {0, 0, 1}};
    combineRows(crystal.centring == 'C' ? C : P, conventional, rows);
}

ClusterPoint<double> zeroVector()
{
    const double zero[3] = {0.0, 0.0, 0.0};
    return ClusterPoint<double>(zero, 3);
}

// One HKL record in the fixed columns (3I4, 2F8.x); false when a field does not hold a number.
bool readRecord(const std::string& line, Indices& hkl, double& intensity, double& sigma)
{
    if (line.size() != 28)
        return false;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        std::string field = line.substr(std::size_t(4 * i), 4);
        field.erase(0, field.find_first_not_of(' '));
        if (std::from_chars(field.data(), field.data() + field.size(), v[i]).ptr != field.data() + field.size())
            return false;
    }
    hkl = Indices(v[0], v[1], v[2]);
    double f[2];
    for (int i = 0; i < 2; ++i) {
        std::string field = line.substr(std::size_t(12 + 8 * i), 8);
        field.erase(0, field.find_first_not_of(' '));
        // The writer leaves out the zero before the point (".50"); from_chars wants a digit.
        if (!field.empty() && field[0] == '.')
            field.insert(0, "0");
        if (std::from_chars(field.data(), field.data() + field.size(), f[i]).ptr != field.data() + field.size())
            return false;
    }
    intensity = f[0];
    sigma = f[1];
    return true;
}

// The road's own HKL file read by another program's reader (the SHELX HKLF 4 reader of cctbx): the
// same count, indices and intensities as the indexed reflections (the direct beam is left out).
void expectCctbxReadsTheRoadsHKLFile(const std::string& hklName, const ReflexVector& reflexes)
{
    KRV_REQUIRE_DEPENDENCY(!systemPython3().empty(), "Debian's python3 (/usr/bin/python3) is not installed");
    using Record = std::tuple<int, int, int, double>;
    // One record per h k l: the peaks of a spot that the search split are summed.
    std::map<Indices, double> summed;
    for (const Reflex* r : reflexes)
        if (r->getH() != Reflex::NotIndexed && !(r->getH() == 0 && r->getK() == 0 && r->getL() == 0))
            summed[{r->getH(), r->getK(), r->getL()}] += r->getIntensity();
    std::vector<Record> expected;
    for (const auto& [hkl, intensity] : summed)
        expected.emplace_back(std::get<0>(hkl), std::get<1>(hkl), std::get<2>(hkl), intensity);
    ASSERT_FALSE(expected.empty());

    const ReaderRun run = runIndependentReader("read_hklf4.py", {hklName});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    const auto count = readerLines(run.output, "count");
    ASSERT_EQ(count.size(), 1u) << run.output;
    EXPECT_EQ(count[0], std::vector<double>{double(expected.size())});
    std::vector<Record> read;
    for (const std::vector<double>& r : readerLines(run.output, "record")) {
        ASSERT_EQ(r.size(), 5u) << run.output;
        read.emplace_back(int(r[0]), int(r[1]), int(r[2]), r[3]);
    }
    ASSERT_EQ(read.size(), expected.size());
    std::sort(expected.begin(), expected.end());
    std::sort(read.begin(), read.end());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(std::get<0>(read[i]), std::get<0>(expected[i])) << "record " << i;
        EXPECT_EQ(std::get<1>(read[i]), std::get<1>(expected[i])) << "record " << i;
        EXPECT_EQ(std::get<2>(read[i]), std::get<2>(expected[i])) << "record " << i;
        // Written with one or two decimals, whichever the largest intensity leaves room for.
        EXPECT_NEAR(std::get<3>(read[i]), std::get<3>(expected[i]), 0.05 + 1e-9) << "record " << i;
    }
}

// The whole road for one crystal in one orientation; every check of the road is made here. The
// first orientation of each crystal also has its HKL file read by cctbx (a second or so each).
void travelMainRoad(const Crystal& crystal, int orientation)
{
    const bool readWithCctbx = orientation == 0;
    ScratchDir scratch;

    // The crystal in a random orientation, its patterns turned by 23.5 degrees in the image plane.
    double cell[3][3], R[3][3], rows[3][3];
    primitiveRows(crystal, cell);
    rotationFromSeed(std::uint32_t(7 + 1000 * orientation), R);
    rotateRows(R, cell, rows);
    LatticeTiltSeries spec = measuredAcquisition(192, 61, 2.0f, std::uint32_t(11 + orientation));
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 3; ++i)
            spec.basis[r][i] = rows[r][i];
    std::unique_ptr<TyxMRCData> made = spec.make();
    ASSERT_TRUE(made);
    // As the camera writes it: with the extended header that carries the tilt angles and axis.
    made->header.next = 152 * spec.tilts;

    // The file, and the series read back from it.
    TyxMRCFileHandler files;
    const std::string mrcName = scratch.file("crystal.mrc");
    ASSERT_TRUE(files.writeMRCFile(made.get(), mrcName));
    std::unique_ptr<TyxMRCData> series(files.readMRCFile(mrcName));
    ASSERT_TRUE(series);
    ASSERT_EQ(series->GetDims(), made->GetDims());
    for (unsigned t = 0; t < unsigned(spec.tilts); ++t)
        ASSERT_TRUE(std::equal(series->GetChunkPointer(t), series->GetChunkPointer(t) + spec.size * spec.size,
                               made->GetChunkPointer(t)))
            << "slice " << t;

    // Centring, rotation by the header's tilt axis, reconstruction.
    TyxMRCstemProcessing processing;
    std::unique_ptr<TyxMRCData> centred(processing.step2_CenterShift(series.get(), true));
    ASSERT_TRUE(centred);
    for (unsigned t = 0; t < unsigned(spec.tilts); ++t) {
        const short* image = centred->GetChunkPointer(t);
        EXPECT_EQ(*std::max_element(image, image + spec.size * spec.size), image[(spec.size / 2) * spec.size + spec.size / 2]) << "beam of slice " << t;
    }
    std::unique_ptr<TyxMRCData> rotated(
        processing.step3_Rotation2TiltAxis(centred.get(), true, centred->header.tiltaxis[0], 2));
    ASSERT_TRUE(rotated);
    std::unique_ptr<TyxMRCData> volume(processing.recoByAngle(rotated.get(), 0.0, 0, true));
    ASSERT_TRUE(volume);
    const std::vector<unsigned> dims = volume->GetDims();
    ASSERT_EQ(dims.size(), 3u);

    // Reflections, with the default options of a new data set.
    Parameter param;
    FindReflexes search;
    double seconds = 0.0;
    std::unique_ptr<ReflexVector> reflexes(search.findAllReflexes(volume.get(), &param, true, &seconds));
    ASSERT_TRUE(reflexes);
    ASSERT_GT(reflexes->size(), 100u);

    // The six steps of the cell determination.
    CalculateCellAlgorithm algorithm;
    ASSERT_GE(algorithm.StepOne_CutOfZeroBeam(reflexes.get(), volume.get(), &param), 0.0);
    std::unique_ptr<CubicGrid<ClusterPoint<double>>> grid(
        algorithm.StepTwo_CalcDiffVectors(&param, reflexes.get(), &seconds, volume.get()));
    ASSERT_TRUE(grid);
    ClusteringOutput clustering;
    ASSERT_GE(algorithm.StepThree_Clustering(&param, grid.get(), &clustering.clusters, &clustering.noise), 0.0);
    ClusterPoint<double> a = zeroVector(), b = zeroVector(), c = zeroVector();
    algorithm.StepFour_FindLinearIndependentVectors(&param, nullptr, &clustering.clusters, &a, &b, &c);
    ClusterPoint<double> a2 = zeroVector(), b2 = zeroVector(), c2 = zeroVector();
    algorithm.StepFive_CalculateNiggliCell(&param, &a, &b, &c, &a2, &b2, &c2);
    algorithm.StepSix_Refinement(&param, &clustering.clusters, &a2, &b2, &c2);

    // The refined vectors become the cell.
    double refined[3][3];
    a2.getData(refined[0]);
    b2.getData(refined[1]);
    c2.getData(refined[2]);
    UnitCell found = CellFrame::cellFromDifferenceVectors(refined[0], refined[1], refined[2],
                                                          double(volume->header.pixelsize[0]), false, true);
    ASSERT_GT(found.getVolume(), 0.0);
    // Right-handed where the reflections lie, as every cell the program makes.
    EXPECT_TRUE(found.isRightHanded());

    // Niggli reduction: the true Niggli cell within 2 % in lengths and 1.5 degrees in angles.
    // Measured right angles come out all a little acute or all a little obtuse, as the noise falls.
    // The reconstructed lattice is a little shorter in the tilt plane than along the tilt axis
    // (about 1.3 % along x and 0.5 % along z in every orientation), which turns the angle between
    // two vectors by up to about a degree.
    ASSERT_NO_FATAL_FAILURE(expectSameNiggliCell(found, cell));

    // Bravais ranking: of the types whose quality index lies within 10 % of the mean squared
    // length, the most symmetric is the crystal's. Its own type measures at most 4 % here (a
    // right angle that comes out acute where the table wants it obtuse costs nothing: the ranking
    // also measures the other sign form); each more symmetric type lies 15 % or more away.
    {
        UnitCell ranked(&found);
        Ranking ranking;
        LatticeSymmetry().determineBravaisLattice(&ranked, &ranking.results, &ranking.conventional);
        ASSERT_EQ(ranking.results.size(), 44u);
        const double tolerance = 0.10 * (found.getA() + found.getB() + found.getC()) / 3.0;
        int best = 0;
        LATTICE::BravaisTypes bestType = LATTICE::NoBravaisType;
        for (const auto* entry : ranking.results) {
            const LATTICE::BravaisTypes type = entry->second->getBravaisType();
            if (entry->first <= tolerance && holohedryOrder(type) > best) {
                best = holohedryOrder(type);
                bestType = type;
            }
        }
        EXPECT_EQ(bestType, crystal.type) << LatticeSymmetry::toStr(bestType);
        for (const UnitCell* conventional : ranking.conventional)
            EXPECT_TRUE(conventional->isRightHanded()) << conventional->getCellInformationAsString();
    }

    // Indexing about the centre of the volume, as the program does.
    double origin[3] = {double(dims[0] / 2), double(dims[1] / 2), double(dims[2] / 2)};
    std::vector<double> lists[8];
    double indexSeconds = 0.0;
    ASSERT_EQ(IndicateWithHKL::indicate(volume.get(), &found, reflexes.get(), origin,
                                        param.getWhichReflectionMiddleShouldUsed(), 0.15, &indexSeconds, &lists[0],
                                        &lists[1], &lists[2], &lists[3], &lists[4], &lists[5], &lists[6],
                                        &lists[7]),
              0);
    std::multiset<Indices> indexedIndices;
    for (const Reflex* r : *reflexes)
        if (r->getH() != Reflex::NotIndexed)
            indexedIndices.insert(Indices(r->getH(), r->getK(), r->getL()));
    const std::size_t indexed = indexedIndices.size();
    EXPECT_GE(double(indexed), 0.9 * double(reflexes->size())) << indexed << " of " << reflexes->size();

    // Each reflection indexed with the indices of the lattice point it was generated from, written in
    // the found cell: its base vectors are whole-number combinations M of the true ones, so the true
    // indices are (h k l) M. The generator's (x, y, z) are the volume's column, row and layer,
    // measured from the beam; the found cell holds them as (y, x, z).
    const double beam[3] = {double(dims[0] / 2), double(dims[1] / 2), (dims[2] - 1) / 2.0};
    double foundRows[3][3];
    found.getBase(foundRows[0], foundRows[1], foundRows[2]);
    CellFrame::exchangeXY(foundRows[0], foundRows[1], foundRows[2]);
    int M[3][3];
    for (int v = 0; v < 3; ++v) {
        double x[3];
        coordinatesIn(rows, foundRows[v], x);
        for (int k = 0; k < 3; ++k) {
            M[v][k] = int(std::lround(x[k]));
            EXPECT_NEAR(x[k], M[v][k], 0.05) << "found vector " << v << " in the true basis";
        }
    }
    ASSERT_EQ(std::fabs(det3(M)), 1.0);
    // The crystal's basis is right-handed, so the indices keep its hand.
    EXPECT_EQ(det3(M), 1.0) << "the found cell is the mirror of a basis of the crystal";
    std::size_t agree = 0;
    for (const Reflex* r : *reflexes) {
        if (r->getH() == Reflex::NotIndexed)
            continue;
        const double p[3] = {r->getCenterInX() - beam[0], r->getCenterInY() - beam[1], r->getCenterInZ() - beam[2]};
        double x[3];
        coordinatesIn(rows, p, x);
        const int f[3] = {r->getH(), r->getK(), r->getL()};
        bool same = true;
        for (int k = 0; k < 3; ++k)
            same = same && f[0] * M[0][k] + f[1] * M[1][k] + f[2] * M[2][k] == int(std::lround(x[k]));
        agree += same ? 1 : 0;
    }
    EXPECT_EQ(agree, indexed);

    // The HKL file: one fixed-column record per h k l of the indexed reflections, sorted (a spot
    // the search found as two peaks is one record).
    const std::string hklName = scratch.file("crystal.hkl");
    ASSERT_TRUE(HKLfileImportExport::saveHKLFile(reflexes.get(), hklName));
    std::ifstream in(hklName, std::ios::binary);
    ASSERT_TRUE(in);
    std::vector<Indices> written;
    std::string line;
    while (std::getline(in, line)) {
        Indices hkl;
        double intensity = 0.0, sigma = 0.0;
        ASSERT_TRUE(readRecord(line, hkl, intensity, sigma)) << "record \"" << line << "\"";
        EXPECT_GT(intensity, 0.0);
        // Both fields are rounded to the format's last digit, at most .1 here.
        EXPECT_NEAR(sigma, std::sqrt(intensity), 0.051);
        written.push_back(hkl);
    }
    const std::set<Indices> distinct(indexedIndices.begin(), indexedIndices.end());
    ASSERT_EQ(written.size(), distinct.size());
    EXPECT_TRUE(std::adjacent_find(written.begin(), written.end(), std::greater_equal<Indices>()) == written.end())
        << "strictly ascending: each h k l once";
    EXPECT_EQ(std::set<Indices>(written.begin(), written.end()), distinct);

    if (readWithCctbx)
        expectCctbxReadsTheRoadsHKLFile(hklName, *reflexes);
}

class MainRoad : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(MainRoad, SyntheticTiltSeriesEndsInAnIndexedHKLFile)
{
    const Crystal& crystal = kCrystals[std::get<0>(GetParam())];
    travelMainRoad(crystal, std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(CrystalsInRandomOrientations, MainRoad,
                         ::testing::Combine(::testing::Range(0, int(std::size(kCrystals))),
                                            ::testing::Range(0, kOrientations)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                             return std::string(kCrystals[std::get<0>(info.param)].name) + "_orientation" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
