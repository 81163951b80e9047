// A difference-vector window on a registered data set with clusters of known centres, and ways to
// select its spheres and read its scene.
#pragma once

#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QWidget>

#include <Inventor/Qt/SoQt.h>
#include <Inventor/SoPath.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoSelection.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSphere.h>
#include <Inventor/nodes/SoTranslation.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "AnalysisFixtures.h"
#include "ClusterFixtures.h"
#include "analysis/DiffVectorViewer.h"
#include "analysis/DiffVectorViewerWidget.h"
#include "krvcore/cell/UnitCell.h"
#include "shell/ShellView.h"
#include "shell/UiInstanceHandler.h"
#include "gui_support/WorkspaceShellView.h"
#include "viewers/SoQtForTests.h"


inline UnitCell cellOf(const Rows& r, double pixelSize = 2.0e8)
{
    return UnitCell(r[0].data(), r[1].data(), r[2].data(), pixelSize, false, true, LATTICE::aP);
}

// The text as the Latin-1 bytes the program wrote (the degree sign is one byte).
inline std::string latin1Text(const QString& s) { return s.toLatin1().toStdString(); }

// The path from the selection node to the sphere of the id, or null (caller unrefs).
inline SoPath* pathToSphere(DiffVectorViewer& viewer, int id)
{
    SoSearchAction search;
    search.setType(SoSphere::getClassTypeId());
    search.setInterest(SoSearchAction::ALL);
    search.apply(viewer.selectionNode());
    const SoPathList& paths = search.getPaths();
    for (int i = 0; i < paths.getLength(); ++i) {
        auto* sphere = dynamic_cast<SoSphere2*>(paths[i]->getTail());
        if (sphere && sphere->id == id) {
            SoPath* path = paths[i]->copy();
            path->ref();
            return path;
        }
    }
    return nullptr;
}

// Selects (or deselects) the sphere of the id as a shift-click would.
inline void pick(DiffVectorViewer& viewer, int id, bool select = true)
{
    SoPath* path = pathToSphere(viewer, id);
    ASSERT_NE(path, nullptr) << "no sphere with id " << id;
    if (select)
        viewer.selectionNode()->select(path);
    else
        viewer.selectionNode()->deselect(path);
    path->unref();
}

inline DVec centreOf(const DiffVectorViewer& viewer, int id)
{
    const ClusterPoint<double>* c = viewer.findCentre(id);
    return c ? DVec{c->getData(0), c->getData(1), c->getData(2)} : DVec{1e300, 1e300, 1e300};
}

// Every additional centre (negative id) in list order.
inline std::vector<std::pair<int, DVec>> additionalCentres(const DiffVectorViewer& viewer)
{
    std::vector<std::pair<int, DVec>> out;
    for (const ClusterPoint<double>* c : viewer.centres())
        if (c->getClusterID() < 0)
            out.push_back({c->getClusterID(), DVec{c->getData(0), c->getData(1), c->getData(2)}});
    return out;
}

// Three clusters on the axes of a known lattice, a little noise, and a window on them.
class DiffVectorWindowTest : public ::testing::Test {
protected:
    static constexpr double kPixelSize = 2.0e8;
    void SetUp() override
    {
        initSoQtForTests();
        data.addCluster({10, 0, 0});
        data.addCluster({0, 12, 0});
        data.addCluster({1, 1, 14});
        data.addNoise({3, 4, 5});
        data.addNoise({-6, 7, 8});
        dataSet = std::make_unique<RegisteredDataSet>(new ReflexVector(), float(kPixelSize),
                                                      QStringLiteral("/data/run1.mrc"));
        hub = std::make_unique<UiInstanceHandler>(&main);
        main.hub = hub.get();
    }
    void TearDown() override
    {
        window.reset();
        hub.reset();
        dataSet.reset();
    }
    DiffVectorViewerWidget& open(const Rows& cell = {DVec{10, 0, 0}, DVec{0, 12, 0}, DVec{1, 1, 14}})
    {
        UnitCell c = cellOf(cell, kPixelSize);
        window = std::make_unique<DiffVectorViewerWidget>(hub.get(), dataSet->handle, &data.clusters, &c, &data.noise,
                                                          nullptr);
        return *window;
    }
    DiffVectorViewer& viewer() { return *window->viewer(); }
    QString cellText() const { return window->cellInfoLine()->text(); }
    QString selectionText() const { return window->selectionInfoLine()->text(); }

    ClusterData data;
    WorkspaceShellView main;
    std::unique_ptr<RegisteredDataSet> dataSet;
    std::unique_ptr<UiInstanceHandler> hub;
    std::unique_ptr<DiffVectorViewerWidget> window;
};
