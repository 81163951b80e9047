#define GL_GLEXT_PROTOTYPES 1
#include "viewers/volume/VolumeGL.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <Inventor/SbMatrix.h>
#include <Inventor/SbPlane.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoCacheElement.h>
#include <Inventor/elements/SoGLCacheContextElement.h>
#include <Inventor/elements/SoClipPlaneElement.h>
#include <Inventor/elements/SoLazyElement.h>
#include <Inventor/elements/SoModelMatrixElement.h>

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "krvcore/data/KRVLogger.h"
#include "viewers/volume/SoTransferFunction.h"
#include "viewers/volume/SoVolumeData.h"
#include "viewers/volume/VolumeElements.h"

namespace {

// Clip planes the renderer honours at once; Coin's scenes here hold one.
constexpr int kMostClipPlanes = 6;

const char* const kVertexShader = R"(
#version 120
varying vec3 objectPosition;
void main()
{
    objectPosition = gl_Vertex.xyz;
    gl_Position = ftransform();
}
)";

// Front-to-back compositing along the ray that ends at this fragment of the box's back face; the
// colours leave premultiplied by their opacity. The table is a 256 x 1 texture read at the centre of
// the entry nearest to the value. Each sample's opacity is that of a voxel's length of the volume,
// corrected for the step (1 - (1 - a)^(step / voxel)), so the number of samples changes the
// smoothness of the picture, not its brightness; the table arrives corrected (bindTable), as
// raising to a power at every sample costs software GL a good part of its frame. The ray keeps only the part on the kept side of
// every clip plane (n . p >= d, object space).
const char* const kFragmentShader = R"(
#version 120
uniform sampler3D volume;
uniform sampler2D table;
uniform vec3 boxMin;
uniform vec3 boxMax;
uniform float stepLength;
uniform float valueScale;
uniform int sliceOnly;
uniform int clipCount;
uniform vec4 clipPlanes[6];
varying vec3 objectPosition;

vec4 classify(vec3 p)
{
    vec3 tc = (p - boxMin) / (boxMax - boxMin);
    float v = clamp(texture3D(volume, tc).r * valueScale, 0.0, 1.0);
    float entry = floor(v * 255.0 + 0.5);
    return texture2D(table, vec2((entry + 0.5) / 256.0, 0.5));
}

void main()
{
    if (sliceOnly != 0) {
        vec4 c = classify(objectPosition);
        gl_FragColor = vec4(c.rgb * c.a, c.a);
        return;
    }
    vec3 dir;
    float eyeDistance = 1.0e30;
    if (gl_ProjectionMatrix[3][3] > 0.5) {
        dir = normalize((gl_ModelViewMatrixInverse * vec4(0.0, 0.0, -1.0, 0.0)).xyz);
    } else {
        vec3 eye = (gl_ModelViewMatrixInverse * vec4(0.0, 0.0, 0.0, 1.0)).xyz;
        dir = normalize(objectPosition - eye);
        eyeDistance = length(objectPosition - eye);
    }
    float back = eyeDistance;
    for (int i = 0; i < 3; ++i) {
        if (abs(dir[i]) > 1.0e-6) {
            float s1 = (objectPosition[i] - boxMin[i]) / dir[i];
            float s2 = (objectPosition[i] - boxMax[i]) / dir[i];
            back = min(back, max(s1, s2));
        }
    }
    back = max(back, 0.0);
    vec3 entry = objectPosition - back * dir;
    float first = 0.0;
    float last = back;
    for (int k = 0; k < 6; ++k) {
        if (k >= clipCount)
            break;
        float along = dot(clipPlanes[k].xyz, dir);
        float at = dot(clipPlanes[k].xyz, entry) - clipPlanes[k].w;
        if (abs(along) < 1.0e-9) {
            if (at < 0.0)
                discard;
        } else if (along > 0.0) {
            first = max(first, -at / along);
        } else {
            last = min(last, -at / along);
        }
    }
    if (first >= last)
        discard;
    vec4 sum = vec4(0.0);
    for (int i = int(floor(first / stepLength)); i < 8192; ++i) {
        float s = (float(i) + 0.5) * stepLength;
        if (s > last || sum.a > 0.995)
            break;
        if (s < first)
            continue;
        vec4 c = classify(entry + s * dir);
        float a = c.a;
        sum.rgb += (1.0 - sum.a) * a * c.rgb;
        sum.a += (1.0 - sum.a) * a;
    }
    gl_FragColor = sum;
}
)";

