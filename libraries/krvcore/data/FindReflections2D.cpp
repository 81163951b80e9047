/*
 * Offers the reflection searches under one class and leaves the pixel work to Reflex2dSearchCore
 * and findReflex2d_old. The 2D searches go to the former, the timed search for the whole data set
 * to the latter. What this code adds itself is the choice of search, the timing and a log message.
 */
#include "krvcore/data/FindReflections2D.h"

#include <ctime>

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Reflex2d.h"
#include "krvcore/data/Reflex2dSearchCore.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/findReflex2d_old.h"

Reflex2dVector* FindReflections2D::findReflection2DPositions(TyxMRCData* data, bool byIntensity, int threshold)
{
    // The flag picks the test, and the threshold is then compared with pixel values or with
    // differences between neighbours, so one number means different things in the two cases.
    return byIntensity ? findReflex2dIntensNew(data, double(threshold))
                       : findReflex2dGradientNew(data, double(threshold));
}

Reflex2dVector* FindReflections2D::findReflex2dIntensNew(TyxMRCData* data, double threshold)
{
    return Reflex2dSearchCore::findByIntensity(data, threshold, "FindReflections2D::findReflex2dIntensNew");
}

Reflex2dVector* FindReflections2D::findReflex2dGradientNew(TyxMRCData* data, double threshold)
{
    return Reflex2dSearchCore::findByGradient(data, threshold, "FindReflections2D::findReflex2dGradientNew");
}

ReflexVector* FindReflections2D::findAllReflections(TyxMRCData* data, bool byIntensity, double* seconds, double,
                                                    bool, double, double)
{
    // This clock usually ticks in whole seconds, so a search of 0.4 s reports 0, or 1 if a tick
    // falls within it.
    const std::time_t start = std::time(nullptr);
    ReflexVector* reflections = findReflex2d_old::findReflex(data, byIntensity, 500);
    const std::time_t end = std::time(nullptr);
    if (seconds)
        *seconds = std::difftime(end, start);
    // Logged after the end time is taken, and whatever the search returned, so the message is no
    // sign of success.
    KRVLogger::getInstance()->log("<< FindReflections2D::findAllReflections", KRV::Debug, KRV::MethodControl);
    return reflections;
}

void FindReflections2D::binReflexVector(ReflexVector* list)
{
    Reflex2dSearchCore::binReflexVector(list);
}

double FindReflections2D::getAnglebyCell(TyxMRCData*, double* v, double b, double c)
{
    return Reflex2dSearchCore::getAnglebyCell(v, b, c);
}

double FindReflections2D::gradient(int index, int slice, int width, int height,
                                   TyxImageListStorageSliced<short>* images)
{
    return Reflex2dSearchCore::gradient(index, slice, width, height, images);
}

void FindReflections2D::addCoord2dnew(int index, double value, double* sums, int width)
{
    Reflex2dSearchCore::addCoord2dnew(index, value, sums, width);
}

void FindReflections2D::finish2dnew(Reflex2dVector* list, int slice, double* sums)
{
    Reflex2dSearchCore::finish2dnew(list, slice, sums);
}
