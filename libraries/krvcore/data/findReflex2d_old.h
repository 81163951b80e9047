// The older reflection search in tilt images: 2D peaks, or 3D reflections lifted pixel by pixel, with drift correction.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "krvcore/data/Reflex2dSearchCore.h"
#include "tyxcore/TyxExport.h"
#include "tyxcore/datamodel/TyxImageListStorageSliced.h"
#include "tyxcore/datamodel/TyxPoint.h"

class KRVLogger;
class Reflex2dVector;
class ReflexVector;
class TyxMRCData;

// Bound to one data set for its life. Regions grow as in FindReflections2D; the 3D searches lift
// every pixel of a region with the tilt angle of its image (offset across the tilt axis in x and y,
// along it in z) and place the reflection at the value-weighted mean of the lifted pixels; the
// crossing variants also join the same pixel of neighbouring images. Pixels of images without a
// tilt angle in the header (index 300 and beyond) cannot be lifted: their regions are skipped with
// an error. Every list returned is new and belongs to the caller; null when the data set could not
// be opened image by image (the constructor logged why). The object owns its image view, so it is
// not copied.
class KRV_EXPORT findReflex2d_old {
public:
    findReflex2d_old(TyxMRCData* data, KRVLogger* logger);
    ~findReflex2d_old();
    findReflex2d_old(const findReflex2d_old&) = delete;
    findReflex2d_old& operator=(const findReflex2d_old&) = delete;

    void setBoundintens(int threshold) { boundIntens = threshold; }
    void setBoundgrad(int threshold) { boundGrad = threshold; }

    // Sets both thresholds, then searches by value or by gradient image by image.
    Reflex2dVector* find2dReflex(bool byIntensity, int threshold);
    Reflex2dVector* findReflex2dIntens();
    Reflex2dVector* findReflex2dGradient();
    // 3D searches: value or gradient test, within each image ("New") or across images.
    ReflexVector* findReflexIntensNew();
    ReflexVector* findReflexIntens();
    ReflexVector* findReflexgradientNew();
    ReflexVector* findReflexgradient();
    // The value search within images, or the gradient search across images.
    ReflexVector* findAllReflex(bool byIntensity);

    // Estimates the drift of the pattern between consecutive images from the peaks at or above the
    // threshold and turns the correction on for the later 3D searches when a drift was stored.
    // A new estimate replaces the previous one; a threshold that is not a number changes nothing.
    void setshift(double threshold);

    static Reflex2dVector* findReflex2dIntensNew(TyxMRCData* data, double threshold);
    static Reflex2dVector* findReflex2dGradientNew(TyxMRCData* data, double threshold);
    static Reflex2dVector* find2dReflex(TyxMRCData* data, bool byIntensity, int threshold);
    // find2dReflex lifted with Reflex2dVector::getReflexVector; null when the search failed.
    static ReflexVector* findReflex(TyxMRCData* data, bool byIntensity, int threshold);
    static void binReflexVector(ReflexVector* list);
    static double getAnglebyCell(TyxMRCData* data, double* v, double b, double c);

private:
    // Reads the private helpers in the tests.
    friend struct FindReflex2dOldProbe;

    static double gradient(int index, int slice, int width, int height, TyxImageListStorageSliced<short>* images);
    static void addCoord2dnew(int index, double value, double* sums, int width);
    static void finish2dnew(Reflex2dVector* list, int slice, double* sums);

    double gradient(int p, int slice);
    void gradientNew(int, int, bool*) {}
    // The pixel sum of every tenth image over the pixels summed, times 40.
    int searchDefaultIntens();

    double getx(int slice, int p);
    double gety(int slice, int p);
    double getz(int slice, int p);
    // Offsets of pixel p from the image centre, drift-corrected when the correction is on.
    void liftOffsets(int slice, int p, double& u, double& v) const;
    double tiltInRadians(int slice) const;

    void addCoord(int slice, int p, int value);
    void finish(ReflexVector* list);
    void addCoord2dsimple(int p, double value);
    void finish2dsimple(Reflex2dVector* list, int slice);
    void addCoord2d(int p, int weight);
    void finish2d(TyxPoint2DFloat* centre);
    void finish2d(std::vector<double>* xs, std::vector<double>* ys);
    // sumValue, or 1.0 when it is 0.
    double divisor() const;
    void resetSums();

    Reflex2dVector* search2d(bool byIntensity);
    ReflexVector* search3d(bool byIntensity, bool crossImages, const char* caller);
    bool passesIntensity(int slice, int p) const;
    bool passesGradient(int slice, int p);

    int findReflexsize(int p, int slice, bool* visited, int threshold, int& maxValue);
    TyxPoint2DFloat findReflex(int p, int slice, bool* visited, int threshold);
    bool find(int p, int slice, bool* visited, int threshold, TyxPoint2DFloat& drift);
    void findshift(int slice, bool* visited, int threshold);
    void addShiftVector(std::vector<TyxPoint2DFloat>* collected);

    std::unique_ptr<Reflex2dSearchCore::SliceImages> images;
    TyxMRCData* data;
    KRVLogger* logger = nullptr;
    int sliceCount = 0;
    int imageSize = 0;
    std::int64_t voxelCount = 0;
    int height = 0;
    int width = 0;
    bool useShift = false;
    int boundIntens = 0;
    int boundGrad = 0;
    std::vector<TyxPoint2DFloat> shifts;
    double sumValue = 0.0;
    double sumX = 0.0;
    double sumY = 0.0;
    double sumZ = 0.0;
    bool nextSliceHit = false;
    int nextSlicePixel = 0;
    // Set when a pixel of the region being grown lies in an image without a tilt angle.
    bool regionWithoutTiltAngle = false;
};
