/*
 * Finds the in-plane angle of the tilt axis by trial. Each search checks its arguments, prepares
 * its input (a series halved to working size, or 2D peaks picked once) and gives runTrials a range
 * of angles; evaluateTiltAxis then turns the input by each angle, gets 3D reflections and scores
 * the directions of their difference vectors. Trials share m_bestScore and m_bestAngle, and the
 * automatic search centres its next pass on the latter. The input members must be set and initStat
 * run before the first trial, and a halved copy is released after the last. Logs, plots and the
 * returned angle come from what the trials stored.
 */
#include "krvcore/cell/KRVTiltAxisRefinement.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <utility>

#include "krvcore/cell/DirectionHistogram.h"
#include "krvcore/data/FindReflections2D.h"
#include "krvcore/data/FindReflexes.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflectionTransformation.h"
#include "krvcore/data/Reflex2d.h"
#include "krvcore/data/ReflexMerger2d.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/TyxMRCstemProcessing.h"
#include "tyxcore/datamodel/TyxPoint.h"
#include "tyxcore/opencv/TyxOpenCV.h"

namespace {

// The direction histogram of every trial.
const int kHistogramSize = 512;
// The 3D searches reconstruct a volume per trial; wider series are halved to this width first.
const unsigned int kLargestWorkingWidth = 256;
// The coarse pass of the automatic search, and how many steps each finer pass reaches either side.
const double kCoarseStart = -90.0;
// Also the largest angle the 2D search reaches, which is why it goes to refuseArguments there. The
// automatic search can go beyond it, because its finer passes are centred on the best angle and
// are not clipped.
const double kCoarseEnd = 90.0;
// From -90 to 90 by 5 makes 37 coarse trials, whose angles are exact in float.
const double kCoarseStep = 5.0;
// Ten steps either side are nominally 21 trials. The 1 degree pass covers 10 degrees either side
// of the best coarse angle, two coarse steps; each later pass covers one step of the pass before
// it, such as 1 degree either side by 0.1.
const double kFinePassHalfWidth = 10.0;

const char* const kBanner = "==============================================";

std::string text(double value)
{
    return numberToString<double>(value);
}

// The trial angle is a float that grows by the step: a step below the float spacing of the
// largest angle the loop reaches would leave it standing and the loop would never end.
bool stepMovesAngle(double step, double largestAngle)
{
    // Written as a negation so that a not-a-number step is refused along with zero and negative
    // ones.
    if (!(step > 0.0) || !std::isfinite(largestAngle))
        return false;
    // Float spacing grows with the magnitude, so the largest angle covers the smaller ones. At 90
    // the next float is 2^-17 away, about 0.0000076: a step of 0.00001 passes and one of 0.000001
    // is refused.
    const float top = std::fabs(float(largestAngle));
    const double spacing = double(std::nextafter(top, HUGE_VALF)) - double(top);
    return step >= spacing;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    // steady_clock does not jump when the system time is set, so a long search gets its true
    // duration. 1234 ms come back as 1.234.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return double(elapsed.count()) / 1000.0;
}

}  // namespace

// m_bestScore must start at 0.0: a trial wins only with a higher score, and bestAngleOrFailure
// takes a score still at 0.0 as the sign that no trial scored.
KRVTiltAxisRefinement::KRVTiltAxisRefinement()
    : m_processing(nullptr),
      m_logger(KRVLogger::getInstance()),
      m_currentSeries(nullptr),
      m_reflexes2d(nullptr),
      m_bestScore(0.0),
      m_largestHistogramMaximum(0),
      m_bestAngle(0.0)
{
    m_logger->log(">> constructor KRVTiltAxisRefinement", KRV::Debug, KRV::ObjectControl);
    m_processing = new TyxMRCstemProcessing();
    m_plotFolder = "";
    m_logger->log("<< constructor KRVTiltAxisRefinement", KRV::Debug, KRV::ObjectControl);
}

