// Frames of the 3D window's volume renderer while the camera turns, as it draws them while the
// camera moves (its coarse step) and at rest (full quality), against a plain baseline: the
// same number of view-aligned slices through the same volume as a 3D texture, classified through
// the same table and alpha-blended back to front, in the same view. A diffraction-like volume of
// 256 x 256 x 222 and 512 x 512 x 444 voxels through the program's default transfer function;
// each frame turns the camera by a fixed angle, as a drag in the examiner view does. Prints frames
// per second (wall clock) and the ratios of the processor time per frame, fastest and median of
// the turns. Needs a display: run it under Xvfb.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <Inventor/Qt/SoQt.h>
#include <Inventor/Qt/SoQtRenderArea.h>
#include <Inventor/SbLinear.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/nodes/SoCallback.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "BestSeconds.h"
#include "DiffractionVolume.h"
#include "viewers/TyxTransferDialog.h"
#include "viewers/volume/SoObliqueSlice.h"
#include "viewers/volume/SoTransferFunction.h"
#include "viewers/volume/SoVolumeData.h"
#include "viewers/volume/SoVolumeRender.h"
#include "viewers/volume/SoVolumeRendering.h"

namespace {

// One view of the 3D window on a 1280 x 1024 screen is about this large.
constexpr int kViewSide = 600;
// The renderer's default number of slices (the window's "Quality").
constexpr int kSlices = 250;
constexpr int kFramesPerTurn = 6;
constexpr float kDegreesPerFrame = 4.0f;

// A reconstruction after the 8-bit mapping.
std::vector<unsigned char> diffractionVolume(int nx, int ny, int nz)
{
    return diffractionVoxels<unsigned char>(nx, ny, nz, 255.0, 29);
}

// The plain path: slices perpendicular to the view direction, kSlices across the box's diagonal
// as the renderer spreads its samples, each the polygon where its plane cuts the box, textured
// from the volume and classified through the table, composited back to front. The table's
// opacities are corrected for the slice spacing once, as the renderer corrects them per sample.
struct SliceBaseline {
    std::vector<unsigned char> voxels;
    int dims[3] = {0, 0, 0};
    SbBox3f box;  // where the volume data node puts the volume
    SoTransferFunction::Table table{};
    GLuint program = 0, volume = 0, lookup = 0;

    static void draw(void* closure, SoAction* action)
    {
        if (action->isOfType(SoGLRenderAction::getClassTypeId()))
            static_cast<SliceBaseline*>(closure)->render(static_cast<SoGLRenderAction*>(action));
    }

    void prepare()
    {
        static const char* vertex = "#version 120\nvarying vec3 tc;\nuniform vec3 lo, hi;\n"
                                    "void main() { tc = (gl_Vertex.xyz - lo) / (hi - lo); gl_Position = ftransform(); }\n";
        static const char* fragment =
            "#version 120\nuniform sampler3D volume;\nuniform sampler2D table;\nvarying vec3 tc;\n"
            "void main() {\n  float v = texture3D(volume, tc).r;\n"
            "  vec4 c = texture2D(table, vec2((floor(v * 255.0 + 0.5) + 0.5) / 256.0, 0.5));\n"
            "  gl_FragColor = vec4(c.rgb * c.a, c.a);\n}\n";
        program = glCreateProgram();
        for (auto [kind, source] : {std::pair<GLenum, const char*>(GL_VERTEX_SHADER, vertex), {GL_FRAGMENT_SHADER, fragment}}) {
            const GLuint shader = glCreateShader(kind);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            glDeleteShader(shader);
        }
        glLinkProgram(program);
        glGenTextures(1, &volume);
        glBindTexture(GL_TEXTURE_3D, volume);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
            glTexParameteri(GL_TEXTURE_3D, wrap, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage3D(GL_TEXTURE_3D, 0, GL_R8, dims[0], dims[1], dims[2], 0, GL_RED, GL_UNSIGNED_BYTE, voxels.data());
        glGenTextures(1, &lookup);
        glBindTexture(GL_TEXTURE_2D, lookup);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, SoTransferFunction::kEntries, 1, 0, GL_RGBA, GL_FLOAT, table.data());
    }

