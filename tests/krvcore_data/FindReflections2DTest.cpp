// The 2D reflection search: four-connected regions per tilt image, by value or by gradient.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "krvcore/data/FindReflections2D.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/Reflex2d.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/findReflex2d_old.h"
#include "support/LogRecorder.h"
#include "support/Reflex2dLists.h"
#include "support/TiltSeries.h"

namespace {

struct Peak {
    double x, y;
    int slice;
    double intensity;
};

void expectPeaks(const Reflex2dVector* list, const std::vector<Peak>& expected, const char* what)
{
    ASSERT_NE(list, nullptr) << what;
    ASSERT_EQ(list->size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Reflex2d& r = (*list)[i];
        EXPECT_NEAR(r.getX(), expected[i].x, 1e-12) << what << " #" << i;
        EXPECT_NEAR(r.getY(), expected[i].y, 1e-12) << what << " #" << i;
        EXPECT_EQ(r.getSlice(), expected[i].slice) << what << " #" << i;
        EXPECT_NEAR(r.intensity, expected[i].intensity, 1e-9) << what << " #" << i;
    }
}

// Three 8 x 6 images:
//   slice 0: a single pixel 1000 at (5, 1); 600 at (1, 3) and 700 at (2, 4), touching at a corner;
//   slice 1: 900 at (5, 1), the same place as in slice 0; 600 at (3, 2) beside 1800 at (4, 2);
//   slice 2: 500 at (0, 0), exactly the threshold, and 499 at (7, 5), just below it.
std::unique_ptr<TyxMRCData> threeSliceSeries()
{
    auto data = makeTiltSeries(8, 6, {-30.0f, 0.0f, 30.0f});
    setPixel(*data, 0, 5, 1, 1000);
    setPixel(*data, 0, 1, 3, 600);
    setPixel(*data, 0, 2, 4, 700);
    setPixel(*data, 1, 5, 1, 900);
    setPixel(*data, 1, 3, 2, 600);
    setPixel(*data, 1, 4, 2, 1800);
    setPixel(*data, 2, 0, 0, 500);
    setPixel(*data, 2, 7, 5, 499);
    return data;
}

// In slice order, row by row; the side-by-side pair at its value-weighted mean (3*600 + 4*1800) / 2400.
const std::vector<Peak> kThreeSlicePeaks = {
    {5.0, 1.0, 0, 1000.0}, {1.0, 3.0, 0, 600.0}, {2.0, 4.0, 0, 700.0},
    {5.0, 1.0, 1, 900.0},  {3.75, 2.0, 1, 2400.0}, {0.0, 0.0, 2, 500.0},
};

}  // namespace

TEST(FindReflections2D, ValueSearchOnAThreeSliceSeries)
{
    auto data = threeSliceSeries();
    std::unique_ptr<Reflex2dVector> found(FindReflections2D::findReflex2dIntensNew(data.get(), 500.0));
    expectPeaks(found.get(), kThreeSlicePeaks, "threshold 500");

    std::unique_ptr<Reflex2dVector> higher(FindReflections2D::findReflex2dIntensNew(data.get(), 650.0));
    expectPeaks(higher.get(), {{5.0, 1.0, 0, 1000.0}, {2.0, 4.0, 0, 700.0}, {5.0, 1.0, 1, 900.0}, {4.0, 2.0, 1, 1800.0}},
                "threshold 650 drops the 600 pixels");

    std::unique_ptr<Reflex2dVector> fractional(FindReflections2D::findReflex2dIntensNew(data.get(), 499.5));
    EXPECT_EQ(fractional->size(), kThreeSlicePeaks.size()) << "the threshold is compared as a double";
}