// Deletes the processing object and the peak list, which this object owns. m_currentSeries is left
// alone: the 3D searches release their halved copy themselves, and the 2D search points it at the
// caller's series.
KRVTiltAxisRefinement::~KRVTiltAxisRefinement()
{
    m_logger->log(">> destructor KRVTiltAxisRefinement", KRV::Debug, KRV::ObjectControl);
    m_logger->log(" deleting TyxMRCstemProcessing instance ...", KRV::Debug);
    delete m_processing;
    m_logger->log(" deleting Reflex2dVector points ...", KRV::Debug);
    delete m_reflexes2d;
    m_logger->log("<< destructor KRVTiltAxisRefinement", KRV::Debug, KRV::ObjectControl);
}

// The destructor deletes m_processing and m_reflexes2d, so the copy needs its own of both; shared
// ones would be deleted twice. The logger and the series pointer are taken over as they are. Best
// score and trial lists come along too, so a search on the copy goes on from the results of the
// original.
KRVTiltAxisRefinement::KRVTiltAxisRefinement(const KRVTiltAxisRefinement& other)
    : TyxProgressObservable(other),
      m_processing(new TyxMRCstemProcessing()),
      m_logger(other.m_logger),
      m_currentSeries(other.m_currentSeries),
      m_reflexes2d(other.m_reflexes2d ? new Reflex2dVector(*other.m_reflexes2d) : nullptr),
      m_trialAngles(other.m_trialAngles),
      m_scores(other.m_scores),
      m_histogramMaxima(other.m_histogramMaxima),
      m_bestScore(other.m_bestScore),
      m_largestHistogramMaximum(other.m_largestHistogramMaximum),
      m_bestAngle(other.m_bestAngle),
      m_plotGenerator(other.m_plotGenerator),
      m_plotFolder(other.m_plotFolder)
{
    for (int i = 0; i < 5; ++i)
        m_statistics[i] = other.m_statistics[i];
}

KRVTiltAxisRefinement& KRVTiltAxisRefinement::operator=(const KRVTiltAxisRefinement& other)
{
    if (this == &other)
        return *this;
    // The new list is made before the old one goes: if copying throws, this object still holds its
    // own list. m_processing is not assigned, since each object keeps the one it made.
    Reflex2dVector* reflexes = other.m_reflexes2d ? new Reflex2dVector(*other.m_reflexes2d) : nullptr;
    delete m_reflexes2d;
    m_reflexes2d = reflexes;
    TyxProgressObservable::operator=(other);
    m_logger = other.m_logger;
    m_currentSeries = other.m_currentSeries;
    m_trialAngles = other.m_trialAngles;
    m_scores = other.m_scores;
    m_histogramMaxima = other.m_histogramMaxima;
    m_bestScore = other.m_bestScore;
    m_largestHistogramMaximum = other.m_largestHistogramMaximum;
    m_bestAngle = other.m_bestAngle;
    m_plotGenerator = other.m_plotGenerator;
    m_plotFolder = other.m_plotFolder;
    for (int i = 0; i < 5; ++i)
        m_statistics[i] = other.m_statistics[i];
    return *this;
}

// Prepares the plot tables before the first trial. The slot numbers are fixed between three
// methods: evaluateTiltAxis appends to slots 0 and 2, the angle to column 0 and the value to
// column 1, which needs the two columns made here, and finishStatistics plots the same two slots.
void KRVTiltAxisRefinement::initStat()
{
    static const char* const names[5] = {
        "differenceVectorSpace_histogram_variance", "differenceVectorSpace_histogram_variance2",
        "differenceVectorSpace histogram_maxValue", "differenceVectorSpace histogram_maxValue",
        "3d volume compactness"};
    m_plotGenerator.plots.clear();
    m_plotGenerator.setLogID();
    for (int i = 0; i < 5; ++i) {
        m_statistics[i].name = names[i];
        m_statistics[i].setColumnCount(2);
    }
}

