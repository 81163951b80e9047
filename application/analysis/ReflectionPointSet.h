// Reflections of one colour drawn as points: one coordinate set and point set per size step instead of a node per sphere, drawn shaded and picked as spheres.
#pragma once

#include <cstddef>
#include <vector>

#include <Inventor/SbColor.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/nodes/SoPointSet.h>

class SoCoordinate3;
class SoGroup;

// One reflection to be drawn: where, how large (world units) and which hkl it is.
struct ReflectionPoint {
    SbVec3f at;
    float radius = 0.0f;
    short h = 0, k = 0, l = 0;
};

// The points of one colour and one size step. Each point is drawn as a shaded disc of the step's
// radius (in world units, so it grows and shrinks with the view as a sphere does) and picked as a
// sphere of that radius; the pick's SoPointDetail names the coordinate index, which `entry` maps
// back to the reflection. Like SoSpherehkl it is no Coin type of its own: tell it apart with
// dynamic_cast. Its coordinates are the SoCoordinate3 that stands before it in the same group.
class ReflectionPointSet : public SoPointSet {
public:
    struct Entry {
        float radius;  // the reflection's own radius; the set draws them all at drawRadius()
        short h, k, l;
    };

    ReflectionPointSet(std::vector<Entry> entries, SoCoordinate3* coordinates, float drawRadius, const SbColor& colour);

    std::size_t size() const { return m_entries.size(); }
    // The reflection of a coordinate index; null outside the set.
    const Entry* entry(int index) const;
    SbVec3f position(int index) const;
    float drawRadius() const { return m_drawRadius; }
    const SbColor& colour() const { return m_colour; }

    void rayPick(SoRayPickAction* action) override;

protected:
    ~ReflectionPointSet() override = default;
    // The points' own box grown by the radius, so that culling keeps what is seen of a point
    // whose centre lies outside the view, and a pick at the rim of an outer point is tried.
    void computeBBox(SoAction* action, SbBox3f& box, SbVec3f& center) override;

private:
    std::vector<Entry> m_entries;
    SoCoordinate3* m_coordinates;  // a sibling in the same group, alive as long as this set
    float m_drawRadius;
    SbColor m_colour;
};

// Number of radius steps each colour is split into: a point set has one size, so the radii of a
// colour are drawn at the mean of their step. With 32 steps over 0 .. the largest radius, a point
// is drawn at most 1/32 of the largest radius off its own.
constexpr int kReflectionSizeSteps = 32;

// Adds to `parent` one group (size callback, sphere shader, coordinates, point set) per non-empty
// radius step of `points`, in step order; the points keep their order within a step. The colour
// is the one already in effect at `parent` (recorded for the pick's highlight only).
// `largestRadius` bounds the steps; radii above it fall into the last step.
void addReflectionPoints(SoGroup* parent, const std::vector<ReflectionPoint>& points, const SbColor& colour,
                         float largestRadius);
