// The facade's MRC file operations (open, save) and its test operations with small 3D viewers.
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>

#include <chrono>
#include <ctime>
#include <iostream>
#include <memory>

#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/FindReflexes.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/TyxMRCFileHandler.h"
#include "shell/AppInterface.h"
#include "shell/MRCDataHandler.h"
#include "shell/ProgressHider.h"
#include "shell/ShellView.h"
#include "shell/UiInstanceHandler.h"
#include "shell/ViewerServices.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {

// Lattice points along each base vector in the overlap test's lattice.
constexpr int kLatticePointsPerAxis = 16;
// Reflections smaller than this many voxels are dropped by the reflection-search test.
constexpr int kTestMinimumReflexVoxels = 200;

using Clock = std::chrono::steady_clock;

// Opens MRC files as new data sets, saves data sets to files, and runs test operations that print
// to standard output and show their results in small 3D viewers. Opening reads the file, registers
// the data and marks it as saved. Saving first makes sure that the target is not the file of
// another open data set, and only a successful write clears the unsaved mark and gives the data
// set its new name. The tests get their viewers from ViewerServices, which may not be installed,
// and keep them in members so that the windows outlive the call.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

// Returns the new handle, or -1 when the file could not be read or the data handler did not
// register the data. The elapsed time is logged in both cases, before the result is checked.
int AppInterface::OpenMRCFile(QString fileName, MRCValueScaling* scaling)
{
    logger->log("Open MRC file ...", KRV::Normal, KRV::Information);
    const Clock::time_point start = Clock::now();
    // encodeName converts the name to the encoding the platform uses for file names; the log line
    // below uses UTF-8 instead.
    TyxMRCData* data = fileHandler->readMRCFile(QFile::encodeName(fileName).toStdString(), scaling);
    logger->log(joinText("Completed in ", secondsSince(start), " seconds."), KRV::Normal, KRV::Information);
    if (!data) {
        logger->log("Error while opening file !", KRV::Error, KRV::Information);
        return -1;
    }
    logger->log("File " + fileName.toStdString() + " opened.", KRV::Normal, KRV::Information);
    const int handle = registerDataSet(data, fileName);
    // The check has to come before the cast below: with 32 bits, unsigned(-1) is 4294967295 and no
    // handle.
    if (handle < 0)
        return -1;
    // The data equal the file just read, so there is nothing to save yet. runImageStep makes no
    // such call for its results, which exist only in memory.
    dataHandler->setUnsaved(unsigned(handle), false);
    return handle;
}

// Both refusals, a missing data set and a target that belongs to another one, come before the
// progress display and before anything is written. False stands for either of them or for a failed
// write.
bool AppInterface::SaveMRCFile(int handle, QString fileName)
{
    TyxMRCData* data = dataHandler->getVolumeByHandle(handle);
    if (!data) {
        logger->log(joinText("ERROR: Save MRC file: there is no data set with the handle ", handle, "."), KRV::Error,
                    KRV::Information);
        return false;
    }
    // The other data set still names that file and is not asked about at exit: its only copy on disk
    // would be gone.
    const int owner = dataHandler->handleOfFile(fileName, handle);
    // 0 counts as a handle here; only a negative value says that no other open data set holds the
    // file.
    if (owner >= 0) {
        logger->log(joinText("ERROR: Save MRC file: ", fileName.toStdString(), " is the file of the open data set ",
                             owner, ":", QFileInfo(dataHandler->getFileName(owner)).completeBaseName().toStdString(),
                             " and is not replaced. Save under another name, or close that data set first."),
                    KRV::Error, KRV::Information);
        return false;
    }
    logger->log("Save MRC file ...", KRV::Normal, KRV::Information);
    // Not used by name again, but needed: it is created before the progress is shown and lives
    // until the function returns, so it covers the whole write.
    ProgressHider hider(mainWindow);
    if (mainWindow)
        mainWindow->DisplayProgress(0, QStringLiteral("Save MRC file ..."), 0, 0);
    const Clock::time_point start = Clock::now();
    // The writer replaces the target only with a complete file: a failed or cancelled save leaves
    // the file the data set may have come from as it was.
    const bool ok = fileHandler->writeMRCFile(data, QFile::encodeName(fileName).toStdString());
    logger->log(ok ? "successful!" : "ERROR: Save not successful!", ok ? KRV::Normal : KRV::Error, KRV::Information);
    logger->log(joinText("Completed in ", secondsSince(start), " seconds."), KRV::Normal, KRV::Information);
    // After a failed write the data set keeps its old name and its unsaved mark.
    if (ok) {
        dataHandler->setUnsaved(unsigned(handle), false);
        showSavedName(handle, fileName);
    }
    return ok;
}

void AppInterface::showSavedName(int handle, const QString& fileName)
{
    // Compares the plain strings, not the files: "a.mrc" and "./a.mrc" count as different, and the
    // data set takes the new spelling.
    if (fileName == dataHandler->getFileName(handle))
        return;
    // The data set is now the file it was saved to: its windows name that file, a later save proposes
    // it, and the products of later operations are named after it.
    dataHandler->setFileName(unsigned(handle), fileName);
    // The hub receives only the handle, so the new name must be stored before this call.
    if (uiHandler)
        uiHandler->showDataSetName(unsigned(handle));
}