// Turns the trial tables into plot files after the last trial. The three numbers only go into the
// title: start, end and step of the scan, which in the automatic search are those of its last
// pass. A failed write is logged and does not change the angle found.
void KRVTiltAxisRefinement::finishStatistics(std::string name, double first, double second, double third)
{
    for (int i = 0; i < 4; ++i) {
        // Finer passes append angles that lie between the coarse ones, so the rows have to be put
        // in angle order before they are plotted.
        m_statistics[i].sortRows(0);
        m_statistics[i].normalizeColumn(1, 0, 1.0f);
    }
    // At most the first 15 characters of the name are used. A shorter one is taken whole, since
    // substr from position 0 does not throw.
    const std::string title = name.substr(0, 15) + "_R" + text(first) + "_" + text(second) + "_Step" +
                              text(third) + "_searchTiltAxis_plots";
    TyxPlot plot(title);
    plot.data.push_back(m_statistics[0]);
    plot.data.push_back(m_statistics[2]);
    m_plotGenerator.plots.push_back(plot);
    m_logger->log("erstelle GnuPlot Graphen...", KRV::Debug);
    if (!m_plotGenerator.genPlots(m_plotFolder))
        m_logger->log("KRVTiltAxisRefinement: the statistics plot files of " + title + " could not be written.",
                      KRV::Error);
    m_logger->log("fertig", KRV::Debug);
}

// Walks the three lists with one index. That holds because evaluateTiltAxis appends to all three
// together or, when a trial fails early, to none. The angles appear in the order they were tried,
// not sorted.
void KRVTiltAxisRefinement::result_logging()
{
    m_logger->log("### diffVecVariance ###", KRV::Debug);
    for (std::size_t i = 0; i < m_trialAngles.size(); ++i)
        m_logger->log(" Angle " + numberToString<float>(m_trialAngles[i]) + " : " + numberToString<float>(m_scores[i]),
                      KRV::Debug);
    m_logger->log("### diffVecMaxHisto ###", KRV::Debug);
    for (std::size_t i = 0; i < m_trialAngles.size(); ++i)
        m_logger->log(" Angle " + numberToString<float>(m_trialAngles[i]) + " : " +
                          numberToString<float>(m_histogramMaxima[i]),
                      KRV::Debug);
}

// True means refuse. The series is checked before a caller reads its width, and the step is
// checked against the largest magnitude the trial angle can reach, so that the loop in runTrials
// comes to its end.
bool KRVTiltAxisRefinement::refuseArguments(const std::string& search, TyxMRCData* series, double step,
                                            double largestAngle)
{
    if (!series) {
        m_logger->log(search + ": no tilt series given.\n", KRV::Error);
        return true;
    }
    if (!stepMovesAngle(step, largestAngle)) {
        m_logger->log(search + ": the angular step " + text(step) +
                          " must be a positive number that moves a trial angle of " + text(largestAngle) +
                          " degree.\n",
                      KRV::Error);
        return true;
    }
    return false;
}

// Halves until the width fits: 1024 goes to 512 and then to 256. Only copies made here are
// deleted, never the caller's series, which is what current still is in the first round. A series
// that is small enough comes back as the caller's own pointer, so the result must be given up
// through releaseWorkingSeries and not by a plain delete.
TyxMRCData* KRVTiltAxisRefinement::halvedToWorkingSize(TyxMRCData* series)
{
    TyxMRCData* current = series;
    while (current->GetDimSize(0) > kLargestWorkingWidth) {
        TyxMRCData* half = m_processing->DownsampleImageStack(current, true, 0);
        // The copy of the round before is finished with once the next halving has run. It goes
        // before the check for null, so a failed halving leaves no copy behind.
        if (current != series) {
            m_logger->log("delete temporary dataset", KRV::Debug);
            delete current;
        }
        if (!half)
            return nullptr;
        current = half;
        m_logger->log("input volume rebinned to " + numberToString<unsigned int>(current->GetDimSize(0)), KRV::Debug);
    }
    return current;
}

// Comparing with the caller's pointer tells a halved copy from the series itself, so the argument
// has to be the pointer that went into halvedToWorkingSize. The member is cleared either way,
// which makes a second call do nothing.
void KRVTiltAxisRefinement::releaseWorkingSeries(TyxMRCData* callersSeries)
{
    if (m_currentSeries && m_currentSeries != callersSeries) {
        m_logger->log("rebinned volume deleted", KRV::Debug);
        delete m_currentSeries;
    }
    m_currentSeries = nullptr;
}