struct TextureEntry {
    GLuint texture = 0;
    std::uint32_t version = 0;
};

std::map<std::uint32_t, GLuint>& programs()
{
    static std::map<std::uint32_t, GLuint> perContext;
    return perContext;
}

std::map<std::pair<std::uint32_t, const SoVolumeData*>, TextureEntry>& textures()
{
    static std::map<std::pair<std::uint32_t, const SoVolumeData*>, TextureEntry> perContextAndNode;
    return perContextAndNode;
}

// A failure of the graphics system reaches the log as an Error, which the user sees, and standard
// error. It is logged once the drawing is over: the log's message box must not open inside a
// redraw.
void reportFailure(const std::string& text)
{
    std::cerr << "[ERROR] " << text << std::endl;
    QTimer::singleShot(0, [text] { KRVLogger::getInstance()->log(text, KRV::Error, KRV::Information); });
}

// The table texture of each context: 256 x 1 RGBA entries, read at the nearest entry.
std::map<std::uint32_t, GLuint>& tableTextures()
{
    static std::map<std::uint32_t, GLuint> perContext;
    return perContext;
}

// Messages about a volume that cannot be drawn are printed once per node and context, not at
// every redraw.
bool firstComplaint(std::uint32_t context, const SoVolumeData* node)
{
    static std::set<std::pair<std::uint32_t, const SoVolumeData*>> told;
    return told.insert({context, node}).second;
}

GLuint compile(GLenum kind, const char* source)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {0};
        glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        reportFailure(std::string("The volume shader does not compile: ") + log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint programFor(std::uint32_t context)
{
    auto found = programs().find(context);
    if (found != programs().end())
        return found->second;
    GLuint program = 0;
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (vertex && fragment) {
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        GLint ok = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[2048] = {0};
            glGetProgramInfoLog(program, sizeof log - 1, nullptr, log);
            reportFailure(std::string("The volume shader does not link: ") + log);
            glDeleteProgram(program);
            program = 0;
        }
    }
    if (vertex)
        glDeleteShader(vertex);
    if (fragment)
        glDeleteShader(fragment);
    // A context that cannot build the program is not asked again.
    programs()[context] = program;
    return program;
}

// The node's voxels as a 3D texture of this context, uploaded again when they changed; 0 when the
// context cannot hold them.
GLuint textureFor(std::uint32_t context, const SoVolumeData* node)
{
    SbVec3s dims;
    void* data = nullptr;
    SoVolumeData::DataType type = SoVolumeData::UNSIGNED_BYTE;
    if (!node->getVolumeData(dims, data, type) || dims[0] <= 0 || dims[1] <= 0 || dims[2] <= 0)
        return 0;
    if (node->storageHint.getValue() == SoVolumeData::MEMORY)
        return 0;
    TextureEntry& entry = textures()[{context, node}];
    if (entry.texture && entry.version == node->getDataVersion())
        return entry.texture;

    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &maxSize);
    if (dims[0] > maxSize || dims[1] > maxSize || dims[2] > maxSize) {
        if (firstComplaint(context, node))
            reportFailure("The volume of " + std::to_string(dims[0]) + " x " + std::to_string(dims[1]) + " x " +
                          std::to_string(dims[2]) + " voxels exceeds the largest 3D texture of this graphics system (" +
                          std::to_string(maxSize) + " per edge); it is not drawn.");
        return 0;
    }
    if (!entry.texture)
        glGenTextures(1, &entry.texture);
    glBindTexture(GL_TEXTURE_3D, entry.texture);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool bytes = type == SoVolumeData::UNSIGNED_BYTE;
    while (glGetError() != GL_NO_ERROR) {
    }
    glTexImage3D(GL_TEXTURE_3D, 0, bytes ? GL_R8 : GL_R16, dims[0], dims[1], dims[2], 0, GL_RED,
                 bytes ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT, data);
    if (glGetError() != GL_NO_ERROR) {
        if (firstComplaint(context, node))
            reportFailure("The graphics system cannot hold the volume of " + std::to_string(dims[0]) + " x " +
                          std::to_string(dims[1]) + " x " + std::to_string(dims[2]) +
                          " voxels as a texture; it is not drawn.");
        glDeleteTextures(1, &entry.texture);
        textures().erase({context, node});
        return 0;
    }
    entry.version = node->getDataVersion();
    return entry.texture;
}

