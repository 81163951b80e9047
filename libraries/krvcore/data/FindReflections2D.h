// The 2D reflection search: peaks of every tilt image grown as four-connected regions.
#pragma once

#include "tyxcore/TyxExport.h"
#include "tyxcore/datamodel/TyxImageListStorageSliced.h"
#include "tyxcore/progress/TyxProgress.h"

class Reflex2dVector;
class ReflexVector;
class TyxMRCData;

// A region grows from the first pixel (slice by slice, row by row) that passes the test over the
// four edge neighbours within its image; it becomes one Reflex2d at the value-weighted centre of its
// pixels with the summed values as intensity (a sum of 0 divides as 1). The test is value >=
// threshold, or the largest absolute difference to the eight neighbours >= threshold; the weights
// are always the pixel values. The data set must be stored one chunk per image. Every list
// returned is new and belongs to the caller; null, with an error, when the data set cannot be
// searched image by image.
class KRV_EXPORT FindReflections2D : public TyxProgressObservable {
public:
    FindReflections2D() = default;
    FindReflections2D(const FindReflections2D&) = default;
    // Copies the observer pointer.
    FindReflections2D& operator=(const FindReflections2D&) = default;

    static Reflex2dVector* findReflection2DPositions(TyxMRCData* data, bool byIntensity, int threshold);
    static Reflex2dVector* findReflex2dIntensNew(TyxMRCData* data, double threshold);
    static Reflex2dVector* findReflex2dGradientNew(TyxMRCData* data, double threshold);

    // The older search's value or gradient search with threshold 500, lifted to 3D. The elapsed
    // whole seconds go to `seconds` unless it is null; the last four arguments are not used.
    static ReflexVector* findAllReflections(TyxMRCData* data, bool byIntensity, double* seconds, double, bool,
                                            double, double);

    // bin (1) of every reflection in list order.
    static void binReflexVector(ReflexVector* list);
    // The angle (radians) the cell relation gives for v[0], v[2], b and c; the data set is not used.
    static double getAnglebyCell(TyxMRCData* data, double* v, double b, double c);

private:
    static double gradient(int index, int slice, int width, int height, TyxImageListStorageSliced<short>* images);
    static void addCoord2dnew(int index, double value, double* sums, int width);
    static void finish2dnew(Reflex2dVector* list, int slice, double* sums);
};