// The next angle is summed in double and rounded to float, so with a step such as 0.1 a trial can
// lie slightly off its nominal angle. The count includes trials that failed early in
// evaluateTiltAxis. Cancelling is looked at after a trial, so what was scored until then still
// counts. The template is defined in this .cpp, so only code here can instantiate it.
template <typename BeforeTrial>
int KRVTiltAxisRefinement::runTrials(double start, double end, double step, const std::string& folder, bool use2D,
                                     bool pollCancel, BeforeTrial beforeTrial)
{
    int trials = 0;
    for (float angle = float(start); angle <= end; angle = float(angle + step)) {
        m_logger->log("========== angle: " + numberToString<float>(angle) + "  ==============", KRV::Normal);
        beforeTrial(trials);
        evaluateTiltAxis(angle, folder, use2D);
        ++trials;
        if (pollCancel && canceled())
            break;
    }
    return trials;
}

float KRVTiltAxisRefinement::searchTiltAxisAutomated3D(TyxMRCData* series, std::string name, std::string folder,
                                                       double accuracy)
{
    const std::string self = "KRVTiltAxisRefinement::searchTiltAxisAutomated3D";
    m_logger->log("start method searchTiltAxisAutomated (class KRVTiltAxisRefinement) with  angular accuracy " +
                      text(accuracy) + " degree \n",
                  KRV::Normal);
    if (folder.empty()) {
        m_logger->log("KRVTiltAxisRefinement::searchTiltAxisAutomated: folderName2SaveResults ==  \n", KRV::Error);
        return kSearchFailed;
    }
    // Must come before the loop below: from 0 or a negative accuracy, multiplying by 10 would
    // never reach 1.0. The negation also turns away not-a-number.
    if (!(accuracy > 0.0)) {
        m_logger->log(self + ": the angular accuracy " + text(accuracy) + " must be a positive number.\n", KRV::Error);
        return kSearchFailed;
    }
    // One coarse pass and one of 1 degree, plus one for every factor of ten it takes to bring the
    // accuracy up to 1. An accuracy of 0.1 gives 3 passes with steps of 5, 1 and 0.1; 0.5 gives
    // the same 3, as the last step is the next finer power of ten.
    int iterations = 2;
    for (double a = accuracy; a < 1.0; a *= 10.0)
        ++iterations;
    // Every pass after the coarse one reaches at most ten of its steps beyond the best angle so far.
    double reach = kCoarseEnd;
    // For 3 passes the reach is 90 + 10 + 1 = 101 degrees: a best angle at the edge lets the finer
    // passes run past 90.
    for (int i = 1; i < iterations; ++i)
        reach += kFinePassHalfWidth * std::pow(10.0, 1 - i);
    // The step checked is that of the last and finest pass, 0.1 for 3 passes. If that one moves
    // the angle, the coarser ones do too.
    if (refuseArguments(self, series, std::pow(10.0, 1 - (iterations - 1)), reach))
        return kSearchFailed;

    const auto startTime = std::chrono::steady_clock::now();
    m_logger->log("iterations = " + numberToString<int>(iterations), KRV::Debug);
    // For 3 passes this is 79: 37 coarse trials and 21 in each of the two finer passes.
    const int steps = 20 * iterations + 19;
    m_logger->log("steps = " + numberToString<int>(steps), KRV::Debug);
    setSteps(steps, " ");
    updateStep(0);

    m_currentSeries = halvedToWorkingSize(series);
    if (!m_currentSeries) {
        m_logger->log("KRVTiltAxisRefinement::searchTiltAxisAutomated3D: rebinning failed!", KRV::Warning);
        return kSearchFailed;
    }
    initStat();

    int trialsDone = 0;
    double start = kCoarseStart, end = kCoarseEnd, step = kCoarseStep;
    for (int i = 0; i < iterations; ++i) {
        if (i > 0) {
            step = std::pow(10.0, 1 - i);
            // Centred on the best angle of all passes so far, not just of the previous one. With a
            // best coarse angle of 35 the next pass runs from 25 to 45 by 1; if 37 wins there, the
            // third runs from 36 to 38 by 0.1.
            start = m_bestAngle - kFinePassHalfWidth * step;
            end = m_bestAngle + kFinePassHalfWidth * step;
        }
        m_logger->log(std::string(kBanner) + "\n=== Iteration " + numberToString<int>(i) + " start " + text(start) +
                          " end " + text(end) + " stepsize " + text(step) + "\n" + kBanner,
                      KRV::Normal);
        // The callback reads trialsDone while the pass runs, and the sum only grows once the pass
        // has returned: progress in the second pass starts from the 37 coarse trials.
        trialsDone += runTrials(start, end, step, folder, false, false,
                                [&](int done) { updateStep(trialsDone + done); });
    }

    // No trial follows, so the halved copy can go before the reports are made; they use only the
    // stored lists and tables.
    releaseWorkingSeries(series);
    m_logger->log("Automated tilt axis search completed in " + text(secondsSince(startTime)) + " seconds.",
                  KRV::Normal);
    result_logging();
    finishStatistics(name, start, end, step);
    updateStep(trialsDone);
    return bestAngleOrFailure(self);
}

