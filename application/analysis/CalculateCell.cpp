#include "analysis/CalculateCell.h"

#include <algorithm>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>

#include "analysis/TextFile.h"
#include "krvcore/cell/CalculateCellAlgorithm.h"
#include "krvcore/cell/CellFileImportExport.h"
#include "krvcore/cell/CellFrame.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Parameter.h"
#include "shell/MRCDataHandler.h"
#include "tyxcore/datamodel/TyxPoint.h"
#include "viewers/GnuplotWidget.h"
#include "shell/ShowOnTop.h"

namespace {

// Levenberg-Marquardt converges on these sorted curves within a few dozen iterations.
constexpr int kMaximumFitIterations = 200;

// Data file first, then the script that reads it, then the window that runs the script. When
// either file cannot be written gnuplot is not run: it would draw what an earlier run left.
void drawPlot(const std::string& dataName, const std::vector<std::string>& data, const std::string& scriptName,
              const std::vector<std::string>& script, const std::string& pictureName, const std::string& title)
{
    if (!writeTextLines(dataName, data) || !writeTextLines(scriptName, script))
        return;
    // gnuplot's fits over every difference vector take up to half a minute: the program goes on meanwhile.
    GnuplotWidget* window =
        new GnuplotWidget(scriptName, pictureName, title, nullptr, GnuplotWidget::Drawing::InTheBackground);
    showOnTop(window);
}

// The script of the two fitted plots: the data, and polynomials of degree 3 and 4 whose constant
// term is fixed at the smallest value.
std::vector<std::string> fittedPlotScript(const std::string& stem, const std::string& key, const std::string& title,
                                          const std::string& ylabel, const std::string& smallest)
{
    const std::string data = "\"" + stem + ".dat\"";
    return {
        "set output \"" + stem + ".png\"",
        "set terminal png",
        "set key " + key,
        "set grid",
        "set title \"" + title + "\"",
        "set xlabel \"difference vectors\"",
        "set ylabel \"" + ylabel + "\"",
        // Data that a polynomial meets exactly (every value the smallest one, as when all
        // difference vectors coincide) would keep gnuplot's fit iterating for ever.
        "set fit maxiter " + std::to_string(kMaximumFitIterations),
        "g0 = " + smallest,
        "g(x)=g4*x**4+g3*x**3+g2*x**2+g1*x+g0",
        "fit g(x) " + data + " via g4, g3, g2, g1",
        "h0 = " + smallest,
        "h(x)=h3*x**3+h2*x**2+h1*x+h0",
        "fit h(x) " + data + " via h3, h2, h1",
        "plot " + data + " title \"original\" with lines, h(x) title \"fitted grad = 3\", g(x) title \"fitted grad = 4\"",
    };
}

bool hasDifferenceVectors(AnalysisServices::DiffVectorGrid* grid, const char* plot)
{
    if (grid && !grid->getPoints()->empty())
        return true;
    KRVLogger::getInstance()->log(std::string("No difference vectors: the ") + plot + " is not drawn.", KRV::Warning,
                                  KRV::Information);
    return false;
}

}  // namespace

CalculateCell::CalculateCell()
{
    m_logger = KRVLogger::getInstance();
    m_logger->log(">> constructor CalculateCell", KRV::Debug, KRV::ObjectControl);
    m_registry = MRCDataHandler::getInstance();
    m_algorithm = new CalculateCellAlgorithm();
    m_algorithm->registerObserver(&m_relay);
    m_logger->log("<< constructor CalculateCell", KRV::Debug, KRV::ObjectControl);
}

CalculateCell::~CalculateCell()
{
    m_logger->log(">> destructor CalculateCell", KRV::Debug, KRV::ObjectControl);
    delete m_algorithm;
    m_logger->log("<< destructor CalculateCell", KRV::Debug, KRV::ObjectControl);
}

void CalculateCell::StageRelay::updateStep(int step)
{
    // The next stage's first step is the driver's to report, once that stage is reached.
    const int steps = this->steps();
    if (steps > 0)
        m_driver.moveTo(m_driver.m_stage * kStageSteps +
                        int(std::min<std::int64_t>(std::int64_t(step) * kStageSteps / steps, kStageSteps - 1)));
}

void CalculateCell::moveTo(int step)
{
    if (step <= m_lastStep)
        return;
    m_lastStep = step;
    updateStep(step);
}

void CalculateCell::reachStage(int stage)
{
    m_stage = stage;
    moveTo(stage * kStageSteps);
}

UnitCell* CalculateCell::fail()
{
    reachStage(kStages);
    return nullptr;
}

