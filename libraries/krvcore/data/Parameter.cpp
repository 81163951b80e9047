/*
 * Fills a record of search, clustering and cell options and keeps four out-of-date flags in step
 * with them. Defaults exist in two layers: a stored set, which can be replaced, and the current
 * values, which take the stored set over only when the two partial default setters run. Option
 * setters write a current value, some after a range check, and then usually enter the chain of
 * mark methods at the stage the option affects, which raises that stage's flag and those of the
 * later stages. Nothing is computed here: code that uses the record reads the flags and clears
 * them stage by stage, from reflections to cell.
 */
#include "krvcore/data/Parameter.h"

#include <locale>
#include <sstream>

#include "krvcore/data/KRVLogger.h"

namespace {
void logObjectControl(const char* text)
{
    KRVLogger::getInstance()->log(text, KRV::Debug, KRV::ObjectControl);
}
}  // namespace

// Logs nothing, unlike the other constructor. The current values come from the literals in
// setDefaultValues, so a new record has a minimum of 3 voxels; a later setDefaultFindPeaksValues
// changes that to the stored 5.
Parameter::Parameter()
{
    setStoredDefaults();
    setDefaultValues();
}

Parameter::Parameter(bool showReflexes, bool showDiffVectorsWithoutClusters, bool showDiffVectorsWithClusters,
                     bool showOnlyClusters)
{
    logObjectControl(">> constructor Parameter");
    setStoredDefaults();
    // Only the display choices, the flags and the half-space switch get their values here. Options
    // such as the threshold keep the zeros of their member initialisers until the two partial
    // default setters run.
    m_showReflexes = showReflexes;
    m_showDiffVectorsWithoutClusters = showDiffVectorsWithoutClusters;
    m_showDiffVectorsWithClusters = showDiffVectorsWithClusters;
    m_showOnlyClusters = showOnlyClusters;
    m_showDetClusterParamEps = false;
    m_showDetClusterParamMinPts = false;
    m_showClusterSizeDistribution = false;
    m_reflexOptionsChanged = m_diffVectorOptionsChanged = m_clusterOptionsChanged = m_cellOptionsChanged = true;
    m_reflectionsLoaded = false;
    m_diffVectorsLoaded = false;
    m_useHalfDiffVectorSpace = true;
    logObjectControl("<< constructor Parameter");
}

// Logs for every record that is destroyed, while the quiet constructor and the defaulted copy
// constructor log nothing. The log can therefore show more destructor than constructor lines
// without any record being destroyed twice.
Parameter::~Parameter()
{
    logObjectControl(">> destructor Parameter");
    logObjectControl("<< destructor Parameter");
}

// Shared by both constructors. The line values are zeroed here because setDefaultValues does not
// touch them; resetting the options later therefore keeps a line that a client has set.
void Parameter::setStoredDefaults()
{
    loadDefaultValues();
    m_M = 0.0;
    m_B = 0.0;
}

// Puts the built-in stored defaults back and so discards what initDefaultValues set. Current
// values and flags stay as they are.
void Parameter::loadDefaultValues()
{
    m_defaultMinCountOfVoxel = 5;
    m_defaultMaxCountOfVoxel = 100000;
    m_defaultThreshold = 25.0;
    m_defaultMinDistToZeroBeam = 25.0;
    m_defaultLimitOfResolution = 512.0;
    m_defaultMinLength = 3.0;
    m_defaultMaxLength = 30.0;
    m_defaultEps = 3.0;
    m_defaultMinPts = 20.0;
}

