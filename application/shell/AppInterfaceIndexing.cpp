// The facade's indexing of a data set's reflections with its evaluation plots, and the HKL file.
#include <QFile>
#include <QMdiArea>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>
#include <vector>

#include "krvcore/cell/HKLfileImportExport.h"
#include "krvcore/cell/IndicateWithHKL.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "tyxcore/datamodel/TyxPoint.h"
#include "shell/AppInterface.h"
#include "shell/MRCDataHandler.h"
#include "shell/ShellView.h"

namespace {

constexpr double kIndexingTolerance = 0.15;

std::string noDataSetLine(const char* operation, int handle)
{
    return std::string("ERROR: AppInterface::") + operation + ": no data set with handle " + std::to_string(handle);
}

}  // namespace

void AppInterface::evaluationBins(const UnitCell& cell, int* binsAll, int* binsOne)
{
    double a[3], b[3], c[3];
    cell.getBase(a, b, c);
    const double sum[3] = {a[0] + b[0] + c[0], a[1] + b[1] + c[1], a[2] + b[2] + c[2]};
    *binsAll = static_cast<int>(std::floor(std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]) / 2.0));
    const double longest = std::max({cell.getLengthOfA(), cell.getLengthOfB(), cell.getLengthOfC()});
    *binsOne = static_cast<int>(std::floor(longest / 2.0));
}

bool AppInterface::IndicateReflexes(int handle, std::string* failure)
{
    const auto fail = [&](const std::string& reason) {
        if (failure)
            *failure = reason;
        return false;
    };
    TyxMRCData* data = dataHandler->getVolumeByHandle(handle);
    if (!data) {
        logger->log(noDataSetLine("IndicateReflexes", handle), KRV::Error, KRV::Information);
        if (failure)
            *failure = "there is no data set with the handle " + std::to_string(handle);
        return false;
    }

    // What the indexing needs and the data set lacks is made first; options changed since do not
    // start it again.
    if (dataHandler->getCell(handle, 0)->isStandartCell())
        DetermineCell(handle);
    else if (!dataHandler->getReflections(unsigned(handle)))
        SearchReflexes(handle, true);

    logger->log("", KRV::Normal, KRV::Information);
    logger->log("Indication started...", KRV::Normal, KRV::Information);

    // The standard cell is what a data set has before any cell was found: indices in it would be
    // the reflections' pixel coordinates, no result.
    ReflexVector* reflections = dataHandler->getReflections(unsigned(handle));
    if (!reflections) {
        logger->log("...failed", KRV::Normal, KRV::Information);
        return fail("the data set has no reflections (the peak search found none)");
    }
    if (dataHandler->getCell(handle, 0)->isStandartCell()) {
        logger->log("...failed", KRV::Normal, KRV::Information);
        return fail("the data set has no cell (the cell determination found none)");
    }

    int nx = 0, ny = 0, nz = 0;
    dataHandler->getDimensions(unsigned(handle), &nx, &ny, &nz);
    double origin[3] = {double(nx / 2), double(ny / 2), double(nz / 2)};

    // The indexing works on a copy: a data set's cell changes only through the window hub, which
    // tells every view of it.
    UnitCell cell(*dataHandler->getCell(handle, 0));
    std::vector<double> indexed[4], rejected[4];
    double seconds = 0.0;
    const int result = IndicateWithHKL::indicate(
        data, &cell, reflections, origin,
        dataHandler->getParameter(unsigned(handle))->getWhichReflectionMiddleShouldUsed(), kIndexingTolerance, &seconds,
        &indexed[0], &indexed[1], &indexed[2], &indexed[3], &rejected[0], &rejected[1], &rejected[2], &rejected[3]);
    if (result == -1) {
        logger->log("...failed", KRV::Normal, KRV::Information);
        return fail("the indexing refused the data set's cell or reflections (see the log)");
    }

    const int reflectionCount = static_cast<int>(reflections->size());
    int binsAll = 0, binsOne = 0;
    evaluationBins(cell, &binsAll, &binsOne);

    // gnuplot draws the five pictures while the window goes on; the evaluation window shows them
    // when the last has ended.
    std::vector<std::string> scripts;
    const auto drawLater = [&scripts](bool written, const std::string& script) {
        if (written)
            scripts.push_back(script);
    };
    std::string script;
    drawLater(IndicateWithHKL::generateHKLplot(&cell, kIndexingTolerance, reflectionCount, binsAll, &indexed[0],
                                               &rejected[0], &script),
              script);
    for (int index = 1; index <= 3; ++index)
        drawLater(IndicateWithHKL::generatePlotOfOne(&cell, index, kIndexingTolerance, reflectionCount, binsOne,
                                                     &indexed[index], &rejected[index], &script),
                  script);
    drawLater(IndicateWithHKL::generateEvaluationPlot(reflections, &script), script);

    QWidget* workspace = mainWindow ? mainWindow->centralWorkspace() : nullptr;
    evaluationWindow.draw(scripts, workspace ? workspace->window() : nullptr, uiHandler, handle);

    std::ostringstream finished;
    finished.imbue(std::locale::classic());
    finished << "...finished in " << seconds << " seconds.";
    logger->log(finished.str(), KRV::Normal, KRV::Information);
    // The plots show such a run as it is; an HKL file of it would hold nothing.
    if (hklRecordCount(*reflections) == 0) {
        logger->log("No reflection was indexed.", KRV::Normal, KRV::Information);
        return fail("no reflection lies on a lattice point of the cell");
    }
    return true;
}

std::size_t AppInterface::hklRecordCount(const ReflexVector& reflections)
{
    // Indexed reflections but the origin (the direct beam): without any, an HKL file holds nothing.
    return std::size_t(std::count_if(reflections.begin(), reflections.end(),
                                     [](const Reflex* r) { return r && r->isIndexedReflection(); }));
}

bool AppInterface::SaveHKLFile(int handle, QString fileName)
{
    if (!dataHandler->getVolumeByHandle(handle)) {
        logger->log(noDataSetLine("SaveHKLFile", handle), KRV::Error, KRV::Information);
        return false;
    }
    ReflexVector* reflections = dataHandler->getReflections(unsigned(handle));
    const std::string name = QFile::encodeName(fileName).toStdString();
    std::size_t records = 0;
    if (!HKLfileImportExport::saveHKLFile(reflections, name, &records))
        return false;
    logger->log(joinText("HKL file written: ", name, " (", records, " reflections)"),
                KRV::Normal, KRV::Information);
    return true;
}