UnitCell* CalculateCell::determineCell(UiInstanceHandler*, int handle, double* seconds)
{
    m_logger->log("Cell determination started...", KRV::Normal, KRV::Information);
    setSteps(kStages * kStageSteps, " ");
    m_lastStep = -1;
    reachStage(0);
    double stageTime[kStages] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    reachStage(1);

    // A handle without options or reflections has nothing to determine a cell from.
    Parameter* p = handle >= 0 && handle < m_registry->getNumberOfPlaces() ? m_registry->getParameter(unsigned(handle))
                                                                            : nullptr;
    ReflexVector* reflections = p ? m_registry->getReflections(unsigned(handle)) : nullptr;
    if (!p || !reflections) {
        m_logger->log("Cell determination needs the reflections of a data set; none are stored for handle " +
                          numberToString(handle) + ".",
                      KRV::Error, KRV::Information);
        return fail();
    }
    const unsigned place = unsigned(handle);

    DiffVectorGrid* grid = m_registry->getDiffVectors(place);
    if (!p->getDiffVectorOptionsChanged() && grid) {
        m_logger->log("Diff vectors loaded", KRV::Normal, KRV::Information);
    } else {
        // The volume's tilt range tells which reflections the missing patterns have moved.
        grid = m_algorithm->StepTwo_CalcDiffVectors(p, reflections, &stageTime[1],
                                                    m_registry->getVolumeByHandle(handle));
        if (!grid) {
            m_logger->log("Calculate diff vectors failed.", KRV::Error, KRV::Information);
            return fail();
        }
        m_registry->setDiffVectors(place, grid);
    }
    reachStage(2);

    ClusterList* clusters = m_registry->getClusters(place);
    if (!p->getClusterOptionsChanged() && clusters && m_registry->getNoisePoints(place)) {
        m_logger->log("Cluster loaded", KRV::Normal, KRV::Information);
    } else {
        clusters = new ClusterList();
        NoisePointList* noise = new NoisePointList();
        stageTime[2] = m_algorithm->StepThree_Clustering(p, grid, clusters, noise);
        m_registry->setClusters(place, clusters);
        m_registry->setNoisePoints(place, noise);
        if (clusters->empty()) {
            std::cout << "Clustering nix gefunden." << std::endl;
            // The clustering reports this only as a warning, which shows no box by default; the
            // user who asked for a cell learns why none came, as for the other failures here.
            m_logger->log("No cluster centers found.", KRV::Error, KRV::Information);
            return fail();
        }
    }
    reachStage(3);

    ClusterPoint<double> a(3, -1), b(3, -1), c(3, -1);
    stageTime[3] = m_algorithm->StepFour_FindLinearIndependentVectors(p, m_registry->getCell(handle), clusters, &a,
                                                                       &b, &c);
    const Point<double> zero(static_cast<unsigned short>(3));
    if (a.isEqual(&zero) || b.isEqual(&zero) || c.isEqual(&zero)) {
        m_logger->log("Can't find three linear independent vectors.", KRV::Error, KRV::Information);
        return fail();
    }
    reachStage(4);

    ClusterPoint<double> reducedA(3, -1), reducedB(3, -1), reducedC(3, -1);
    stageTime[4] = m_algorithm->StepFive_CalculateNiggliCell(p, &a, &b, &c, &reducedA, &reducedB, &reducedC);
    reachStage(5);
    stageTime[5] = m_algorithm->StepSix_Refinement(p, clusters, &reducedA, &reducedB, &reducedC);
    reachStage(6);

    double total = 0.0;
    for (double t : stageTime)
        total += t;
    if (seconds)
        *seconds = total;
    std::ostringstream message;
    message.imbue(std::locale::classic());
    message << "...finsihed in" << total << " seconds.";
    m_logger->log(message.str(), KRV::Normal, KRV::Information);

    double A[3], B[3], C[3], refinedA[3], refinedB[3], refinedC[3];
    for (int i = 0; i < 3; ++i) {
        A[i] = a.getData(i);
        B[i] = b.getData(i);
        C[i] = c.getData(i);
        refinedA[i] = reducedA.getData(i);
        refinedB[i] = reducedB.getData(i);
        refinedC[i] = reducedC.getData(i);
    }
    CellFrame::exchangeXY(A, B, C);
    CellFrame::exchangeXY(refinedA, refinedB, refinedC);
    UnitCell* cell = new UnitCell(A, B, C, m_registry->getPixelSize(handle), false, true, LATTICE::aP);
    p->setCellOptionsChanged(false);

    // The writer reports a failure itself; the cell is still the result of this run.
    CellFileImportExport::writeCellFile_version_1("currentCell.cell", A, B, C);
    CellFileImportExport::writeCellFile_version_1("currentCellref.cell", refinedA, refinedB, refinedC);
    return cell;
}

