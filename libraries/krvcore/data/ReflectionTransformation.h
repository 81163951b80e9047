// The lift of 2D reflections of tilt images to points of reciprocal space, plain and on the Ewald sphere.
#pragma once

#include "tyxcore/TyxExport.h"

class Reflex;
class Reflex2d;
class Reflex2dVector;
class ReflexVector;
class TyxMRCData;

// The tilt axis is the image's y direction through the centre (width div 2, height div 2) and the
// beam runs along z: a detector offset (u, v) of a pattern tilted by theta lies at
// (u cos theta, v, u sin theta). Coordinates stay in pixels of the pattern. Every reflection and
// list returned is new and belongs to the caller; a null record gives a null reflection.
class KRV_EXPORT ReflectionTransformation {
public:
    static Reflex* getReflexin3d(const Reflex2d* reflection, double degrees, int width, int height);
    static Reflex* getReflexin3d(double x, double y, double degrees, int width, int height);
    // The point on the sphere of the radius (pixels) through the image centre; null when the
    // offset across the tilt axis exceeds the radius (or the radius is not a number).
    static Reflex* getReflexin3dEwaldSphere(const Reflex2d* reflection, double degrees, int width, int height,
                                            double radius);

    // Turns every record about the image centre of the data set, in place.
    static void rotate2DReflectionsInImagePlane(Reflex2dVector* list, double degrees, TyxMRCData* data);
    // Reflex2dVector::getReflexVector of the list; null, with an error, for a null list.
    static ReflexVector* transformTo3DPositions(Reflex2dVector* list, TyxMRCData* data);
    // The lift on the Ewald sphere whose radius follows from the relativistic electron wavelength
    // of the first slice's high tension (0 kV taken as 300 kV) and its pixel size, with a log of
    // radius and edge depth. Null, with an error, when that radius is not a positive finite number,
    // for a null list or for a data set without image size.
    static ReflexVector* transformTo3DPositionsEwaldSphere(Reflex2dVector* list, TyxMRCData* data);
};
