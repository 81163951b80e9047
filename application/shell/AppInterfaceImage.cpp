// The facade's image operations and the reconstruction: each turns one data set into a new one.
#include <QFileInfo>

#include <ctime>
#include <memory>
#include <string>

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/TyxMRCstemProcessing.h"
#include "krvcore/data/mrcH.h"
#include "shell/AppInterface.h"
#include "shell/MRCDataHandler.h"
#include "shell/MRCFileSaver.h"
#include "shell/ShellView.h"
#include "shell/UiInstanceHandler.h"
#include "tyxcore/datamodel/TyxPoint.h"

// Turns one data set into a new one and registers the result under a name made from the source
// file and a suffix. The single operations describe their texts in an ImageStep and give
// runImageStep a lambda that calls stemProcessing; lookup, timing, logging, registration and the
// info window are done there once for them all. Rebin, Downsample and HotSpotFilter choose the
// current data set and go on only if it is a tilt series. InterpolateVolume goes through similar
// steps by itself, because it needs the pixel size, expects a volume as result and returns status
// codes instead of a handle.
struct AppInterface::ImageStep {
    const char* progressLabel;
    const char* startText;
    QString suffix;
    const char* failureText;
    // Only the background subtraction reports the registration in the log.
    bool logRegistration = false;
};

namespace {

// Processor seconds between two clock() readings, as the operations report them.
std::string elapsedSeconds(std::clock_t start, std::clock_t end)
{
    // Both operands are converted first to keep the fraction: 1500000 ticks at 1000000 per second
    // give 1.5, while a division of integers would give 1.
    return numberToString<double>(double(end - start) / double(CLOCKS_PER_SEC));
}

}  // namespace

// Does nothing without a main window, so the operations also run without one. It only shows the
// progress; searchTiltAxis, for example, hides it itself when its search has ended.
void AppInterface::showProgress(const QString& label)
{
    if (mainWindow)
        mainWindow->DisplayProgress(0, label, 0, 0);
}

// Callers give up their ownership of data with this call. A negative handle means that the data
// handler did not register it; the window hub is then not told, and the value goes back to the
// caller as it is.
int AppInterface::registerDataSet(TyxMRCData* data, const QString& name)
{
    const int newHandle = dataHandler->AddVolume(data, name);
    if (newHandle >= 0 && uiHandler)
        uiHandler->AddVolume();
    return newHandle;
}

// Runs step on the data of handle and returns the handle of the new data set, or -1 when the
// source is missing or step returns null. step must return an object that the caller owns, since a
// unique_ptr takes it over.
template <typename Step>
int AppInterface::runImageStep(int handle, const QFileInfo& file, const ImageStep& texts, Step step)
{
    TyxMRCData* source = dataHandler->getVolumeByHandle(handle);
    // A missing source gives the same message as a failed step. In the log they differ by the
    // start text, which is written only after this check.
    if (!source) {
        logger->log(texts.failureText, KRV::Error, KRV::Information);
        return -1;
    }
    showProgress(QString::fromLatin1(texts.progressLabel));
    logger->log(texts.startText, KRV::Normal, KRV::Information);

    const std::clock_t start = std::clock();
    std::unique_ptr<TyxMRCData> result(step(source));
    const std::clock_t end = std::clock();
    // The time is logged before the result is checked, so a failed step writes this line too,
    // followed by its failure text.
    logger->log("Completed in " + elapsedSeconds(start, end) + " seconds.", KRV::Normal, KRV::Information);

    if (!result) {
        logger->log(texts.failureText, KRV::Error, KRV::Information);
        return -1;
    }
    const QString name = resultFileName(file, texts.suffix);
    // release() empties result, so nothing after this line may use it; the new data set is reached
    // through newHandle.
    const int newHandle = registerDataSet(result.release(), name);
    if (texts.logRegistration)
        logger->log("MRCVolume with handle " + numberToString(newHandle) + " added successfully.", KRV::Normal,
                    KRV::Information);
    if (mainWindow)
        mainWindow->openInfoWindow(newHandle, saver(), name);
    return newHandle;
}

int AppInterface::SubstractBackground(int handle, const QFileInfo& file, bool flag)
{
    // The fifth value switches on the registration line in the log. The other operations leave it
    // out and get the default false.
    const ImageStep texts{"SubstractBackground ...", "Background Substraction started ...", "_bg",
                          "ERROR in BackgroundSubstraction. Return volume == 0 !!", true};
    // Capturing by reference is enough here and in the operations below, because runImageStep
    // calls the lambda before it returns and does not keep it.
    return runImageStep(handle, file, texts,
                        [&](TyxMRCData* data) { return stemProcessing->step1_BackgroundSubstraction(data, flag); });
}

int AppInterface::Smooth(int handle, const QFileInfo& file, bool flag)
{
    const ImageStep texts{"Smooth ...", "Smoothing started ...", "_smooth", "ERROR in smooth. Return volume == 0 !!"};
    return runImageStep(handle, file, texts, [&](TyxMRCData* data) { return stemProcessing->smooth(data, flag); });
}

int AppInterface::CenterShift(int handle, const QFileInfo& file, bool flag)
{
    const ImageStep texts{"CenterShift ...", "step2_CenterShift started ...", "_sh", "Error during Center Shift !"};
    return runImageStep(handle, file, texts,
                        [&](TyxMRCData* data) { return stemProcessing->step2_CenterShift(data, flag); });
}