    void render(SoGLRenderAction*)
    {
        if (!program)
            prepare();
        const SbVec3f& lo = box.getMin();
        const SbVec3f& hi = box.getMax();
        GLfloat modelView[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
        // The view direction in object space: the third row of the model-view matrix points at the eye.
        SbVec3f toEye(modelView[2], modelView[6], modelView[10]);
        toEye.normalize();
        const float diagonal = (hi - lo).length();
        const float spacing = diagonal / float(kSlices);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glUseProgram(program);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, lookup);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_3D, volume);
        glUniform1i(glGetUniformLocation(program, "volume"), 0);
        glUniform1i(glGetUniformLocation(program, "table"), 1);
        glUniform3f(glGetUniformLocation(program, "lo"), lo[0], lo[1], lo[2]);
        glUniform3f(glGetUniformLocation(program, "hi"), hi[0], hi[1], hi[2]);
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        // Back to front: from the plane farthest from the eye towards it, through the box's centre.
        for (int i = -kSlices / 2; i <= kSlices / 2; ++i) {
            const std::vector<SbVec3f> points = SoObliqueSlice::cutOfBox(SbPlane(toEye, float(i) * spacing), box);
            if (points.size() < 3)
                continue;
            glBegin(GL_POLYGON);
            for (const SbVec3f& p : points)
                glVertex3f(p[0], p[1], p[2]);
            glEnd();
        }
        glUseProgram(0);
        glPopAttrib();
    }
};

struct Scene {
    QWidget host;
    SoQtRenderArea* area = nullptr;
    SoSeparator* root = new SoSeparator;
    SoOrthographicCamera* camera = new SoOrthographicCamera;
    SoSeparator* ours = new SoSeparator;
    SoVolumeRender* render = new SoVolumeRender;
    SoSeparator* plain = new SoSeparator;
    SliceBaseline baseline;

    Scene(std::vector<unsigned char> voxels, int nx, int ny, int nz, const SoTransferFunction::Table& table)
    {
        root->ref();
        // Both stay alive while the other one is shown.
        ours->ref();
        plain->ref();
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        area = new SoQtRenderArea(&host);
        layout->addWidget(area->getWidget());
        host.resize(kViewSide, kViewSide);
        area->setBackgroundColor(SbColor(0, 0, 0));
        area->setAutoRedraw(FALSE);
        camera->height = 2.2f;
        camera->nearDistance = 1.0f;
        camera->farDistance = 9.0f;
        root->addChild(camera);

        auto* data = new SoVolumeData;
        data->storageHint = SoVolumeData::TEX3D;
        baseline.voxels = std::move(voxels);
        baseline.dims[0] = nx;
        baseline.dims[1] = ny;
        baseline.dims[2] = nz;
        data->setVolumeData(SbVec3s(short(nx), short(ny), short(nz)), baseline.voxels.data(), SoVolumeData::UNSIGNED_BYTE);
        baseline.box = data->getVolumeSize();
        auto* transfer = new SoTransferFunction;
        transfer->predefColorMap = SoTransferFunction::NONE;
        transfer->colorMapType = SoTransferFunction::RGBA;
        transfer->colorMap.setValues(0, int(table.size()), table.data());
        render->numSlicesControl = SoVolumeRender::MANUAL;
        render->numSlices = kSlices;
        ours->addChild(data);
        ours->addChild(transfer);
        ours->addChild(render);

        // The renderer's per-sample correction (1 - (1 - a)^(step / voxel)) at the slice spacing.
        // In voxel lengths, the spacing is the diagonal's length in voxels over the slice count.
        const float exponent = std::sqrt(float(nx * nx + ny * ny + nz * nz)) / float(kSlices);
        baseline.table = table;
        for (int e = 0; e < SoTransferFunction::kEntries; ++e) {
            float& a = baseline.table[std::size_t(4 * e + 3)];
            a = 1.0f - std::pow(1.0f - std::min(1.0f, std::max(0.0f, a)), exponent);
        }
        auto* slices = new SoCallback;
        slices->setCallback(&SliceBaseline::draw, &baseline);
        plain->addChild(slices);

        area->setSceneGraph(root);
        host.show();
        if (!QTest::qWaitForWindowExposed(&host))
            std::fprintf(stderr, "The view was not shown.\n");
        QTest::qWait(50);
    }
    ~Scene()
    {
        area->setSceneGraph(nullptr);
        root->unref();
        ours->unref();
        plain->unref();
        delete area;
    }

