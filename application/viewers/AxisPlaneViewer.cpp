/*
 * Shows the scene through an orthographic camera and draws a small axis cross over it in the lower
 * right corner. m_cameraSetter holds the direction to look along, which the constructor sets to z
 * and setSceneGraph applies again to a new scene. The cell directions use the unit vectors that
 * setCellAxes stores. On each redraw the base class paints the scene first; the depth buffer is
 * then cleared and the overlay's callback draws the cross.
 */
#include "viewers/AxisPlaneViewer.h"

#include <GL/gl.h>

#include <Inventor/SbMatrix.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoViewportRegionElement.h>
#include <Inventor/nodes/SoCallback.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <algorithm>
#include <cmath>

namespace {

const double kPi = 3.14159265358979323846;

// The arrow has length 1 along x, with a head of two crossed triangles from 2/3 to the tip.
// Culling is turned off because flat triangles are seen from both sides; the caller's glPushAttrib
// restores it.
void drawArrow()
{
    glBegin(GL_LINES);
    glVertex3f(0, 0, 0);
    glVertex3f(1, 0, 0);
    glEnd();
    glDisable(GL_CULL_FACE);
    glBegin(GL_TRIANGLES);
    glVertex3f(1, 0, 0);
    glVertex3f(2.0f / 3, 0.125f, 0);
    glVertex3f(2.0f / 3, -0.125f, 0);
    glVertex3f(1, 0, 0);
    glVertex3f(2.0f / 3, 0, 0.125f);
    glVertex3f(2.0f / 3, 0, -0.125f);
    glEnd();
    glBegin(GL_QUADS);
    glVertex3f(2.0f / 3, 0.125f, 0);
    glVertex3f(2.0f / 3, 0, 0.125f);
    glVertex3f(2.0f / 3, -0.125f, 0);
    glVertex3f(2.0f / 3, 0, -0.125f);
    glEnd();
}

// Letters as 8 x 7 bitmaps, rows from the bottom, most significant bit leftmost.
const GLubyte kLetterX[7] = {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11};
const GLubyte kLetterY[7] = {0x04, 0x04, 0x04, 0x04, 0x0A, 0x11, 0x11};
const GLubyte kLetterZ[7] = {0x1F, 0x10, 0x08, 0x04, 0x02, 0x01, 0x1F};

}  // namespace

AxisPlaneViewer::AxisPlaneViewer(QWidget* parent, const char* name, SbBool embed, SoQtViewer::Type type)
    : SoQtPlaneViewer(parent, name, embed, SoQtFullViewer::BUILD_NONE, type)
{
    setCameraType(SoOrthographicCamera::getClassTypeId());
    m_cameraSetter = &AxisPlaneViewer::lookAlongZ;
    runCameraSetter();
    m_overlay = new SoSeparator;
    m_overlay->ref();
    auto* cross = new SoCallback;
    cross->setCallback(&AxisPlaneViewer::drawAxisCross, this);
    m_overlay->addChild(cross);
}

AxisPlaneViewer::~AxisPlaneViewer()
{
    m_overlay->unref();
}

void AxisPlaneViewer::runCameraSetter()
{
    if (m_cameraSetter)
        (this->*m_cameraSetter)();
}

void AxisPlaneViewer::setViewing(SbBool enable)
{
    const bool before = isViewing();
    SoQtPlaneViewer::setViewing(enable);
    if (viewingChanged && bool(isViewing()) != before)
        viewingChanged(isViewing());
}

void AxisPlaneViewer::setSceneGraph(SoNode* root)
{
    // The call goes past SoQtPlaneViewer straight to SoQtViewer. A scene may bring its own camera,
    // so type and direction are set again after it.
    SoQtViewer::setSceneGraph(root);
    setCameraType(SoOrthographicCamera::getClassTypeId());
    runCameraSetter();
}