void deleteTexture(void* closure, std::uint32_t)
{
    auto* texture = static_cast<GLuint*>(closure);
    glDeleteTextures(1, texture);
    delete texture;
}

const GLfloat kCorners[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
// Counter-clockwise seen from outside.
const int kFaces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};

// The transfer function's table as the 256 x 1 texture on unit 1 of this context, each opacity a
// turned into that of a sample the given number of voxel lengths long, 1 - (1 - a)^voxels; false
// when the context cannot hold it.
bool bindTable(std::uint32_t context, const SoTransferFunction& transfer, float voxels)
{
    GLuint& texture = tableTextures()[context];
    if (!texture)
        glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    SoTransferFunction::Table table = transfer.rgbaTable();
    if (voxels != 1.0f)
        for (int entry = 0; entry < SoTransferFunction::kEntries; ++entry) {
            float& alpha = table[std::size_t(4 * entry + 3)];
            alpha = 1.0f - std::pow(1.0f - alpha, voxels);
        }
    while (glGetError() != GL_NO_ERROR) {
    }
    // Floats: a faint opacity such as 0.002 must not round to nothing.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, SoTransferFunction::kEntries, 1, 0, GL_RGBA, GL_FLOAT, table.data());
    const bool ok = glGetError() == GL_NO_ERROR;
    glActiveTexture(GL_TEXTURE0);
    if (!ok) {
        static std::set<std::uint32_t> told;
        if (told.insert(context).second)
            reportFailure("The graphics system cannot hold the transfer function as a texture; the volume is not drawn.");
        return false;
    }
    return true;
}

// The clip planes in force, in the volume's object space, for the shader; the fixed-function clip
// planes go off, as they would cut the box's faces whose fragments carry the rays.
void setClipPlanes(SoState* state, GLuint program)
{
    const SoClipPlaneElement* clips = SoClipPlaneElement::getInstance(state);
    const int count = std::min(clips->getNum(), kMostClipPlanes);
    const SbMatrix toObject = SoModelMatrixElement::get(state).inverse();
    GLfloat planes[4 * kMostClipPlanes] = {};
    for (int i = 0; i < count; ++i) {
        SbPlane plane = clips->get(i, TRUE);
        plane.transform(toObject);
        const SbVec3f& normal = plane.getNormal();
        planes[4 * i] = normal[0];
        planes[4 * i + 1] = normal[1];
        planes[4 * i + 2] = normal[2];
        planes[4 * i + 3] = plane.getDistanceFromOrigin();
    }
    glUniform1i(glGetUniformLocation(program, "clipCount"), count);
    glUniform4fv(glGetUniformLocation(program, "clipPlanes"), kMostClipPlanes, planes);
    GLint glPlanes = 0;
    glGetIntegerv(GL_MAX_CLIP_PLANES, &glPlanes);
    for (int i = 0; i < glPlanes; ++i)
        glDisable(GLenum(GL_CLIP_PLANE0 + i));
}

