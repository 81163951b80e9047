// Scenes of spheres for the test viewers: one per reflection, or a cubic lattice.
#pragma once

class ReflexVector;
class SoSeparator;

// Each operation returns a new scene root with a reference count of zero; the viewer it is added
// to holds the reference.
class SphereSceneBuilder {
public:
    // Shape hints and a pale yellow material, then the reflections' spheres, or the default
    // lattice of 6 x 6 x 6 spheres (spacing 5, radius 1) when the list is null.
    static SoSeparator* createScene(ReflexVector* reflections, int flag);
    // n x n x n spheres of the radius, centres at -n d / 2 + k d (k = 0..n-1) on each axis.
    static SoSeparator* createSphereLattice(float spacing, float radius, int n);
    // A unit sphere at each reflection's centre, in list order; with the ellipsoid flag each
    // carries a diagonal matrix of its semi-axes in place of the unit scale.
    static SoSeparator* createReflexSpheres(ReflexVector* reflections, bool ellipsoid);
};