// An Inventor camera looks along -z in its own frame, so that direction is turned by the
// orientation and followed for the focal distance: from (0, 0, 5), unturned and with distance 5,
// the point is the origin.
bool AxisPlaneViewer::focalPoint(SbVec3f& point, float& distance) const
{
    SoCamera* camera = getCamera();
    if (!camera)
        return false;
    SbVec3f direction;
    camera->orientation.getValue().multVec(SbVec3f(0, 0, -1), direction);
    distance = camera->focalDistance.getValue();
    point = camera->position.getValue() + distance * direction;
    return true;
}

// side must have unit length and orientation must turn -z onto its opposite; then the focal point
// stays where it was and only the direction changes. For x, a quarter turn about y takes (0, 0,
// -1) to (-1, 0, 0).
void AxisPlaneViewer::lookFrom(const SbVec3f& side, const SbRotation& orientation)
{
    SbVec3f focal;
    float distance = 0;
    if (!focalPoint(focal, distance))
        return;
    SoCamera* camera = getCamera();
    camera->position = focal + distance * side;
    camera->orientation = orientation;
}

void AxisPlaneViewer::lookAlongX()
{
    lookFrom(SbVec3f(1, 0, 0), SbRotation(SbVec3f(0, 1, 0), float(kPi / 2)));
}

void AxisPlaneViewer::lookAlongY()
{
    lookFrom(SbVec3f(0, 1, 0), SbRotation(SbVec3f(1, 0, 0), float(-kPi / 2)));
}

void AxisPlaneViewer::lookAlongZ()
{
    lookFrom(SbVec3f(0, 0, 1), SbRotation::identity());
}

// up must not be parallel to axis, or the camera's roll is undefined; hence the view along a takes
// b as up and the others take a.
void AxisPlaneViewer::lookAlongCell(const double* axis, const double* up)
{
    SbVec3f focal;
    float distance = 0;
    if (!focalPoint(focal, distance))
        return;
    SoCamera* camera = getCamera();
    camera->position = focal + distance * SbVec3f(float(axis[0]), float(axis[1]), float(axis[2]));
    camera->pointAt(SbVec3f(0, 0, 0), SbVec3f(float(up[0]), float(up[1]), float(up[2])));
}

void AxisPlaneViewer::lookAlongCellA()
{
    lookAlongCell(m_ua, m_ub);
}

void AxisPlaneViewer::lookAlongCellB()
{
    lookAlongCell(m_ub, m_ua);
}

void AxisPlaneViewer::lookAlongCellC()
{
    lookAlongCell(m_uc, m_ua);
}

// Stores unit vectors, (3, 4, 0) becoming (0.6, 0.8, 0), and leaves the camera alone; a cell view
// has to be run again to follow new axes.
void AxisPlaneViewer::setCellAxes(const double* a, const double* b, const double* c)
{
    const double* in[3] = {a, b, c};
    double* out[3] = {m_ua, m_ub, m_uc};
    for (int v = 0; v < 3; ++v) {
        const float x = float(in[v][0]), y = float(in[v][1]), z = float(in[v][2]);
        const float length = std::sqrt(x * x + y * y + z * z);
        // A zero vector has no direction; the axis keeps its old one rather than become NaN.
        if (length == 0.0f)
            continue;
        out[v][0] = x / length;
        out[v][1] = y / length;
        out[v][2] = z / length;
    }
}

