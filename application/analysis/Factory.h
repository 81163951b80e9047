// The HKL comparison model: experimental and theoretical HKL lists, a reciprocal cell, and the Coin scene that compares them.
#pragma once

#include <QObject>
#include <QString>

#include <string>
#include <vector>

#include <Inventor/SbVec3d.h>

#include "analysis/HKLRecord.h"

class KRVLogger;
class ReflexVector;
class SoNode;
class SoSelection;
class SoSeparator;

// Holds two lists read from HKL files and the reciprocal base vectors a*, b*, c* of a cell file,
// and builds the scene in which every reflection is a sphere at h a* + k b* + l c*: a reflection of
// both lists coloured by how far its two intensities differ, one of a single list grey
// (theoretical) or white (experimental). The spheres of a colour class are drawn as point sets
// (ReflectionPointSet), a few per class, so that lists of a million reflections stay quick to
// build, draw and pick. The slots switch parts of the last built scene in and out.
class Factory : public QObject {
    Q_OBJECT
public:
    using HKLList = std::vector<HKLRecord>;

    // The colour classes of the difference scene: 98 steps on each side of agreement.
    static constexpr int kClassSteps = 98;
    static constexpr int kGreyClass = 98;   // theoretical reflections without an experimental partner
    static constexpr int kWhiteClass = 99;  // experimental reflections without a theoretical partner

    Factory();
    ~Factory() override;

    void setLogger(KRVLogger* logger) { m_logger = logger; }

    // Read, sort and merge a list from the named file. On failure the list held before stays as it
    // was, false is returned and the reason goes to `error` (when given) and to the log.
    bool loadExperimentalData(std::string fileName, std::string* error = nullptr);
    bool loadTheoreticalData(std::string fileName, std::string* error = nullptr);

    // A new list with one record per line of the file, in file order; null, with the reason in
    // `error`, when the file cannot be read or a line is no reflection (HKLListReader::read, which
    // tells the layouts it reads).
    static HKLList* readHKLFile(std::string fileName, std::string* error = nullptr);
    // Takes a sorted list and returns a new one in which the intensities of repeated hkl are added
    // into the first record; the argument is deleted.
    HKLList* mergeEqualHKL(HKLList* list);
    // Adds (-h,-k,-l), then (h,-k,l) wherever they are missing, to both lists; only once, and only
    // when both lists are loaded.
    void findFriedel();
    bool bothDataLoaded() const { return m_expLoaded && m_theoLoaded; }

    void setReciprocalVectors(double* a, double* b, double* c);
    // False, and nothing changed, unless all six are finite positive numbers.
    bool setLatticeConstants(float a, float b, float c, float alpha, float beta, float gamma);
    bool cellSet() const { return m_cellSet; }
    // |h a* + k b* + l c*| in the cell file's units (pixels); 0.0 while no cell is set.
    double reciprocalLength(short h, short k, short l) const;
    // The first record of (h, k, l) in the experimental (true) or theoretical list; 0.0 when none.
    double getIntensity(bool experimental, short h, short k, short l) const;

    // Scales the experimental intensities so that the common reflections sum to the theoretical
    // ones. False, with nothing changed and the reason in `error`, when a list is missing, the
    // lists have no hkl in common or their common intensities give no finite positive factor.
    bool scaleData(std::string* error = nullptr);

    // The root of the new comparison scene, owned by the model (the caller references it to keep
    // it); null while a list or the cell is missing. Each class separator holds its colour and then
    // one group per radius step of its reflections (see addReflectionPoints).
    SoSeparator* createComparisonScene();
    // A new separator with the lines from the origin to a*, b* and c*; null while no cell is set.
    SoSeparator* createCellVectors();
    // A new separator with a sphere of radius 5 at every reflection: blue those whose index the
    // index list names, green the others; each sphere carries its reflection's index as h.
    SoSeparator* createReflexScene(ReflexVector* reflections, std::vector<int>* indices);

    // The colour class of an experimental intensity x against a theoretical y: 0 .. n-1 when x is
    // the smaller, n+2 .. 2n+1 otherwise, n-1 when the difference exceeds the largest one.
    int differenceClass(double x, double y, int n) const;

    // Read access for the window and the tests.
    const HKLList* experimentalList() const { return m_exp; }
    const HKLList* theoreticalList() const { return m_theo; }
    double scaleFactor() const { return m_scale; }
    double largestAbsoluteDifference() const { return m_maxAbsDiff; }
    double largestRelativeDifference() const { return m_maxRelDiff; }
    double largestExperimentalIntensity() const { return m_maxExp; }
    double largestTheoreticalIntensity() const { return m_maxTheo; }
    float shortestAxis() const { return m_shortestAxis; }
    bool matesAdded() const { return m_matesAdded; }
    SoSeparator* root() const { return m_root; }
    SoSeparator* differenceNode() const { return m_diffNode; }
    SoSelection* experimentalNode() const { return m_expNode; }
    SoSelection* theoreticalNode() const { return m_theoNode; }
    SoSelection* cellNode() const { return m_cellNode; }
    SoSeparator* experimentalOnlyNode() const { return m_expOnlyNode; }
    SoSeparator* theoreticalOnlyNode() const { return m_theoOnlyNode; }

public slots:
    void setTheoVisibility(bool mode);
    void setExpVisibility(bool mode);
    void setCellVisibility(int t);
    void setDataTheo();
    void setDataExp();
    void setDiffBoth();
    void changeVisibility();

private:
    bool loadList(bool experimental, const std::string& fileName, std::string* error);
    SoSeparator* createSphereAt(float radius, float x, float y, float z, short index);
    SoSeparator* createLine(SbVec3d p, SbVec3d q);
    // False when the lists have no hkl in common or no finite positive factor results.
    bool computeScale();
    void computeDeviation();
    void findMaxIntensityExp();
    void findMaxIntensityTheo();
    void prepareRadiusScale();
    double sphereRadius(double intensity) const;
    static void showDebugBox(QString label, double value);
    void log(const std::string& text) const;

    HKLList* m_exp = nullptr;
    HKLList* m_theo = nullptr;
    bool m_expLoaded = false;
    bool m_theoLoaded = false;
    bool m_matesAdded = false;
    double m_aStar[3] = {0, 0, 0};
    double m_bStar[3] = {0, 0, 0};
    double m_cStar[3] = {0, 0, 0};
    bool m_cellSet = false;
    float m_a = 14.2088f, m_b = 57.2368f, m_c = 19.994f;
    float m_alpha = 90.0f, m_beta = 90.0f, m_gamma = 90.0f;
    bool m_latticeConstantsSet = true;
    float m_shortestAxis = 14.2088f;
    double m_maxExp = 0.0;
    double m_maxTheo = 0.0;
    float m_radiusReference = 0.0f;
    double m_scale = 1.0;
    double m_maxAbsDiff = 0.0;
    double m_maxRelDiff = 1.0;
    bool m_expOnly = false;
    bool m_theoOnly = false;
    bool m_expVisible = true;
    bool m_theoVisible = true;
    bool m_diffVisible = true;
    KRVLogger* m_logger = nullptr;

    // Each referenced by the model while it holds it.
    SoSeparator* m_root = nullptr;
    SoSeparator* m_diffNode = nullptr;
    SoSelection* m_expNode = nullptr;
    SoSelection* m_theoNode = nullptr;
    SoSelection* m_cellNode = nullptr;
    SoSeparator* m_expOnlyNode = nullptr;
    SoSeparator* m_theoOnlyNode = nullptr;
};
