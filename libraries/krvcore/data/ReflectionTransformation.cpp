/*
 * Turns peak positions measured in tilt images into points in three dimensions, either on the flat
 * plane of the tilted pattern or on a sphere that curves away from it. The single-record functions
 * hold the geometry and work on one position, one angle and one image size. The list functions
 * check their arguments first, and the Ewald variant settles one radius for the whole list before
 * Reflex2dSearchCore::liftEach applies the geometry record by record. The flat list lift goes
 * through Reflex2dVector, which calls back into getReflexin3d here. No state is kept between
 * calls.
 */
#include "krvcore/data/ReflectionTransformation.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <string>

#include "krvcore/data/BasicMath.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/Reflex2d.h"
#include "krvcore/data/Reflex2dSearchCore.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxMRCData.h"

namespace {

void logError(const char* caller, const std::string& reason)
{
    KRVLogger::getInstance()->log(std::string(caller) + ": " + reason, KRV::Error, KRV::Information);
}

}  // namespace

Reflex* ReflectionTransformation::getReflexin3d(const Reflex2d* reflection, double degrees, int width, int height)
{
    // Only x and y are read, not the record's slice, so the caller must pass the tilt angle that
    // belongs to that slice.
    if (!reflection)
        return nullptr;
    return getReflexin3d(reflection->x, reflection->y, degrees, width, height);
}

Reflex* ReflectionTransformation::getReflexin3d(double x, double y, double degrees, int width, int height)
{
    // The division is between integers: a width of 5 puts the centre at 2, not 2.5.
    // Reflex2d::rotate uses the same centre, so a peak there stays on the tilt axis after a
    // rotation.
    const double u = x - width / 2;
    const double v = y - height / 2;
    const double theta = BasicMath::ConvertAngleFromDegreeToRadian(degrees);
    // With u = 10 and 30 degrees the point is about (8.66, v, 5); v lies along the tilt axis and
    // is unchanged.
    return new Reflex(u * std::cos(theta), v, u * std::sin(theta));
}

Reflex* ReflectionTransformation::getReflexin3dEwaldSphere(const Reflex2d* reflection, double degrees, int width,
                                                           int height, double radius)
{
    if (!reflection)
        return nullptr;
    const double u = reflection->x - width / 2;
    const double v = reflection->y - height / 2;
    // Written as a negated comparison so that NaN also ends here; it keeps the square root below
    // from getting a negative argument. With radius 5, u = 3 passes and gives a depth w of 5 - 4 =
    // 1.
    if (!(radius * radius >= u * u))
        return nullptr;
    // Depth of the sphere below the detector plane; only the offset across the tilt axis enters.
    const double w = radius - std::sqrt(radius * radius - u * u);
    const double theta = BasicMath::ConvertAngleFromDegreeToRadian(degrees);
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    // Rotates the pair (u, w) about the y axis; with w = 0 this is the flat lift. For u = 3, w = 1
    // and 90 degrees the result is (-1, v, 3).
    return new Reflex(u * c - w * s, v, u * s + w * c);
}

void ReflectionTransformation::rotate2DReflectionsInImagePlane(Reflex2dVector* list, double degrees, TyxMRCData* data)
{
    int width = 0;
    int height = 0;
    if (!list || !Reflex2dSearchCore::imageSizeOf(data, "ReflectionTransformation::rotate2DReflectionsInImagePlane",
                                                  width, height))
        return;
    // The records are changed themselves, so repeated calls add up: twice 10 degrees turns the
    // list by 20.
    for (Reflex2d& record : *list)
        record.rotate(degrees, width, height);
}

ReflexVector* ReflectionTransformation::transformTo3DPositions(Reflex2dVector* list, TyxMRCData* data)
{
    if (!list) {
        logError("ReflectionTransformation::transformTo3DPositions", "no list of 2D reflections");
        return nullptr;
    }
    return list->getReflexVector(data);
}

ReflexVector* ReflectionTransformation::transformTo3DPositionsEwaldSphere(Reflex2dVector* list, TyxMRCData* data)
{
    const char* caller = "ReflectionTransformation::transformTo3DPositionsEwaldSphere";
    if (!list || !data) {
        logError(caller, list ? "no data set" : "no list of 2D reflections");
        return nullptr;
    }
    const double pixelSize = data->header.pixelsize[0] / 1e9;
    const double kilovolts = data->header.highTension[0];
    const double voltage = kilovolts == 0.0 ? 300.0 : kilovolts;
    // Relativistic electron wavelength in units of 0.01 nm; 1022 keV is twice the rest energy.
    const double wavelength = 3.87855 / std::sqrt(voltage * (voltage / 1022.0 + 1.0));
    // 100 / wavelength is 1/lambda in reciprocal nanometres: at 300 kV the wavelength value is
    // about 0.197, which gives about 508. Dividing by the pixel size turns that into pixels.
    const double radius = 100.0 / (wavelength * pixelSize);
    // NaN fails the first comparison, and the infinity from a pixel size of 0 is caught by the
    // second test.
    if (!(radius > 0.0) || !std::isfinite(radius)) {
        logError(caller, "no Ewald-sphere radius (pixel size of the first slice not positive, or high tension "
                         "negative)");
        return nullptr;
    }
    int width = 0;
    int height = 0;
    if (!Reflex2dSearchCore::imageSizeOf(data, caller, width, height))
        return nullptr;
    const double n = width;
    // Depth of the sphere at half the image width, for the log only: radius 5 and width 8 give 5 -
    // 3 = 2.
    const double edge = radius - std::sqrt(radius * radius - 0.25 * n * n);
    std::ostringstream text;
    // The classic locale keeps the decimal point, whatever the global locale is.
    text.imbue(std::locale::classic());
    text << std::endl
         << "  Radius: " << radius << "  Ewaldsphere Edge: " << edge << std::endl
         << "  Accelerating Voltage: " << kilovolts << "kV" << std::endl;
    KRVLogger::getInstance()->log(text.str(), KRV::Normal, KRV::Information);
    return Reflex2dSearchCore::liftEach(*list, data, caller,
                                        [radius](const Reflex2d& record, double degrees, int w, int h) {
                                            return getReflexin3dEwaldSphere(&record, degrees, w, h, radius);
                                        });
}