// Deliberately not the stored defaults: 3 voxels and a resolution limit of 1024 here.
void Parameter::setDefaultValues()
{
    m_threshold = 25.0;
    m_minLength = 3.0;
    m_maxLength = 30.0;
    m_minDistToZeroBeam = 25.0;
    m_limitOfResolution = 1024.0;
    // Both angles are in radians: 0.984 is about 56.4 degrees and 0.7 about 40.1 degrees.
    // setDefaultDetermineCellValues repeats these literals, so a new default has to be entered in
    // both places.
    m_angleA = 0.984;
    m_angleB = 0.7;
    m_minCountOfVoxel = 3;
    m_maxCountOfVoxel = 100000;
    m_reflectionCentreCode = 2;
    m_detLimit = 0.0;
    m_dbscanEps = 3.0;
    m_gridSizeNiggliCell = 5;
    m_clusterRefinementPercent = 15.0;
    m_dbscanMinPts = 20;

    m_cutOffZeroBeam = true;
    m_diffVectorCutOff = true;
    m_diffVectorLimitResolution = true;
    m_useHalfDiffVectorSpace = true;
    m_useDBSCAN = true;

    m_limitResolution = false;
    m_refineCluster = false;
    m_reflectionsLoaded = false;
    m_diffVectorsLoaded = false;
    m_showReflexes = false;
    m_showDiffVectorsWithoutClusters = false;
    m_showDiffVectorsWithClusters = false;
    m_showOnlyClusters = false;
    m_showDetClusterParamEps = false;
    m_showDetClusterParamMinPts = false;
    m_showClusterSizeDistribution = false;

    m_reflexOptionsChanged = m_diffVectorOptionsChanged = m_clusterOptionsChanged = m_cellOptionsChanged = true;
}

// Takes the search options from the stored defaults, by direct assignment and so without the range
// checks of the setters. It raises the reflection flag alone; the other three are raised by
// setDefaultDetermineCellValues.
void Parameter::setDefaultFindPeaksValues()
{
    m_threshold = m_defaultThreshold;
    m_minCountOfVoxel = m_defaultMinCountOfVoxel;
    m_maxCountOfVoxel = m_defaultMaxCountOfVoxel;
    m_minDistToZeroBeam = m_defaultMinDistToZeroBeam;
    m_limitOfResolution = m_defaultLimitOfResolution;
    m_cutOffZeroBeam = true;
    m_limitResolution = false;
    m_reflexOptionsChanged = true;
}

void Parameter::setDefaultDetermineCellValues()
{
    m_minLength = m_defaultMinLength;
    m_maxLength = m_defaultMaxLength;
    m_dbscanEps = m_defaultEps;
    // The stored default is a double and the cast drops its fraction, so 20.9 becomes 20.
    m_dbscanMinPts = static_cast<int>(m_defaultMinPts);
    m_diffVectorCutOff = true;
    m_diffVectorLimitResolution = true;
    m_useHalfDiffVectorSpace = true;
    m_useDBSCAN = true;
    m_refineCluster = false;
    // This and the literals below have no stored counterpart, so initDefaultValues cannot change
    // what they are reset to.
    m_reflectionCentreCode = 2;
    m_angleA = 0.984;
    m_angleB = 0.7;
    m_detLimit = 0.0;
    m_gridSizeNiggliCell = 5;
    m_clusterRefinementPercent = 15.0;
    m_diffVectorOptionsChanged = m_clusterOptionsChanged = m_cellOptionsChanged = true;
}

// Replaces the stored defaults only, without checking them. The current values and flags follow
// when setDefaultFindPeaksValues and setDefaultDetermineCellValues are called afterwards.
void Parameter::initDefaultValues(double minDistToZeroBeam, double limitOfResolution, int minCountOfVoxel,
                                  int maxCountOfVoxel, double threshold, double minLength, double maxLength,
                                  double eps, double minPts)
{
    m_defaultMinDistToZeroBeam = minDistToZeroBeam;
    m_defaultLimitOfResolution = limitOfResolution;
    m_defaultMinCountOfVoxel = minCountOfVoxel;
    m_defaultMaxCountOfVoxel = maxCountOfVoxel;
    m_defaultThreshold = threshold;
    m_defaultMinLength = minLength;
    m_defaultMaxLength = maxLength;
    m_defaultEps = eps;
    m_defaultMinPts = minPts;
}

