// Data sets of known reciprocal lattices in the registry, and the gnuplot windows a test opened.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxMRCData.h"
#include "shell/MRCDataHandler.h"
#include "shell/UiInstanceHandler.h"
#include "viewers/GnuplotWidget.h"

using Vec = std::array<double, 3>;
using Rows = std::array<Vec, 3>;

// The base vectors of a cell as rows a, b, c.
inline Rows baseOf(const UnitCell& cell)
{
    Rows r;
    cell.getBase(r[0].data(), r[1].data(), r[2].data());
    return r;
}

// A lattice whose a lies beside the plane x = 0 and whose x and y differ throughout, so that a
// cell taken without the frame exchange is no basis of it.
inline Rows asymmetricLattice()
{
    return {Vec{0.4, 10.0, 1.5}, Vec{11.5, 1.0, -2.0}, Vec{2.0, -1.5, 13.0}};
}

inline double det3(const Rows& m)
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// x with x * M = v for the rows of M: the coefficients of v in the basis.
inline Vec coefficients(const Vec& v, const Rows& m)
{
    const double d = det3(m);
    Vec out{};
    for (int r = 0; r < 3; ++r) {
        Rows t = m;
        t[r] = v;
        out[r] = det3(t) / d;
    }
    return out;
}

// The lattice points within radius of (centre, centre, centre), up to steps indices out along
// each vector, each coordinate moved by up to +-spread px.
inline ReflexVector* latticeReflections(const Rows& rows, double radius, double spread, unsigned seed,
                                        double centre = 32.0, int steps = 12)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-spread, spread);
    auto* list = new ReflexVector();
    const int n = steps;
    for (int h = -n; h <= n; ++h)
        for (int k = -n; k <= n; ++k)
            for (int l = -n; l <= n; ++l) {
                Vec p;
                for (int i = 0; i < 3; ++i)
                    p[i] = h * rows[0][i] + k * rows[1][i] + l * rows[2][i];
                if (std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) > radius)
                    continue;
                const double x = centre + p[0] + jitter(random), y = centre + p[1] + jitter(random),
                             z = centre + p[2] + jitter(random);
                list->push_back(new Reflex(x, y, z));
            }
    return list;
}

// One tilt series in the registry with the given reflections and the built-in default options,
// released at the end of the test.
class RegisteredDataSet {
public:
    explicit RegisteredDataSet(ReflexVector* reflections, float pixelSize = 2.0e8f,
                               const QString& fileName = QStringLiteral("/data/lattice.mrc"))
    {
        TyxMRCData* data = TyxMRCData::Create3D(8, 8, 8);
        for (unsigned int c = 0; c < data->GetChunkCount(); ++c)
            std::memset(data->GetChunkPointer(c), 0, sizeof(short) * data->GetChunkSize());
        data->header = mrcH{};
        data->header.type = mrcH::TILT_SERIES;
        data->header.nx = data->header.ny = data->header.nz = 8;
        data->header.mode = 1;
        data->header.m_pixelsize = pixelSize;
        handle = registry()->AddVolume(data, fileName);
        // The options the core's own tests of the cell determination use.
        *parameter() = Parameter();
        registry()->setReflections(unsigned(handle), reflections);
    }
    ~RegisteredDataSet() { registry()->releaseVolume(unsigned(handle)); }
    RegisteredDataSet(const RegisteredDataSet&) = delete;
    RegisteredDataSet& operator=(const RegisteredDataSet&) = delete;

    static MRCDataHandler* registry() { return MRCDataHandler::getInstance(); }
    Parameter* parameter() const { return registry()->getParameter(unsigned(handle)); }

    int handle = -1;
};

// The gnuplot windows open now, in the order of creation as far as Qt keeps it.
inline std::vector<GnuplotWidget*> openGnuplotWindows()
{
    std::vector<GnuplotWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* g = qobject_cast<GnuplotWidget*>(w))
            windows.push_back(g);
    return windows;
}

// Closes every gnuplot window; each deletes itself.
inline void closeGnuplotWindows()
{
    for (GnuplotWidget* w : openGnuplotWindows())
        w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Gives a 32 x 32 x 16 volume of the handle a small cell (through the hub, as the user sets one)
// and reflections on its lattice: the indexing needs no preparation.
inline void makeIndexable(UiInstanceHandler& hub, int handle)
{
    const double a[3] = {4, 0, 0}, b[3] = {0, 6, 0}, c[3] = {0, 0, 8};
    UnitCell cell(a, b, c, 1.0, false, true, LATTICE::aP);
    hub.SetCell(unsigned(handle), 0, &cell);
    auto* reflections = new ReflexVector();
    const int points[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, -1, 2}, {-2, 1, 1}};
    // The reflection frame holds y before x.
    for (const auto& p : points)
        reflections->push_back(new Reflex(16 + p[1] * 6.0, 16 + p[0] * 4.0, 8 + p[2] * 8.0));
    MRCDataHandler::getInstance()->setReflections(unsigned(handle), reflections);
}
