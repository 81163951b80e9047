/*
 * The plain viewer frames whatever is added to its root, and the grab viewer adds a search over
 * camera orientations on top of it. A press of the third button runs the whole search inside the
 * event handler, so the window handles no further events until it ends. Each orientation is
 * reached by turning the camera a little further, drawn into the back buffer, read back from there
 * and rated by its share of non-black pixels. The rates are written as text and then, stretched to
 * 0 to 255, as a grey picture.
 */
#include "viewers/Simple3DSceneViewer.h"

#include <QWidget>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/events/SoMouseButtonEvent.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iostream>
#include <limits>
#include <locale>
#include <vector>

#include "tyxcore/image/TyxTGAImageWriter.h"

namespace {

// A full turn in radians. searchOrientations compares its inner range with this value exactly, so
// a caller who means a full turn must pass this constant and not a rounded one.
constexpr double kFullTurn = 6.283185307179586;

std::string sizeTitle(const SbVec2s& size)
{
    return "MaxOverlap[" + std::to_string(size[0]) + "x" + std::to_string(size[1]) + "]";
}

}  // namespace

Simple3DSceneViewer::Simple3DSceneViewer(QWidget* parent, const char* name, SbBool embed,
                                         SoQtFullViewer::BuildFlag flag, SoQtViewer::Type type)
    : SoQtExaminerViewer(parent, name, embed, flag, type), m_root(new SoSeparator)
{
    setSize(SbVec2s(350, 350));
    setTitle(name);
    m_root->ref();
    // Examiner viewers start with a perspective camera, so one toggle gives the orthographic one.
    // It comes before setSceneGraph because the root holds no camera and the viewer then makes one
    // of the chosen type.
    toggleCameraType();
    setSceneGraph(m_root);
}

Simple3DSceneViewer::~Simple3DSceneViewer()
{
    // Gives back only the reference taken in the constructor; whoever else holds the root keeps it
    // alive.
    m_root->unref();
    // A viewer without a parent lives in a window SoQt built for it, which SoQt leaves on the screen
    // when the viewer goes: an empty frame the user could not close through the program.
    if (isTopLevelShell())
        if (QWidget* shell = getShellWidget())
            shell->deleteLater();
}

// The root takes a reference to the node. The camera is fitted to the whole root and not to the
// new node alone, so each call reframes everything added so far.
void Simple3DSceneViewer::addNode(std::string, SoNode* node)
{
    m_root->addChild(node);
    if (SoCamera* camera = getCamera())
        camera->viewAll(m_root, getViewportRegion(), 1.0f);
}

Simple3DGrabViewer::Simple3DGrabViewer(QWidget* parent, const char* name, SbBool embed,
                                       SoQtFullViewer::BuildFlag flag, SoQtViewer::Type type)
    : Simple3DSceneViewer(parent, name, embed, flag, type)
{
    setSize(SbVec2s(80, 80));
    showSizeInTitle(getSize());
}

void Simple3DGrabViewer::showSizeInTitle(const SbVec2s& size)
{
    setTitle(sizeTitle(size).c_str());
}

void Simple3DGrabViewer::sizeChanged(const SbVec2s& size)
{
    showSizeInTitle(size);
    SoQtViewer::sizeChanged(size);
}

// Only the press starts a search, since the release arrives as an event of its own. The event is
// passed on to the examiner viewer in either case, after the search has ended.
SbBool Simple3DGrabViewer::processSoEvent(const SoEvent* event)
{
    if (event->isOfType(SoMouseButtonEvent::getClassTypeId())) {
        const auto* button = static_cast<const SoMouseButtonEvent*>(event);
        if (button->getButton() == SoMouseButtonEvent::BUTTON3 && button->getState() == SoButtonEvent::DOWN)
            searchMaximumOverlap();
    }
    return SoQtExaminerViewer::processSoEvent(event);
}

void Simple3DGrabViewer::searchMaximumOverlap()
{
    searchMaximumOverlap(kSteps);
}