float KRVTiltAxisRefinement::searchTiltAxisManual3D(TyxMRCData* series, std::string name, std::string folder,
                                                    double start, double end, double step)
{
    const std::string self = "KRVTiltAxisRefinement::searchTiltAxisManual";
    m_logger->log("start method searchTiltAxis (class KRVTiltAxisRefinement) with start angle " + text(start) +
                      " end angle " + text(end) + " (degree) and stepsize " + text(step) + " degree \n",
                  KRV::Normal);
    if (folder.empty()) {
        m_logger->log("KRVTiltAxisRefinement::searchTiltAxisManual: folderName2SaveResults ==  \n", KRV::Error);
        return kSearchFailed;
    }
    // Needed besides refuseArguments, because the std::max below can pass over a not-a-number end:
    // std::max(5, NaN) gives 5, which would be accepted as the largest angle.
    if (!std::isfinite(start) || !std::isfinite(end)) {
        m_logger->log(self + ": the range " + text(start) + " to " + text(end) + " is not a range of angles.\n",
                      KRV::Error);
        return kSearchFailed;
    }
    if (refuseArguments(self, series, step, std::max(std::fabs(start), std::fabs(end))))
        return kSearchFailed;

    // An end below the start runs no trial: no negative count of trial steps.
    const int steps = int(std::max(0.0, std::ceil((end - start) / step))) + 4;
    // From -10 to 10 by 5 the count is 4 + 4 = 8: steps 1 and 2 for the preparation, 3 to 7 before
    // the five trials, and 8 when all is done.
    setSteps(steps, " ");
    updateStep(1);
    const auto startTime = std::chrono::steady_clock::now();

    m_currentSeries = halvedToWorkingSize(series);
    if (!m_currentSeries) {
        m_logger->log("KRVTiltAxisRefinement::searchTiltAxisManual: rebinning failed!", KRV::Warning);
        return kSearchFailed;
    }
    initStat();
    updateStep(2);

    // The true is pollCancel: a cancelled scan still goes through the reports below and returns
    // the best angle of the trials it finished.
    runTrials(start, end, step, folder, false, true, [&](int done) { updateStep(3 + done); });

    releaseWorkingSeries(series);
    m_logger->log("Completed in " + text(secondsSince(startTime)) + " seconds.", KRV::Normal);
    result_logging();
    finishStatistics(name, start, end, step);
    updateStep(steps);
    return bestAngleOrFailure(self);
}