int AppInterface::RotateToTiltAxis(int handle, const QFileInfo& file, bool flag, double angle)
{
    // The angle becomes part of the suffix, so the name of the new data set tells how far it was
    // rotated.
    const ImageStep texts{"RotateToTiltAxis ...", "Rotation 2 TiltAxis started ...",
                          "_rot" + QString::fromStdString(numberToString<double>(angle)),
                          "Error during Rotation 2 Tilt Axis !"};
    return runImageStep(handle, file, texts, [&](TyxMRCData* data) {
        return stemProcessing->step3_Rotation2TiltAxis(data, flag, angle, 2);
    });
}

int AppInterface::DownsampleImageStack(int handle, const QFileInfo& file, bool flag)
{
    const ImageStep texts{"Downsample image stack ...", "Downsample image stack ...", "_downsampled",
                          "Error during Downsample Image Stack !"};
    return runImageStep(handle, file, texts,
                        [&](TyxMRCData* data) { return stemProcessing->DownsampleImageStack(data, flag, 2); });
}

int AppInterface::RebinImageStack(int handle, const QFileInfo& file, bool flag)
{
    const ImageStep texts{"RebinImageStack ...", "RebinImageStack ...", "_bi", "Error during Rebin Image Stack !"};
    return runImageStep(handle, file, texts,
                        [&](TyxMRCData* data) { return stemProcessing->RebinImageStack(data, flag, 2); });
}

int AppInterface::HotSpotFilterImageStack(int handle, const QFileInfo& file)
{
    const ImageStep texts{"HotSpot filtering ...", "HotSpot filtering ...", "_fi",
                          "Error during HotSpot Filter Image Stack !"};
    return runImageStep(handle, file, texts,
                        [&](TyxMRCData* data) { return stemProcessing->HotSpotFilterImageStack(data); });
}

// Acts on the current data set and chooses by its type. The result is the new handle for a tilt
// series, -3 for a volume, which has no rebinning, and -1 for another type or a failed step, so
// callers have to test for negative values.
int AppInterface::Rebin()
{
    const int current = dataHandler->getCurrentHandle();
    // The file name only serves to name the result; the pixels come from the data set in memory.
    const QFileInfo file(dataHandler->getFileName(current));
    switch (dataHandler->getType(unsigned(current))) {
    case mrcH::TILT_SERIES:
        return RebinImageStack(current, file, true);
    case mrcH::MRCVOLUME:
        logger->log("Rebin3DVolume ... not implemented yet", KRV::Normal, KRV::Information);
        return -3;
    default:
        logger->log("ERROR: Not a valid MRC type", KRV::Error, KRV::Information);
        return -1;
    }
}

// Same choice and return values as Rebin, except that a volume gives -3 without a log line.
int AppInterface::Downsample()
{
    const int current = dataHandler->getCurrentHandle();
    const QFileInfo file(dataHandler->getFileName(current));
    switch (dataHandler->getType(unsigned(current))) {
    case mrcH::TILT_SERIES:
        return DownsampleImageStack(current, file, true);
    case mrcH::MRCVOLUME:
        return -3;
    default:
        logger->log("ERROR: Not a valid MRC type", KRV::Error, KRV::Information);
        return -1;
    }
}

// Follows Downsample, -3 without a log line for a volume included; the filter itself takes no
// flag.
int AppInterface::HotSpotFilter()
{
    const int current = dataHandler->getCurrentHandle();
    const QFileInfo file(dataHandler->getFileName(current));
    switch (dataHandler->getType(unsigned(current))) {
    case mrcH::TILT_SERIES:
        return HotSpotFilterImageStack(current, file);
    case mrcH::MRCVOLUME:
        return -3;
    default:
        logger->log("ERROR: Not a valid MRC type", KRV::Error, KRV::Information);
        return -1;
    }
}

// Reconstructs a volume from the data set. The return value is a status and must not be used as a
// handle: 1 for success, -1 for a missing source or a result of the wrong type, -2 when the
// reconstruction returned nothing.
int AppInterface::InterpolateVolume(int handle, const QFileInfo& file)
{
    logger->log("InterpolateVolume ...", KRV::Normal, KRV::Information);
    TyxMRCData* source = dataHandler->getVolumeByHandle(handle);
    if (!source) {
        logger->log("Error while interpolating volume !", KRV::Error, KRV::Information);
        return -1;
    }
    showProgress(QStringLiteral("Interpolating volume ..."));

    const std::clock_t start = std::clock();
    // 0 when no fine calibration applies: the step then takes the series' own pixel size, and warns
    // of it unless the table holds no rows at all, which was said when it was read.
    const double pixelSize = dataHandler->recalculatePixelSize(unsigned(handle));
    std::unique_ptr<TyxMRCData> volume(
        stemProcessing->recoByAngle(source, pixelSize, 0, dataHandler->isFineCalibrationEmpty()));
    const std::clock_t end = std::clock();
    logger->log("Completed in " + elapsedSeconds(start, end) + " seconds.", KRV::Normal, KRV::Information);
    if (!volume) {
        logger->log("Error while interpolating volume !", KRV::Error, KRV::Information);
        return -2;
    }

    const QString name = resultFileName(file, QStringLiteral("_re"));
    const int newHandle = registerDataSet(volume.release(), name);
    // The type is asked from the data handler because volume was released above. Only a real
    // volume gets an info window and the status 1.
    switch (dataHandler->getType(unsigned(newHandle))) {
    case mrcH::MRCVOLUME:
        if (mainWindow)
            mainWindow->openInfoWindow(newHandle, saver(), name);
        return 1;
    case mrcH::TILT_SERIES:
        logger->log("ERROR: should not happen. MRC type = mrcH::TILT_SERIES", KRV::Error, KRV::Information);
        return -1;
    default:
        logger->log("ERROR: Not a valid MRC type", KRV::Error, KRV::Information);
        return -1;
    }
}