// Binds program, texture and table, the table's opacities for samples stepLength apart (0: for
// a slice, as they stand); false when something is missing (nothing to draw).
bool prepare(SoGLRenderAction* action, GLuint& program, SbBox3f& box, float stepLength)
{
    SoState* state = action->getState();
    // What follows talks to GL directly; a display-list cache around it would record the upload.
    SoCacheElement::invalidate(state);
    const SoVolumeData* data = VolumeDataElement::getWithBox(state, box);
    const SoTransferFunction* transfer = TransferFunctionElement::get(state);
    if (!data || !transfer)
        return false;
    const std::uint32_t context = SoGLCacheContextElement::get(state);
    program = programFor(context);
    if (!program)
        return false;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glActiveTexture(GL_TEXTURE0);
    const GLuint texture = textureFor(context, data);
    if (!texture) {
        glPopAttrib();
        return false;
    }
    glBindTexture(GL_TEXTURE_3D, texture);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "volume"), 0);
    SbVec3s dims;
    void* voxels = nullptr;
    SoVolumeData::DataType type = SoVolumeData::UNSIGNED_BYTE;
    data->getVolumeData(dims, voxels, type);
    const int longest = std::max({int(dims[0]), int(dims[1]), int(dims[2]), 1});
    const float voxelLength = 2.0f / float(longest);
    if (!bindTable(context, *transfer, stepLength > 0.0f ? stepLength / voxelLength : 1.0f)) {
        glUseProgram(0);
        glPopAttrib();
        return false;
    }
    glUniform1i(glGetUniformLocation(program, "table"), 1);
    const SbVec3f& lo = box.getMin();
    const SbVec3f& hi = box.getMax();
    glUniform3f(glGetUniformLocation(program, "boxMin"), lo[0], lo[1], lo[2]);
    glUniform3f(glGetUniformLocation(program, "boxMax"), hi[0], hi[1], hi[2]);
    float valueScale = 1.0f;
    const int bits = data->getSignificantBits();
    if (type == SoVolumeData::UNSIGNED_SHORT && bits > 0 && bits < 16)
        valueScale = 65535.0f / float((1u << bits) - 1u);
    glUniform1f(glGetUniformLocation(program, "valueScale"), valueScale);
    setClipPlanes(state, program);

    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    return true;
}

void finish()
{
    glUseProgram(0);
    glPopAttrib();
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace

namespace VolumeGL {

void renderVolume(SoGLRenderAction* action, float stepLength)
{
    GLuint program = 0;
    SbBox3f box;
    if (stepLength <= 0.0f || !prepare(action, program, box, stepLength))
        return;
    glUniform1f(glGetUniformLocation(program, "stepLength"), stepLength);
    glUniform1i(glGetUniformLocation(program, "sliceOnly"), 0);
    // Every pixel that the box covers gets exactly one fragment, from its back face, even with
    // the camera inside the box.
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glCullFace(GL_FRONT);
    const SbVec3f& lo = box.getMin();
    const SbVec3f& hi = box.getMax();
    glBegin(GL_QUADS);
    for (const auto& face : kFaces)
        for (int corner : face) {
            const GLfloat* c = kCorners[corner];
            glVertex3f(c[0] ? hi[0] : lo[0], c[1] ? hi[1] : lo[1], c[2] ? hi[2] : lo[2]);
        }
    glEnd();
    finish();
}

void renderSlice(SoGLRenderAction* action, const std::vector<SbVec3f>& polygon)
{
    GLuint program = 0;
    SbBox3f box;
    if (polygon.size() < 3 || !prepare(action, program, box, 0.0f))
        return;
    glUniform1i(glGetUniformLocation(program, "sliceOnly"), 1);
    glDisable(GL_CULL_FACE);
    glBegin(GL_POLYGON);
    for (const SbVec3f& p : polygon)
        glVertex3f(p[0], p[1], p[2]);
    glEnd();
    finish();
}

void forgetVolume(const SoVolumeData* node)
{
    auto& all = textures();
    for (auto it = all.begin(); it != all.end();) {
        if (it->first.second == node) {
            if (it->second.texture)
                SoGLCacheContextElement::scheduleDeleteCallback(it->first.first, deleteTexture,
                                                                new GLuint(it->second.texture));
            it = all.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace VolumeGL