void AxisPlaneViewer::actualRedraw()
{
    const SbViewportRegion& region = getViewportRegion();
    const SbVec2s origin = region.getViewportOriginPixels();
    const SbVec2s size = region.getViewportSizePixels();
    glViewport(origin[0], origin[1], size[0], size[1]);
    const SbColor background = getBackgroundColor();
    glClearColor(background[0], background[1], background[2], 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SoQtPlaneViewer::actualRedraw();
    glClear(GL_DEPTH_BUFFER_BIT);
    getGLRenderAction()->apply(m_overlay);
}

void AxisPlaneViewer::drawAxisCross(void* view, SoAction* action)
{
    if (!action->isOfType(SoGLRenderAction::getClassTypeId()))
        return;
    auto* self = static_cast<AxisPlaneViewer*>(view);
    const SbVec2s window = SoViewportRegionElement::get(action->getState()).getWindowSize();

    // glPushAttrib does not save the matrices, so both stacks are pushed separately and popped at
    // the end.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    GLfloat depthRange[2];
    glGetFloatv(GL_DEPTH_RANGE, depthRange);

    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    glDepthRange(0, 0);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    glDisable(GL_BLEND);

    // A square of a quarter of the shorter window side: for 800 by 600 it is 150 wide and starts
    // at x 650.
    const int side = int(0.25 * std::min(window[0], window[1]));
    glViewport(window[0] - side, 0, side, side);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The view angle is 45 degrees. At the distance of 3.5 set below, half the view is 3.5 times
    // tan 22.5 degrees, about 1.45, so arrows of length 1 fit in however they are turned.
    const double f = 0.1 * std::tan(kPi / 8);
    glFrustum(-f, f, -f, f, 0.1, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -3.5f);
    if (SoCamera* camera = self->getCamera()) {
        SbMatrix inverse;
        // Only the inverse rotation is applied, so the cross turns with the scene but ignores
        // where the camera stands.
        inverse.setRotate(camera->orientation.getValue().inverse());
        glMultMatrixf(inverse[0]);
    }

    // Tips of the axes in the square and their depths, for the drawing order and the letters.
    GLfloat modelView[16], projection[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    float tipX[3], tipY[3], depth[3];
    for (int axis = 0; axis < 3; ++axis) {
        float p[4] = {0, 0, 0, 1};
        p[axis] = 1;
        float eye[4], clip[4];
        for (int r = 0; r < 4; ++r)
            eye[r] = modelView[r] * p[0] + modelView[4 + r] * p[1] + modelView[8 + r] * p[2] + modelView[12 + r] * p[3];
        for (int r = 0; r < 4; ++r)
            clip[r] = projection[r] * eye[0] + projection[4 + r] * eye[1] + projection[8 + r] * eye[2] +
                      projection[12 + r] * eye[3];
        tipX[axis] = float(side) * (clip[0] / clip[3] + 1.0f) * 0.5f;
        tipY[axis] = float(side) * (clip[1] / clip[3] + 1.0f) * 0.5f;
        depth[axis] = clip[2] / clip[3];
    }
    int order[3] = {0, 1, 2};
    // The depth test passes everything here, so the drawing order decides what covers what: the
    // farthest tip goes first.
    std::sort(order, order + 3, [&](int a, int b) { return depth[a] > depth[b]; });

    glLineWidth(2.0f);
    for (int axis : order) {
        glPushMatrix();
        switch (axis) {
        case 0:
            glColor3f(0.5f, 0.125f, 0.125f);
            break;
        case 1:
            glRotatef(90.0f, 0, 0, 1);
            glColor3f(0.125f, 0.5f, 0.125f);
            break;
        default:
            glRotatef(-90.0f, 0, 1, 0);
            glColor3f(0.125f, 0.125f, 0.5f);
            break;
        }
        drawArrow();
        glPopMatrix();
    }

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, side, 0, side, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    GLint unpack = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    // Each letter row is one byte; with an alignment of 4 the next row would be read four bytes
    // on. glPushAttrib does not cover this setting, so it is put back by hand.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glColor3f(0.8f, 0.8f, 0.0f);
    const GLubyte* letters[3] = {kLetterX, kLetterY, kLetterZ};
    for (int axis = 0; axis < 3; ++axis) {
        glRasterPos2f(tipX[axis], tipY[axis]);
        glBitmap(8, 7, 0, 0, 0, 0, letters[axis]);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glDepthRange(depthRange[0], depthRange[1]);
    glPopAttrib();
}