// The data file is opened before the search, so a directory that cannot be written to shows at
// once and not after steps x steps renderings (72900 for 270 steps).
void Simple3DGrabViewer::searchMaximumOverlap(int steps)
{
    if (steps <= 0)
        return;
    const std::size_t cells = std::size_t(steps) * std::size_t(steps);
    // -1 lies outside the range of a rate and stays where searchOrientations returned early for
    // want of a camera.
    std::vector<float> rates(cells, -1.0f);
    std::vector<int> greys(cells, 0);

    const std::time_t start = std::time(nullptr);
    std::cout << "Start : " << std::asctime(std::localtime(&start)) << std::flush;

    const std::string stem = "search_space" + std::to_string(steps) + "x" + std::to_string(steps);
    std::ofstream data(stem + ".dat", std::ios::out | std::ios::trunc);
    if (!data) {
        std::cout << "Fehler beim Schreiben" << std::endl;
        return;
    }
    // Keeps the decimal point and leaves out digit grouping, whatever the global locale is.
    data.imbue(std::locale::classic());
    data << "#" << " Data from maximum overlap calculation using framebuffer analysis ... " << "\n";
    data << "#" << " xrange: 0 - " << kFullTurn << "\n";
    data << "#" << " yrange: 0 - " << kFullTurn << "\n";
    data << "#" << " xsteps: " << steps << "\n";
    data << "#" << " ysteps: " << steps << "\n";
    data << "#" << " xstep | ystep | overlap value [0.0-1.0] as rate of non-black pixels" << "\n";

    searchOrientations(rates.data(), steps, steps, kFullTurn, kFullTurn);

    for (int i = 0; i < steps; ++i)
        for (int j = 0; j < steps; ++j)
            data << i << " " << j << " " << rates[std::size_t(i) * steps + j] << "\n";

    // Each starts at the far end of the range 0 to 1, so the first rate can replace both.
    float minimum = 1.0f, maximum = 0.0f;
    for (float rate : rates) {
        minimum = std::min(minimum, rate);
        maximum = std::max(maximum, rate);
    }
    std::cout << "min " << minimum << " max" << maximum << std::endl;
    // Every rate equal (an empty scene, say): no contrast to stretch, the picture stays black.
    const float spread = maximum - minimum;
    // The lowest rate becomes 0 and the highest 255. With rates from 0.2 to 0.6, a rate of 0.3
    // gives 0.1 / 0.4 * 255 = 63.75, rounded up to 64.
    for (std::size_t k = 0; k < cells; ++k)
        greys[k] = spread > 0.0f ? int(std::ceil((rates[k] - minimum) / spread * 255.0)) : 0;

    TyxTGAImageWriter::WriteTgaSimple((stem + ".tga").c_str(), unsigned(steps), unsigned(steps), greys.data());
    // Closing flushes what is still buffered, so the check after it also catches a write that
    // fails only then, as on a full disk.
    data.close();
    if (!data)
        std::cout << "Fehler beim Schreiben" << std::endl;

    const std::time_t end = std::time(nullptr);
    std::cout << std::difftime(end, start) << " sec" << std::endl;
    std::cout << std::asctime(std::localtime(&end)) << std::flush;
    // The search drew into the back buffer only; the window shows where it ended.
    render();
}

// Needs a camera; searchOrientations checks for one before each outer step. The focal point is
// computed from the old orientation, and the camera is then set back from it along the new
// direction. A camera at (0, 0, 10) with focal distance 10, turned a quarter about (0, 1, 0), ends
// at (10, 0, 0) and still looks at the origin.
void Simple3DGrabViewer::turnCamera(const SbVec3f& axis, double angle)
{
    SoCamera* camera = getCamera();
    SbVec3f direction;
    camera->orientation.getValue().multVec(SbVec3f(0, 0, -1), direction);
    const float distance = camera->focalDistance.getValue();
    const SbVec3f focalPoint = camera->position.getValue() + distance * direction;
    // The left factor of an SbRotation product acts first, so the axis is one of the camera's own.
    // Swapped, the turn would be about an axis of the world.
    camera->orientation = SbRotation(axis, float(angle)) * camera->orientation.getValue();
    camera->orientation.getValue().multVec(SbVec3f(0, 0, -1), direction);
    camera->position = focalPoint - distance * direction;
}

void Simple3DGrabViewer::renderForGrab()
{
    // The lock makes the GL context current, which actualRedraw needs when it is called outside a
    // paint event.
    glLockNormal();
    actualRedraw();
    glUnlockNormal();
}

// The turns add up: no orientation is set absolutely, so every inner loop must end where it began
// or the next row would start from a shifted view.
void Simple3DGrabViewer::searchOrientations(float* result, int outerSteps, int innerSteps, double outerRange,
                                            double innerRange)
{
    const double outerStep = outerRange / outerSteps;
    const double innerStep = innerRange / innerSteps;
    for (int i = 0; i < outerSteps; ++i) {
        if (!getCamera())
            return;
        turnCamera(SbVec3f(-1, 0, 0), outerStep);
        renderForGrab();
        for (int j = 0; j < innerSteps; ++j) {
            turnCamera(SbVec3f(0, 1, 0), innerStep);
            renderForGrab();
            result[std::size_t(i) * innerSteps + j] = grabAndRate(i, j);
        }
        // Completes the turn about y: after an inner range of half a turn, the other half is added
        // here.
        if (innerRange != kFullTurn) {
            std::cout << "korrektur um " << kFullTurn - innerRange << std::endl;
            turnCamera(SbVec3f(0, 1, 0), kFullTurn - innerRange);
        }
        std::cout << float(i) / outerSteps * 100 << "% " << std::flush;
    }
}

// Only reads and draws nothing itself, so renderForGrab must have run for the current orientation
// first.
float Simple3DGrabViewer::grabAndRate(int, int)
{
    // The GL area: the part of the viewer's widget that the scene is drawn into.
    const SbVec2s size = getGLSize();
    const int width = std::max(0, int(size[0]));
    const int height = std::max(0, int(size[1]));
    std::vector<unsigned char> pixels(std::size_t(width) * std::size_t(height) * 4, 5);
    glLockNormal();
    glReadBuffer(GL_BACK);
    // Rows then follow each other without padding, as rateNonBlack assumes when it steps through
    // the pixels by index.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glUnlockNormal();
    return rateNonBlack(width, height, 4, pixels.data());
}

// Alpha is ignored, so bytesPerPixel must be at least 3. The rate measures coverage only over a
// black background: 1600 coloured pixels of 80 x 80 give 0.25.
float Simple3DGrabViewer::rateNonBlack(int width, int height, int bytesPerPixel, const unsigned char* pixels)
{
    const long long count = (long long)std::max(0, width) * std::max(0, height);
    if (count == 0)
        return 0.0f;
    long long nonBlack = 0;
    for (long long k = 0; k < count; ++k) {
        const unsigned char* pixel = pixels + k * bytesPerPixel;
        if (pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 0)
            ++nonBlack;
    }
    return float(nonBlack) / float(count);
}
