// The tilt-axis commands of the main window that the tilt-axis dialog calls back.
#pragma once

class QWidget;

// The main window implements them; the dialog sees nothing else of it. Each acts on the data set of
// the handle it is given: the dialog stays with the series it was opened for, which the window hub
// closes it with.
class TiltAxisCommands {
public:
    TiltAxisCommands() = default;
    TiltAxisCommands(const TiltAxisCommands&) = delete;
    TiltAxisCommands& operator=(const TiltAxisCommands&) = delete;
    virtual ~TiltAxisCommands() = default;

    // Makes the data set of the handle the current one, highlighted, as the user's choice of its
    // information window does: the screen shows which series a command turns or searches.
    virtual void makeCurrent(int handle) = 0;
    // Rotates the tilt series of the handle by the angle (degrees) into a new data set.
    virtual void rotateToTiltAxis(int handle, double angle) = 0;
    // Searches the tilt axis of the handle's series from start to end in steps (degrees); returns
    // the best angle.
    virtual float searchTiltAxisManual(int handle, double startAngle, double endAngle, double step) = 0;
    // Searches the tilt axis of the handle's series to the accuracy (degrees), in 3D or on the 2D
    // peaks; returns the best angle.
    virtual float searchTiltAxisAutomated(int handle, double accuracy, bool in2D) = 0;
    // Keeps a window of the handle's data set (a search's plot that outlives its dialog) as one of
    // the data set's windows: named after it, and closed with it.
    virtual void keepWithDataSet(int handle, QWidget* window) = 0;
};
