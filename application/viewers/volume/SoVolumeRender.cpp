/*
 * Has the current volume drawn, reports its box, and answers ray picks with the voxels along the
 * ray. These three tasks first ask VolumeDataElement for the volume and its box and do nothing
 * without one, so a volume node must come earlier in the scene. GLRender settles the distance
 * between samples and leaves the drawing to VolumeGL. rayPick narrows the ray to the box, then to
 * what the clip planes keep, and walks the rest. Camera movement is recorded per render action in
 * a set that the nodes of this class share.
 */
#include "viewers/volume/SoVolumeRender.h"

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/SbLine.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/SbMatrix.h>
#include <Inventor/SbPlane.h>
#include <Inventor/elements/SoClipPlaneElement.h>
#include <Inventor/elements/SoModelMatrixElement.h>
#include <Inventor/elements/SoPickStyleElement.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "viewers/volume/SoVolumeData.h"
#include "viewers/volume/VolumeElements.h"
#include "viewers/volume/SoVolumeRenderDetail.h"
#include "viewers/volume/VolumeGL.h"

SO_NODE_SOURCE(SoVolumeRender);

namespace {

// Holds bare addresses, so an action must be taken out with setCameraMoving(action, false) before
// it is destroyed; otherwise a new action at the same address counts as moving.
std::set<const SoGLRenderAction*>& movingCameras()
{
    static std::set<const SoGLRenderAction*> actions;
    return actions;
}

}  // namespace

void SoVolumeRender::setCameraMoving(const SoGLRenderAction* action, bool moving)
{
    if (moving)
        movingCameras().insert(action);
    else
        movingCameras().erase(action);
}

bool SoVolumeRender::cameraMoving(const SoGLRenderAction* action)
{
    return movingCameras().count(action) > 0;
}

void SoVolumeRender::initClass()
{
    SO_NODE_INIT_CLASS(SoVolumeRender, SoNode, "Node");
}

SoVolumeRender::SoVolumeRender()
{
    SO_NODE_CONSTRUCTOR(SoVolumeRender);
    SO_NODE_ADD_FIELD(numSlicesControl, (ALL));
    SO_NODE_ADD_FIELD(numSlices, (64));
    SO_NODE_DEFINE_ENUM_VALUE(NumSlicesControl, ALL);
    SO_NODE_DEFINE_ENUM_VALUE(NumSlicesControl, MANUAL);
    SO_NODE_DEFINE_ENUM_VALUE(NumSlicesControl, AUTOMATIC);
    SO_NODE_SET_SF_ENUM_TYPE(numSlicesControl, NumSlicesControl);
}

SoVolumeRender::~SoVolumeRender() = default;

void SoVolumeRender::GLRender(SoGLRenderAction* action)
{
    SbBox3f box;
    const SoVolumeData* data = VolumeDataElement::getWithBox(action->getState(), box);
    if (!data)
        return;
    float dx = 0, dy = 0, dz = 0;
    box.getSize(dx, dy, dz);
    const float diagonal = SbVec3f(dx, dy, dz).length();
    float step = 0.0f;
    if (numSlicesControl.getValue() == MANUAL) {
        // A 2 x 2 x 2 box has a diagonal of 3.46, so 64 slices give a step of 0.054. Counts below
        // 1 are treated as 1.
        step = diagonal / float(std::max(1, int(numSlices.getValue())));
    } else {
        SbVec3s dims;
        void* voxels = nullptr;
        SoVolumeData::DataType type = SoVolumeData::UNSIGNED_BYTE;
        data->getVolumeData(dims, voxels, type);
        // The longest edge is 2 units long; one sample per voxel along it.
        step = 2.0f / float(std::max({dims[0], dims[1], dims[2], short(1)}));
    }
    // A coarser picture that follows the mouse beats a fine one that lags behind it.
    if (cameraMoving(action))
        step = std::max(step, diagonal / float(kMovingSamples));
    // The step really used, after the coarsening for a moving camera, which can lengthen it but
    // not shorten it.
    m_lastStep = step;
    VolumeGL::renderVolume(action, step);
}

void SoVolumeRender::getBoundingBox(SoGetBoundingBoxAction* action)
{
    SbBox3f box;
    const SoVolumeData* data = VolumeDataElement::getWithBox(action->getState(), box);
    if (!data)
        return;
    action->extendBy(box);
    // TRUE has the action carry the centre from object space through the current transformation.
    action->setCenter(box.getCenter(), TRUE);
}

void SoVolumeRender::pick(SoPickAction* action)
{
    // Coin hands nodes that are no shapes the general pick method, also for ray picks.
    if (action->isOfType(SoRayPickAction::getClassTypeId()))
        rayPick(static_cast<SoRayPickAction*>(action));
}

