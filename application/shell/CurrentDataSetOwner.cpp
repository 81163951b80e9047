#include "shell/CurrentDataSetOwner.h"

#include <algorithm>

#include "shell/MRCDataHandler.h"

namespace {

// Fetched when used: the main window makes this object before the registry's step of its start-up.
MRCDataHandler* registry() { return MRCDataHandler::getInstance(); }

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
    if (std::find(closingHandles.begin(), closingHandles.end(), handle) == closingHandles.end())
        closingHandles.push_back(handle);
    // The press on the close button of another data set's frame has highlighted that frame; while
    // its question waits, the current data set's window is the one highlighted.
    if (handle != shown && registry()->getVolumeByHandle(shown))
        emit shownAgain(shown);
}

void CurrentDataSetOwner::keptOpen(int handle)
{
    closingHandles.erase(std::remove(closingHandles.begin(), closingHandles.end(), handle), closingHandles.end());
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
    closingHandles.erase(std::remove(closingHandles.begin(), closingHandles.end(), handle), closingHandles.end());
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
