// Maps the 0..255 voxel value to colour and opacity for the rendering nodes that follow it.
#pragma once

#include <Inventor/fields/SoMFFloat.h>
#include <Inventor/fields/SoSFEnum.h>
#include <Inventor/nodes/SoNode.h>
#include <Inventor/nodes/SoSubNode.h>

#include <array>

class SoTransferFunction : public SoNode {
    SO_NODE_HEADER(SoTransferFunction);

public:
    enum PredefColorMap { NONE, GREY, GRAY = GREY, TEMPERATURE, PHYSICS, STANDARD, GLOW, BLUE_RED, SEISMIC };
    // Components per entry of colorMap: alpha only, luminance and alpha, or red, green, blue, alpha.
    enum ColorMapType { ALPHA, LUM_ALPHA, RGBA };

    static constexpr int kEntries = 256;
    using Table = std::array<float, 4 * kEntries>;

    static void initClass();
    SoTransferFunction();

    SoSFEnum predefColorMap;  // NONE: colorMap holds the table
    SoSFEnum colorMapType;
    SoMFFloat colorMap;       // components in 0..1, entry after entry

    // The table in effect: 256 RGBA entries, each component clamped to 0..1. A colorMap shorter
    // than 256 entries leaves the rest transparent black.
    Table rgbaTable() const;
    // The table of a predefined map (NONE gives transparent black).
    static Table predefinedTable(PredefColorMap map);

    void doAction(SoAction* action) override;
    void GLRender(SoGLRenderAction* action) override;
    void callback(SoCallbackAction* action) override;
    void pick(SoPickAction* action) override;

protected:
    ~SoTransferFunction() override;
};
