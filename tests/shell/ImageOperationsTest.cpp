// The facade's image operations and reconstruction: what they register, name, log and show, and what
// they refuse.
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DataSetFiles.h"
#include "FacadeFixture.h"
#include "krvcore/data/TyxMRCstemProcessing.h"
#include "shell/CurrentDataSetOwner.h"
#include "support/TiltSeries.h"

namespace {

// Calls the facade's operations on synthetic data sets and compares what they register with the
// core processing run directly on an equal series. A table pairs each facade call with its core
// step and expected texts; one test runs it on a good source, another on handles without data.
// Further tests cover core steps without a result, the reconstruction with its own return code,
// and the dispatchers that choose by the current data set's type. Each case builds its own
// FacadeFixture, and expected handles are derived from the registry's number of places instead of
// being fixed numbers.
const QString kSource = "/data/series.mrc";

// A tilt series whose voxels tell their place, from -20 to +20 degrees.
TyxMRCData* newSeries(int width = 32, int height = 32, int depth = 4)
{
    // The caller takes over the raw pointer: tests hand it to the fixture's add() or wrap it in a
    // unique_ptr. Equal sizes give equal voxels, which the comparisons between two separately made
    // series rely on.
    return makeTiltSeriesFile(width, height, depth, 0.02f).release();
}

// The dimensions are compared first, so two data sets with the same run of voxels but another
// shape do not count as equal.
bool sameVoxels(const TyxMRCData& a, const TyxMRCData& b)
{
    return a.GetDims() == b.GetDims() && storedVoxels(a) == storedVoxels(b);
}

// Whether the texts appear in the log in this order (others may come between).
bool inOrder(const std::vector<std::string>& log, const std::vector<std::string>& wanted)
{
    auto at = log.begin();
    for (const std::string& text : wanted) {
        // Each search goes on from where the last one ended, and compares whole texts, not parts
        // of them.
        at = std::find(at, log.end(), text);
        if (at == log.end())
            return false;
        // Steps past the match so that one log entry cannot serve twice: for the log A, B, A the
        // wanted A, A is found at places 0 and 2, while B, B fails.
        ++at;
    }
    return true;
}

using Worker = std::function<int(AppInterface&, int, const QFileInfo&)>;
using CoreStep = std::function<TyxMRCData*(TyxMRCstemProcessing&, TyxMRCData*)>;

// One operation of the facade beside the core call that must give the same voxels. The core call
// returns a raw pointer that the test takes over.
struct WorkerCase {
    const char* name;
    Worker run;
    // Null for InterpolateVolume, which is added only where the operation is refused and no core
    // result is compared.
    CoreStep core;
    QString label;
    std::string startText;
    // The source's name with the operation's suffix put before the extension, as series.mrc
    // becomes series_sh.mrc.
    QString resultName;
    std::string failureText;
};

// Both calls of a row must describe the same work: the angle -3.25 goes to the facade and to the
// core, and returns in the name series_rot-3.25.mrc. The 2 passed to some core steps has no
// counterpart in the facade's call, so these rows also pin the value the facade uses by itself.
// The vector is returned by value, so a test can append rows of its own.
std::vector<WorkerCase> workerCases()
{
    return {
        {"SubstractBackground",
         [](AppInterface& f, int h, const QFileInfo& i) { return f.SubstractBackground(h, i, true); },
         [](TyxMRCstemProcessing& p, TyxMRCData* d) { return p.step1_BackgroundSubstraction(d, true); },
         "SubstractBackground ...", "Background Substraction started ...", "/data/series_bg.mrc",
         "ERROR in BackgroundSubstraction. Return volume == 0 !!"},
        {"Smooth", [](AppInterface& f, int h, const QFileInfo& i) { return f.Smooth(h, i, true); },
         [](TyxMRCstemProcessing& p, TyxMRCData* d) { return p.smooth(d, true); }, "Smooth ...",
         "Smoothing started ...", "/data/series_smooth.mrc", "ERROR in smooth. Return volume == 0 !!"},
        {"CenterShift", [](AppInterface& f, int h, const QFileInfo& i) { return f.CenterShift(h, i, true); },
         [](TyxMRCstemProcessing& p, TyxMRCData* d) { return p.step2_CenterShift(d, true); }, "CenterShift ...",
         "step2_CenterShift started ...", "/data/series_sh.mrc", "Error during Center Shift !"},
        {"RotateToTiltAxis",
         [](AppInterface& f, int h, const QFileInfo& i) { return f.RotateToTiltAxis(h, i, true, -3.25); },
         [](TyxMRCstemProcessing& p, TyxMRCData* d) { return p.step3_Rotation2TiltAxis(d, true, -3.25, 2); },
         "RotateToTiltAxis ...", "Rotation 2 TiltAxis started ...", "/data/series_rot-3.25.mrc",
         "Error during Rotation 2 Tilt Axis !"},
        {"DownsampleImageStack",
         [](AppInterface& f, int h, const QFileInfo& i) { return f.DownsampleImageStack(h, i, true); },
         [](TyxMRCstemProcessing& p, TyxMRCData* d) { return p.DownsampleImageStack(d, true, 2); },
         "Downsample image stack ...", "Downsample image stack ...", "/data/series_downsampled.mrc",
         "Error during Downsample Image Stack !"},
        {"RebinImageStack", [](AppInterface& f, int h, const QFileInfo& i) { return f.RebinImageStack(h, i, true); },
         [](TyxMRCstemProcessing& p, TyxMRCData* d) { return p.RebinImageStack(d, true, 2); }, "RebinImageStack ...",
         "RebinImageStack ...", "/data/series_bi.mrc", "Error during Rebin Image Stack !"},
        {"HotSpotFilterImageStack",
         [](AppInterface& f, int h, const QFileInfo& i) { return f.HotSpotFilterImageStack(h, i); },
         [](TyxMRCstemProcessing& p, TyxMRCData* d) { return p.HotSpotFilterImageStack(d); }, "HotSpot filtering ...",
         "HotSpot filtering ...", "/data/series_fi.mrc", "Error during HotSpot Filter Image Stack !"},
    };
}

}  // namespace

