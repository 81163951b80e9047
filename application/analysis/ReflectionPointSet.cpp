/*
 * Sorts reflections into radius steps and builds a separator for each filled step, whose children
 * work in traversal order: a callback sets the point size and enables sprites, the shader,
 * coordinates and set draw, and a last callback disables sprites. The size is worked out from the
 * view at each render, whereas picking ignores the drawn pixels and intersects the ray with
 * spheres in object space. Entry i of a set and coordinate i describe the same reflection, and
 * picking relies on that shared index.
 */
#include "analysis/ReflectionPointSet.h"

#include <algorithm>
#include <cmath>

#include <GL/gl.h>

#include <Inventor/SbBox3f.h>
#include <Inventor/SbLine.h>
#include <Inventor/SbViewVolume.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/details/SoPointDetail.h>
#include <Inventor/elements/SoCacheElement.h>
#include <Inventor/elements/SoFocalDistanceElement.h>
#include <Inventor/elements/SoPointSizeElement.h>
#include <Inventor/elements/SoViewVolumeElement.h>
#include <Inventor/elements/SoViewportRegionElement.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoCallback.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoFragmentShader.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShaderProgram.h>

#ifndef GL_POINT_SPRITE
#define GL_POINT_SPRITE 0x8861
#endif

namespace {

// A point as a sphere under the viewer's head light: round, brightest at its middle, dark at its
// rim, as Coin lights a sphere of the base colour.
const char* const kSphereShader = R"(#version 120
void main()
{
    vec2 p = 2.0 * gl_PointCoord - 1.0;
    float rr = dot(p, p);
    if (rr > 1.0)
        discard;
    gl_FragColor = vec4(gl_Color.rgb * sqrt(1.0 - rr), gl_Color.a);
}
)";

// Pixels per world unit at the focal point of the current view (in a perspective view nearer
// points come out a little too small and farther ones too large, as Coin draws a point of one size).
float pixelsPerUnit(SoState* state)
{
    const SbViewVolume& volume = SoViewVolumeElement::get(state);
    const SbViewportRegion& region = SoViewportRegionElement::get(state);
    const SbVec3f centre = volume.getSightPoint(SoFocalDistanceElement::get(state));
    // The probe is a tenth of the view height, so it suits any zoom, and the floor keeps the
    // division below off zero. With an orthographic height of 20 and 500 pixels, unit is 2, the
    // projected difference is 0.1 and the result 0.1 * 500 / 2 = 25 pixels per unit.
    const float unit = std::max(volume.getHeight(), 1e-6f) * 0.1f;
    SbVec3f a, b;
    volume.projectToScreen(centre, a);
    volume.projectToScreen(centre + volume.getViewUp() * unit, b);
    return std::fabs(b[1] - a[1]) * float(region.getViewportSizePixels()[1]) / unit;
}

// Before a set: its points get the diameter of its radius in the current view, as sprites.
void beginPoints(void* data, SoAction* action)
{
    // Callback nodes also run for picking and bounding box actions, which have no use for a point
    // size or GL calls.
    if (!action->isOfType(SoGLRenderAction::getClassTypeId()))
        return;
    SoState* state = action->getState();
    // The size follows the view: no render cache may keep it.
    SoCacheElement::invalidate(state);
    auto* set = static_cast<ReflectionPointSet*>(data);
    const float diameter = 2.0f * set->drawRadius() * pixelsPerUnit(state);
    // At least one pixel, so that small points stay visible when zoomed out; a diameter that is
    // not finite falls back to one as well. The enclosing separator restores this element, but not
    // the raw GL switch below, which endPoints must undo.
    SoPointSizeElement::set(state, set, std::isfinite(diameter) ? std::max(diameter, 1.0f) : 1.0f);
    glEnable(GL_POINT_SPRITE);
}

void endPoints(void*, SoAction* action)
{
    if (action->isOfType(SoGLRenderAction::getClassTypeId()))
        glDisable(GL_POINT_SPRITE);
}

SoShaderProgram* sphereShader()
{
    auto* fragment = new SoFragmentShader;
    // Makes Coin take sourceProgram as the shader text itself instead of a file name.
    fragment->sourceType = SoShaderObject::GLSL_PROGRAM;
    fragment->sourceProgram = kSphereShader;
    auto* program = new SoShaderProgram;
    program->shaderObject.set1Value(0, fragment);
    return program;
}

}  // namespace

ReflectionPointSet::ReflectionPointSet(std::vector<Entry> entries, SoCoordinate3* coordinates, float drawRadius,
                                       const SbColor& colour)
    : m_entries(std::move(entries)), m_coordinates(coordinates), m_drawRadius(drawRadius), m_colour(colour)
{
}

const ReflectionPointSet::Entry* ReflectionPointSet::entry(int index) const
{
    if (index < 0 || std::size_t(index) >= m_entries.size())
        return nullptr;
    return &m_entries[std::size_t(index)];
}

SbVec3f ReflectionPointSet::position(int index) const
{
    // Unlike entry(), this does not check the index; the caller must pass one within the
    // coordinates.
    return m_coordinates->point[index];
}

