// The lattice-grid window drawn: reflections, lattice and base vectors in their colours, and the
// wrong reflections alone once the user asks for them.
#include "analysis/GridViewer.h"
#include "analysis/GridViewerWidget.h"

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <Inventor/nodes/SoCamera.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "../gui_support/ShownAtOnce.h"
#include "../gui_support/TextFits.h"
#include "DiffVectorFixtures.h"
#include "GridPicture.h"
#include "gui_support/Screenshot.h"
#include "krvcore/cell/CellFrame.h"

namespace {

// Pixels that are mostly red, green or blue.
struct Colours {
    int red = 0, green = 0, blue = 0;
};
Colours countColours(const QImage& image, const QRect& area)
{
    Colours c;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            c.red += r > 150 && g < 80 && b < 80;
            c.green += g > 150 && r < 80 && b < 80;
            c.blue += b > 150 && r < 80 && g < 80;
        }
    return c;
}

// A lattice of reflections, every other one shifted well off its lattice point, registered as a
// data set, and the lattice's cell as the one candidate.
struct ShiftedLattice {
    ShiftedLattice()
    {
        initSoQtForTests();
        main.hub = &hub;
        cell.setQualityIndex(1.5);
    }
    static ReflexVector* reflections()
    {
        auto* list = new ReflexVector();
        int n = 0;
        for (int h = -2; h <= 2; ++h)
            for (int k = -2; k <= 2; ++k)
                for (int l = -2; l <= 2; ++l, ++n) {
                    double p[3];
                    for (int i = 0; i < 3; ++i)
                        p[i] = h * base[0][i] + k * base[1][i] + l * base[2][i] + 32.0;
                    if (n % 2)
                        p[2] += 12.0;
                    list->push_back(new Reflex(p));
                }
        return list;
    }
    static inline const Rows base{Vec{20, 2, 0}, Vec{1, 25, 0}, Vec{0, 0, 30}};
    ReflexVector* list = reflections();
    RegisteredDataSet dataSet{list, 2.0e8f};
    WorkspaceShellView main;
    UiInstanceHandler hub{&main};
    UnitCell cell = CellFrame::cellFromDifferenceVectors(base[0].data(), base[1].data(), base[2].data(), 2.0e8,
                                                         false, true);
    std::vector<UnitCell*> cells{&cell};
    int dimensions[3] = {64, 64, 64};
};

}  // namespace

TEST(GuiGridViewer, DrawsReflectionsLatticeAndBaseVectorsAndThenTheWrongReflectionsAlone)
{
    ShiftedLattice lattice;
    GridViewerWidget window(&lattice.hub, unsigned(lattice.dataSet.handle), lattice.list, lattice.dimensions,
                            &lattice.cells);
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Looked at obliquely, so that c, along the default line of sight, shows too.
    window.viewer()->getCamera()->orientation.setValue(SbRotation(SbVec3f(1, 1, 0), 0.8f));
    window.viewer()->viewAll();
    QTest::qWait(300);
    const QRect viewArea(window.viewer()->getWidget()->mapTo(&window, QPoint(0, 0)),
                         window.viewer()->getWidget()->size());

    QImage all = pictureOfGrid(window);
    for (int attempt = 0; attempt < 30 && countColours(all, viewArea).green == 0; ++attempt) {
        QTest::qWait(100);
        all = pictureOfGrid(window);
    }
    const Colours first = countColours(all, viewArea);
    EXPECT_GT(first.red, 20);   // reflections and the a axis
    EXPECT_GT(first.green, 20); // lattice points and the b axis
    EXPECT_GT(first.blue, 0);   // the c axis

    // Only the wrong reflections: red points, nothing green or blue.
    for (const char* part : {"cell", "reflections", "grid of cell", "wrong reflections"})
        for (QAction* a : window.findChildren<QAction*>())
            if (a->text() == QString::fromLatin1(part))
                a->trigger();
    QTest::qWait(200);
    const QImage wrong = pictureOfGrid(window);
    const Colours second = countColours(wrong, viewArea);
    EXPECT_GT(second.red, 10);
    EXPECT_EQ(second.green, 0);
    EXPECT_EQ(second.blue, 0);

    Screenshot::save(all, "grid_viewer_all");
    Screenshot::save(wrong, "grid_viewer_wrong");
}

// The window comes up drawn: right after it opens, with no other event, its 3D area shows the
// reflections and the lattice, not what lay beneath it; and its label reads in full.
TEST(GuiGridViewer, OpensDrawnWithItsLabelInFull)
{
    ShiftedLattice lattice;
    const QRect place(40, 40, 900, 700);
    ASSERT_TRUE(leaveStaleScreenAt(place));
    GridViewerWidget window(&lattice.hub, unsigned(lattice.dataSet.handle), lattice.list, lattice.dimensions,
                            &lattice.cells);
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setGeometry(place);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage shown = screenOf(&window);
    Screenshot::save(shown, "grid_viewer_as_shown");
    const AreaPixels pixels = pixelsOf(shown, window.viewer()->getGLWidget(), [](const QColor& c) {
        return (c.red() > 150 || c.green() > 150) && c.blue() < 80;
    });
    EXPECT_EQ(pixels.stale, 0) << "the 3D area shows what lay beneath it";
    EXPECT_GT(pixels.drawn, 20) << "the 3D area shows the reflections and the lattice";

    QLineEdit* label = nullptr;
    for (QLineEdit* field : window.findChildren<QLineEdit*>())
        if (field->text() == QStringLiteral("current cell:"))
            label = field;
    ASSERT_NE(label, nullptr);
    EXPECT_LE(textWidthIn(label), textRoomOf(label)) << "\"current cell:\" is cut";
}
