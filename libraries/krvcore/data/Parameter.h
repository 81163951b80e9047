// Per-data-set options of the reflection search, the cell determination and the 3D display,
// with the flags that record which results are out of date.
#pragma once

#include "tyxcore/TyxExport.h"

// A plain record: no virtual table, no owned memory; copying copies every option and flag.
// A stage's result (reflections, difference vectors, clusters, cell) is out of date while its
// changed flag is true; every option change marks its own stage and all later ones.
class KRV_EXPORT Parameter {
public:
    // Quiet constructor: stored defaults, then every current value from setDefaultValues.
    Parameter();
    // Logged constructor of the data-set registry; complete only after setDefaultFindPeaksValues
    // and setDefaultDetermineCellValues.
    Parameter(bool showReflexes, bool showDiffVectorsWithoutClusters, bool showDiffVectorsWithClusters,
              bool showOnlyClusters);
    Parameter(const Parameter&) = default;
    Parameter& operator=(const Parameter&) = default;
    ~Parameter();

    void setDefaultValues();
    void setDefaultFindPeaksValues();
    void setDefaultDetermineCellValues();
    void initDefaultValues(double minDistToZeroBeam, double limitOfResolution, int minCountOfVoxel,
                           int maxCountOfVoxel, double threshold, double minLength, double maxLength,
                           double eps, double minPts);
    void loadDefaultValues();
    void print();

    double getM() const { return m_M; }
    void setM(double m) { m_M = m; }
    double getB() const { return m_B; }
    void setB(double b) { m_B = b; }

    bool getReflexOptionsChanged() const { return m_reflexOptionsChanged; }
    void setReflexOptionsChanged(bool changed);
    bool getDiffVectorOptionsChanged() const { return m_diffVectorOptionsChanged; }
    void setDiffVectorOptionsChanged(bool changed);
    bool getClusterOptionsChanged() const { return m_clusterOptionsChanged; }
    void setClusterOptionsChanged(bool changed);
    bool getCellOptionsChanged() const { return m_cellOptionsChanged; }
    void setCellOptionsChanged(bool changed) { m_cellOptionsChanged = changed; }

    bool reflectionLoaded() const { return m_reflectionsLoaded; }
    void setLoadedReflections(bool loaded);
    bool diffVectorsLoaded() const { return m_diffVectorsLoaded; }
    void setLoadedDiffVectors(bool loaded) { m_diffVectorsLoaded = loaded; }

    int getMinCountOfVoxel() const { return m_minCountOfVoxel; }
    void setMinCountOfVoxel(int count);
    int getMaxCountOfVoxel() const { return m_maxCountOfVoxel; }
    void setMaxCountOfVoxel(int count);
    double getThreshold() const { return m_threshold; }
    void setThreshold(double threshold);
    double getLimitOfResolution() const { return m_limitOfResolution; }
    void setLimitOfResolution(double limit);
    bool getCutOffZeroBeam() const { return m_cutOffZeroBeam; }
    void setCutOffZeroBeam(bool cutOff);
    bool getLimitResolution() const { return m_limitResolution; }
    void setLimitResolution(bool limit);
    double getMinDistToZeroBeam() const { return m_minDistToZeroBeam; }
    void setMinDistToZeroBeam(double distance);

    bool getDiffVectorCutOff() const { return m_diffVectorCutOff; }
    void setDiffVectorCutOff(bool cutOff);
    bool getDiffVectorLimitResolution() const { return m_diffVectorLimitResolution; }
    void setDiffVectorLimitResolution(bool limit);
    bool useHalfDiffVectorSpace() const { return m_useHalfDiffVectorSpace; }
    void setUseHaldDiffVectorSpace(bool useHalf);
    int getWhichReflectionMiddleShouldUsed() const { return m_reflectionCentreCode; }
    void setWhichReflectionMiddleShouldUsed(int code);
    double getMinLength() const { return m_minLength; }
    void setMinLength(double length);
    double getMaxLength() const { return m_maxLength; }
    void setMaxLength(double length);
    bool useDBSCAN() const { return m_useDBSCAN; }
    void setUseDBSCAN(bool use);
    int getDBSCANMinPts() const { return m_dbscanMinPts; }
    void setDBSCANMinPts(int minPts);
    double getDBSCANEps() const { return m_dbscanEps; }
    void setDBSCANEps(double eps);
    bool getRefineCluster() const { return m_refineCluster; }
    void setRefineCluster(bool refine);
    double getClusterRefinementPercent() const { return m_clusterRefinementPercent; }
    void setClusterRefinementPercent(double percent);