// Searches without the checks of SearchReflexes for changed options and leaves the stored
// reflection list alone; the result lives only in this function and in the scenes made from it.
void AppInterface::SearchReflexesTest(int handle)
{
    TyxMRCData* data = dataHandler->getVolumeByHandle(handle);
    if (!data) {
        logger->log(joinText("ERROR: SearchReflexesTest: there is no data set with the handle ", handle, "."),
                    KRV::Error, KRV::Information);
        return;
    }
    std::cout << "SearchReflexes Test Vyq...\n"
              << "----- Alle Reflexe suchen gestartet -----" << std::endl;
    // Counts whole seconds, so a search of 0.4 s usually prints 0.
    const std::time_t before = std::time(nullptr);
    FindReflexes finder;
    const std::unique_ptr<ReflexVector> reflections(
        finder.findAllReflexes(data, dataHandler->getParameter(unsigned(handle)), false, nullptr));
    const std::time_t after = std::time(nullptr);
    std::cout << "benoetigte Zeit zu suchen " << std::difftime(after, before) << " Sekunden" << std::endl;

    // Takes the place of a null result, so the steps below work on an empty list and need no
    // check.
    ReflexVector empty;
    ReflexVector* list = reflections ? reflections.get() : &empty;
    std::cout << "-------------------- Remove small reflexes ---------------------" << std::endl;
    std::cout << " before " << list->size() << std::endl;
    list->removeAllReflexesSmallerThanX(kTestMinimumReflexVoxels);
    std::cout << " after " << list->size() << std::endl;
    std::cout << "-------------------- Bounding Ellipse ---------------------" << std::endl;

    // The list ends with this function while the viewers stay open, so each scene must be complete
    // when showTestScene returns. Both show the list after the small reflections were removed.
    showTestScene("ReflexVector Test Spheres", list, 0, "[grabView_c] Update failed 0x01\n");
    showTestScene("ReflexVector Test Ellipsoid", list, 1, "[grabView_d] Update failed 0x01\n");
}

void AppInterface::showTestScene(const char* name, ReflexVector* reflections, int mode, const char* failure)
{
    ViewerServices* viewers = ViewerServices::installed();
    QWidget* parent = mainWindow ? mainWindow->centralWorkspace() : nullptr;
    std::unique_ptr<ViewerServices::SceneViewer> viewer(
        viewers ? viewers->createSceneViewer(parent, name, false, 0, 0) : nullptr);
    if (!viewer) {
        std::cout << failure << std::flush;
        return;
    }
    // viewers cannot be null here, since a viewer exists only if the services made it. Without a
    // scene the viewer is still shown, but empty.
    if (SoNode* scene = viewers->createSphereScene(reflections, mode))
        viewer->addNode("egal", scene);
    viewer->show();
    // Moving the viewer into the member keeps its window open; as a local it would be destroyed on
    // return. Each successful call adds one more.
    testViewers.push_back(std::move(viewer));
}

// Shows one test viewer at a time. Mode 1 only checks the handle and shows the viewer without a
// scene; any other mode fills it with spheres on the lattice of the cell.
void AppInterface::MaxOverlap(int handle, int mode)
{
    std::cout << "MaxOverlap ... mode: " << mode << std::endl;
    if (grabViewer) {
        grabViewer->show();
        grabViewer->hide();
        // Destroys the old viewer before the new one is made. The reset below would by itself
        // create the new one first and delete the old one afterwards.
        grabViewer.reset();
    }
    ViewerServices* viewers = ViewerServices::installed();
    QWidget* parent = mainWindow ? mainWindow->centralWorkspace() : nullptr;
    grabViewer.reset(viewers ? viewers->createGrabViewer(parent, "max overlap test", false, 0, 0) : nullptr);
    if (!grabViewer) {
        std::cout << "[grabView] Update failed 0x01\n" << std::flush;
        return;
    }
    if (mode == 1) {
        if (!dataHandler->getVolumeByHandle(handle)) {
            std::cout << "[SDV] dataHandler->getVolumeByHandle(handle) failed.\n" << std::flush;
            return;
        }
        grabViewer->show();
        return;
    }
    ReflexVector lattice = createLatticeReflexes(handle);
    if (SoNode* scene = viewers->createSphereScene(&lattice, 0))
        grabViewer->addNode("ReflexAsSpherePrimitives", scene);
    grabViewer->show();
}

// Returns the points i*a + j*b + k*c for i, j and k from 0 to 15, or an empty list when the handle
// has no data set. The cell is asked for only after the data set was found.
ReflexVector AppInterface::createLatticeReflexes(int handle)
{
    ReflexVector lattice;
    const UnitCell* cell = dataHandler->getVolumeByHandle(handle) ? dataHandler->getCell(handle, 0) : nullptr;
    if (!cell) {
        logger->log(joinText("ERROR: createLatticeReflexes: there is no data set with the handle ", handle, "."),
                    KRV::Error, KRV::Information);
        return lattice;
    }
    double a[3], b[3], c[3];
    cell->getBase(a, b, c);
    // Room for 16 * 16 * 16 = 4096 points, so the list does not grow step by step in the loops.
    lattice.reserve(kLatticePointsPerAxis * kLatticePointsPerAxis * kLatticePointsPerAxis);
    // k runs fastest, so a point has the index i*256 + j*16 + k. With a = (10,0,0), b = (0,12,0)
    // and c = (0,0,15), the point i=1, j=2, k=0 lies at (10,24,0) and has the index 288; the first
    // point is the origin and the last is (150,180,225).
    for (int i = 0; i < kLatticePointsPerAxis; ++i)
        for (int j = 0; j < kLatticePointsPerAxis; ++j)
            for (int k = 0; k < kLatticePointsPerAxis; ++k)
                lattice.push_back(new Reflex(i * a[0] + j * b[0] + k * c[0], i * a[1] + j * b[1] + k * c[1],
                                             i * a[2] + j * b[2] + k * c[2]));
    return lattice;
}
