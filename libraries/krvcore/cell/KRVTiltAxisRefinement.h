// Search for the in-plane angle of the tilt axis: automatic coarse-to-fine, range scan, and on 2D peaks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tyxcore/TyxExport.h"
#include "tyxcore/datamodel/tyxarray/TyxPlotData.h"
#include "tyxcore/plot/TyxPlotGenerator.h"
#include "tyxcore/progress/TyxProgress.h"

class KRVLogger;
class Reflex2dVector;
class TyxMRCData;
class TyxMRCstemProcessing;

// Every trial turns the series (or its 2D peaks) by the trial angle, finds the 3D reflections and
// scores the spread of their difference-vector directions; the best-scoring angle wins. One object
// serves one search: the best angle, best score and trial lists are never reset. Each trial leaves
// its direction histogram as "diffVectorHistogramm_RotAngle_<angle>.jpeg" in the result folder (put
// in front of that name unchanged, so it ends with its separator); the statistics plot files go to
// the working directory.
class KRV_EXPORT KRVTiltAxisRefinement : public TyxProgressObservable {
public:
    // What a search returns when it cannot run, or when it ran but no trial scored.
    static constexpr float kSearchFailed = 777777.75f;

    KRVTiltAxisRefinement();
    ~KRVTiltAxisRefinement();
    // A copy gets processing object and 2D peak list of its own.
    KRVTiltAxisRefinement(const KRVTiltAxisRefinement& other);
    KRVTiltAxisRefinement& operator=(const KRVTiltAxisRefinement& other);

    // The series is halved until its width is at most 256 (the caller's data set is left as it
    // is); then a scan of -90° to 90° in steps of 5°, and for every further decimal of the
    // accuracy a scan of ±10 steps of a tenth of the previous step about the best angle so far.
    // The best angle in degrees; kSearchFailed for an empty folder, no series, an accuracy that is
    // not a positive number or so fine that the trial angle (a float) would stop moving, or a
    // failed halving, and when no trial scored above 0 (no difference vector in any trial).
    float searchTiltAxisAutomated3D(TyxMRCData* series, std::string name, std::string folder, double accuracy);
    // Trials from start to end (inclusive) by step on the halved series; stops after the trial
    // during which the progress observer was cancelled. kSearchFailed as above, and for a start or
    // end that is not a finite number; an end below the start runs no trial and so, like a scan in
    // which no trial scored, returns kSearchFailed.
    float searchTiltAxisManual3D(TyxMRCData* series, std::string name, std::string folder, double start,
                                 double end, double step);
    // Trials from -90° to 90° by step on the series' 2D peaks (value at least 500), lifted to 3D;
    // kSearchFailed as above and when the peak search fails or finds no peak or no trial scored.
    float searchTiltAxis2dBruteForce(TyxMRCData* series, std::string name, std::string folder, double step);

    // Prints five points of slice 0 (centre and corners) turned in the image plane by 0°, 45° and
    // 90° to standard output.
    static void test(TyxMRCData* series);

private:
    void initStat();
    void finishStatistics(std::string name, double first, double second, double third);
    void result_logging();
    void evaluateTiltAxis(float angle, std::string folder, bool use2D);
    // The best angle, or kSearchFailed (with a Warning naming the search) when no trial scored.
    float bestAngleOrFailure(const std::string& search);

    // The common checks of the three searches before anything else happens; logs why it refuses.
    bool refuseArguments(const std::string& search, TyxMRCData* series, double step, double largestAngle);
    // The series with its width halved to at most 256, or null after a failed halving.
    TyxMRCData* halvedToWorkingSize(TyxMRCData* series);
    // Deletes the halved copy, if one was made, and forgets the current series.
    void releaseWorkingSeries(TyxMRCData* callersSeries);
    // Runs the trials from start while the float angle does not exceed end; beforeTrial(number of
    // trials done) runs before each. Returns the number of trials run.
    template <typename BeforeTrial>
    int runTrials(double start, double end, double step, const std::string& folder, bool use2D, bool pollCancel,
                  BeforeTrial beforeTrial);

    TyxMRCstemProcessing* m_processing;
    KRVLogger* m_logger;
    TyxMRCData* m_currentSeries;
    Reflex2dVector* m_reflexes2d;
    std::vector<float> m_trialAngles;
    std::vector<float> m_scores;
    std::vector<float> m_histogramMaxima;
    double m_bestScore;
    int m_largestHistogramMaximum;
    double m_bestAngle;
    TyxPlotGenerator m_plotGenerator;
    std::string m_plotFolder;
    TyxPlotData m_statistics[5];
};