    bool getShowReflexes() const { return m_showReflexes; }
    void setShowReflexes(bool show) { m_showReflexes = show; }
    bool getShowDiffVectorsWithoutClusters() const { return m_showDiffVectorsWithoutClusters; }
    void setShowDiffVectorsWithoutClusters(bool show) { m_showDiffVectorsWithoutClusters = show; }
    bool getShowDiffVectorsWithClusters() const { return m_showDiffVectorsWithClusters; }
    void setShowDiffVectorsWithClusters(bool show) { m_showDiffVectorsWithClusters = show; }
    bool getShowOnlyClusters() const { return m_showOnlyClusters; }
    void setShowOnlyClusters(bool show) { m_showOnlyClusters = show; }
    bool getShowDetClusterParamEps() const { return m_showDetClusterParamEps; }
    void setShowDetClusterParamEps(bool show) { m_showDetClusterParamEps = show; }
    bool getShowDetClusterParamMinPts() const { return m_showDetClusterParamMinPts; }
    void setShowDetClusterParamMinPts(bool show) { m_showDetClusterParamMinPts = show; }
    bool getShowClusterSizeDistribution() const { return m_showClusterSizeDistribution; }
    void setShowClusterSizeDistribution(bool show) { m_showClusterSizeDistribution = show; }

    // Minimum angles in radians between the first two and between the last two cell vectors.
    double getAngleA() const { return m_angleA; }
    void setAngleA(double angle);
    double getAngleB() const { return m_angleB; }
    void setAngleB(double angle);
    // Kept, printed and reset with the defaults; no step of the cell determination reads it.
    double getDetLimit() const { return m_detLimit; }
    void setDetLimit(double limit);
    int getGridSizeNiggliCell() const { return m_gridSizeNiggliCell; }
    void setGridSizeNiggliCell(int size);

private:
    void setStoredDefaults();
    // Mark a stage and every later one out of date.
    void markFromReflections();
    void markFromDiffVectors();
    void markFromClusters();
    void markCell() { m_cellOptionsChanged = true; }

    // Stored defaults, copied into the current values by the two default setters.
    int m_defaultMinCountOfVoxel = 0;
    int m_defaultMaxCountOfVoxel = 0;
    double m_defaultThreshold = 0.0;
    double m_defaultMinDistToZeroBeam = 0.0;
    double m_defaultLimitOfResolution = 0.0;
    double m_defaultMinLength = 0.0;
    double m_defaultMaxLength = 0.0;
    double m_defaultEps = 0.0;
    double m_defaultMinPts = 0.0;

    // A straight line kept for a client; nothing else here reads it.
    double m_M = 0.0;
    double m_B = 0.0;

    bool m_reflexOptionsChanged = true;
    bool m_diffVectorOptionsChanged = true;
    bool m_clusterOptionsChanged = true;
    bool m_cellOptionsChanged = true;

    bool m_reflectionsLoaded = false;
    bool m_diffVectorsLoaded = false;

    // The logged constructor leaves the current values to the default setters; they start
    // at zero so that a record copied before then holds defined values.
    int m_minCountOfVoxel = 0;
    int m_maxCountOfVoxel = 0;
    double m_threshold = 0.0;
    double m_limitOfResolution = 0.0;
    bool m_cutOffZeroBeam = false;
    bool m_limitResolution = false;
    double m_minDistToZeroBeam = 0.0;

    bool m_diffVectorCutOff = false;
    bool m_diffVectorLimitResolution = false;
    bool m_useHalfDiffVectorSpace = false;
    int m_reflectionCentreCode = 0;
    double m_minLength = 0.0;
    double m_maxLength = 0.0;
    bool m_useDBSCAN = false;
    int m_dbscanMinPts = 0;
    double m_dbscanEps = 0.0;
    bool m_refineCluster = false;
    double m_clusterRefinementPercent = 0.0;

    bool m_showReflexes = false;
    bool m_showDiffVectorsWithoutClusters = false;
    bool m_showDiffVectorsWithClusters = false;
    bool m_showOnlyClusters = false;
    bool m_showDetClusterParamEps = false;
    bool m_showDetClusterParamMinPts = false;
    bool m_showClusterSizeDistribution = false;

    double m_angleA = 0.0;
    double m_angleB = 0.0;
    double m_detLimit = 0.0;
    int m_gridSizeNiggliCell = 0;
};