TEST(FacadeImageOperations, EachWorkerRegistersTheCoreResultUnderItsSuffixWithATiltSeriesWindow)
{
    for (const WorkerCase& c : workerCases()) {
        SCOPED_TRACE(c.name);
        FacadeFixture f;
        const int source = f.add(newSeries(), kSource);
        // The core works on a second, equal series, so that only the facade touches the registered
        // one.
        std::unique_ptr<TyxMRCData> before(newSeries());
        TyxMRCstemProcessing processing;
        std::unique_ptr<TyxMRCData> expected(c.core(processing, before.get()));
        ASSERT_TRUE(expected);

        const int result = c.run(*f.facade, source, QFileInfo(kSource));

        // Handles count from 0, so a newly added data set has the number of places minus one.
        // Fatal, because the lines below use the result as a handle.
        ASSERT_EQ(result, f.registry()->getNumberOfPlaces() - 1);
        EXPECT_EQ(f.registry()->getCurrentHandle(), result);
        EXPECT_EQ(f.registry()->getFileName(result), c.resultName);
        EXPECT_TRUE(f.registry()->isUnsaved(unsigned(result)));
        EXPECT_EQ(f.registry()->getType(unsigned(result)), int(mrcH::TILT_SERIES));
        EXPECT_TRUE(sameVoxels(*f.registry()->getVolumeByHandle(result), *expected)) << "the shell changes nothing";
        EXPECT_TRUE(sameVoxels(*f.registry()->getVolumeByHandle(source), *before)) << "the source stays as it was";

        VolumeInfoWidget* window = f.infoWindow(result);
        ASSERT_NE(window, nullptr);
        // The registered type must also choose the kind of window: a tilt series gets the tilted
        // one, a reconstruction the 3D one.
        EXPECT_NE(dynamic_cast<VolumeInfoWidgetTilted*>(window), nullptr);
        ASSERT_NE(qobject_cast<QMdiSubWindow*>(window->parentWidget()), nullptr);
        EXPECT_EQ(qobject_cast<QMdiSubWindow*>(window->parentWidget())->mdiArea(), f.mainWindow.inspector->workspace);
        EXPECT_FALSE(window->isHidden());
        EXPECT_EQ(f.mainWindow.arranged, 1);
        // Comparing the whole list also proves that the menus were set exactly once.
        EXPECT_EQ(f.mainWindow.actionStates, std::vector<int>{2}) << "the menus of the new, current tilt series";

        // The whole list again: one label for the operation, and no second one.
        EXPECT_EQ(f.mainWindow.labels, QStringList{c.label});
        EXPECT_TRUE(f.log.contains(c.startText, KRV::Normal));
        EXPECT_TRUE(f.log.contains("Completed in ", KRV::Normal));
        EXPECT_TRUE(f.log.contains(" seconds.", KRV::Normal));
        EXPECT_EQ(f.log.count(KRV::Error), 0);
    }
}