TEST(FindReflections2D, EveryEntryPointGivesTheSameList)
{
    auto data = threeSliceSeries();
    std::unique_ptr<Reflex2dVector> reference(FindReflections2D::findReflex2dIntensNew(data.get(), 500.0));
    std::unique_ptr<Reflex2dVector> byPositions(FindReflections2D::findReflection2DPositions(data.get(), true, 500));
    std::unique_ptr<Reflex2dVector> older(findReflex2d_old::findReflex2dIntensNew(data.get(), 500.0));
    std::unique_ptr<Reflex2dVector> olderFind(findReflex2d_old::find2dReflex(data.get(), true, 500));
    findReflex2d_old object(data.get(), nullptr);
    std::unique_ptr<Reflex2dVector> objectFind(object.find2dReflex(true, 500));
    expectSameReflex2dList(reference.get(), byPositions.get(), "findReflection2DPositions");
    expectSameReflex2dList(reference.get(), older.get(), "findReflex2d_old::findReflex2dIntensNew");
    expectSameReflex2dList(reference.get(), olderFind.get(), "findReflex2d_old::find2dReflex");
    expectSameReflex2dList(reference.get(), objectFind.get(), "findReflex2d_old object");

    std::unique_ptr<Reflex2dVector> gradient(FindReflections2D::findReflex2dGradientNew(data.get(), 300.0));
    std::unique_ptr<Reflex2dVector> gradientByPositions(FindReflections2D::findReflection2DPositions(data.get(), false, 300));
    std::unique_ptr<Reflex2dVector> olderGradient(findReflex2d_old::findReflex2dGradientNew(data.get(), 300.0));
    std::unique_ptr<Reflex2dVector> olderFindGradient(findReflex2d_old::find2dReflex(data.get(), false, 300));
    std::unique_ptr<Reflex2dVector> objectGradient(object.find2dReflex(false, 300));
    ASSERT_NE(gradient, nullptr);
    EXPECT_FALSE(gradient->empty());
    expectSameReflex2dList(gradient.get(), gradientByPositions.get(), "gradient: findReflection2DPositions");
    expectSameReflex2dList(gradient.get(), olderGradient.get(), "gradient: findReflex2d_old::findReflex2dGradientNew");
    expectSameReflex2dList(gradient.get(), olderFindGradient.get(), "gradient: findReflex2d_old::find2dReflex");
    expectSameReflex2dList(gradient.get(), objectGradient.get(), "gradient: findReflex2d_old object");
}

TEST(FindReflections2D, GradientSearchOnAPlateauTakesItsRim)
{
    // A 5 x 5 plateau of 100 at columns 2..6, rows 2..6 of a 9 x 9 zero image. Its 3 x 3 inside has
    // gradient 0; its rim (16 pixels of 100) and the ring of zeros around it (gradient 100) form one
    // region whose weight lies on the rim alone: centre (4, 4), intensity 1600, not 2500.
    auto data = makeTiltSeries(9, 9, {0.0f, 10.0f, 20.0f});
    for (int row = 2; row <= 6; ++row)
        for (int column = 2; column <= 6; ++column)
            setPixel(*data, 1, column, row, 100);
    std::unique_ptr<Reflex2dVector> found(FindReflections2D::findReflex2dGradientNew(data.get(), 50.0));
    expectPeaks(found.get(), {{4.0, 4.0, 1, 1600.0}}, "plateau rim");

    std::unique_ptr<Reflex2dVector> byValue(FindReflections2D::findReflex2dIntensNew(data.get(), 50.0));
    expectPeaks(byValue.get(), {{4.0, 4.0, 1, 2500.0}}, "the value search takes the whole plateau");

    // A step at the plateau's right edge: 300 at column 6 makes the weights uneven.
    for (int row = 2; row <= 6; ++row)
        setPixel(*data, 1, 6, row, 300);
    std::unique_ptr<Reflex2dVector> step(FindReflections2D::findReflex2dGradientNew(data.get(), 150.0));
    // Gradient >= 150: column 6 (values 300), column 7 beside it (0), and column 5 (|100 - 300|);
    // rows 1 and 7 next to column 6 too. Weights: column 6 carries 5 * 300, column 5 carries
    // 5 * 100, so x = (6 * 1500 + 5 * 500) / 2000 = 5.75, y = 4.
    expectPeaks(step.get(), {{5.75, 4.0, 1, 2000.0}}, "uneven plateau");
}

TEST(FindReflections2D, ThresholdAtOrBelowZeroMakesOneRegionPerImage)
{
    auto data = makeTiltSeries(4, 3, {0.0f, 0.0f});
    setPixel(*data, 1, 3, 2, 60);
    std::unique_ptr<Reflex2dVector> found(FindReflections2D::findReflex2dIntensNew(data.get(), 0.0));
    // An all-zero image sums to 0, which divides as 1: position (0, 0), intensity 1.
    expectPeaks(found.get(), {{0.0, 0.0, 0, 1.0}, {3.0, 2.0, 1, 60.0}}, "threshold 0");
    std::unique_ptr<Reflex2dVector> negative(FindReflections2D::findReflex2dIntensNew(data.get(), -5.0));
    expectPeaks(negative.get(), {{0.0, 0.0, 0, 1.0}, {3.0, 2.0, 1, 60.0}}, "threshold -5");
}