    void show(SoNode* content)
    {
        while (root->getNumChildren() > 1)
            root->removeChild(1);
        root->addChild(content);
    }

    // The camera turned by the frame's angle about a slanted axis through the volume's centre.
    void turnTo(int frame)
    {
        const SbRotation turn(SbVec3f(0.3f, 1.0f, 0.2f), float(frame) * kDegreesPerFrame * float(M_PI) / 180.0f);
        camera->orientation = turn;
        SbVec3f back;
        turn.multVec(SbVec3f(0, 0, 1), back);
        camera->position = 5.0f * back;
    }

    void frame(int index)
    {
        turnTo(index);
        area->render();
        glFinish();
    }
};

struct Timing {
    std::vector<double> processor, wall;  // seconds per frame, one entry per turn
    double fastest() const { return *std::min_element(processor.begin(), processor.end()); }
    double median() const { return medianOf(processor); }
    double fps() const { return 1.0 / *std::min_element(wall.begin(), wall.end()); }
    double medianFps() const { return 1.0 / medianOf(wall); }
};

template <typename Setup>
void timeTurn(Scene& scene, Setup setup, Timing& timing)
{
    setup();
    scene.frame(0);  // textures and shaders are made at the first frame of a mode
    const double cpu = processSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (int f = 1; f <= kFramesPerTurn; ++f)
        scene.frame(f);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    timing.processor.push_back((processSeconds() - cpu) / kFramesPerTurn);
    timing.wall.push_back(wall.count() / kFramesPerTurn);
}

void run(int side, int depth, int turns, const SoTransferFunction::Table& table)
{
    Scene scene(diffractionVolume(side, side, depth), side, side, depth, table);
    Timing moving, full, baseline;
    SoGLRenderAction* action = scene.area->getGLRenderAction();
    for (int t = 0; t < turns; ++t) {
        timeTurn(scene, [&] { scene.show(scene.ours); SoVolumeRender::setCameraMoving(action, true); }, moving);
        timeTurn(scene, [&] { SoVolumeRender::setCameraMoving(action, false); }, full);
        timeTurn(scene, [&] { scene.show(scene.plain); }, baseline);
    }
    auto line = [&](const char* name, const Timing& t) {
        std::printf("  %-28s %6.2f fps (median %6.2f); processor %7.1f ms per frame (median %7.1f); ratio to "
                    "baseline fastest %.2f, median %.2f\n",
                    name, t.fps(), t.medianFps(), 1e3 * t.fastest(), 1e3 * t.median(),
                    ratioTo(t.fastest(), baseline.fastest(), "the slice baseline"),
                    ratioTo(t.median(), baseline.median(), "the slice baseline"));
    };
    std::printf("%d x %d x %d voxels, %d x %d view, %d slices, %d frames a turn, %d turns:\n", side, side, depth,
                kViewSide, kViewSide, kSlices, kFramesPerTurn, turns);
    line("renderer, camera moving", moving);
    line("renderer, full quality", full);
    line("slice baseline", baseline);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QApplication application(argc, argv);
    QWidget top;
    SoQt::init(&top);
    SoVolumeRendering::init();
    TyxTransferDialog editor;
    if (!editor.loadTransferFunction(KRV_SOURCE_DIR "/application/resources/transfer/default.trf")) {
        std::fprintf(stderr, "The program's default transfer function cannot be read.\n");
        return 1;
    }
    std::unique_ptr<float[]> rgba(editor.getTransferFunction());
    SoTransferFunction::Table table{};
    std::copy(rgba.get(), rgba.get() + table.size(), table.begin());
    run(256, 222, 5, table);
    run(512, 444, 3, table);
    benchmark::Shutdown();
    return 0;
}
