/*
 * Builds a lookup table of 256 RGBA entries, either computed from a formula or read from the
 * colorMap field, and publishes the node in the traversal state. The render, callback and pick
 * methods go through doAction, which sets TransferFunctionElement; later nodes can reach this node
 * there and ask for its table. The table is computed anew on each call and not cached here.
 */
#include "viewers/volume/SoTransferFunction.h"

#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoPickAction.h>

#include <algorithm>
#include <cmath>

#include "viewers/volume/VolumeElements.h"

SO_NODE_SOURCE(SoTransferFunction);

// The element class must be initialised before this runs, since SO_ENABLE uses its type and stack
// index.
void SoTransferFunction::initClass()
{
    SO_NODE_INIT_CLASS(SoTransferFunction, SoNode, "Node");
    SO_ENABLE(SoGLRenderAction, TransferFunctionElement);
    SO_ENABLE(SoCallbackAction, TransferFunctionElement);
    SO_ENABLE(SoPickAction, TransferFunctionElement);
}

SoTransferFunction::SoTransferFunction()
{
    SO_NODE_CONSTRUCTOR(SoTransferFunction);
    SO_NODE_ADD_FIELD(predefColorMap, (GREY));
    SO_NODE_ADD_FIELD(colorMapType, (RGBA));
    SO_NODE_ADD_FIELD(colorMap, (0.0f));
    // Adding the field gives it one value, so it is emptied. That marks it as changed, and
    // setDefault(TRUE) makes the empty list count as the default again.
    colorMap.setNum(0);
    colorMap.setDefault(TRUE);

    SO_NODE_DEFINE_ENUM_VALUE(PredefColorMap, NONE);
    SO_NODE_DEFINE_ENUM_VALUE(PredefColorMap, GREY);
    SO_NODE_DEFINE_ENUM_VALUE(PredefColorMap, TEMPERATURE);
    SO_NODE_DEFINE_ENUM_VALUE(PredefColorMap, PHYSICS);
    SO_NODE_DEFINE_ENUM_VALUE(PredefColorMap, STANDARD);
    SO_NODE_DEFINE_ENUM_VALUE(PredefColorMap, GLOW);
    SO_NODE_DEFINE_ENUM_VALUE(PredefColorMap, BLUE_RED);
    SO_NODE_DEFINE_ENUM_VALUE(PredefColorMap, SEISMIC);
    // Copies the names and values defined so far into the field, so it must follow the
    // definitions.
    SO_NODE_SET_SF_ENUM_TYPE(predefColorMap, PredefColorMap);

    SO_NODE_DEFINE_ENUM_VALUE(ColorMapType, ALPHA);
    SO_NODE_DEFINE_ENUM_VALUE(ColorMapType, LUM_ALPHA);
    SO_NODE_DEFINE_ENUM_VALUE(ColorMapType, RGBA);
    SO_NODE_SET_SF_ENUM_TYPE(colorMapType, ColorMapType);
}

SoTransferFunction::~SoTransferFunction() = default;

namespace {

float clamp01(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}

// Hue in degrees (0 red, 120 green, 240 blue) at full saturation and value.
void hueToRgb(float hue, float& r, float& g, float& b)
{
    // Negative hues become 0 and 360 wraps to 0. Hue 90 gives h = 1.5, x = 0.5 and sector 1, so
    // the colour is (0.5, 1, 0).
    const float h = std::fmod(std::max(0.0f, hue), 360.0f) / 60.0f;
    const float x = 1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f);
    const int sector = int(h);
    const float table[6][3] = {{1, x, 0}, {x, 1, 0}, {0, 1, x}, {0, x, 1}, {x, 0, 1}, {1, 0, x}};
    r = table[sector % 6][0];
    g = table[sector % 6][1];
    b = table[sector % 6][2];
}

}  // namespace

SoTransferFunction::Table SoTransferFunction::predefinedTable(PredefColorMap map)
{
    Table table{};
    for (int k = 0; k < kEntries; ++k) {
        // Dividing by 255 makes t exactly 1 at the last entry. Opacity follows t unless a case
        // sets its own.
        const float t = float(k) / float(kEntries - 1);
        float r = 0, g = 0, b = 0, a = t;
        switch (map) {
        case NONE:
            a = 0;
            break;
        case GREY:
            r = g = b = t;
            break;
        case TEMPERATURE:  // black, red, yellow, white
            // The channels fill one after another: entry 85 (t = 1/3) is red, entry 170 (t = 2/3)
            // yellow.
            r = clamp01(3 * t);
            g = clamp01(3 * t - 1);
            b = clamp01(3 * t - 2);
            break;
        case PHYSICS:  // blue through green to red
            hueToRgb(240.0f * (1.0f - t), r, g, b);
            break;
        case STANDARD:  // magenta through blue and green to red
            hueToRgb(300.0f * (1.0f - t), r, g, b);
            break;
        case GLOW:
            r = std::sqrt(t);
            g = t;
            b = t * t;
            break;
        case BLUE_RED:
            r = t;
            b = 1 - t;
            break;
        case SEISMIC:  // blue, white, red; the middle is the transparent background
            // Entries 127 and 128 straddle the middle, so both are nearly white with an opacity of
            // about 0.004.
            if (t < 0.5f) {
                r = g = 2 * t;
                b = 1;
            } else {
                r = 1;
                g = b = 2 - 2 * t;
            }
            a = std::fabs(2 * t - 1);
            break;
        }
        table[4 * k + 0] = r;
        table[4 * k + 1] = g;
        table[4 * k + 2] = b;
        table[4 * k + 3] = a;
    }
    return table;
}

SoTransferFunction::Table SoTransferFunction::rgbaTable() const
{
    const int map = predefColorMap.getValue();
    if (map != NONE)
        return predefinedTable(static_cast<PredefColorMap>(map));
    Table table{};
    const int type = colorMapType.getValue();
    const int components = type == ALPHA ? 1 : type == LUM_ALPHA ? 2 : 4;
    // The integer division drops an incomplete last entry: 10 values of type RGBA make 2 entries.
    // An empty colorMap gives 0, so values is not read.
    const int entries = std::min(kEntries, colorMap.getNum() / components);
    const float* values = colorMap.getValues(0);
    for (int k = 0; k < entries; ++k) {
        const float* v = values + components * k;
        float* out = table.data() + 4 * k;
        switch (components) {
        case 1:
            out[0] = out[1] = out[2] = 1.0f;
            out[3] = clamp01(v[0]);
            break;
        case 2:
            out[0] = out[1] = out[2] = clamp01(v[0]);
            out[3] = clamp01(v[1]);
            break;
        default:
            for (int c = 0; c < 4; ++c)
                out[c] = clamp01(v[c]);
        }
    }
    return table;
}

void SoTransferFunction::doAction(SoAction* action)
{
    TransferFunctionElement::set(action->getState(), this);
}

void SoTransferFunction::GLRender(SoGLRenderAction* action)
{
    doAction(action);
}

void SoTransferFunction::callback(SoCallbackAction* action)
{
    doAction(action);
}

void SoTransferFunction::pick(SoPickAction* action)
{
    doAction(action);
}
