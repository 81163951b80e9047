#include "shell/ShellView.h"

#include <QMdiArea>

#include "krvcore/data/mrcH.h"
#include "shell/CurrentDataSetOwner.h"
#include "shell/DataInspectorWindow.h"
#include "shell/InfoWindowFrame.h"
#include "shell/MRCDataHandler.h"
#include "shell/UiInstanceHandler.h"
#include "shell/VolumeInfoWidget.h"

namespace {

// The registry's kind of the data set; unknown for none.
int kindOf(int handle)
{
    return handle < 0 ? int(mrcH::UNKOWN) : MRCDataHandler::getInstance()->getType(unsigned(handle));
}

}  // namespace

void showCurrentDataSet(ShellView& view, int handle)
{
    const int type = kindOf(handle);
    if (type != mrcH::TILT_SERIES && type != mrcH::MRCVOLUME) {
        if (handle < 0)
            view.updateActionStatus(1);
        return;
    }
    // The highlight in the data inspector: its window's activation, which would choose the data set
    // that is already current, chooses nothing more.
    highlightInfoWindow(view, handle);
    view.updateActionStatus(type == mrcH::MRCVOLUME ? 3 : 2);
}

void highlightInfoWindow(ShellView& view, int handle)
{
    DataInspectorWindow* inspector = view.dataInspector();
    UiInstanceHandler* hub = view.windowHub();
    if (inspector && hub && handle >= 0)
        activateInfoWindow(inspector->workspace, hub->getInfoWidgetReference(unsigned(handle)));
}

VolumeInfoWidget* ShellView::openInfoWindow(int handle, MRCFileSaver* saver, const QString& fileName)
{
    MRCDataHandler* registry = MRCDataHandler::getInstance();
    VolumeInfoWidget* window = nullptr;
    if (registry->getType(unsigned(handle)) == mrcH::TILT_SERIES)
        window = new VolumeInfoWidgetTilted(this, unsigned(handle), saver, fileName);
    else
        window = new VolumeInfoWidget3d(this, unsigned(handle), saver, fileName);
    if (UiInstanceHandler* hub = windowHub())
        hub->setInfoWidgetReference(window, unsigned(handle));
    addInfoWindowFrame(dataInspector()->workspace, window, currentDataSet());
    arrangeInfoWindows();
    // Shown first: a frame not yet shown cannot be activated.
    window->show();
    currentDataSet().choose(handle);
    return window;
}
