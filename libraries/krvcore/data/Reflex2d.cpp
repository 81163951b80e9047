/*
 * Rotates tilt-image peaks within their plane and lifts whole lists of them into three dimensions.
 * Both list lifts hand Reflex2dSearchCore::liftEach a small function that maps one record, with a
 * tilt angle and the image size, to a new Reflex. The formulas for that sit in
 * ReflectionTransformation. For the sphere, one radius is computed from the first slice's header
 * values before the lift, and all records share it.
 */
#include "krvcore/data/Reflex2d.h"

#include <cmath>
#include <string>

#include "krvcore/data/BasicMath.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/ReflectionTransformation.h"
#include "krvcore/data/Reflex2dSearchCore.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxMRCData.h"

void Reflex2d::rotate(double degrees, int width, int height)
{
    const double phi = BasicMath::ConvertAngleFromDegreeToRadian(degrees);
    const double cx = width / 2;
    const double cy = height / 2;
    // The offsets are taken before x is overwritten, because the new y needs the old x as well. In
    // a 10 by 10 image the centre is (5, 5), and (7, 5) turned by 90 degrees goes to (5, 7).
    const double dx = x - cx;
    const double dy = y - cy;
    x = dx * std::cos(phi) - dy * std::sin(phi) + cx;
    y = dx * std::sin(phi) + dy * std::cos(phi) + cy;
}

double Reflex2dVector::getRadius(double kilovolts)
{
    // 1/lambda for the electron wavelengths (nm) of the usual accelerating voltages.
    struct Entry {
        double kilovolts;
        double wavelength;
    };
    static const Entry table[] = {{100.0, 0.0037}, {120.0, 0.00335}, {200.0, 0.00251},
                                  {300.0, 0.00197}, {400.0, 0.00164}, {1000.0, 0.00087}};
    for (const Entry& entry : table) {
        // There is no interpolation: 300 gives 1 / 0.00197, about 507.6, while 299.9 matches no
        // entry and falls through to 0.0, which getReflexVectorEwaldSphere rejects as a radius.
        if (kilovolts == entry.kilovolts)
            return 1.0 / entry.wavelength;
    }
    return 0.0;
}

ReflexVector* Reflex2dVector::getReflexVector(TyxMRCData* data) const
{
    return Reflex2dSearchCore::liftEach(
        *this, data, "Reflex2dVector::getReflexVector",
        [](const Reflex2d& record, double degrees, int width, int height) {
            return ReflectionTransformation::getReflexin3d(record.x, record.y, degrees, width, height);
        });
}

ReflexVector* Reflex2dVector::getReflexVectorEwaldSphere(TyxMRCData* data) const
{
    const char* caller = "Reflex2dVector::getReflexVectorEwaldSphere";
    // This check has to come before the header is read for the radius, which happens ahead of
    // liftEach.
    if (!data) {
        KRVLogger::getInstance()->log(std::string(caller) + ": no data set", KRV::Error, KRV::Information);
        return nullptr;
    }
    const double radius = getRadius(data->header.highTension[0]) / double(data->header.pixelsize[0]);
    // An unknown high tension gives 0, a pixel size of 0 an infinite radius (and NaN points).
    if (!(radius > 0.0) || !std::isfinite(radius)) {
        KRVLogger::getInstance()->log(std::string(caller)
                                          + ": no Ewald-sphere radius (high tension of the first slice not "
                                            "one of 100, 120, 200, 300, 400, 1000 kV, or pixel size not positive)",
                                      KRV::Error, KRV::Information);
        return nullptr;
    }
    return Reflex2dSearchCore::liftEach(*this, data, caller,
                                        [radius](const Reflex2d& record, double degrees, int width, int height) {
                                            // The record's address is never null here, so a null
                                            // result means that its offset across the tilt axis
                                            // lies beyond the sphere.
                                            return ReflectionTransformation::getReflexin3dEwaldSphere(
                                                &record, degrees, width, height, radius);
                                        });
}
