#include "shell/ShellView.h"

#include "krvcore/data/mrcH.h"
#include "shell/MRCDataHandler.h"

bool ShellView::followCurrentDataSet()
{
    MRCDataHandler* registry = MRCDataHandler::getInstance();
    const int handle = registry->getCurrentHandle();
    if (handle < 0 || !registry->getVolumeByHandle(handle))
        return false;
    const int type = registry->getType(unsigned(handle));
    if (type != mrcH::TILT_SERIES && type != mrcH::MRCVOLUME)
        return false;
    const bool volume = type == mrcH::MRCVOLUME;
    updateActionStatus(volume ? 3 : 2);
    showCurrentDataSetInfo();
    // A tilt series has no cell to edit: the editor of the data set before it goes.
    showCurrentCellEditor(volume);
    return true;
}