void CalculateCell::createParameterPlots(DiffVectorGrid* diffVectors, ClusterList* clusters, Parameter* parameter)
{
    if (!parameter)
        return;
    const double r = parameter->getDBSCANEps();
    const int k = parameter->getDBSCANMinPts();
    if (parameter->getShowDetClusterParamEps()) {
        std::cout << "Erzeuge eps-Parameterplot gestartet..." << std::endl;
        createEpsPlot(diffVectors, k);
        std::cout << "Erzeuge eps-Parameterplot beendet" << std::endl;
    }
    if (parameter->getShowDetClusterParamMinPts()) {
        std::cout << "Erzeuge minPts-Parameterplot gestartet..." << std::endl;
        createMinPtsPlot(diffVectors, r);
        std::cout << "Erzeuge minPts-Parameterplot beendet" << std::endl;
    }
    if (parameter->getShowClusterSizeDistribution()) {
        // Latin-1 bytes of the umlaut and the sharp s, as the console has always shown them.
        std::cout << "Erzeuge Clustergr\xF6\xDF"
                     "enverteilungsplot gestartet..."
                  << std::endl;
        createClusterSizePlot(clusters);
        std::cout << "Erzeuge Clustergr\xF6\xDF"
                     "enverteilungsplot beendet"
                  << std::endl;
    }
}

void CalculateCell::createEpsPlot(DiffVectorGrid* diffVectors, int k)
{
    if (!hasDifferenceVectors(diffVectors, "radius plot"))
        return;
    std::vector<double> distances;
    for (ClusterPoint<double>* point : *diffVectors->getPoints())
        distances.push_back(diffVectors->getSizeOfKNN(point, k));
    std::sort(distances.begin(), distances.end());
    std::vector<std::string> data;
    for (double d : distances)
        data.push_back(numberToString(d));

    const std::string key = numberToString<int>(k);
    const std::string stem = key + "minimumPoints";
    drawPlot(stem + ".dat", data, stem + ".plt",
             fittedPlotScript(stem, "left top", key + " minimum points", "radius", numberToString(distances.front())),
             stem + ".png", "Radius plot");
}

void CalculateCell::createMinPtsPlot(DiffVectorGrid* diffVectors, double r)
{
    if (!hasDifferenceVectors(diffVectors, "minimum points plot"))
        return;
    std::vector<int> counts;
    for (ClusterPoint<double>* point : *diffVectors->getPoints())
        counts.push_back(diffVectors->getSizeOfNeighborhood(point, r));
    std::sort(counts.begin(), counts.end());
    std::vector<std::string> data;
    for (int n : counts)
        data.push_back(numberToString<int>(n));

    const std::string radius = numberToString<double>(r);
    const std::string stem = radius + "radius";
    drawPlot(stem + ".dat", data, stem + ".plt",
             fittedPlotScript(stem, "right bottom", "radius " + radius, "minimum points",
                              numberToString<int>(counts.front())),
             stem + ".png", "Minimum points plot");
}

void CalculateCell::createClusterSizePlot(ClusterList* clusters)
{
    if (!clusters) {
        m_logger->log("No clusters: the cluster size distribution is not drawn.", KRV::Warning, KRV::Information);
        return;
    }
    std::vector<int> sizes;
    for (Cluster<Point<double>>* cluster : *clusters)
        sizes.push_back(cluster->getNumberOfPoints());
    std::sort(sizes.begin(), sizes.end());
    std::vector<std::string> data;
    for (int n : sizes)
        data.push_back(numberToString<int>(n));

    drawPlot("ClusterSizeDistribution.dat", data, "ClusterSizeDistribution.plt",
             {
                 "set output \"ClusterSizeDistribution.png\"",
                 "set terminal png",
                 "set title \"Cluster size distribution\"",
                 "set nokey",
                 "set xlabel \"cluster\"",
                 "set ylabel \"size of cluster\"",
                 // Room beside the first and the last impulse, which would otherwise lie on the
                 // border and hide the smallest and the largest cluster.
                 "set offsets 0.5, 0.5, 0, 0",
                 "plot \"ClusterSizeDistribution.dat\" with impulses title \"Cluster size distribution\"",
             },
             "ClusterSizeDistribution.png", "Cluster size distribution");
}
