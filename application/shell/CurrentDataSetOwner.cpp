#include "shell/CurrentDataSetOwner.h"

#include <QTimer>

#include <algorithm>

#include "shell/MRCDataHandler.h"

namespace {

// Fetched when used: the main window makes this object before the registry's step of its start-up.
MRCDataHandler* registry() { return MRCDataHandler::getInstance(); }

void add(std::vector<int>& handles, int handle)
{
    if (std::find(handles.begin(), handles.end(), handle) == handles.end())
        handles.push_back(handle);
}

// True when the handle was in the list, which no longer holds it.
bool take(std::vector<int>& handles, int handle)
{
    const auto found = std::find(handles.begin(), handles.end(), handle);
    if (found == handles.end())
        return false;
    handles.erase(found);
    return true;
}

}  // namespace

CurrentDataSetOwner::CurrentDataSetOwner(QObject* parent) : QObject(parent) {}

void CurrentDataSetOwner::choose(int handle)
{
    if (!registry()->getVolumeByHandle(handle))
        return;
    // The registry may have been set without a word (a registration makes its data set current).
    registry()->setCurrentHandle(handle);
    if (handle == shown)
        return;
    shown = handle;
    emit changed(handle);
}

void CurrentDataSetOwner::clear()
{
    registry()->clearCurrentHandle();
    if (shown == -1)
        return;
    shown = -1;
    emit changed(-1);
}

void CurrentDataSetOwner::closing(int handle)
{
    add(closingHandles, handle);
    // The release on its close button, or any release before, chooses the window no more.
    take(releasedOnFrame, handle);
    // The press on the close button of another data set's frame has highlighted that frame; while
    // its question waits, the current data set's window is the one highlighted.
    if (handle != shown && registry()->getVolumeByHandle(shown))
        emit shownAgain(shown);
}

void CurrentDataSetOwner::keptOpen(int handle)
{
    take(closingHandles, handle);
    // The press on the close button of another data set's frame has highlighted that frame.
    if (registry()->getVolumeByHandle(shown))
        emit shownAgain(shown);
}

bool CurrentDataSetOwner::takesChoices() const
{
    // A window whose data set is gone has finished closing, also where nobody said so.
    return std::none_of(closingHandles.begin(), closingHandles.end(),
                        [](int handle) { return registry()->getVolumeByHandle(handle) != nullptr; });
}

int CurrentDataSetOwner::closed(int handle)
{
    take(closingHandles, handle);
    take(pressedHandles, handle);
    take(releasedOnFrame, handle);
    if (handle != shown && registry()->getVolumeByHandle(shown)) {
        choose(shown);
        emit shownAgain(shown);
        return shown;
    }
    // Released places stay in the registry's list: the remaining data set with the highest handle.
    int k = registry()->getNumberOfPlaces() - 1;
    while (k > 0 && !registry()->getVolumeByHandle(k))
        --k;
    if (registry()->getVolumeByHandle(k))
        choose(k);
    else
        clear();
    return shown;
}

void CurrentDataSetOwner::pressed(int handle)
{
    // A data set being released is current no more.
    if (!inspectorBeingShown && registry()->getVolumeByHandle(handle))
        add(pressedHandles, handle);
}

void CurrentDataSetOwner::activated(int handle)
{
    if (!inspectorBeingShown && registry()->getVolumeByHandle(handle))
        chooseIfFree(handle);
}

void CurrentDataSetOwner::inspectorShowing(bool showing)
{
    inspectorBeingShown = showing;
}

void CurrentDataSetOwner::released(int handle, bool inWindow)
{
    if (!take(pressedHandles, handle))
        return;
    if (inWindow) {
        chooseIfFree(handle);
        return;
    }
    // The frame handles the release after its watchers: a release on its close button closes the
    // window then, and the window's close is asked before the waiting events have run.
    add(releasedOnFrame, handle);
    QTimer::singleShot(0, this, [this, handle] { releaseHandled(handle); });
}

void CurrentDataSetOwner::releaseHandled(int handle)
{
    if (take(releasedOnFrame, handle))
        chooseIfFree(handle);
}

void CurrentDataSetOwner::chooseIfFree(int handle)
{
    // The program activates the window of the data set it has just made current, and the toolkit
    // another frame while an information window goes: neither is a choice.
    if (takesChoices())
        choose(handle);
}
