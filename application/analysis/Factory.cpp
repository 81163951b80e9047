/*
 * Holds an experimental and a theoretical list of hkl intensities, scales the first to the second
 * and turns both into an Open Inventor scene coloured by how well they agree. Lists pass from
 * loading through sorting and merging of repeats to scaling, which also records the largest
 * relative difference that the colour classes are later cut from. Comparisons walk both lists in
 * step and so depend on their hkl order. The scene needs both lists and the reciprocal vectors.
 * Its group nodes are held by reference here, so the visibility switches can take them out of the
 * root and put them back.
 */
#include "analysis/Factory.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>

#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoComplexity.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoLineSet.h>
#include <Inventor/nodes/SoSelection.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoTranslation.h>

#include "analysis/HKLListReader.h"
#include "analysis/ReflectionPointSet.h"
#include "analysis/SoSpherehkl.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "shell/Prompts.h"

namespace {

// Numbers in the default format of a standard output stream, whatever the process locale.
template <class T>
std::string streamText(const T& value)
{
    // The classic locale has to be set before the value is written, or a global locale could bring
    // in a decimal comma or digit grouping. The default precision is six significant digits, so
    // 1234567.0 gives 1.23457e+06.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// Visits the pairs of records with equal hkl of two lists sorted by hkl.
template <class Visit>
void forEachCommon(const Factory::HKLList& exp, const Factory::HKLList& theo, Visit visit)
{
    // A single merge walk: the index at the smaller hkl moves on, and both move after a match.
    // With 100, 200 against 200, 300 there is one visit, for 200. A repeated hkl would be paired
    // off one to one, so the lists should be merged first.
    std::size_t i = 0, j = 0;
    while (i < exp.size() && j < theo.size()) {
        if (exp[i].sameHKL(theo[j])) {
            visit(exp[i], theo[j]);
            ++i;
            ++j;
        } else if (hklLess(exp[i], theo[j])) {
            ++i;
        } else {
            ++j;
        }
    }
}

// The pointer must be null or carry a counted reference on entry. The new node gets a reference of
// its own, which keeps it alive while it has no parent; the old one survives if something else,
// such as a parent group, still refers to it.
template <class Node>
void replaceNode(Node*& node)
{
    if (node)
        node->unref();
    node = new Node;
    node->ref();
}

// Gives up this object's reference; the node itself is destroyed only when no other holder is
// left.
template <class Node>
void releaseNode(Node*& node)
{
    if (node)
        node->unref();
    node = nullptr;
}

// The value cut toward zero as an int, held to int's range (NaN gives 0).
int truncatedToInt(double value)
{
    // NaN is the one value unequal to itself. It has to be caught first, because both range tests
    // below are false for it and converting it to int is undefined.
    if (!(value == value))
        return 0;
    // Converting a double outside int's range is undefined behaviour, hence the clamping before
    // the cast.
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

}  // namespace

// Creates the group nodes at once, so they exist before the first scene is built. Open Inventor
// must be initialised before this runs.
Factory::Factory() : QObject(nullptr)
{
    replaceNode(m_root);
    replaceNode(m_diffNode);
    replaceNode(m_expNode);
    replaceNode(m_theoNode);
    replaceNode(m_cellNode);
    replaceNode(m_expOnlyNode);
    replaceNode(m_theoOnlyNode);
}

Factory::~Factory()
{
    releaseNode(m_root);
    releaseNode(m_diffNode);
    releaseNode(m_expNode);
    releaseNode(m_theoNode);
    releaseNode(m_cellNode);
    releaseNode(m_expOnlyNode);
    releaseNode(m_theoOnlyNode);
    delete m_exp;
    delete m_theo;
}

// Without a logger the text is dropped.
void Factory::log(const std::string& text) const
{
    if (m_logger)
        m_logger->log(text, KRV::Normal, KRV::Information);
}

// The caller owns the returned list; null means failure, with the reason in error.
Factory::HKLList* Factory::readHKLFile(std::string fileName, std::string* error)
{
    return HKLListReader::read(fileName, error);
}

bool Factory::loadExperimentalData(std::string fileName, std::string* error)
{
    return loadList(true, fileName, error);
}

bool Factory::loadTheoreticalData(std::string fileName, std::string* error)
{
    return loadList(false, fileName, error);
}

// Reads, sorts, merges and checks a list before touching the stored one, so a failed load leaves
// the earlier list, its maximum and its loaded flag as they were. The reason for a failure goes to
// the log and, if given, to error.
bool Factory::loadList(bool experimental, const std::string& fileName, std::string* error)
{
    std::string reason;
    HKLList* read = readHKLFile(fileName, &reason);
    if (!read) {
        log(std::string(experimental ? "  exp." : "  theo.") + " reflections not loaded: " + reason + "\n");
        if (error)
            *error = reason;
        return false;
    }
    // Equal hkl keep their file order, so the first of them lends the merged record its sigma.
    std::stable_sort(read->begin(), read->end(), hklLess);
    // The merge takes over the list just read and deletes it, so read must not be used after this
    // line.
    std::unique_ptr<HKLList> merged(mergeEqualHKL(read));
    // Intensities of repeated hkl are added: a sum beyond the range of a double would give
    // spheres of no or undefined size and a scale factor of 0 or NaN.
    for (const HKLRecord& record : *merged) {
        if (!std::isfinite(record.intensity)) {
            reason = "the summed intensity of the repeated reflection " + std::to_string(record.h) + " " +
                     std::to_string(record.k) + " " + std::to_string(record.l) + " in " + fileName +
                     " is beyond the range of numbers.";
            log(std::string(experimental ? "  exp." : "  theo.") + " reflections not loaded: " + reason + "\n");
            if (error)
                *error = reason;
            return false;
        }
    }
    // A reference to the member pointer, so the assignment below reaches m_exp or m_theo itself.
    // Pointers to the previous list become invalid here.
    HKLList*& list = experimental ? m_exp : m_theo;
    delete list;
    list = merged.release();
    if (experimental) {
        m_expLoaded = true;
        findMaxIntensityExp();
    } else {
        m_theoLoaded = true;
        findMaxIntensityTheo();
    }
    log(std::string(experimental ? "  Number of exp. reflections : " : "  Number of theo. reflections : ") +
        std::to_string(list->size()) + "  max Intensity : " + streamText(experimental ? m_maxExp : m_maxTheo) +
        "\n");
    return true;
}

// Adds up the intensities of equal hkl and takes ownership of the list, which it deletes; null
// gives an empty result. Neighbours alone are compared, so the input must be sorted. Records 100
// with 5, 100 with 7 and 200 with 3 become 100 with 12 and 200 with 3, and one duplicate is
// logged.
Factory::HKLList* Factory::mergeEqualHKL(HKLList* list)
{
    auto merged = std::make_unique<HKLList>();
    std::size_t duplicates = 0;
    if (list) {
        merged->reserve(list->size());
        std::size_t i = 0;
        while (i < list->size()) {
            HKLRecord record = (*list)[i];
            std::size_t j = i + 1;
            for (; j < list->size() && (*list)[j].sameHKL(record); ++j) {
                record.intensity += (*list)[j].intensity;
                ++duplicates;
            }
            merged->push_back(record);
            i = j;
        }
    }
    log("  merged : " + std::to_string(duplicates) + "\n");
    delete list;
    return merged.release();
}

// Completes both lists with symmetry mates that carry a copy of the record's intensity. From 1 2 3
// the first pass adds -1 -2 -3, and the second adds 1 -2 3 and -1 2 -3. A mate already in the list
// keeps its own intensity. The m_matesAdded flag turns later calls into no-ops.
void Factory::findFriedel()
{
    if (m_matesAdded || !bothDataLoaded())
        return;
    for (HKLList* list : {m_exp, m_theo}) {
        std::sort(list->begin(), list->end(), hklLess);
        // First the inversion mate, then, over the enlarged list, the mirror across the k axis.
        for (int pass = 0; pass < 2; ++pass) {
            // Mates are gathered apart, because inserting into the list during the loop would
            // invalidate the iteration and break the order that the binary search needs.
            HKLList mates;
            for (const HKLRecord& record : *list) {
                HKLRecord mate = record;
                mate.k = static_cast<short>(-record.k);
                if (pass == 0) {
                    mate.h = static_cast<short>(-record.h);
                    mate.l = static_cast<short>(-record.l);
                }
                // This also rejects a record that is its own mate, such as one with k = 0 in the
                // second pass.
                if (!std::binary_search(list->begin(), list->end(), mate, hklLess))
                    mates.push_back(mate);
            }
            list->insert(list->end(), mates.begin(), mates.end());
            std::sort(list->begin(), list->end(), hklLess);
        }
    }
    m_matesAdded = true;
}

// Copies three components from each pointer, so the caller keeps its arrays.
void Factory::setReciprocalVectors(double* a, double* b, double* c)
{
    std::copy(a, a + 3, m_aStar);
    std::copy(b, b + 3, m_bStar);
    std::copy(c, c + 3, m_cStar);
    // Must precede the next line: reciprocalLength returns 0 while the flag is unset, which would
    // make the shortest axis, and so the sphere radii, zero.
    m_cellSet = true;
    m_shortestAxis = float(std::min({reciprocalLength(1, 0, 0), reciprocalLength(0, 1, 0), reciprocalLength(0, 0, 1)}));
}

// Checks the whole set before storing any of it, so a rejected call changes nothing.
bool Factory::setLatticeConstants(float a, float b, float c, float alpha, float beta, float gamma)
{
    // Lengths and angles of a cell are positive; anything else would make the shortest axis, and
    // with it every sphere radius, zero, negative or undefined.
    for (float value : {a, b, c, alpha, beta, gamma})
        if (!(std::isfinite(value) && value > 0.0f))
            return false;
    m_a = a;
    m_b = b;
    m_c = c;
    m_alpha = alpha;
    m_beta = beta;
    m_gamma = gamma;
    m_latticeConstantsSet = true;
    // setReciprocalVectors writes the same member, so whichever of the two ran last determines the
    // sphere radii.
    m_shortestAxis = std::min({a, b, c});
    return true;
}

// Length of h a* + k b* + l c*, in the units of the vectors given; 0 while no cell is set.
double Factory::reciprocalLength(short h, short k, short l) const
{
    if (!m_cellSet)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double v = h * m_aStar[i] + k * m_bStar[i] + l * m_cStar[i];
        sum += v * v;
    }
    return std::sqrt(sum);
}

// A linear search that does not rely on the sort order. An absent hkl or a list not loaded gives
// 0, which cannot be told from a stored intensity of 0. After scaleData the experimental values
// are the scaled ones.
double Factory::getIntensity(bool experimental, short h, short k, short l) const
{
    const HKLList* list = experimental ? m_exp : m_theo;
    if (!list)
        return 0.0;
    for (const HKLRecord& record : *list) {
        if (record.h == h && record.k == k && record.l == l)
            return record.intensity;
    }
    return 0.0;
}

// The factor is the ratio of the intensity sums over the common hkl: a theoretical 300 against an
// experimental 150 gives 2. Both lists must exist and be sorted. On failure m_scale keeps its
// former value.
bool Factory::computeScale()
{
    double theoSum = 0.0, expSum = 0.0;
    std::size_t pairs = 0;
    forEachCommon(*m_exp, *m_theo, [&](const HKLRecord& e, const HKLRecord& t) {
        theoSum += t.intensity;
        expSum += e.intensity;
        ++pairs;
    });
    // Without a common pair this is 0/0, a NaN, which the test below turns into a failure.
    const double factor = theoSum / expSum;
    if (pairs == 0 || !(expSum > 0.0) || !std::isfinite(factor) || !(factor > 0.0))
        return false;
    m_scale = factor;
    return true;
}

// Finds the largest absolute and relative differences over the common hkl. The relative one is 1
// minus the weaker over the stronger intensity, so 75 against 100 gives 0.25 whichever list holds
// which. differenceClass uses the same measure, and the two must stay alike for its classes to
// span the range found here.
void Factory::computeDeviation()
{
    m_maxAbsDiff = 0.0;
    m_maxRelDiff = 0.0;
    forEachCommon(*m_exp, *m_theo, [&](const HKLRecord& e, const HKLRecord& t) {
        const double d = t.intensity - e.intensity;
        const double relative = d >= 0.0 ? 1.0 - e.intensity / t.intensity : 1.0 - t.intensity / e.intensity;
        // Written so that a pair of two zero intensities (0/0) raises neither maximum.
        if (std::fabs(d) > m_maxAbsDiff)
            m_maxAbsDiff = std::fabs(d);
        if (relative > m_maxRelDiff)
            m_maxRelDiff = relative;
    });
}

// Multiplies the experimental intensities in place; the theoretical list stays as it is. The
// failure exits all come before the first change, so a refused call leaves the intensities
// untouched.
bool Factory::scaleData(std::string* error)
{
    auto fail = [&](const std::string& reason) {
        log(" Scale : not scaled, " + reason + "\n");
        if (error)
            *error = reason;
        return false;
    };
    if (!m_exp || !m_theo)
        return fail("both HKL lists must be loaded first.");
    std::size_t pairs = 0;
    forEachCommon(*m_exp, *m_theo, [&](const HKLRecord&, const HKLRecord&) { ++pairs; });
    if (pairs == 0)
        return fail("the two lists have no hkl in common.");
    if (!computeScale())
        return fail("the common reflections give no positive scale factor (an intensity sum is 0).");
    for (HKLRecord& record : *m_exp)
        record.intensity *= m_scale;
    // Has to follow the multiplication, since the deviations are meant between intensities on a
    // common scale.
    computeDeviation();
    log(" Max Difference : " + streamText(m_maxAbsDiff) + "\n Scale : " + streamText(m_scale) + "\n Max Div : " +
        streamText(m_maxRelDiff) + "\n");
    // The factor over the scaled intensities, about 1, shown as a check; the factor of the
    // scaling itself stays the one kept.
    const double applied = m_scale;
    // Stands if the second computeScale fails; that call otherwise overwrites m_scale, which is
    // why the applied factor is saved above and restored below.
    double check = 1.0;
    if (computeScale())
        check = m_scale;
    m_scale = applied;
    prompt::warning(nullptr, QStringLiteral("beenden?"), QStringLiteral("scale: ") + QString::number(truncatedToInt(check)));
    return true;
}

// Sorts a pair into one of n equal steps of relative difference up to m_maxRelDiff, which
// computeDeviation must have set. Classes from 0 are for x below y; those from n + 2 are for x
// equal or above, leaving two numbers between for unmatched reflections. With m_maxRelDiff 0.5 and
// n = 5, 75 against 100 differs by 0.25 and passes at the third threshold: class 2, or 9 with the
// values exchanged.
int Factory::differenceClass(double x, double y, int n) const
{
    const double step = m_maxRelDiff / n;
    const bool smaller = x < y;
    const double q = smaller ? 1.0 - x / y : 1.0 - y / x;
    double threshold = 0.0;
    for (int i = 0; i < n; ++i) {
        threshold += step;
        if (q <= threshold)
            return smaller ? i : i + n + 2;
    }
    return n - 1;
}

// Starts from 0, so a list without positive intensities gives 0, the case prepareRadiusScale tests
// for.
void Factory::findMaxIntensityExp()
{
    m_maxExp = 0.0;
    for (const HKLRecord& record : *m_exp)
        m_maxExp = std::max(m_maxExp, record.intensity);
}

void Factory::findMaxIntensityTheo()
{
    m_maxTheo = 0.0;
    for (const HKLRecord& record : *m_theo)
        m_maxTheo = std::max(m_maxTheo, record.intensity);
}

// Must run before sphereRadius, which divides by a root of the reference set here. It also raises
// a message box with the value.
void Factory::prepareRadiusScale()
{
    // Every radius is measured against the strongest experimental reflection; without one of
    // positive intensity, against the strongest theoretical one, else 1.
    double reference = m_maxExp;
    if (!(reference > 0.0))
        reference = m_maxTheo;
    if (!(reference > 0.0))
        reference = 1.0;
    m_radiusReference = float(reference);
    showDebugBox(QStringLiteral("m_man: "), double(m_radiusReference));
}

// The fourth root keeps weak reflections visible beside strong ones. An intensity equal to the
// reference gets half the shortest axis, so two such neighbours along that axis just touch; one
// sixteenth of it gets a quarter of the axis. The absolute value keeps a negative intensity from
// giving NaN.
double Factory::sphereRadius(double intensity) const
{
    const float referenceRoot = std::sqrt(std::sqrt(std::fabs(m_radiusReference)));
    return m_shortestAxis * std::sqrt(std::sqrt(std::fabs(intensity))) / (2.0 * double(referenceRoot));
}

void Factory::showDebugBox(QString label, double value)
{
    prompt::warning(nullptr, QStringLiteral("beenden?"), label + QString::number(value, 'g', 6));
}

// The separator confines the translation to this sphere. The returned node has no reference yet,
// so the caller must add it to a parent or reference it.
SoSeparator* Factory::createSphereAt(float radius, float x, float y, float z, short index)
{
    auto* separator = new SoSeparator;
    auto* translation = new SoTranslation;
    translation->translation.setValue(x, y, z);
    separator->addChild(translation);
    auto* sphere = new SoSpherehkl(index, 0, 0);
    sphere->radius.setValue(radius);
    separator->addChild(sphere);
    return separator;
}

// Two points joined by one magenta line; the separator keeps the colour from reaching later
// siblings.
SoSeparator* Factory::createLine(SbVec3d p, SbVec3d q)
{
    auto* separator = new SoSeparator;
    auto* colour = new SoBaseColor;
    colour->rgb.setValue(1.0f, 0.0f, 1.0f);
    separator->addChild(colour);
    auto* coordinates = new SoCoordinate3;
    coordinates->point.set1Value(0, float(p[0]), float(p[1]), float(p[2]));
    coordinates->point.set1Value(1, float(q[0]), float(q[1]), float(q[2]));
    separator->addChild(coordinates);
    auto* line = new SoLineSet;
    line->numVertices.setValue(2);
    separator->addChild(line);
    return separator;
}

// Draws the three reciprocal vectors from the origin, or returns null while no cell is set.
SoSeparator* Factory::createCellVectors()
{
    if (!m_cellSet)
        return nullptr;
    auto* separator = new SoSeparator;
    const SbVec3d origin(0.0, 0.0, 0.0);
    separator->addChild(createLine(origin, SbVec3d(m_aStar[0], m_aStar[1], m_aStar[2])));
    separator->addChild(createLine(origin, SbVec3d(m_bStar[0], m_bStar[1], m_bStar[2])));
    separator->addChild(createLine(origin, SbVec3d(m_cStar[0], m_cStar[1], m_cStar[2])));
    return separator;
}

// Rebuilds the group nodes and returns the root, still owned here, or null when a list or the cell
// is absent; by then the groups are already new and hold no reflections. A viewer must be given
// the returned root, as an earlier one is no longer updated.
SoSeparator* Factory::createComparisonScene()
{
    if (m_exp)
        std::sort(m_exp->begin(), m_exp->end(), hklLess);
    if (m_theo)
        std::sort(m_theo->begin(), m_theo->end(), hklLess);

    // Both ramps start at green for equal intensities: the first runs to red where theory is
    // stronger, the second to blue where experiment is. The second starts at 100 here and at n + 2
    // in differenceClass, so the two agree for a kClassSteps of 98; changing that constant means
    // changing this offset too.
    float colours[200][3] = {};
    for (int i = 0; i < kClassSteps; ++i) {
        const float f = float(i) / float(kClassSteps);
        colours[i][0] = f;
        colours[i][1] = 1.0f - f;
        colours[i][2] = 0.0f;
        colours[100 + i][0] = 0.0f;
        colours[100 + i][1] = 1.0f - f;
        colours[100 + i][2] = f;
    }
    for (int c = 0; c < 3; ++c) {
        colours[kGreyClass][c] = 0.6f;
        colours[kWhiteClass][c] = 1.0f;
    }

    replaceNode(m_cellNode);
    replaceNode(m_expNode);
    replaceNode(m_theoNode);
    replaceNode(m_theoOnlyNode);
    replaceNode(m_expOnlyNode);
    replaceNode(m_root);
    replaceNode(m_diffNode);

    if (SoSeparator* cell = createCellVectors())
        m_cellNode->addChild(cell);
    auto* complexity = new SoComplexity;
    complexity->value.setValue(0.2f);
    complexity->textureQuality.setValue(0.2f);
    m_root->addChild(complexity);

    // Two ramps of kClassSteps classes plus the white and the grey one.
    const int classes = 2 * kClassSteps + 2;
    std::vector<SoSeparator*> classNodes(std::size_t(classes), nullptr);
    SoBaseColor* white = nullptr;
    SoBaseColor* grey = nullptr;
    for (int c = 0; c < classes; ++c) {
        auto* colour = new SoBaseColor;
        colour->rgb.setValue(colours[c][0], colours[c][1], colours[c][2]);
        classNodes[std::size_t(c)] = new SoSeparator;
        classNodes[std::size_t(c)]->addChild(colour);
        if (c == kWhiteClass)
            white = colour;
        else if (c == kGreyClass)
            grey = colour;
        else
            m_diffNode->addChild(classNodes[std::size_t(c)]);
    }
    // The experimental node takes the reflections without a partner, while m_expOnlyNode takes the
    // matched ones, filled in at the end. Both need white, so the colour node is shared by two
    // parents, which reference counting permits. The theoretical pair is built the same way in
    // grey.
    m_expNode->addChild(classNodes[kWhiteClass]);
    m_expOnlyNode->addChild(white);
    m_theoNode->addChild(classNodes[kGreyClass]);
    m_theoOnlyNode->addChild(grey);

    // The new root starts with these four groups whatever the visibility flags say;
    // changeVisibility brings it in line with them. The two nodes for matched reflections stay out
    // until then.
    m_root->addChild(m_diffNode);
    m_root->addChild(m_expNode);
    m_root->addChild(m_theoNode);
    m_root->addChild(m_cellNode);

    // Needed before the points are made, since their radii depend on the reference.
    prepareRadiusScale();

    // Without a cell every sphere would sit at the origin.
    if (!m_exp || !m_theo || !m_cellSet)
        return nullptr;

    // Every reflection becomes a point of its class (and the matched ones a point of each list's
    // own colour as well); each class is then drawn as a few point sets instead of a node group
    // per sphere, which a list of a million reflections could not afford.
    std::vector<std::vector<ReflectionPoint>> classPoints(static_cast<std::size_t>(classes));
    std::vector<ReflectionPoint> matchedExp, matchedTheo;
    float largestRadius = 0.0f;
    // Places a reflection at h a* + k b* + l c* and, as a side effect, raises largestRadius.
    // Points of every class must therefore be made before the first addReflectionPoints call,
    // which receives that maximum.
    auto pointOf = [&](const HKLRecord& r) {
        ReflectionPoint p;
        double at[3];
        for (int c = 0; c < 3; ++c)
            at[c] = r.h * m_aStar[c] + r.k * m_bStar[c] + r.l * m_cStar[c];
        p.at.setValue(float(at[0]), float(at[1]), float(at[2]));
        p.radius = float(sphereRadius(r.intensity));
        p.h = r.h;
        p.k = r.k;
        p.l = r.l;
        if (std::isfinite(p.radius))
            largestRadius = std::max(largestRadius, p.radius);
        return p;
    };
    std::size_t i = 0, j = 0;
    while (i < m_exp->size() && j < m_theo->size()) {
        const HKLRecord& e = (*m_exp)[i];
        const HKLRecord& t = (*m_theo)[j];
        if (e.sameHKL(t)) {
            // The class comes from both intensities, but the sphere drawn for it has the size of
            // the theoretical one.
            const int cls = differenceClass(e.intensity, t.intensity, kClassSteps);
            classPoints[std::size_t(cls)].push_back(pointOf(t));
            matchedExp.push_back(pointOf(e));
            matchedTheo.push_back(pointOf(t));
            ++i;
            ++j;
        } else if (hklLess(e, t)) {
            classPoints[kWhiteClass].push_back(pointOf(e));
            ++i;
        } else {
            classPoints[kGreyClass].push_back(pointOf(t));
            ++j;
        }
    }
    // The walk stops when one list ends, so at most one of these two loops has records left, and
    // those have no partner.
    for (; i < m_exp->size(); ++i)
        classPoints[kWhiteClass].push_back(pointOf((*m_exp)[i]));
    for (; j < m_theo->size(); ++j)
        classPoints[kGreyClass].push_back(pointOf((*m_theo)[j]));

    auto colourOf = [&](int cls) { return SbColor(colours[cls][0], colours[cls][1], colours[cls][2]); };
    for (int c = 0; c < classes; ++c) {
        addReflectionPoints(classNodes[std::size_t(c)], classPoints[std::size_t(c)], colourOf(c), largestRadius);
        // Swapping with an empty vector hands the memory back after each class, which clear()
        // would not do.
        std::vector<ReflectionPoint>().swap(classPoints[std::size_t(c)]);
    }
    addReflectionPoints(m_expOnlyNode, matchedExp, colourOf(kWhiteClass), largestRadius);
    addReflectionPoints(m_theoOnlyNode, matchedTheo, colourOf(kGreyClass), largestRadius);
    return m_root;
}

// Draws the reflections at their centres, those named in indices blue and the rest green. With
// five reflections and indices 3, 9, 1, spheres 3 and 1 are blue, 9 is skipped as out of range,
// and 0, 2 and 4 are green. Null entries are left out, and null indices make everything green. The
// returned scene is not yet referenced.
SoSeparator* Factory::createReflexScene(ReflexVector* reflections, std::vector<int>* indices)
{
    auto* scene = new SoSeparator;
    auto* blue = new SoBaseColor;
    blue->rgb.setValue(0.0f, 0.0f, 1.0f);
    scene->addChild(blue);
    const long long count = reflections ? static_cast<long long>(reflections->size()) : 0;
    auto sphereOf = [&](long long index) -> SoSeparator* {
        const Reflex* reflex = (*reflections)[std::size_t(index)];
        if (!reflex)
            return nullptr;
        // The index rides in a short: beyond it the sphere names no reflection.
        const short carried = index <= std::numeric_limits<short>::max() ? short(index) : short(-1);
        return createSphereAt(5.0f, float(reflex->getCenterInX()), float(reflex->getCenterInY()),
                              float(reflex->getCenterInZ()), carried);
    };
    std::vector<int> sorted;
    if (indices) {
        for (int index : *indices) {
            if (index < 0 || index >= count)
                continue;
            if (SoSeparator* sphere = sphereOf(index))
                scene->addChild(sphere);
        }
        // Sorts a copy for the binary search below, so the caller's list keeps its order.
        sorted = *indices;
        std::sort(sorted.begin(), sorted.end());
    }
    // A colour applies to the siblings after it, so this node has to come after the blue spheres
    // and before the remaining ones.
    auto* green = new SoBaseColor;
    green->rgb.setValue(0.0f, 1.0f, 0.0f);
    scene->addChild(green);
    for (long long index = 0; index < count; ++index) {
        if (std::binary_search(sorted.begin(), sorted.end(), int(index)))
            continue;
        if (SoSeparator* sphere = sphereOf(index))
            scene->addChild(sphere);
    }
    return scene;
}

// Sets the flag alone; the scene follows at the next changeVisibility.
void Factory::setTheoVisibility(bool mode)
{
    m_theoVisible = mode;
}

void Factory::setExpVisibility(bool mode)
{
    m_expVisible = mode;
}

// Unlike setDataTheo and setDataExp, this leaves the scene alone until changeVisibility is called,
// and it keeps the two list visibility flags as they are.
void Factory::setDiffBoth()
{
    m_diffVisible = true;
    m_expOnly = false;
    m_theoOnly = false;
}

// Shows the unmatched and the matched theoretical reflections together, which makes up the whole
// theoretical list in grey, and hides the difference colours.
void Factory::setDataTheo()
{
    m_theoOnly = true;
    m_theoVisible = true;
    m_expOnly = false;
    m_expVisible = false;
    m_diffVisible = false;
    changeVisibility();
}

// The experimental counterpart: both white groups together show the whole list.
void Factory::setDataExp()
{
    m_expOnly = true;
    m_expVisible = true;
    m_theoOnly = false;
    m_theoVisible = false;
    m_diffVisible = false;
    changeVisibility();
}

// Brings the root's children in line with the flags. Looking for the node first makes repeated
// calls harmless, as a node is not added twice. A removed node lives on through the reference held
// here. The cell is handled by setCellVisibility.
void Factory::changeVisibility()
{
    if (!m_root)
        return;
    const std::pair<bool, SoNode*> switches[] = {{m_expOnly, m_expOnlyNode},
                                                 {m_theoOnly, m_theoOnlyNode},
                                                 {m_expVisible, m_expNode},
                                                 {m_theoVisible, m_theoNode},
                                                 {m_diffVisible, m_diffNode}};
    for (const auto& [shown, node] : switches) {
        // findChild gives -1 when the node is not a child of the root.
        const int at = m_root->findChild(node);
        if (shown && at == -1)
            m_root->addChild(node);
        else if (!shown && at != -1)
            m_root->removeChild(at);
    }
}

// Zero hides the cell vectors and any other value shows them; a call that matches the present
// state changes nothing.
void Factory::setCellVisibility(int t)
{
    if (!m_root)
        return;
    const int at = m_root->findChild(m_cellNode);
    if (t == 0) {
        if (at != -1)
            m_root->removeChild(at);
    } else if (at == -1) {
        m_root->addChild(m_cellNode);
    }
}