TEST(FacadeImageOperations, BackgroundSubtractionReportsTheRegistrationBeforeItsWindow)
{
    FacadeFixture f;
    const int source = f.add(newSeries(), kSource);
    const int result = f.facade->SubstractBackground(source, QFileInfo(kSource), true);
    ASSERT_GE(result, 0);
    // Built from the returned handle, so the line must name the data set that was really
    // registered.
    const std::string added = "MRCVolume with handle " + std::to_string(result) + " added successfully.";
    EXPECT_TRUE(f.log.contains(added, KRV::Normal));
    EXPECT_TRUE(inOrder(f.texts(), {"Background Substraction started ...", added}));

    // The other operations do not say so.
    const int smoothed = f.facade->Smooth(source, QFileInfo(kSource), true);
    // The line of the background subtraction is still in the log; the new handle in the search
    // text keeps it from matching.
    EXPECT_FALSE(f.log.contains("MRCVolume with handle " + std::to_string(smoothed), KRV::Normal));
}

TEST(FacadeImageOperations, AHandleWithoutDataSetGivesMinusOneWithTheFailureTextAndNoProgress)
{
    std::vector<WorkerCase> cases = workerCases();
    // The reconstruction is no row of the shared table because it returns 1 on success instead of
    // a handle, but it refuses a missing data set like the others.
    cases.push_back({"InterpolateVolume",
                     [](AppInterface& f, int h, const QFileInfo& i) { return f.InterpolateVolume(h, i); }, nullptr, "",
                     "", "", "Error while interpolating volume !"});
    for (const WorkerCase& c : cases) {
        SCOPED_TRACE(c.name);
        FacadeFixture f;
        const int places = f.registry()->getNumberOfPlaces();
        const int released = f.add(newSeries(), kSource);
        // Releasing the volume leaves its place in the registry, which gives a handle within the
        // range but without data.
        f.registry()->releaseVolume(unsigned(released));

        // A negative handle, a released one and one beyond the end. With no places before, the
        // released handle is 0 and the last one is 5, while only one place exists.
        for (int handle : {-1, released, places + 5}) {
            SCOPED_TRACE(handle);
            // Without this, the failure text of the handle before would satisfy the check for the
            // next one.
            f.log.entries.clear();
            EXPECT_EQ(c.run(*f.facade, handle, QFileInfo(kSource)), -1);
            EXPECT_TRUE(f.log.contains(c.failureText, KRV::Error));
        }
        // No label may be set for any of the three handles, so a worker has to refuse before it
        // starts its progress display.
        EXPECT_TRUE(f.mainWindow.labels.isEmpty());
        // The one added place is that of the released source.
        EXPECT_EQ(f.registry()->getNumberOfPlaces(), places + 1) << "nothing registered";
    }
}

