/*
 * Cuts the box of the current volume with the plane field and passes the resulting polygon to
 * VolumeGL. GLRender takes the box from the traversal state, so a volume node must come earlier in
 * the scene; without one nothing is drawn. cutOfBox is pure geometry and needs no GL context.
 */
#include "viewers/volume/SoObliqueSlice.h"

#include <Inventor/actions/SoGLRenderAction.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "viewers/volume/SoVolumeData.h"
#include "viewers/volume/VolumeElements.h"
#include "viewers/volume/VolumeGL.h"

SO_NODE_SOURCE(SoObliqueSlice);

void SoObliqueSlice::initClass()
{
    SO_NODE_INIT_CLASS(SoObliqueSlice, SoNode, "Node");
}

SoObliqueSlice::SoObliqueSlice()
{
    SO_NODE_CONSTRUCTOR(SoObliqueSlice);
    SO_NODE_ADD_FIELD(plane, (SbPlane(SbVec3f(1, 0, 0), 0.0f)));
}

SoObliqueSlice::~SoObliqueSlice() = default;

std::vector<SbVec3f> SoObliqueSlice::cutOfBox(const SbPlane& cut, const SbBox3f& box)
{
    const SbVec3f n = cut.getNormal();
    const float d = cut.getDistanceFromOrigin();
    const SbVec3f& lo = box.getMin();
    const SbVec3f& hi = box.getMax();
    // Bits 0, 1 and 2 of i choose the high side in x, y and z: corner 5 is high x, low y, high z.
    auto corner = [&](int i) { return SbVec3f(i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]); };

    // The plane meets the box's edges in the corners of a convex polygon.
    std::vector<SbVec3f> points;
    for (int a = 0; a < 8; ++a)
        for (int bit = 1; bit < 8; bit <<= 1) {
            // Starting from the corner whose bit is clear visits each of the 12 edges once.
            if (a & bit)
                continue;
            const SbVec3f p = corner(a), q = corner(a | bit);
            const float fp = n.dot(p) - d, fq = n.dot(q) - d;
            if ((fp < 0) == (fq < 0) || fp == fq)
                continue;
            // Signed distances of -1 and 3 give the fraction -1 / -4 = 0.25 of the way from p to
            // q.
            points.push_back(p + (q - p) * (fp / (fp - fq)));
        }
    if (points.size() < 3)
        return points;
    SbVec3f centre(0, 0, 0);
    for (const SbVec3f& p : points)
        centre += p;
    centre /= float(points.size());
    SbVec3f u = points[0] - centre;
    u.normalize();
    const SbVec3f v = n.cross(u);
    // The centre lies inside the convex polygon, so sorting by the angle around it, measured in
    // the plane's axes u and v, gives outline order.
    std::sort(points.begin(), points.end(), [&](const SbVec3f& p, const SbVec3f& q) {
        return std::atan2((p - centre).dot(v), (p - centre).dot(u)) < std::atan2((q - centre).dot(v), (q - centre).dot(u));
    });
    return points;
}

void SoObliqueSlice::GLRender(SoGLRenderAction* action)
{
    SbBox3f box;
    if (!VolumeDataElement::getWithBox(action->getState(), box))
        return;
    const std::vector<SbVec3f> points = cutOfBox(plane.getValue(), box);
    if (points.size() >= 3)
        VolumeGL::renderSlice(action, points);
}
