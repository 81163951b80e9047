/*
 * Builds Inventor scene graphs of spheres, either one per reflection or a default lattice.
 * createScene puts the shared shape hints and material first and then hangs one of the two sphere
 * groups below them. The graphs depend on traversal order: a property node affects the siblings
 * after it, and a separator keeps changes made inside it from leaking out.
 */
#include "viewers/SphereSceneBuilder.h"

#include <Inventor/SbMatrix.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoMatrixTransform.h>
#include <Inventor/nodes/SoScale.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShapeHints.h>
#include <Inventor/nodes/SoSphere.h>
#include <Inventor/nodes/SoTranslation.h>

#include <iostream>

#include "krvcore/data/ReflexVector.h"
#include "tyxcore/datamodel/TyxPoint.h"

SoSeparator* SphereSceneBuilder::createScene(ReflexVector* reflections, int flag)
{
    auto* root = new SoSeparator;
    auto* hints = new SoShapeHints;
    // With ordered vertices and a solid shape, Inventor may cull back faces and light one side
    // only.
    hints->vertexOrdering = SoShapeHints::COUNTERCLOCKWISE;
    hints->shapeType = SoShapeHints::SOLID;
    root->addChild(hints);
    auto* material = new SoMaterial;
    material->diffuseColor.setValue(1.0f, 1.0f, 0.5f);
    root->addChild(material);
    // A null list and an empty one differ: null gives the lattice, an empty list a scene without
    // spheres.
    if (!reflections)
        root->addChild(createSphereLattice(5.0f, 1.0f, 6));
    else
        root->addChild(createReflexSpheres(reflections, flag != 0));
    return root;
}

SoSeparator* SphereSceneBuilder::createSphereLattice(float spacing, float radius, int n)
{
    auto* root = new SoSeparator;
    auto* start = new SoTranslation;
    // For n = 6 and spacing 5 this is -15, and the centres run from -15 to 10 on each axis.
    const float half = -n * spacing / 2;
    start->translation.setValue(half, half, half);
    root->addChild(start);
    if (n <= 0)
        return root;
    // One sphere and three steps, each instanced wherever it is needed.
    auto* sphere = new SoSeparator;
    // The scale sits inside the sphere's own separator; outside it, it would also stretch the
    // translations that follow.
    auto* scale = new SoScale;
    scale->scaleFactor.setValue(radius, radius, radius);
    sphere->addChild(scale);
    sphere->addChild(new SoSphere);
    // These steps are direct children of the root, so they accumulate. Six steps of 5 along a row
    // leave x 30 too far, which nextRow takes back while it moves y up by 5; nextPlane does the
    // same for y and z.
    auto* alongRow = new SoTranslation;
    alongRow->translation.setValue(spacing, 0, 0);
    auto* nextRow = new SoTranslation;
    nextRow->translation.setValue(-n * spacing, spacing, 0);
    auto* nextPlane = new SoTranslation;
    nextPlane->translation.setValue(0, -n * spacing, spacing);
    for (int z = 1; z <= n; ++z) {
        for (int y = 1; y <= n; ++y) {
            for (int x = 1; x <= n; ++x) {
                // The same node is added each time, so a change to it would show at every place in
                // the lattice.
                root->addChild(sphere);
                root->addChild(alongRow);
            }
            root->addChild(nextRow);
        }
        root->addChild(nextPlane);
    }
    return root;
}

SoSeparator* SphereSceneBuilder::createReflexSpheres(ReflexVector* reflections, bool ellipsoid)
{
    auto* root = new SoSeparator;
    if (!reflections)
        return root;
    for (Reflex* reflex : *reflections) {
        if (!reflex)
            continue;
        // A separator for each reflection keeps its translation from adding to the next one's.
        // Null entries get none, so child indices need not match list indices.
        auto* place = new SoSeparator;
        auto* translation = new SoTranslation;
        translation->translation.setValue(float(reflex->getCenterInX()), float(reflex->getCenterInY()),
                                          float(reflex->getCenterInZ()));
        place->addChild(translation);
        if (!ellipsoid) {
            auto* scale = new SoScale;
            scale->scaleFactor.setValue(1, 1, 1);
            place->addChild(scale);
        } else {
            // No part of the system measures a reflection's semi-axes: every ellipsoid is the unit
            // sphere until one does.
            const float sx = 1, sy = 1, sz = 1;
            // SoSphere has radius 1 by default, so the diagonal entries are the semi-axes
            // themselves.
            auto* axes = new SoMatrixTransform;
            axes->matrix.setValue(SbMatrix(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1));
            std::cout << "       " << joinText(sx, " ", sy, " ", sz, " ") << std::endl;
            place->addChild(axes);
        }
        place->addChild(new SoSphere);
        root->addChild(place);
    }
    return root;
}