void SoVolumeRender::rayPick(SoRayPickAction* action)
{
    SoState* state = action->getState();
    if (SoPickStyleElement::get(state) == SoPickStyleElement::UNPICKABLE)
        return;
    SbBox3f box;
    const SoVolumeData* data = VolumeDataElement::getWithBox(state, box);
    if (!data)
        return;
    // Must come before getLine: it makes the action give the line, and take points, in the space
    // of the box.
    action->setObjectSpace();
    const SbLine& line = action->getLine();
    const SbVec3f origin = line.getPosition();
    const SbVec3f direction = line.getDirection();
    const SbVec3f& lo = box.getMin();
    const SbVec3f& hi = box.getMax();

    // Where the line enters and leaves the box (slabs).
    float tNear = -std::numeric_limits<float>::max();
    float tFar = std::numeric_limits<float>::max();
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(direction[i]) < 1e-12f) {
            // A ray parallel to this pair of faces misses the box if it starts outside them; if
            // not, this axis sets no limit.
            if (origin[i] < lo[i] || origin[i] > hi[i])
                return;
            continue;
        }
        float t1 = (lo[i] - origin[i]) / direction[i];
        float t2 = (hi[i] - origin[i]) / direction[i];
        // From z = 5 along (0, 0, -1) with faces at -1 and 1, t1 = 6 and t2 = 4; the swap makes t1
        // the entry.
        if (t1 > t2)
            std::swap(t1, t2);
        tNear = std::max(tNear, t1);
        tFar = std::min(tFar, t2);
    }
    if (tNear > tFar)
        return;

    SbVec3s dims;
    void* voxels = nullptr;
    SoVolumeData::DataType type = SoVolumeData::UNSIGNED_BYTE;
    data->getVolumeData(dims, voxels, type);
    const int longest = std::max({int(dims[0]), int(dims[1]), int(dims[2])});
    const float voxelLength = 2.0f / float(longest);

    // The part of the ray that a clip plane cuts away is not drawn, so it is not picked either.
    const SoClipPlaneElement* clips = SoClipPlaneElement::getInstance(state);
    const SbMatrix toObject = SoModelMatrixElement::get(state).inverse();
    // Kept to tell below whether a clip plane moved the entry inwards.
    const float boxEntry = tNear;
    for (int i = 0; i < clips->getNum(); ++i) {
        SbPlane plane = clips->get(i, TRUE);
        // The element returns the plane in world space here, while the ray is in object space.
        plane.transform(toObject);
        const float along = plane.getNormal().dot(direction);
        // The kept side is where at + t * along >= 0: at = -3 and along = 1 keep t from 3 onwards.
        const float at = plane.getNormal().dot(origin) - plane.getDistanceFromOrigin();
        if (std::fabs(along) < 1e-12f) {
            if (at < 0.0f)
                return;
        } else if (along > 0.0f) {
            tNear = std::max(tNear, -at / along);
        } else {
            tFar = std::min(tFar, -at / along);
        }
    }
    if (tNear >= tFar)
        return;
    // Where a plane cuts the ray, a hundredth of a voxel inside the kept part: a point on the plane
    // itself may count as cut. (The line's direction has unit length.)
    const float tEntry = tNear > boxEntry ? std::min(tFar, tNear + 0.01f * voxelLength) : tNear;
    const SbVec3f entry = origin + tEntry * direction;
    // The pick's own near and far limits are tested at the entry point alone.
    if (!action->isBetweenPlanes(entry))
        return;
    // A tenth of a voxel per step: every voxel the ray crosses more than grazingly is visited.
    const float step = 0.1f * voxelLength;
    std::vector<SoVolumeRenderDetail::ProfileVoxel> profile;
    for (float t = tNear + 0.5f * step; t < tFar; t += step) {
        const SbVec3f p = origin + t * direction;
        // Rounding at an outer face can give -1 or dims[i], so the index is clamped. With lo = -1
        // and a voxel length of 0.02, p = -0.955 gives 2.25 and so voxel 2, centred at -0.95.
        int v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = std::min(int(dims[i]) - 1, std::max(0, int(std::floor((p[i] - lo[i]) / voxelLength))));
        const SbVec3s voxel{short(v[0]), short(v[1]), short(v[2])};
        // A straight line does not return to a voxel it has left, so comparing with the last one
        // is enough.
        if (!profile.empty() && profile.back().voxel == voxel)
            continue;
        const SbVec3f centre(lo[0] + (float(v[0]) + 0.5f) * voxelLength, lo[1] + (float(v[1]) + 0.5f) * voxelLength,
                             lo[2] + (float(v[2]) + 0.5f) * voxelLength);
        profile.push_back({voxel, centre, unsigned(data->getVoxelValue(v[0], v[1], v[2]))});
    }
    // addIntersection returns null when the action does not take the point, for instance behind a
    // nearer hit; the profile is then dropped. The picked point owns the detail.
    if (SoPickedPoint* picked = action->addIntersection(entry))
        picked->setDetail(new SoVolumeRenderDetail(std::move(profile)), this);
}