// Here the source is valid and the core step itself gives nothing, so unlike with a missing data
// set the progress label and the time still appear.
TEST(FacadeImageOperations, ACoreStepWithoutResultRegistersNothing)
{
    struct Case {
        const char* name;
        // Created with the table and handed to the fixture in the loop, so each row can be run
        // only once.
        TyxMRCData* source;
        Worker run;
        // The reconstruction answers -2 when the core gives no volume, which keeps it apart from
        // the -1 for a missing data set; rebinning answers -1 in both cases.
        int code;
        QString label;
        std::string failureText;
    };
    // A width of 33 is 2 * 16 + 1 and cannot be divided into pairs of pixels; a single image is
    // too few for a reconstruction.
    const Case cases[] = {
        {"rebinning an odd width", newSeries(33, 32, 3),
         [](AppInterface& f, int h, const QFileInfo& i) { return f.RebinImageStack(h, i, true); }, -1,
         "RebinImageStack ...", "Error during Rebin Image Stack !"},
        {"reconstructing one image", newSeries(32, 32, 1),
         [](AppInterface& f, int h, const QFileInfo& i) { return f.InterpolateVolume(h, i); }, -2,
         "Interpolating volume ...", "Error while interpolating volume !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FacadeFixture f;
        const int source = f.add(c.source, kSource);
        // Counted after the source was added, so an unchanged number means that no result was
        // registered.
        const int places = f.registry()->getNumberOfPlaces();

        EXPECT_EQ(c.run(*f.facade, source, QFileInfo(kSource)), c.code);

        EXPECT_TRUE(f.log.contains(c.failureText, KRV::Error));
        EXPECT_TRUE(f.log.contains("Completed in ", KRV::Normal));
        EXPECT_EQ(f.registry()->getNumberOfPlaces(), places);
        EXPECT_EQ(f.registry()->getCurrentHandle(), source);
        EXPECT_EQ(f.mainWindow.labels, QStringList{c.label});
        EXPECT_EQ(f.mainWindow.arranged, 0) << "no window opened";
    }
}

TEST(FacadeImageOperations, TwoSmoothingsOfOneSourceShareTheirNameNotTheirHandle)
{
    FacadeFixture f;
    const int source = f.add(newSeries(), kSource);
    const int first = f.facade->Smooth(source, QFileInfo(kSource), true);
    const int second = f.facade->Smooth(source, QFileInfo(kSource), true);
    ASSERT_GE(first, 0);
    // The second result gets a place of its own and does not replace the first, although both
    // names come from the same source name.
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(f.registry()->getFileName(first), f.registry()->getFileName(second));
    EXPECT_EQ(f.registry()->getCurrentHandle(), second);
}

TEST(FacadeReconstruction, ReturnsOneAndTheVolumeBecomesCurrentWithItsWindow)
{
    FacadeFixture f;
    // A data set before the source, so that the volume's handle cannot be 1 even in a fresh
    // registry: the return value must not be mistaken for the new handle.
    f.add(newSeries(8, 8, 2), "/data/other.mrc");
    const int source = f.add(newSeries(32, 32, 9), kSource);
    std::unique_ptr<TyxMRCData> copy(newSeries(32, 32, 9));
    TyxMRCstemProcessing processing;
    // Uses the pixel size that the registry computes for the source, so that the voxels can be
    // compared with the facade's result.
    std::unique_ptr<TyxMRCData> expected(
        processing.recoByAngle(copy.get(), f.registry()->recalculatePixelSize(unsigned(source)), 0, true));
    ASSERT_TRUE(expected);
    // A calibration table that could not be read (a main window of an earlier test read the
    // shipped one, which holds no rows).
    f.registry()->setFineCalibrationEmpty(false);

    EXPECT_EQ(f.facade->InterpolateVolume(source, QFileInfo(kSource)), 1) << "1, not the new handle";

    // The return value says only that the step succeeded, so the new handle has to be taken from
    // the registry's current one.
    const int volume = f.registry()->getCurrentHandle();
    ASSERT_EQ(volume, f.registry()->getNumberOfPlaces() - 1);
    EXPECT_NE(volume, 1);
    EXPECT_EQ(f.registry()->getType(unsigned(volume)), int(mrcH::MRCVOLUME));
    EXPECT_EQ(f.registry()->getFileName(volume), "/data/series_re.mrc");
    EXPECT_TRUE(f.registry()->isUnsaved(unsigned(volume)));
    EXPECT_TRUE(sameVoxels(*f.registry()->getVolumeByHandle(volume), *expected));
    EXPECT_NE(dynamic_cast<VolumeInfoWidget3d*>(f.infoWindow(volume)), nullptr);
    // State 3 belongs to a volume, where the operations on tilt series leave state 2.
    EXPECT_EQ(f.mainWindow.actionStates, std::vector<int>{3}) << "the menus of the new, current volume";
    EXPECT_EQ(f.mainWindow.labels, QStringList{"Interpolating volume ..."});
    // The step was not quiet: it says which pixel size it took (no calibration applies here).
    EXPECT_TRUE(f.log.contains("No fine calibration useable.", KRV::Warning));
    EXPECT_TRUE(inOrder(f.texts(), {"InterpolateVolume ...", "No fine calibration useable."}));
    EXPECT_EQ(f.log.count(KRV::Error), 0);

    // A table without rows (as it ships) is no fault: said once when it was read, not warned of
    // at each reconstruction.
    const int warnings = f.log.count(KRV::Warning);
    // Only this flag changes between the two runs, so a difference in the warnings can come from
    // nothing else.
    f.registry()->setFineCalibrationEmpty(true);
    EXPECT_EQ(f.facade->InterpolateVolume(source, QFileInfo(kSource)), 1);
    EXPECT_EQ(f.log.count(KRV::Warning), warnings);
    const std::vector<std::string> texts = f.texts();
    // The log was not cleared, so the one match is that of the first run.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "No fine calibration useable."), 1);
}

// Runs each of the three operations against four situations, twelve in all, each with a fixture of
// its own. A tilt series is passed on to its worker, a volume gives -3, and an unknown type or no
// current data set gives -1.
TEST(FacadeDispatchers, TheCurrentDataSetsTypeChoosesTheWorker)
{
    enum class Kind { TiltSeries, Volume, Unknown, None };
    struct Operation {
        const char* name;
        std::function<int(AppInterface&)> run;
        QString suffix;
        const char* volumeLine;  // logged for a volume, or null
    };
    // Rebin alone logs a line for a volume; the null of the other two means that they must refuse
    // it silently.
    const Operation operations[] = {
        {"Rebin", [](AppInterface& f) { return f.Rebin(); }, "_bi", "Rebin3DVolume ... not implemented yet"},
        {"Downsample", [](AppInterface& f) { return f.Downsample(); }, "_downsampled", nullptr},
        {"HotSpotFilter", [](AppInterface& f) { return f.HotSpotFilter(); }, "_fi", nullptr},
    };
    for (const Operation& op : operations) {
        for (Kind kind : {Kind::TiltSeries, Kind::Volume, Kind::Unknown, Kind::None}) {
            SCOPED_TRACE(std::string(op.name) + " kind " + std::to_string(int(kind)));
            FacadeFixture f;
            switch (kind) {
            case Kind::TiltSeries:
                f.add(newSeries(), kSource);
                break;
            case Kind::Volume:
                f.add(makeDataSet(mrcH::MRCVOLUME, 16, 16, 8), "/data/volume.mrc");
                break;
            case Kind::Unknown:
                f.add(makeDataSet(mrcH::UNKOWN, 16, 16, 8), "/data/other.mrc");
                break;
            // The data set stays registered and only the choice of the current one is cleared, so
            // the refusal does not come from an empty registry.
            case Kind::None:
                f.add(newSeries(), kSource);
                f.mainWindow.currentDataSet().clear();
                break;
            }
            const int places = f.registry()->getNumberOfPlaces();
            // Drops what the preparation logged, so that the message counts below cover the
            // dispatcher alone.
            f.log.entries.clear();

            const int code = op.run(*f.facade);

            switch (kind) {
            case Kind::TiltSeries:
                // The number of places before the call is the next free handle: with one place
                // taken, the result must be 1.
                EXPECT_EQ(code, places);
                EXPECT_EQ(f.registry()->getFileName(code), "/data/series" + op.suffix + ".mrc");
                EXPECT_EQ(f.log.count(KRV::Error), 0);
                break;
            case Kind::Volume:
                EXPECT_EQ(code, -3);
                if (op.volumeLine) {
                    EXPECT_TRUE(f.log.contains(op.volumeLine, KRV::Normal));
                    EXPECT_EQ(f.messages(), 1u);
                } else {
                    EXPECT_EQ(f.messages(), 0u) << "nothing logged";
                }
                break;
            case Kind::Unknown:
            case Kind::None:
                EXPECT_EQ(code, -1);
                EXPECT_TRUE(f.log.contains("ERROR: Not a valid MRC type", KRV::Error));
                EXPECT_EQ(f.messages(), 1u);
                break;
            }
            // A refused call must leave no trace but its message: no new place and no progress
            // label.
            if (kind != Kind::TiltSeries) {
                EXPECT_EQ(f.registry()->getNumberOfPlaces(), places);
                EXPECT_TRUE(f.mainWindow.labels.isEmpty());
            }
        }
    }
}
