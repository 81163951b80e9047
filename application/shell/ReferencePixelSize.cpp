/*
 * Derives a volume's pixel size from the header of a reference MRC file whose width may differ.
 * referencePixelSize checks the header values, passes them to scaleReferencePixelSize, and checks
 * the result again before narrowing it to float. Each failing path returns 0.0, so a caller must
 * test for that before using the value.
 */
#include "shell/ReferencePixelSize.h"

#include <cmath>
#include <limits>
#include <memory>

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/TyxMRCFileHandler.h"
#include "krvcore/data/mrcH.h"
#include "tyxcore/datamodel/TyxPoint.h"

double scaleReferencePixelSize(double pixelSize, int referenceWidth, int volumeWidth, int* factor)
{
    if (factor)
        *factor = 0;
    if (referenceWidth <= 0 || volumeWidth <= 0)
        return 0.0;
    int f = referenceWidth / volumeWidth;
    if (f > 1) {
        pixelSize *= f;
    } else if (f == 0) {
        // W is below w here, so the quotient is at least 1 and the division is defined: W = 1024
        // and w = 4096 give 4, and a pixel size of 6.0 becomes 1.5. The factor alone does not tell
        // which way the size was scaled.
        f = volumeWidth / referenceWidth;
        pixelSize /= f;
    }
    if (factor)
        *factor = f;
    return pixelSize;
}

float referencePixelSize(const std::string& referenceFile, int volumeWidth)
{
    KRVLogger* logger = KRVLogger::getInstance();
    TyxMRCFileHandler fileHandler;
    const std::unique_ptr<mrcH> header(fileHandler.readMRCFile_onlyHeader(referenceFile));
    if (!header) {
        // The reader has logged why; the caller reports the failed load.
        return 0.0f;
    }
    const double firstImagePixelSize = header->pixelsize[0];
    if (header->nx <= 0 || !std::isfinite(firstImagePixelSize) || firstImagePixelSize <= 0.0) {
        logger->log(joinText("The reference file ", referenceFile, " gives no pixel size (width ", header->nx,
                             ", pixel size ", firstImagePixelSize, ")."),
                    KRV::Warning, KRV::Information);
        return 0.0f;
    }
    int factor = 0;
    const double pixelSize = scaleReferencePixelSize(firstImagePixelSize, header->nx, volumeWidth, &factor);
    // A header value near the float limit times a binning factor leaves the float's range: stored,
    // it would be an infinite pixel size taken for a loaded one.
    if (!std::isfinite(pixelSize) || pixelSize <= 0.0 || pixelSize > double(std::numeric_limits<float>::max())) {
        // A volumeWidth of 0 or less ends here too: the scaling then returned 0.0 and left factor
        // at 0.
        logger->log(joinText("The reference file ", referenceFile, " gives the pixel size ", firstImagePixelSize,
                             ", which scaled by the binning factor ", factor, " does not fit a pixel size."),
                    KRV::Warning, KRV::Information);
        return 0.0f;
    }
    logger->log(joinText("binning factor: ", factor, "\n", " pixel size: ", pixelSize), KRV::Normal,
                KRV::Information);
    return static_cast<float>(pixelSize);
}
