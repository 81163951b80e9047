// Plain examiner viewers of the test scenes, one of them searching its camera's orientations for
// the largest covered part of the frame buffer.
#pragma once

#include <Inventor/Qt/viewers/SoQtExaminerViewer.h>

#include <string>

class SoSeparator;

// An orthographic examiner viewer of 350 x 350 pixels over a root of its own.
class Simple3DSceneViewer : public SoQtExaminerViewer {
public:
    Simple3DSceneViewer(QWidget* parent, const char* name, SbBool embed, SoQtFullViewer::BuildFlag flag,
                        SoQtViewer::Type type);
    ~Simple3DSceneViewer() override;
    Simple3DSceneViewer(const Simple3DSceneViewer&) = delete;
    Simple3DSceneViewer& operator=(const Simple3DSceneViewer&) = delete;

    // Adds the node to the root and fits the camera to the root; the name is not used.
    void addNode(std::string name, SoNode* node);
    SoSeparator* root() const { return m_root; }

private:
    SoSeparator* m_root;
};

// A press of the third mouse button turns the camera through 270 x 270 orientations (a full turn
// about its x axis, within each a full turn about its y axis), renders each, rates the share of
// non-black pixels and writes the rates as search_space270x270.dat and a grey TGA picture.
class Simple3DGrabViewer : public Simple3DSceneViewer {
public:
    static constexpr int kSteps = 270;

    Simple3DGrabViewer(QWidget* parent, const char* name, SbBool embed, SoQtFullViewer::BuildFlag flag,
                       SoQtViewer::Type type);

    void searchMaximumOverlap();
    // The same search over steps x steps orientations, into files named after that grid.
    void searchMaximumOverlap(int steps);
    // result[i * innerSteps + j]: the rate after i + 1 outer and j + 1 inner turns.
    void searchOrientations(float* result, int outerSteps, int innerSteps, double outerRange, double innerRange);
    // Renders the view as it stands and rates it.
    float grabAndRate(int i, int j);
    // The share of pixels whose red, green or blue byte is not zero.
    static float rateNonBlack(int width, int height, int bytesPerPixel, const unsigned char* pixels);

protected:
    void sizeChanged(const SbVec2s& size) override;
    SbBool processSoEvent(const SoEvent* event) override;

private:
    void showSizeInTitle(const SbVec2s& size);
    // Turns the camera about one of its own axes, keeping its focal point.
    void turnCamera(const SbVec3f& axis, double angle);
    // Draws the scene into the back buffer, where grabAndRate reads it; nothing is swapped.
    void renderForGrab();
};