float KRVTiltAxisRefinement::searchTiltAxis2dBruteForce(TyxMRCData* series, std::string name, std::string folder,
                                                        double step)
{
    const std::string self = "KRVTiltAxisRefinement::searchTiltAxis2dBruteForce";
    m_logger->log("start method ssearchTiltAxis2dBruteForce (class KRVTiltAxisRefinement) with  angular accuracy " +
                      text(step) + " degree \n",
                  KRV::Normal);
    if (folder.empty()) {
        m_logger->log(self + ": folderName2SaveResults ==  \n", KRV::Error);
        return kSearchFailed;
    }
    if (refuseArguments(self, series, step, kCoarseEnd))
        return kSearchFailed;

    // The peaks are searched at full size, without halving, so this is the caller's pointer and
    // must not be deleted. The trials need it for turning the peaks and for lifting them to 3D.
    m_currentSeries = series;
    const auto startTime = std::chrono::steady_clock::now();
    // Peaks of an earlier search are freed first, and the pointer is replaced at once. The new
    // list stays with the object until the next 2D search, an assignment or the destructor.
    delete m_reflexes2d;
    m_reflexes2d = FindReflections2D::findReflection2DPositions(series, true, 500);
    if (!m_reflexes2d) {
        m_logger->log(self + ": points == NULL \n", KRV::Error);
        return kSearchFailed;
    }
    // Without a peak every trial would score 0.0, and 0.0 would come back as if the axis lay there.
    if (m_reflexes2d->empty()) {
        m_logger->log(self + ": no 2D peak of value 500 or more in the tilt series.\n", KRV::Error);
        return kSearchFailed;
    }
    std::cout << "points->size() " << m_reflexes2d->size();

    const int steps = int(180.0 / step);
    m_logger->log("steps = " + numberToString<int>(steps), KRV::Debug);
    setSteps(steps, " ");
    updateStep(0);
    initStat();
    m_logger->log(std::string(kBanner) + "\n start " + text(kCoarseStart) + " end " + text(kCoarseEnd) +
                      " stepsize " + text(step) + "\n" + kBanner,
                  KRV::Normal);

    const int trialsDone =
        runTrials(kCoarseStart, kCoarseEnd, step, folder, true, false, [&](int done) { updateStep(done); });

    m_logger->log("Automated tilt axis search completed in " + text(secondsSince(startTime)) + " seconds.",
                  KRV::Normal);
    result_logging();
    finishStatistics(name, kCoarseStart, kCoarseEnd, step);
    updateStep(trialsDone);
    return bestAngleOrFailure(self);
}

float KRVTiltAxisRefinement::bestAngleOrFailure(const std::string& search)
{
    // The best angle moves only for a score above the best so far, which starts at 0.0: without a
    // scored trial it would still be its initial 0.0, an angle no trial chose.
    if (m_bestScore > 0.0)
        return float(m_bestAngle);
    m_logger->log(search + ": no trial angle scored (no difference vectors of reflections in any trial): the tilt "
                           "axis cannot be found in this series.\n",
                  KRV::Warning);
    return kSearchFailed;
}