TEST(FindReflections2D, NegativeValuesLowerTheSums)
{
    // One row -300, 0, 100: sum -200, column sum 0 * -300 + 2 * 100 = 200, so x = -1, outside the region.
    auto data = makeTiltSeries(3, 1, {0.0f});
    setPixel(*data, 0, 0, 0, -300);
    setPixel(*data, 0, 2, 0, 100);
    std::unique_ptr<Reflex2dVector> found(FindReflections2D::findReflex2dIntensNew(data.get(), -1000.0));
    expectPeaks(found.get(), {{-1.0, 0.0, 0, -200.0}}, "negative sum");
}

TEST(FindReflections2D, OnePixelImageHasGradientZero)
{
    auto data = makeTiltSeries(1, 1, {0.0f, 0.0f});
    setPixel(*data, 0, 0, 0, 7);
    setPixel(*data, 1, 0, 0, -3);
    std::unique_ptr<Reflex2dVector> atZero(FindReflections2D::findReflex2dGradientNew(data.get(), 0.0));
    expectPeaks(atZero.get(), {{0.0, 0.0, 0, 7.0}, {0.0, 0.0, 1, -3.0}}, "gradient 0 >= 0");
    std::unique_ptr<Reflex2dVector> above(FindReflections2D::findReflex2dGradientNew(data.get(), 0.5));
    expectPeaks(above.get(), {}, "gradient 0 < 0.5");
}

TEST(FindReflections2D, GradientLooksAtAllEightNeighboursButGrowsOverFour)
{
    // 1000 at (2, 2) of a 5 x 5 zero image: the pixel and its eight neighbours have gradient 1000
    // and form one four-connected 3 x 3 block; the weight lies on the bright pixel.
    auto data = makeTiltSeries(5, 5, {0.0f});
    setPixel(*data, 0, 2, 2, 1000);
    std::unique_ptr<Reflex2dVector> found(FindReflections2D::findReflex2dGradientNew(data.get(), 500.0));
    expectPeaks(found.get(), {{2.0, 2.0, 0, 1000.0}}, "single bright pixel");

    // In a corner, only the three neighbours inside the image count.
    auto corner = makeTiltSeries(3, 3, {0.0f});
    setPixel(*corner, 0, 2, 2, -40);
    std::unique_ptr<Reflex2dVector> edge(FindReflections2D::findReflex2dGradientNew(corner.get(), 40.0));
    // (2,2) and its neighbours (1,1), (2,1), (1,2) pass; they join over (2,1) and (1,2).
    expectPeaks(edge.get(), {{2.0, 2.0, 0, -40.0}}, "corner");
}

TEST(FindReflections2D, UnsearchableDataSetsGiveNullWithAnError)
{
    LogRecorder log;
    EXPECT_EQ(FindReflections2D::findReflex2dIntensNew(nullptr, 500.0), nullptr);
    EXPECT_EQ(FindReflections2D::findReflex2dGradientNew(nullptr, 500.0), nullptr);
    EXPECT_EQ(FindReflections2D::findReflection2DPositions(nullptr, true, 500), nullptr);
    EXPECT_EQ(FindReflections2D::findAllReflections(nullptr, true, nullptr, 0.0, false, 0.0, 0.0), nullptr);
    EXPECT_EQ(log.count(KRV::Error), 4);

    struct Stored : TyxMRCData {
        Stored(std::vector<unsigned int> dims, StorageMethod method) { Init(std::move(dims), method); }
    };
    Stored oneChunk({4, 3, 2}, OneChunk);
    Stored flat({4, 3}, SliceChunks);
    TyxMRCData empty;
    EXPECT_EQ(FindReflections2D::findReflex2dIntensNew(&oneChunk, 500.0), nullptr);
    EXPECT_TRUE(log.contains("not stored one chunk per image", KRV::Error));
    EXPECT_EQ(FindReflections2D::findReflex2dGradientNew(&flat, 500.0), nullptr);
    EXPECT_EQ(findReflex2d_old::findReflex(&empty, true, 500), nullptr);
    EXPECT_EQ(log.count(KRV::Error), 7);
}

