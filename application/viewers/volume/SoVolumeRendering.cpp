/*
 * Gives Coin the runtime types of the volume elements, nodes and pick detail in one guarded pass.
 */
#include "viewers/volume/SoVolumeRendering.h"

#include "viewers/volume/SoObliqueSlice.h"
#include "viewers/volume/SoTransferFunction.h"
#include "viewers/volume/SoVolumeData.h"
#include "viewers/volume/SoVolumeRender.h"
#include "viewers/volume/SoVolumeRenderDetail.h"
#include "viewers/volume/VolumeElements.h"

void SoVolumeRendering::init()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Elements go first: a node class can enable an element for an action only once that element
    // is registered.
    VolumeDataElement::initClass();
    TransferFunctionElement::initClass();
    SoVolumeData::initClass();
    SoTransferFunction::initClass();
    SoVolumeRender::initClass();
    SoObliqueSlice::initClass();
    SoVolumeRenderDetail::initClass();
}