void Parameter::print()
{
    std::ostringstream out;
    // The classic locale keeps the text independent of the program's global locale: 0.984 has a
    // decimal point and 100000 no grouping marks. Switches print as 0 or 1.
    out.imbue(std::locale::classic());
    out << "Reflexfindungsparameter: " << std::endl
        << "Zellfindungsparameter: " << std::endl
        << "Visualisierungsoptionen: " << std::endl
        << "Gefundene Reflexe anzeigen: " << m_showReflexes << std::endl
        << "Differenzvektoren ohne Cluster anzeigen: " << m_showDiffVectorsWithoutClusters << std::endl
        << "Differenzvektoren mit Cluster anzeigen: " << m_showDiffVectorsWithClusters << std::endl
        << "Nur die Cluster anzeigen: " << m_showOnlyClusters << std::endl
        << "Minimale Anzahl an Voxel pro Reflex: " << m_minCountOfVoxel << std::endl
        << "Maximale Anzahl an Voxel pro Reflex: " << m_maxCountOfVoxel << std::endl
        << "Threshold: " << m_threshold << std::endl
        << "Min. length: " << m_minLength << std::endl
        << "Max. length: " << m_maxLength << std::endl
        << "Use half difference vector space: " << m_useHalfDiffVectorSpace << std::endl
        << "Benutze DBSCAN Clustering: " << m_useDBSCAN << std::endl
        << "Minimum an Punkten: " << m_dbscanMinPts << std::endl
        << "Epsilon: " << m_dbscanEps << std::endl
        << "Mittelpunkt herausschneiden: " << m_cutOffZeroBeam << std::endl
        << "Min. Distanz zur Mitte: " << m_minDistToZeroBeam << std::endl
        << "Winkel A: " << m_angleA << std::endl
        << "Winkel B: " << m_angleB << std::endl
        << "Det. Limit: " << m_detLimit << std::endl
        << "Gittergroesse: " << m_gridSizeNiggliCell << std::endl;
    KRVLogger::getInstance()->log(out.str(), KRV::Debug, KRV::Information);
}

// Entry to the chain for options of the reflection search. Each link raises one flag and calls the
// next, so a new threshold raises four flags, a new minimum length three, a new refinement
// percentage two and a new angle one.
void Parameter::markFromReflections()
{
    m_reflexOptionsChanged = true;
    markFromDiffVectors();
}

void Parameter::markFromDiffVectors()
{
    m_diffVectorOptionsChanged = true;
    markFromClusters();
}

void Parameter::markFromClusters()
{
    m_clusterOptionsChanged = true;
    markCell();
}

// Passing false says that the reflections are up to date, yet it still raises the three later
// flags, since their results were built on the earlier reflections. Flags must therefore be
// cleared from the first stage to the last: clearing the cell flag before the cluster flag would
// raise it again.
void Parameter::setReflexOptionsChanged(bool changed)
{
    markFromDiffVectors();
    m_reflexOptionsChanged = changed;
}

void Parameter::setDiffVectorOptionsChanged(bool changed)
{
    markFromClusters();
    m_diffVectorOptionsChanged = changed;
}

void Parameter::setClusterOptionsChanged(bool changed)
{
    markCell();
    m_clusterOptionsChanged = changed;
}

// Marks all stages for false as well as true, because either way the set of reflections behind the
// later results has changed.
void Parameter::setLoadedReflections(bool loaded)
{
    m_reflectionsLoaded = loaded;
    markFromReflections();
}

void Parameter::setMinCountOfVoxel(int count)
{
    m_minCountOfVoxel = count;
    markFromReflections();
}

void Parameter::setMaxCountOfVoxel(int count)
{
    m_maxCountOfVoxel = count;
    markFromReflections();
}

void Parameter::setThreshold(double threshold)
{
    m_threshold = threshold;
    markFromReflections();
}

void Parameter::setCutOffZeroBeam(bool cutOff)
{
    m_cutOffZeroBeam = cutOff;
    markFromReflections();
}