TEST(FindReflections2D, FindAllReflectionsLiftsTheValueOrGradientSearchAt500)
{
    // 8 x 6 images, centre (4, 3); slice 1 has tilt 0, slice 0 has -30.
    auto data = threeSliceSeries();
    double seconds = -1.0;
    LogRecorder log;
    std::unique_ptr<ReflexVector> found(
        FindReflections2D::findAllReflections(data.get(), true, &seconds, 1.0, true, 2.0, 3.0));
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->size(), kThreeSlicePeaks.size());
    EXPECT_GE(seconds, 0.0);
    EXPECT_LT(seconds, 60.0);
    EXPECT_EQ(std::floor(seconds), seconds) << "whole seconds";
    EXPECT_TRUE(log.contains("<< FindReflections2D::findAllReflections", KRV::Debug));
    const double c30 = std::sqrt(3.0) / 2.0;
    // (5, 1) of slice 0: u = 1, v = -2 at -30 degrees.
    EXPECT_NEAR((*found)[0]->getCenterInX(), c30, 1e-12);
    EXPECT_NEAR((*found)[0]->getCenterInY(), -2.0, 1e-12);
    EXPECT_NEAR((*found)[0]->getCenterInZ(), -0.5, 1e-12);
    // The pair of slice 1 at (3.75, 2): u = -0.25, v = -1 at 0 degrees.
    EXPECT_NEAR((*found)[4]->getCenterInX(), -0.25, 1e-12);
    EXPECT_NEAR((*found)[4]->getCenterInY(), -1.0, 1e-12);
    EXPECT_NEAR((*found)[4]->getCenterInZ(), 0.0, 1e-12);
    for (Reflex* r : *found)
        EXPECT_EQ(r->getIntensity(), 1.0);

    // By gradient: the lone 1000 pixel of a 5 x 5 image at 90 degrees, u = 1, v = 0.
    auto single = makeTiltSeries(5, 5, {90.0f});
    setPixel(*single, 0, 3, 2, 1000);
    std::unique_ptr<ReflexVector> byGradient(
        FindReflections2D::findAllReflections(single.get(), false, nullptr, 0.0, false, 0.0, 0.0));
    ASSERT_NE(byGradient, nullptr);
    ASSERT_EQ(byGradient->size(), 1u);
    EXPECT_NEAR((*byGradient)[0]->getCenterInX(), 0.0, 1e-12);
    EXPECT_NEAR((*byGradient)[0]->getCenterInY(), 0.0, 1e-12);
    EXPECT_NEAR((*byGradient)[0]->getCenterInZ(), 1.0, 1e-12);
}

namespace {
struct BinRecorder : Reflex {
    explicit BinRecorder(std::vector<int>* calls) : Reflex(2.0, 4.0, 6.0), calls(calls) {}
    void bin(int factor) override { calls->push_back(factor); }
    std::vector<int>* calls;
};
struct ObserverProbe : FindReflections2D {
    TyxProgressObserver* observer() const { return m_observer; }
};
struct NullObserver : TyxProgressObserver {
    void updateStep(int) override {}
    void logMessage(const char*, Tyx::MessageType) override {}
};
}  // namespace

TEST(FindReflections2D, BinAngleAndAssignmentUnderBothNames)
{
    std::vector<int> calls;
    ReflexVector list;
    list.push_back(new BinRecorder(&calls));
    list.push_back(nullptr);
    list.push_back(new BinRecorder(&calls));
    FindReflections2D::binReflexVector(&list);
    findReflex2d_old::binReflexVector(&list);
    EXPECT_EQ(calls, std::vector<int>({1, 1, 1, 1}));
    FindReflections2D::binReflexVector(nullptr);

    // a0 = 0.5, a2 = 0, b = c = 1: K = 0.25, Z = sqrt(1 - K^2), X = K, so the angle is asin(0.25).
    double v[3] = {0.5, 123.0, 0.0};
    EXPECT_NEAR(FindReflections2D::getAnglebyCell(nullptr, v, 1.0, 1.0), std::asin(0.25), 1e-12);
    EXPECT_NEAR(findReflex2d_old::getAnglebyCell(nullptr, v, 1.0, 1.0), std::asin(0.25), 1e-12);
    EXPECT_TRUE(std::isnan(FindReflections2D::getAnglebyCell(nullptr, nullptr, 1.0, 1.0)));

    NullObserver watcher;
    ObserverProbe source;
    source.registerObserver(&watcher);
    ObserverProbe target;
    EXPECT_EQ(target.observer(), nullptr);
    target = source;
    EXPECT_EQ(target.observer(), &watcher);
}