void ReflectionPointSet::rayPick(SoRayPickAction* action)
{
    if (!shouldRayPick(action))
        return;
    // Must come before getLine(), which then gives the ray in the same space as the coordinates.
    computeObjectSpaceRay(action);
    const SbLine& line = action->getLine();
    const SbVec3f origin = line.getPosition();
    const SbVec3f direction = line.getDirection();
    const float r2 = m_drawRadius * m_drawRadius;
    // The smaller count keeps a picked index valid for both the coordinates and the entries.
    const int count = std::min(m_coordinates->point.getNum(), int(m_entries.size()));
    const SbVec3f* points = m_coordinates->point.getValues(0);
    for (int i = 0; i < count; ++i) {
        const SbVec3f toPoint = points[i] - origin;
        const float along = toPoint.dot(direction);
        // Squared distance of the centre from the ray. For a ray from the origin along -z, a
        // centre at (3, 0, -10) and radius 5, along is 10 and off2 is 9, so the ray enters at 10 -
        // sqrt(25 - 9) = 6, at (0, 0, -6).
        const float off2 = (toPoint - direction * along).sqrLength();
        if (off2 > r2)
            continue;
        // Where the ray enters the sphere of the point.
        const SbVec3f hit = origin + direction * (along - std::sqrt(r2 - off2));
        if (!action->isBetweenPlanes(hit))
            continue;
        if (SoPickedPoint* picked = action->addIntersection(hit)) {
            auto* detail = new SoPointDetail;
            detail->setCoordinateIndex(i);
            // The picked point takes ownership of the detail.
            picked->setDetail(detail, this);
            SbVec3f normal = hit - points[i];
            // With a zero draw radius the hit lies on the centre and there is no direction to
            // normalize.
            if (normal.sqrLength() > 0.0f)
                normal.normalize();
            picked->setObjectNormal(normal);
        }
    }
}

void ReflectionPointSet::computeBBox(SoAction* action, SbBox3f& box, SbVec3f& center)
{
    SoPointSet::computeBBox(action, box, center);
    if (!box.isEmpty()) {
        const SbVec3f grow(m_drawRadius, m_drawRadius, m_drawRadius);
        box.setBounds(box.getMin() - grow, box.getMax() + grow);
    }
}

void addReflectionPoints(SoGroup* parent, const std::vector<ReflectionPoint>& points, const SbColor& colour,
                         float largestRadius)
{
    if (points.empty())
        return;
    const int steps = kReflectionSizeSteps;
    // With a largest radius of 2, a radius of 0.5 gives step 8; a radius of 2 gives 32, which is
    // clamped to 31. The negated comparisons send NaN to step 0 along with zero and negative
    // radii.
    auto stepOf = [&](float radius) {
        if (!(largestRadius > 0.0f) || !(radius > 0.0f))
            return 0;
        return std::min(steps - 1, int(radius / largestRadius * float(steps)));
    };
    // Counting first lets the arrays be reserved at their exact size.
    std::vector<std::size_t> counts(std::size_t(steps), 0);
    for (const ReflectionPoint& p : points)
        ++counts[std::size_t(stepOf(p.radius))];

    std::vector<std::vector<SbVec3f>> places(static_cast<std::size_t>(steps));
    std::vector<std::vector<ReflectionPointSet::Entry>> entries(static_cast<std::size_t>(steps));
    std::vector<double> radiusSums(std::size_t(steps), 0.0);
    for (int s = 0; s < steps; ++s) {
        places[std::size_t(s)].reserve(counts[std::size_t(s)]);
        entries[std::size_t(s)].reserve(counts[std::size_t(s)]);
    }
    for (const ReflectionPoint& p : points) {
        const std::size_t s = std::size_t(stepOf(p.radius));
        places[s].push_back(p.at);
        entries[s].push_back({p.radius, p.h, p.k, p.l});
        radiusSums[s] += double(p.radius);
    }

    // Created at the first filled step and shared by all later groups, each of which holds a
    // reference to it.
    SoShaderProgram* shader = nullptr;
    for (int s = 0; s < steps; ++s) {
        std::vector<SbVec3f>& at = places[std::size_t(s)];
        if (at.empty())
            continue;
        if (!shader)
            shader = sphereShader();
        const float drawRadius = float(radiusSums[std::size_t(s)] / double(at.size()));
        auto* group = new SoSeparator;
        auto* coordinates = new SoCoordinate3;
        // One call for the whole array: setting point by point notifies once a point.
        coordinates->point.setValues(0, int(at.size()), at.data());
        auto* set = new ReflectionPointSet(std::move(entries[std::size_t(s)]), coordinates, drawRadius, colour);
        auto* begin = new SoCallback;
        // The callback holds a plain pointer to the set; both are children of the same group,
        // which keeps them alive together.
        begin->setCallback(&beginPoints, set);
        auto* end = new SoCallback;
        end->setCallback(&endPoints, nullptr);
        group->addChild(begin);
        group->addChild(shader);
        group->addChild(coordinates);
        group->addChild(set);
        group->addChild(end);
        parent->addChild(group);
        // Swapping with an empty vector frees the copied positions at once, which clear() would
        // not do.
        std::vector<SbVec3f>().swap(at);
    }
}