void Parameter::setLimitResolution(bool limit)
{
    m_limitResolution = limit;
    markFromReflections();
}

void Parameter::setLimitOfResolution(double limit)
{
    // Zero, negative values and NaN fail this comparison and leave both value and flags untouched.
    // An accepted limit does not switch the limiting on; that is the task of setLimitResolution.
    if (limit > 0) {
        m_limitOfResolution = limit;
        markFromReflections();
    }
}

void Parameter::setMinDistToZeroBeam(double distance)
{
    if (distance > 0) {
        m_minDistToZeroBeam = distance;
        markFromReflections();
    }
}

void Parameter::setMinLength(double length)
{
    // Zero is accepted here, unlike in setMaxLength, and means no lower bound on a length.
    if (length >= 0) {
        m_minLength = length;
        markFromDiffVectors();
    }
}

void Parameter::setMaxLength(double length)
{
    if (length > 0) {
        m_maxLength = length;
        markFromDiffVectors();
    }
}

void Parameter::setDiffVectorCutOff(bool cutOff)
{
    // Setting the value already held raises no flag, so difference vectors that are up to date
    // stay so. setMinLength and setMaxLength, in contrast, mark their stages even for an equal
    // value.
    if (cutOff != m_diffVectorCutOff) {
        m_diffVectorCutOff = cutOff;
        markFromDiffVectors();
    }
}

void Parameter::setDiffVectorLimitResolution(bool limit)
{
    if (limit != m_diffVectorLimitResolution) {
        m_diffVectorLimitResolution = limit;
        markFromDiffVectors();
    }
}

void Parameter::setWhichReflectionMiddleShouldUsed(int code)
{
    // Codes outside 1 to 3 are ignored without raising a flag; both default setters that assign
    // the code use 2.
    if (code >= 1 && code <= 3) {
        m_reflectionCentreCode = code;
        markFromDiffVectors();
    }
}

void Parameter::setUseHaldDiffVectorSpace(bool useHalf)
{
    m_useHalfDiffVectorSpace = useHalf;
    markFromDiffVectors();
}

void Parameter::setUseDBSCAN(bool use)
{
    m_useDBSCAN = use;
    if (use)
        markFromClusters();
}

void Parameter::setRefineCluster(bool refine)
{
    m_refineCluster = refine;
    markFromClusters();
}

// The three clustering setters mark their stages even when they refuse the value.
void Parameter::setDBSCANMinPts(int minPts)
{
    if (minPts > 0)
        m_dbscanMinPts = minPts;
    markFromClusters();
}

void Parameter::setDBSCANEps(double eps)
{
    // The difference vectors are formed up to the maximum length plus this radius, so that the
    // cluster of a cell vector at the maximum length is whole: a new radius forms them anew.
    if (eps > 0 && eps != m_dbscanEps) {
        // With a maximum length of 30, raising the radius from 3 to 4 moves the reach of the
        // difference vectors from 33 to 34, so the existing set would lack the outermost ones.
        m_dbscanEps = eps;
        markFromDiffVectors();
    }
    markFromClusters();
}

void Parameter::setClusterRefinementPercent(double percent)
{
    // Both ends are allowed. After a refused 101 the earlier percentage stays in force, but the
    // clusters and the cell are still marked.
    if (percent >= 0 && percent <= 100)
        m_clusterRefinementPercent = percent;
    markFromClusters();
}

// The angles enter only at the last stage, so the clusters stay valid and just the cell has to be
// determined again.
void Parameter::setAngleA(double angle)
{
    m_angleA = angle;
    markCell();
}

void Parameter::setAngleB(double angle)
{
    m_angleB = angle;
    markCell();
}

void Parameter::setDetLimit(double limit)
{
    m_detLimit = limit;
    markCell();
}

void Parameter::setGridSizeNiggliCell(int size)
{
    m_gridSizeNiggliCell = size;
    markCell();
}
