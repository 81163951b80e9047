#include "shell/ShellView.h"

#include <QMdiArea>

#include "krvcore/data/mrcH.h"
#include "shell/DataInspectorWindow.h"
#include "shell/InfoWindowFrame.h"
#include "shell/MRCDataHandler.h"
#include "shell/UiInstanceHandler.h"
#include "shell/VolumeInfoWidget.h"

bool ShellView::followCurrentDataSet()
{
    MRCDataHandler* registry = MRCDataHandler::getInstance();
    const int handle = registry->getCurrentHandle();
    if (handle < 0 || !registry->getVolumeByHandle(handle))
        return false;
    const int type = registry->getType(unsigned(handle));
    if (type != mrcH::TILT_SERIES && type != mrcH::MRCVOLUME)
        return false;
    // The highlight in the data inspector: its window's activation, which would choose the data set
    // that is already current, chooses nothing more.
    UiInstanceHandler* hub = windowHub();
    DataInspectorWindow* inspector = dataInspector();
    if (hub && inspector)
        activateInfoWindow(inspector->workspace, hub->getInfoWidgetReference(unsigned(handle)));
    const bool volume = type == mrcH::MRCVOLUME;
    updateActionStatus(volume ? 3 : 2);
    showCurrentDataSetInfo();
    // A tilt series has no cell to edit: the editor of the data set before it goes.
    showCurrentCellEditor(volume);
    return true;
}