// Runs one trial and stores its outcome. A trial that fails on the way logs it and returns before
// anything is stored, so the search goes on with the next angle and the result lists stay in step
// with each other.
void KRVTiltAxisRefinement::evaluateTiltAxis(float angle, std::string folder, bool use2D)
{
    Parameter parameter;
    std::unique_ptr<ReflexVector> reflections;
    if (!use2D) {
        // Each trial turns the same unturned series, so rounding from one rotation does not build
        // up in the next. The unique_ptr deletes the turned series while m_currentSeries is used
        // again, so the call has to hand back a data set of its own.
        std::unique_ptr<TyxMRCData> rotated(m_processing->step3_Rotation2TiltAxis(m_currentSeries, true, angle, 0));
        if (!rotated) {
            m_logger->log("ERRORRRRRRR rotated == 0 \n", KRV::Error);
            m_logger->log("ERRORRRRRRRRRR vol == 0 \n", KRV::Error);
            return;
        }
        // Nothing of the trial reads the histogram of the volume's values.
        std::unique_ptr<TyxMRCData> volume(m_processing->recoByAngleWithoutSummary(rotated.get(), 0.0, 0, true));
        // The turned series is finished with once the volume has been reconstructed. Freeing it
        // here keeps the two from being held together through the reflection search.
        rotated.reset();
        if (!volume) {
            m_logger->log("ERRORRRRRRRRRR vol == 0 \n", KRV::Error);
            return;
        }
        parameter.setThreshold(125.0);
        parameter.setMinCountOfVoxel(3);
        FindReflexes finder;
        reflections.reset(finder.findAllReflexes(volume.get(), &parameter, true, nullptr));
    } else {
        if (!m_reflexes2d) {
            m_logger->log("ERRORRRRRRRRRR vol == 0 \n", KRV::Error);
            return;
        }
        // Every trial turns the peaks as the peak search found them. The peaks turn the other way
        // round than the images do (clockwise as displayed for a positive angle), so they are
        // turned by minus the angle: a trial angle then means what it means in the 3D searches and
        // the best angle can be handed to the rotation of the series.
        Reflex2dVector turned(*m_reflexes2d);
        ReflectionTransformation::rotate2DReflectionsInImagePlane(&turned, -double(angle), m_currentSeries);
        reflections.reset(ReflectionTransformation::transformTo3DPositions(&turned, m_currentSeries));
        if (!reflections) {
            m_logger->log("KRVTiltAxisRefinement::searchTiltAxis2dBruteForce: reflexVector == NULL \n", KRV::Error);
        } else {
            std::cout << "reflexVector->size() " << reflections->size() << "\n";
            ReflexMerger2d::mergeReflexes(reflections.get(), 20);
            std::cout << "reflexVector->size() after merge " << reflections->size() << "\n";
        }
    }
    if (!reflections) {
        std::cout << "reflexVector == NULL!" << "\n";
        m_logger->log("ERROR: reflexVector == NULL !!!!\n", KRV::Error);
        return;
    }

    // The difference vectors are only counted into the histogram: they are not kept as a list.
    parameter.setMinLength(30.5);
    parameter.setMaxLength(1000.0);
    // A new zeroed histogram of 512 × 512 = 262144 cells per trial, so no counts carry over from
    // the angle before.
    std::vector<int> histogram(std::size_t(kHistogramSize) * kHistogramSize, 0);
    int count = 0;
    const float score = DirectionHistogram::ofHalfSpaceDifferences(reflections.get(), parameter, histogram.data(),
                                                                   kHistogramSize, kHistogramSize, &count);
    // Strictly greater: of equal scores the angle tried first stays, so a finer pass that meets
    // the best angle again does not move it. A not-a-number score fails the comparison and cannot
    // win.
    if (score > m_bestScore) {
        m_bestScore = score;
        m_bestAngle = angle;
    }
    if (count > m_largestHistogramMaximum)
        m_largestHistogramMaximum = count;

    m_logger->log("image names ", KRV::Debug);
    const std::string picture = folder + "diffVectorHistogramm_RotAngle_" + numberToString<float>(angle);
    m_logger->log(picture + ".png", KRV::Debug);
    m_logger->log(picture + ".jpeg", KRV::Debug);
    if (TyxOpenCV::SaveImageWithEqualizeHist(histogram.data(), kHistogramSize, kHistogramSize, picture + ".jpeg"))
        m_logger->log("save JPEG done.", KRV::Debug);
    else  // a Warning, not an Error: the program opens a message box for every Error, and this is per trial
        m_logger->log("KRVTiltAxisRefinement: the direction histogram " + picture + ".jpeg could not be written.",
                      KRV::Warning);

    // A trial with a score of 0 is still listed, unlike one that returned early above, so the
    // lists can be shorter than the count runTrials returns. The additions belong together:
    // result_logging reads the lists by a common index.
    m_trialAngles.push_back(angle);
    m_scores.push_back(score);
    m_histogramMaxima.push_back(float(count));
    m_statistics[0].columns[0].push_back(angle);
    m_statistics[0].columns[1].push_back(score);
    m_statistics[2].columns[0].push_back(angle);
    m_statistics[2].columns[1].push_back(float(count));
}

// The points are turned in place, so the turns add up: k = 0 prints them as they are, k = 1 after
// 45 degrees and k = 2 after another 45, which makes 90. A null series prints nothing.
void KRVTiltAxisRefinement::test(TyxMRCData* series)
{
    if (!series)
        return;
    const int w = int(series->GetDimSize(0));
    const int h = int(series->GetDimSize(1));
    Reflex2dVector points;
    points.push_back(Reflex2d(w / 2, h / 2, 0));
    points.push_back(Reflex2d(0, 0, 0));
    points.push_back(Reflex2d(w, h, 0));
    points.push_back(Reflex2d(w, 0, 0));
    points.push_back(Reflex2d(0, h, 0));
    for (int k = 0; k <= 2; ++k) {
        std::cout << "Angle : " << numberToString<int>(k * 45) << "\n";
        if (k > 0)
            ReflectionTransformation::rotate2DReflectionsInImagePlane(&points, 45.0, series);
        for (std::size_t i = 0; i < points.size(); ++i)
            std::cout << "Reflex" << i << ": (" << numberToString<double>(points[i].x) << ","
                      << numberToString<double>(points[i].y) << ")\n";
    }
}
